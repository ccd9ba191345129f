#pragma once
// The program's only top-level window and the owner of its state: a frame holding one list view
// that fills it, with two items at the top of its system menu (the copy command and a credit
// line). Once shown it starts a worker thread whose run is the measurement pass: the pass reads
// the settings, fetches the mirror-list page, adds one row per mirror and measures the mirrors in
// page order, moving each measured row to its place in a list kept sorted by result, fastest
// first. The copy command puts the list on the clipboard as tab-separated text.
//
// Threads: init, start, handleMessage, copyToClipboard and the destructor run on the window
// thread, run on the worker. The window's monitor guards the order of the rows. It is only ever
// taken on the window thread: the worker hands each measured row's placing (its move, or its time
// when it stays) to the window thread through a queue of its own, and the window thread carries
// each out while holding the monitor; the copy command holds it while it reads the list. So
// neither thread can wait for the other while holding it, and the export never sees a row half
// moved. The worker never waits for a placing: it posts one wake-up when the queue was empty, and
// sends one request at the end of the pass that places whatever is left. Filling the list with
// the page's mirrors is one request too (without the monitor), and the pass keeps its own copy of
// the mirrors' texts, so that measuring a row costs no round trip to the window thread.
//
// In a batch run (the headless display), when the pass ends, however it ends, the export text of
// the rows it has goes to standard output and the window closes, so the program ends with its
// usual exit code (1 after a failure).

#include "app/CommandLine.h"
#include "app/MirrorSite.h"
#include "app/MirrorTexts.h"
#include "app/Results.h"
#include "lang/Exception.h"
#include "lang/IOException.h"
#include "lang/String.h"
#include "lang/StringBuffer.h"
#include "net/HttpClient.h"
#include "net/Ping.h"
#include "net/Ping6.h"
#include "platform/api/User.h"
#include "thread/Runnable.h"
#include "thread/Thread.h"
#include "ui/Frame.h"
#include "ui/ListView.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zarnok {

class MainWindow : public tamsa::Frame, public tamsa::Runnable {
public:
  static constexpr UINT COPY_RESULTS_ID = 1;
  static constexpr UINT CREDIT_ID = 0;

  // The command line's settings file and options are taken when the pass reads its settings.
  explicit MainWindow(CommandLine commandLine = CommandLine());
  ~MainWindow() override;

  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Hidden in a batch run: nobody can see the window there, and a hidden window is not painted.
  int getShowCommand() override;
  void init() override;
  void start() override;

  // The measurement pass, on the worker.
  void run() override;

  // Inserts one text item at the top of the window's system menu.
  void addSystemMenuItem(const char* text, UINT id);
  // Places the list's text on the clipboard (CF_TEXT). Before the columns exist it places nothing.
  void copyToClipboard();

  int measureSite(const tamsa::String& address);
  int measureFtp(const char* address);

  // The headings, then one line per row, tab-separated, every line ending in CR LF; null when
  // the list has no columns yet. Reads the list while holding the window's monitor, so it must
  // run on the window thread.
  tamsa::StringBuffer* exportText();

private:
  // Requests the worker sends to the window thread.
  // Places the rows waiting in m_placings; posted as a wake-up.
  static constexpr UINT PLACE_ROWS_MESSAGE = WM_APP + 1;
  // Ends the pass: the last rows placed, the title, and in a batch run the rows written out and
  // the window closed; posted once, whatever way the pass ended.
  static constexpr UINT PASS_ENDED_MESSAGE = WM_APP + 2;
  static constexpr UINT ADD_SITES_MESSAGE = WM_APP + 3;
  // Puts in the list's columns, all in one request (wParam: FTP mode).
  static constexpr UINT INSERT_COLUMNS_MESSAGE = WM_APP + 4;

  // A measured row: from its row (page order below the rows measured) to its rank, with the
  // address it was measured at and its time text.
  struct RowPlacing {
    int from;
    int to;
    std::string address;
    std::string timeText;
  };

  void measure();
  void insertColumns(bool ftpMode);
  // Reads the page's mirrors into sites; what was read stays there when the page breaks off.
  void readSites(tamsa::HttpConnection& page, MirrorTexts& sites);
  // Fills the list with the mirrors' rows in one request to the window thread.
  void addSitesToList(const MirrorTexts& sites);
  void addSites(const MirrorTexts& sites);
  void probeSites(const MirrorTexts& sites);
  // On the worker: queues the placing for the window thread.
  void placeRow(int row, int rank, const tamsa::String& address, const tamsa::String& timeText);
  // On the window thread: carries out every placing queued so far, in order.
  void placeQueuedRows();
  void moveRow(const RowPlacing& move);
  // The text and selection of a label edit, taken before its row is moved.
  struct LabelEdit {
    std::string text;
    DWORD start = 0;
    DWORD end = 0;
  };
  // Keeps the row being edited from the list's notifications.
  void noteLabelEdit(const NMHDR* header);
  // The edit of the row, if it is the one being edited.
  std::optional<LabelEdit> takeLabelEdit(int row);
  // The failure message, the reason line on standard error and exit code 1. failure may be null
  // (what then says what happened); step names what the pass was working on.
  void reportFailure(const tamsa::Exception* failure, const char* step, const char* what);
  // The page address tried and where the settings came from, in words, for the failure message.
  std::string settingsSource() const;
  void finishBatch();
  void writeResults();
  // Writes the run's result to standard output; when it cannot be written, one line on standard
  // error, exit code 1 and false.
  bool writeOutput(const std::string& text);
  // The list for scripts (--format): one line or object per mirror in list order.
  std::string scriptText(CommandLine::Format format) const;
  // The exit code with --format: 3 when the page's mirrors were measured and none answered, 4
  // when the page listed none, else 0.
  int scriptExitCode() const;

  tamsa::ListView* m_listView = nullptr;
  std::unique_ptr<tamsa::Ping> m_ping;
  std::unique_ptr<tamsa::Ping6> m_ping6; // in ping mode, where ICMPv6 echo can be had
  tamsa::AddressFamilies m_families = tamsa::AddressFamilies::BOTH;
  std::unique_ptr<tamsa::HttpClient> m_httpClient;
  std::unique_ptr<tamsa::Thread> m_thread;
  CommandLine m_commandLine;
  // The settings file the pass read (empty: none was found) and the page address it fetched, for
  // the failure message of a batch run.
  std::string m_settingsFile;
  std::string m_pageAddress;
  int m_timeout;
  int m_loop;
  int m_parallel = 1;
  std::mutex m_placingsMutex;
  std::deque<RowPlacing> m_placings;
  // The row whose label is being edited, or -1; on the window thread only.
  int m_editedRow = -1;
  // Each page row's texts and, once measured, its measurement, in page order: written by the
  // pass on the worker, read by writeResults after the pass has ended.
  struct PageRow {
    std::string name;
    std::string abbreviation;
    std::string address;
    std::optional<Measurement> measurement;
  };
  std::vector<PageRow> m_pageRows;
  int m_pageCount = 0;
};

} // namespace zarnok
