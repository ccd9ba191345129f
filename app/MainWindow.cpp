#include "app/MainWindow.h"

#include "app/BatchProgress.h"
#include "app/MirrorListParser.h"
#include "app/MirrorTexts.h"
#include "app/ParallelProbes.h"
#include "app/ResultRanks.h"
#include "app/Results.h"
#include "app/Settings.h"
#include "app/SettingsLocation.h"
#include "app/SiteProbe.h"
#include "app/SystemProxy.h"
#include "app/Texts.h"
#include "lang/Exception.h"
#include "lang/IOException.h"
#include "lang/Messages.h"
#include "lang/InterruptedException.h"
#include "lang/Synchronized.h"
#include "net/HttpException.h"
#include "net/HttpResponseStream.h"
#include "net/SocketLibrary.h"
#include "platform/api/Comctl.h"
#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/KernelMemory.h"
#include "platform/api/User.h"
#include "thread/WaitFor.h"
#include "ui/BorderLayout.h"
#include "ui/Toolkit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace zarnok {

namespace {

constexpr const char* TITLE_MEASURING = texts::TITLE_MEASURING;
constexpr const char* TITLE = texts::TITLE;
constexpr const char* FAILURE_TEXT = texts::FAILURE_TEXT;
constexpr const char* COPY_TEXT = texts::COPY_TEXT;
constexpr const char* CREDIT_TEXT = texts::CREDIT_TEXT;

// What the pass is working on when it fails, named as the user knows it: the setting or the
// variable at fault goes into the failure's reason line.
constexpr const char* SETTINGS_STEP = tamsa::toTranslate("the settings (qvsetting.txt and the command line)");
constexpr const char* ECHO_STEP = tamsa::toTranslate("the echo client (the timeout and loop settings)");
constexpr const char* PAGE_STEP = tamsa::toTranslate("the page (the page and proxy settings, http_proxy)");
constexpr const char* PROBE_STEP =
    tamsa::toTranslate("the measurement of the mirrors (the timeout, loop and parallel settings)");
constexpr const char* PASS_STEP = tamsa::toTranslate("the measurement pass");

constexpr int ICON_ID = 101;
// The list's columns, in order; each column's subitem number is its index. The time column's
// heading follows the probe mode.
enum Column { NAME_COLUMN, ABBREVIATION_COLUMN, ADDRESS_COLUMN, TIME_COLUMN, COLUMN_COUNT };
struct ColumnHeading {
  const char* ping;
  const char* ftp;
};
constexpr ColumnHeading COLUMN_HEADINGS[COLUMN_COUNT] = {{texts::HEADING_NAME, texts::HEADING_NAME},
                                                         {texts::HEADING_ABBREVIATION, texts::HEADING_ABBREVIATION},
                                                         {texts::HEADING_ADDRESS, texts::HEADING_ADDRESS},
                                                         {texts::HEADING_PING_TIME, texts::HEADING_FTP_TIME}};
constexpr int COLUMN_WIDTH = 100;

// False when the bytes could not all be written (a full disk, a closed pipe).
bool writeStandard(DWORD which, const char* bytes, int length) {
  HANDLE handle = GetStdHandle(which);
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0) {
      return false;
    }
    bytes += written;
    length -= static_cast<int>(written);
  }
  return true;
}

// A size given in pixels of a 96 dpi screen, on this screen: the window and its columns grow with
// the desktop's resolution as its text does.
int screenPixels(int pixels) {
  HDC context = CreateCompatibleDC(nullptr);
  const int dotsPerInch = context != nullptr ? GetDeviceCaps(context, LOGPIXELSY) : 0;
  DeleteDC(context);
  return dotsPerInch > 0 ? (pixels * dotsPerInch + 48) / 96 : pixels;
}

// A socket error's words (to translate), or null where none are known.
const char* socketErrorWords(int code) {
  static const struct {
    int code;
    const char* words;
  } socketErrors[] = {
      {10013, tamsa::toTranslate("the system does not allow the connection")},
      {10022, tamsa::toTranslate("its host name cannot be resolved")},
      {10024, tamsa::toTranslate("the program has too many files open")},
      {10048, tamsa::toTranslate("the local address is in use")},
      {10049, tamsa::toTranslate("the address cannot be used here")},
      {10050, tamsa::toTranslate("the network is down")},
      {10051, tamsa::toTranslate("the network cannot be reached")},
      {10052, tamsa::toTranslate("the network dropped the connection")},
      {10053, tamsa::toTranslate("the connection was broken off")},
      {10054, tamsa::toTranslate("the connection was reset")},
      {10055, tamsa::toTranslate("the system has no buffer space left")},
      {10060, tamsa::toTranslate("the server did not answer in time")},
      {10061, tamsa::toTranslate("the connection was refused")},
      {10064, tamsa::toTranslate("the host is down")},
      {10065, tamsa::toTranslate("the host cannot be reached")},
      {11001, tamsa::toTranslate("its host name cannot be resolved")},
      {11002, tamsa::toTranslate("the name server did not answer")},
  };
  for (const auto& error : socketErrors) {
    if (error.code == code) {
      return error.words;
    }
  }
  return nullptr;
}

// Why the page could not be had, in words: the fetch's own reason, or the socket's error. The
// socket error's number follows only where no words are known for it.
std::string pageFailureReason(const tamsa::IOException& failure) {
  if (auto* refused = dynamic_cast<const tamsa::HttpException*>(&failure)) {
    return refused->getReason();
  }
  if (const char* words = socketErrorWords(failure.getCode())) {
    return tamsa::translated("the page could not be fetched: %s", {tamsa::translated(words)});
  }
  const char* message = failure.getMessage();
  if (message != nullptr && *message != '\0') {
    return tamsa::translated("the page could not be fetched: %s", {tamsa::translated(message)});
  }
  return tamsa::translated("the page could not be fetched: a network error (Winsock error %s)",
                           {std::to_string(failure.getCode())});
}

// The reason line of a failed pass: for the page, why it could not be had; otherwise what the pass
// was working on (the setting or variable at fault) and the failure's own words or error number.
std::string failureReason(const tamsa::Exception* failure, const char* step, const char* what) {
  const auto* input = dynamic_cast<const tamsa::IOException*>(failure);
  if (input != nullptr && step == PAGE_STEP) {
    return pageFailureReason(*input);
  }
  std::string words = tamsa::translated(what != nullptr ? what : tamsa::toTranslate("an error"));
  if (failure != nullptr) {
    const char* message = failure->getMessage();
    const char* known = input != nullptr ? socketErrorWords(failure->getCode()) : nullptr;
    words = message != nullptr && *message != '\0' ? tamsa::translated(message)
            : known != nullptr                     ? tamsa::translated(known)
                               : tamsa::translated("error %s", {std::to_string(failure->getCode())});
  }
  return tamsa::translated("the measurement stopped: %s: %s", {tamsa::translated(step), words});
}

void append(tamsa::StringBuffer& buffer, const tamsa::String* text) {
  if (text != nullptr) {
    buffer.insert(buffer.length(), text->getBytes(), text->length());
  }
}

// Appends a cell's text, read into a buffer on the stack; false when the list has no such row.
bool appendCell(tamsa::StringBuffer& buffer, tamsa::ListView& list, int row, int column) {
  char text[tamsa::ListView::TEXT_SIZE];
  if (!list.readItemText(row, column, text)) {
    return false;
  }
  buffer.insert(buffer.length(), text, static_cast<int>(std::strlen(text)));
  return true;
}

} // namespace

MainWindow::MainWindow(CommandLine commandLine) : tamsa::Frame(TITLE_MEASURING), m_commandLine(std::move(commandLine)) {
  setSize(screenPixels(440), screenPixels(160));
  m_timeout = Settings::DEFAULT_TIMEOUT;
  m_loop = Settings::DEFAULT_LOOP;
}

MainWindow::~MainWindow() {
  if (m_thread) {
    m_thread->interrupt();
    try {
      tamsa::waitFor(m_thread->getHandle(), INFINITE);
    } catch (tamsa::Exception* exception) {
      std::unique_ptr<tamsa::Exception> owned(exception);
    }
    m_thread.reset();
  }
}

int MainWindow::getShowCommand() { return PlatformIsHeadless() ? SW_HIDE : tamsa::Frame::getShowCommand(); }

void MainWindow::init() {
  setLayout(new tamsa::BorderLayout());
  m_listView = new tamsa::ListView();
  add(m_listView, tamsa::BorderLayout::CENTER);
  addSystemMenuItem(CREDIT_TEXT, CREDIT_ID);
  addSystemMenuItem(COPY_TEXT, COPY_RESULTS_ID);
}

void MainWindow::start() {
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(ICON_ID));
  SetClassLongA(getHandle(), GCL_HICON, reinterpret_cast<LONG_PTR>(icon));
  m_thread.reset(new tamsa::Thread(this, true));
  m_thread->start();
}

void MainWindow::addSystemMenuItem(const char* text, UINT id) {
  std::unique_ptr<tamsa::String> item(new tamsa::String(text));
  HMENU menu = GetSystemMenu(getHandle(), FALSE);
  MENUITEMINFOA info{};
  info.cbSize = 44;
  info.fMask = MIIM_TYPE | MIIM_ID;
  info.fType = MFT_STRING;
  info.wID = id;
  info.dwTypeData = const_cast<LPSTR>(item->getBytes());
  info.cch = static_cast<UINT>(item->length());
  InsertMenuItemA(menu, 0, TRUE, &info);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SYSCOMMAND:
    if (wParam == COPY_RESULTS_ID) {
      copyToClipboard();
    }
    break;
  case WM_KEYDOWN:
    // Ctrl+C in the window runs the copy command, as the menu item does: on the frame itself, or
    // in the list, which tells the frame of its keys.
    if (wParam == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
      copyToClipboard();
    }
    break;
  case WM_NOTIFY: {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    noteLabelEdit(header);
    if (header != nullptr && header->code == LVN_KEYDOWN &&
        reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
      copyToClipboard();
    }
    break;
  }
  case PLACE_ROWS_MESSAGE:
    placeQueuedRows();
    return 1;
  case PASS_ENDED_MESSAGE:
    // Every measured row is in its place before the title says the pass is over.
    placeQueuedRows();
    SetWindowTextA(getHandle(), TITLE);
    if (PlatformIsHeadless()) {
      // A batch run has no user to close the window: whatever way the pass ended, the rows it has
      // go to standard output and the program ends, with exit code 1 after a failure.
      writeResults();
      PostMessageA(getHandle(), WM_CLOSE, 0, 0);
    }
    return 1;
  case INSERT_COLUMNS_MESSAGE:
    insertColumns(wParam != 0);
    return 1;
  case ADD_SITES_MESSAGE:
    addSites(*reinterpret_cast<const MirrorTexts*>(lParam));
    return 1;
  default:
    break;
  }
  return tamsa::Frame::handleMessage(message, wParam, lParam);
}

tamsa::StringBuffer* MainWindow::exportText() {
  tamsa::Synchronized guard(this);
  if (m_listView == nullptr) {
    return nullptr;
  }
  std::unique_ptr<tamsa::String> firstHeading(m_listView->getColumnText(0));
  if (!firstHeading) {
    return nullptr;
  }
  std::unique_ptr<tamsa::StringBuffer> text(new tamsa::StringBuffer(16));
  for (int column = 0; column < COLUMN_COUNT; ++column) {
    std::unique_ptr<tamsa::String> heading(column == 0 ? firstHeading.release() : m_listView->getColumnText(column));
    append(*text, heading.get());
    if (column < COLUMN_COUNT - 1) {
      text->insert(text->length(), '\t');
    }
  }
  for (int row = 0;; ++row) {
    text->insert(text->length(), '\r');
    text->insert(text->length(), '\n');
    for (int column = 0; column < COLUMN_COUNT; ++column) {
      if (!appendCell(*text, *m_listView, row, column)) {
        return text.release();
      }
      if (column < COLUMN_COUNT - 1) {
        text->insert(text->length(), '\t');
      }
    }
  }
}

void MainWindow::copyToClipboard() {
  std::unique_ptr<tamsa::StringBuffer> text(exportText());
  if (!text) {
    return;
  }
  SIZE_T size = static_cast<SIZE_T>(text->length()) + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_FIXED, size);
  if (memory == nullptr) {
    return;
  }
  void* bytes = GlobalLock(memory);
  if (bytes != nullptr) {
    std::memcpy(bytes, text->getBytes(), size);
  }
  GlobalUnlock(memory);
  if (!OpenClipboard(getHandle())) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  if (SetClipboardData(CF_TEXT, memory) == nullptr) {
    GlobalFree(memory);
  }
  CloseClipboard();
}

int MainWindow::measureSite(const tamsa::String& address) {
  return SiteProbe(m_ping.get(), m_timeout, m_loop, nullptr, m_ping6.get(), m_families).measureSite(address);
}

int MainWindow::measureFtp(const char* address) {
  return SiteProbe(m_ping.get(), m_timeout, m_loop, nullptr, m_ping6.get(), m_families).measureFtp(address);
}

void MainWindow::run() {
  // Every socket wait, echo and name lookup of the pass ends at once when the window closes.
  if (m_thread) {
    tamsa::watchInterruptForSockets(m_thread->getInterruptEvent());
  }
  // The pass reports every failure of the library itself (measure); anything else is a fault of
  // the program, reported here the same way, so that the exit code still tells it.
  try {
    measure();
  } catch (const std::bad_alloc&) {
    reportFailure(nullptr, PASS_STEP, tamsa::toTranslate("the program ran short of memory"));
  } catch (...) {
    reportFailure(nullptr, PASS_STEP, tamsa::toTranslate("an unexpected failure"));
  }
  // The window thread ends the pass in one request, posted: this thread ends meanwhile instead of
  // waiting for the answer and then for a processor to wake on, which a busy machine may give to
  // others first, while the window's end waits for this thread.
  PostMessageA(getHandle(), PASS_ENDED_MESSAGE, 0, 0);
}

void MainWindow::measure() {
  tamsa::startSocketLibrary();
  const char* step = SETTINGS_STEP;
  try {
    Settings settings;
    m_ping.reset();
    m_ping6.reset();
    m_httpClient.reset();
    m_settingsFile = m_commandLine.isSettingsFileNamed() ? m_commandLine.getSettingsFile() : SettingsLocation::find();
    if (!m_settingsFile.empty()) {
      settings.read(m_settingsFile.c_str());
    }
    m_commandLine.applyTo(settings);
    m_pageAddress.assign(settings.getPageAddress().getBytes(),
                         static_cast<std::size_t>(settings.getPageAddress().length()));
    m_loop = settings.getLoop();
    m_timeout = settings.getTimeout();
    m_parallel = settings.getParallel();
    m_families = settings.getFamilies();
    m_httpClient.reset(settings.createHttpClient());
    if (!settings.isFtpMode()) {
      step = ECHO_STEP;
      try {
        std::unique_ptr<tamsa::Ping> ping(new tamsa::Ping());
        ping->setTimeout(m_timeout);
        ping->setCount(m_loop);
        m_ping = std::move(ping);
      } catch (tamsa::IOException* exception) {
        std::unique_ptr<tamsa::IOException> owned(exception);
        if (PlatformIsHeadless()) {
          std::string text = std::string(CommandLine::PROGRAM) + ": " +
                             tamsa::translated("ICMP echo is not available here (it needs ping sockets allowed by "
                                               "net.ipv4.ping_group_range, or raw sockets); every mirror is "
                                               "measured by TCP connects to port 21") +
                             "\n";
          writeStandard(STD_ERROR_HANDLE, text.data(), static_cast<int>(text.size()));
        }
      }
      if (m_ping) {
        // Without ICMPv6 echo the IPv6 mirrors are measured by TCP connects, as all are without ICMP.
        try {
          std::unique_ptr<tamsa::Ping6> ping6(new tamsa::Ping6());
          ping6->setTimeout(m_timeout);
          ping6->setCount(m_loop);
          m_ping6 = std::move(ping6);
        } catch (tamsa::IOException* exception) {
          std::unique_ptr<tamsa::IOException> owned(exception);
        }
      }
    }
    SendMessageA(getHandle(), INSERT_COLUMNS_MESSAGE, settings.isFtpMode() ? 1 : 0, 0);
    step = PAGE_STEP;
    // A refused address, of the settings or of the desktop's proxy, is a failure of the fetch.
    settings.checkAddresses();
    if (!m_httpClient) {
      m_httpClient.reset(createSystemHttpClient(&settings.getPageAddress()));
    }
    std::unique_ptr<tamsa::HttpConnection> page(m_httpClient->fetch(&settings.getPageAddress()));
    MirrorTexts sites;
    try {
      readSites(*page, sites);
    } catch (...) {
      // The mirrors read before the page broke off stay listed, unmeasured.
      addSitesToList(sites);
      throw;
    }
    if (sites.empty() && PlatformIsHeadless()) {
      std::string text =
          std::string(CommandLine::PROGRAM) + ": " + tamsa::translated("the page holds no mirror rows") + "\n";
      writeStandard(STD_ERROR_HANDLE, text.data(), static_cast<int>(text.size()));
    }
    page->getInputStream()->close();
    page.reset();
    addSitesToList(sites);
    step = PROBE_STEP;
    probeSites(sites);
  } catch (tamsa::InterruptedException* exception) {
    std::unique_ptr<tamsa::InterruptedException> owned(exception);
  } catch (tamsa::Exception* exception) {
    std::unique_ptr<tamsa::Exception> owned(exception);
    // A wait cut short because the window is closing is no failure to report.
    if (!m_thread || !m_thread->isInterrupted()) {
      reportFailure(owned.get(), step, nullptr);
    }
  }
  m_ping.reset();
  m_ping6.reset();
  m_httpClient.reset();
  tamsa::stopSocketLibrary();
}

void MainWindow::insertColumns(bool ftpMode) {
  // Measured before the first column goes in, so that the columns follow each other closely.
  const int width = screenPixels(COLUMN_WIDTH);
  for (int column = 0; column < COLUMN_COUNT; ++column) {
    const ColumnHeading& heading = COLUMN_HEADINGS[column];
    m_listView->insertColumn(column, ftpMode ? heading.ftp : heading.ping, width);
  }
}

void MainWindow::readSites(tamsa::HttpConnection& page, MirrorTexts& sites) {
  MirrorListParser parser(page.getReader(), page.getResponse()->getContentType());
  while (std::optional<MirrorSite> site = parser.next()) {
    sites.add(std::string_view(site->name->getBytes(), static_cast<std::size_t>(site->name->length())),
              std::string_view(site->abbreviation->getBytes(), static_cast<std::size_t>(site->abbreviation->length())),
              std::string_view(site->address->getBytes(), static_cast<std::size_t>(site->address->length())));
  }
}

void MainWindow::addSitesToList(const MirrorTexts& sites) {
  if (!sites.empty()) {
    SendMessageA(getHandle(), ADD_SITES_MESSAGE, 0, reinterpret_cast<LPARAM>(&sites));
  }
}

void MainWindow::addSites(const MirrorTexts& sites) {
  for (int site = 0; site < sites.count(); ++site) {
    int row = m_listView->addItem(sites.name(site));
    m_listView->setItemText(row, ABBREVIATION_COLUMN, sites.abbreviation(site));
    m_listView->setItemText(row, ADDRESS_COLUMN, sites.address(site));
  }
}

void MainWindow::probeSites(const MirrorTexts& sites) {
  // The rows below the current one are still in page order, so the current mirror's row is the
  // row of its index, and its texts are the page's, which the pass keeps.
  const int count = sites.count();
  ResultRanks ranks;
  // With more than one probe at a time, the mirrors are measured ahead in page order and their
  // results taken here in page order, so every row is placed as the one-after-another pass places it.
  std::unique_ptr<ParallelProbes> probes;
  HANDLE interrupt = m_thread ? m_thread->getInterruptEvent() : nullptr;
  if (m_parallel > 1 && count > 1) {
    std::vector<std::string> addresses;
    for (int site = 0; site < count; ++site) {
      addresses.emplace_back(sites.address(site));
    }
    probes.reset(
        new ParallelProbes(std::move(addresses), m_parallel, m_ping != nullptr, m_timeout, m_loop, m_families));
    probes->start();
  }
  // Kept for --format only, so that a long page costs the default output nothing more.
  const bool keepMeasurements = m_commandLine.getFormat() != CommandLine::Format::EXPORT;
  m_pageRows.clear();
  m_pageCount = count;
  for (int site = 0; keepMeasurements && site < count; ++site) {
    m_pageRows.push_back(PageRow{sites.name(site), sites.abbreviation(site), sites.address(site), std::nullopt});
  }
  BatchProgress progress(count, PlatformIsHeadless() && !m_commandLine.isQuiet());
  for (int row = 0; row < count; ++row) {
    const tamsa::String address(sites.address(row));
    if (progress.isShown()) {
      std::string current = sites.nameLength(row) > 0 ? std::string(sites.name(row)) + " (" : "(";
      progress.update(row, current + address.getBytes() + ")");
    }
    int result;
    Measurement measured;
    if (!probes) {
      result = SiteProbe(m_ping.get(), m_timeout, m_loop, nullptr, m_ping6.get(), m_families)
                   .measureSite(address, &measured);
    } else if (!probes->waitFor(row, interrupt, result, &measured)) {
      break; // stopped: the rows in flight and after stay unmeasured
    }
    if (m_thread && m_thread->isInterrupted()) {
      break; // the probe was cut short: no result
    }
    if (keepMeasurements) {
      m_pageRows[static_cast<std::size_t>(row)].measurement = std::move(measured);
    }
    std::unique_ptr<tamsa::String> text(SiteProbe::timeText(result));
    placeRow(row, ranks.add(result), address, *text);
    if (m_thread && m_thread->isInterrupted()) {
      break;
    }
  }
}

void MainWindow::placeRow(int row, int rank, const tamsa::String& address, const tamsa::String& timeText) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(m_placingsMutex);
    wasEmpty = m_placings.empty();
    m_placings.push_back({row, rank, address.getBytes(), timeText.getBytes()});
  }
  // The window thread takes every placing queued when it wakes, so one wake-up serves them all.
  if (wasEmpty) {
    PostMessageA(getHandle(), PLACE_ROWS_MESSAGE, 0, 0);
  }
}

void MainWindow::placeQueuedRows() {
  // Every placing queued so far is taken at once, so that the worker, which goes on queueing
  // meanwhile, finds the lock free instead of waiting for it (and for this thread) row by row.
  std::deque<RowPlacing> placings;
  for (;;) {
    {
      std::lock_guard lock(m_placingsMutex);
      if (m_placings.empty()) {
        return;
      }
      placings.swap(m_placings);
    }
    for (const RowPlacing& placing : placings) {
      if (placing.from == placing.to) {
        tamsa::Synchronized guard(this);
        m_listView->setItemText(placing.from, TIME_COLUMN, placing.timeText.c_str());
      } else {
        moveRow(placing);
      }
    }
    placings.clear();
  }
}

void MainWindow::noteLabelEdit(const NMHDR* header) {
  if (header == nullptr || m_listView == nullptr || header->hwndFrom != m_listView->getHandle()) {
    return;
  }
  if (header->code == LVN_BEGINLABELEDITA) {
    m_editedRow = reinterpret_cast<const NMLVDISPINFOA*>(header)->item.iItem;
  } else if (header->code == LVN_ENDLABELEDITA) {
    m_editedRow = -1;
  }
}

std::optional<MainWindow::LabelEdit> MainWindow::takeLabelEdit(int row) {
  // Only the row being edited has anything to read: every other move asks nothing.
  if (row != m_editedRow) {
    return std::nullopt;
  }
  HWND edit = reinterpret_cast<HWND>(SendMessageA(m_listView->getHandle(), LVM_GETEDITCONTROL, 0, 0));
  if (edit == nullptr) {
    return std::nullopt;
  }
  LabelEdit taken;
  char text[256];
  const int length = GetWindowTextA(edit, text, sizeof text);
  taken.text.assign(text, static_cast<std::size_t>(length > 0 ? length : 0));
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&taken.start), reinterpret_cast<LPARAM>(&taken.end));
  return taken;
}

void MainWindow::moveRow(const RowPlacing& move) {
  tamsa::Synchronized guard(this);
  HWND list = m_listView->getHandle();
  // The row carries every column: its label comes with its state in one request and its
  // abbreviation in another; the address and the time are the ones the pass measured with, so the
  // row's own are not read. The row keeps its selection and focus: its state is read before it is
  // taken out and given to the insertion that puts it back.
  char label[tamsa::ListView::TEXT_SIZE] = {};
  char abbreviation[tamsa::ListView::TEXT_SIZE] = {};
  LVITEMA read{};
  read.mask = LVIF_TEXT | LVIF_STATE;
  read.iItem = move.from;
  read.pszText = label;
  read.cchTextMax = sizeof label;
  read.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  if (SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read)) == 0) {
    label[0] = '\0';
    read.state = 0;
  }
  m_listView->readItemText(move.from, ABBREVIATION_COLUMN, abbreviation);
  label[sizeof label - 1] = '\0';
  // So does its label edit: taking the row out cancels the edit, which is opened again on the row
  // put back, with the text and caret it had.
  std::optional<LabelEdit> edit = takeLabelEdit(move.from);
  // Taking the row out and putting it in at its rank shifts the rows between down by one, as
  // copying each of them one row down would, at a cost that does not grow with the distance.
  SendMessageA(list, LVM_DELETEITEM, static_cast<WPARAM>(move.from), 0);
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_STATE;
  item.iItem = move.to;
  item.pszText = label;
  item.state = read.state;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  const char* const texts[COLUMN_COUNT] = {label, abbreviation, move.address.c_str(), move.timeText.c_str()};
  LVITEMA cell{};
  for (int column = ABBREVIATION_COLUMN; column < COLUMN_COUNT; ++column) {
    cell.iSubItem = column;
    cell.pszText = const_cast<char*>(texts[column]);
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  }
  if (edit) {
    HWND reopened = reinterpret_cast<HWND>(SendMessageA(list, LVM_EDITLABELA, static_cast<WPARAM>(row), 0));
    if (reopened != nullptr) {
      SetWindowTextA(reopened, edit->text.c_str());
      SendMessageA(reopened, EM_SETSEL, edit->start, edit->end);
    }
  } else if (m_editedRow >= 0) {
    // The rows between the two places shift by one, the one being edited among them.
    m_editedRow -= m_editedRow > move.from ? 1 : 0;
    m_editedRow += m_editedRow >= row ? 1 : 0;
  }
}

void MainWindow::reportFailure(const tamsa::Exception* failure, const char* step, const char* what) {
  MessageBoxA(getHandle(), FAILURE_TEXT, TITLE, MB_ICONHAND);
  // The box says only that the pass failed; standard error says why, naming what was at fault.
  std::string why = std::string(CommandLine::PROGRAM) + ": " + failureReason(failure, step, what) + "\n";
  writeStandard(STD_ERROR_HANDLE, why.data(), static_cast<int>(why.size()));
  // A page that could not be had: which page, and whose settings named it.
  if (step == PAGE_STEP && PlatformIsHeadless()) {
    std::string source = std::string(CommandLine::PROGRAM) + ": " + settingsSource() + "\n";
    writeStandard(STD_ERROR_HANDLE, source.data(), static_cast<int>(source.size()));
  }
  tamsa::exitCode = 1;
  // A batch run closes the window itself once the rows kept have been written out.
  if (tamsa::mainWindowHandle != nullptr && !PlatformIsHeadless()) {
    PostMessageA(tamsa::mainWindowHandle, WM_CLOSE, 0, 0);
  }
}

std::string MainWindow::settingsSource() const {
  std::string words;
  if (!m_settingsFile.empty()) {
    words = tamsa::translated("the page tried was %s, with the settings of %s",
                              {m_pageAddress, SettingsLocation::shown(m_settingsFile)});
  } else {
    std::string places;
    for (const std::string& place : SettingsLocation::candidates()) {
      places += (places.empty() ? "" : ", ") + SettingsLocation::shown(place);
    }
    words = tamsa::translated("the page tried was %s, with no settings file (looked for %s)", {m_pageAddress, places});
  }
  // The address and the paths come from the settings, the command line and the environment: a
  // control byte among them is shown as '?', so that it cannot reach the terminal.
  for (char& byte : words) {
    auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 || value == 0x7F) {
      byte = '?';
    }
  }
  return words;
}

void MainWindow::writeResults() {
  CommandLine::Format format = m_commandLine.getFormat();
  if (format != CommandLine::Format::EXPORT) {
    std::string text = scriptText(format);
    if (!writeOutput(text)) {
      return;
    }
    if (tamsa::exitCode == 0) {
      tamsa::exitCode = scriptExitCode();
    }
    return;
  }
  std::unique_ptr<tamsa::StringBuffer> text(exportText());
  if (text) {
    // Standard output is often a terminal, and the fields are the page's bytes: a control byte in
    // a field is written as '?', so that a page cannot send escape sequences to the terminal. The
    // export's own tabs and line ends stay; no Shift-JIS byte lies in the replaced range.
    std::string shown(text->getBytes(), static_cast<std::size_t>(text->length()));
    for (char& byte : shown) {
      auto value = static_cast<unsigned char>(byte);
      if ((value < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || value == 0x7F) {
        byte = '?';
      }
    }
    if (m_commandLine.getBest() > 0) {
      // The headings' line and the first N mirrors' lines.
      std::size_t end = 0;
      for (int line = 0; line <= m_commandLine.getBest() && end != std::string::npos; ++line) {
        end = shown.find("\r\n", end);
        end = end == std::string::npos ? end : end + 2;
      }
      if (end != std::string::npos) {
        shown.resize(end);
      }
    }
    writeOutput(shown);
  }
}

bool MainWindow::writeOutput(const std::string& text) {
  if (writeStandard(STD_OUTPUT_HANDLE, text.data(), static_cast<int>(text.size()))) {
    return true;
  }
  // The list is the run's whole result: losing it fails the run.
  std::string why = std::string(CommandLine::PROGRAM) + ": " +
                    tamsa::translated("the list could not be written to standard output: %s",
                                      {CommandLine::writeFailure(GetLastError())}) +
                    "\n";
  writeStandard(STD_ERROR_HANDLE, why.data(), static_cast<int>(why.size()));
  tamsa::exitCode = 1;
  return false;
}

namespace {

// A page field for a script: CP932 text with every control byte as '?', and, for JSON, quotes and
// backslashes escaped. A trail byte is never taken for a character of its own (a Shift-JIS trail
// byte may be 0x5C, the backslash).
std::string scriptField(const std::string& text, bool json) {
  std::string field;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (IsDBCSLeadByte(byte) && i + 1 < text.size()) {
      field.append(text, i, 2);
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      field += '?';
    } else if (json && (byte == '"' || byte == '\\')) {
      field += '\\';
      field += static_cast<char>(byte);
    } else {
      field += static_cast<char>(byte);
    }
  }
  return field;
}

// The result as milliseconds with three decimals, or the outcome's word.
std::string resultText(const std::optional<Measurement>& measurement, bool json) {
  if (!measurement) {
    return json ? "\"unmeasured\"" : "unmeasured";
  }
  const char* word = nullptr;
  switch (measurement->result) {
  case RESULT_TIMEOUT:
    word = "timeout";
    break;
  case RESULT_NOT_FOUND:
    word = "not-found";
    break;
  case RESULT_FAILED:
    word = "failed";
    break;
  default:
    break;
  }
  if (word != nullptr) {
    return json ? std::string("\"") + word + "\"" : word;
  }
  long long microseconds =
      measurement->microseconds >= 0 ? measurement->microseconds : static_cast<long long>(measurement->result) * 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", microseconds / 1000, microseconds % 1000);
  return text;
}

bool answered(const std::optional<Measurement>& measurement) {
  return measurement && measurement->result < RESULT_TIMEOUT;
}

} // namespace

std::string MainWindow::scriptText(CommandLine::Format format) const {
  // The list's order: measured rows by result, equal ones the last measured first (as the pass
  // places each row after every strictly smaller result, see ResultRanks.h), then the rows left
  // unmeasured, in page order.
  std::vector<const PageRow*> rows;
  for (const PageRow& row : m_pageRows) {
    rows.push_back(&row);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const PageRow* left, const PageRow* right) {
    if (left->measurement.has_value() != right->measurement.has_value()) {
      return left->measurement.has_value();
    }
    if (!left->measurement) {
      return false;
    }
    return left->measurement->result != right->measurement->result
               ? left->measurement->result < right->measurement->result
               : left > right;
  });
  if (m_commandLine.getBest() > 0 && rows.size() > static_cast<std::size_t>(m_commandLine.getBest())) {
    rows.resize(static_cast<std::size_t>(m_commandLine.getBest()));
  }
  const bool json = format == CommandLine::Format::JSON;
  std::string text = json ? "[\n" : "";
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const PageRow& row = *rows[index];
    const std::string measuredAddress = row.measurement ? row.measurement->address : "";
    const std::string answeredCount = std::to_string(row.measurement ? row.measurement->answered : 0);
    const std::string sentCount = std::to_string(row.measurement ? row.measurement->sent : 0);
    if (json) {
      text += "{\"name\": \"" + scriptField(row.name, true) + "\", \"abbreviation\": \"" +
              scriptField(row.abbreviation, true) + "\", \"page_address\": \"" + scriptField(row.address, true) +
              "\", \"address\": " + (measuredAddress.empty() ? "null" : "\"" + measuredAddress + "\"") +
              ", \"result\": " + resultText(row.measurement, true) + ", \"answered\": " + answeredCount +
              ", \"sent\": " + sentCount + "}" + (index + 1 < rows.size() ? ",\n" : "\n");
    } else {
      text += scriptField(row.name, false) + "\t" + scriptField(row.abbreviation, false) + "\t" +
              scriptField(row.address, false) + "\t" + measuredAddress + "\t" + resultText(row.measurement, false) +
              "\t" + answeredCount + "\t" + sentCount + "\n";
    }
  }
  return json ? text + "]\n" : text;
}

int MainWindow::scriptExitCode() const {
  if (m_pageCount == 0) {
    return 4;
  }
  for (const PageRow& row : m_pageRows) {
    if (answered(row.measurement)) {
      return 0;
    }
  }
  return 3;
}

} // namespace zarnok
