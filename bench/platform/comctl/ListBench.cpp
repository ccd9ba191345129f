// The list control's costs, each next to a baseline measured in the same run:
// - painting a full 440 × 160 list of 20 site rows, against one FillRect of the same area
//   (goal: under 2 ms median);
// - LVM_SETITEMA sent to the list from another thread, against a WM_NULL sent the same way;
// - the heap taken by 10 000 rows of four texts, against the bytes of the texts themselves
//   (goal: under 20 MB).

#include "platform/api/Comctl.h"
#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/comctl/ListPainter.h"
#include "platform/gdi/DeviceContextFactory.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

// The timed work comes in pairs that share their setup, so the difference between two figures is
// the cost of the list itself. The painting pair draws straight into a pixel buffer, while the
// message pair talks to a list window that lives on a thread of its own. The model filled for
// painting is built by the same code as the one whose heap use is measured. That measurement is no
// benchmark loop: main runs it once, after the benchmarks have finished.
constexpr int WIDTH = 440;
constexpr int HEIGHT = 160;

// The same row and column give the same text each time; the memory report relies on this when it
// makes the texts again to count their bytes.
std::string cellText(int row, int column) {
  switch (column) {
  case 0:
    return "\x93\xfa\x96\x7b\x83\x54\x83\x43\x83\x67 " + std::to_string(row); // a Japanese site name
  case 1:
    return "site" + std::to_string(row);
  case 2:
    // Keeps the last number between 1 and 250: row 249 gives 250 and row 250 starts again at 1.
    return "192.0.2." + std::to_string(row % 250 + 1);
  default:
    return std::to_string(10 + row * 7) + "ms";
  }
}

// Expects an empty model, since rows are inserted at indexes counted from 0. The columns go in
// before the rows.
void fillModel(platform::ListModel& model, int rows) {
  for (int column = 0; column < 4; ++column) {
    LVCOLUMNA record{};
    record.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    record.cx = 100;
    record.pszText = const_cast<char*>("heading");
    record.iSubItem = column;
    model.insertColumn(column, record);
  }
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 4; ++column) {
      std::string const text = cellText(row, column);
      LVITEMA item{};
      item.mask = LVIF_TEXT;
      item.iItem = row;
      item.iSubItem = column;
      item.pszText = const_cast<char*>(text.c_str());
      // Column 0 creates the row, and the other three texts are then set on it, so column 0 has to
      // come first.
      if (column == 0) {
        model.insertItem(item);
      } else {
        model.setItem(item);
      }
    }
  }
}

// Measures the font that a fresh memory context has selected, without needing a window.
int fontHeight() {
  HDC context = CreateCompatibleDC(nullptr);
  TEXTMETRICA metrics{};
  GetTextMetricsA(context, &metrics);
  DeleteDC(context);
  return metrics.tmHeight;
}

void paintFullList(benchmark::State& state) {
  platform::ListModel model;
  fillModel(model, 20);
  // One selected and focused row, together with the focused view below, makes the painter draw a
  // highlighted row besides the plain ones.
  model.setState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  platform::PixelBuffer buffer(WIDTH, HEIGHT);
  RECT const all{0, 0, WIDTH, HEIGHT};
  HDC context = platform::DeviceContextFactory::makeForBuffer(buffer, POINT{0, 0}, all);
  // Built once outside the loop, so working out the layout is not part of the painting time.
  platform::ListGeometry const geometry(model, WIDTH, HEIGHT, fontHeight(), true);
  platform::ListViewState view;
  view.focused = true;
  for (auto _ : state) {
    platform::ListPainter::paint(context, all, model, geometry, view);
    // Makes the compiler treat the pixels' address as used, so that it can't drop the drawing as
    // work without a result.
    benchmark::DoNotOptimize(buffer.data());
  }
  platform::DeviceContextFactory::release(context);
}
// Five repetitions reported as aggregates give the median that the goal is stated in.
BENCHMARK(paintFullList)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Uses the same buffer size and the same kind of context as paintFullList. The brush is a stock
// object and is not deleted.
void fillClientArea(benchmark::State& state) {
  platform::PixelBuffer buffer(WIDTH, HEIGHT);
  RECT const all{0, 0, WIDTH, HEIGHT};
  HDC context = platform::DeviceContextFactory::makeForBuffer(buffer, POINT{0, 0}, all);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  for (auto _ : state) {
    FillRect(context, &all, white);
    benchmark::DoNotOptimize(buffer.data());
  }
  platform::DeviceContextFactory::release(context);
}
BENCHMARK(fillClientArea)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A list window on a thread of its own that serves messages until it is told to stop.
class ListThread {
public:
  // Returns only when the window's handle and thread id are set, so a caller can send messages at
  // once.
  ListThread() {
    InitCommonControls();
    PlatformChooseDisplay(TRUE);
    WNDCLASSA parentClass{};
    parentClass.lpfnWndProc = DefWindowProcA;
    parentClass.lpszClassName = "comctl-bench-parent";
    RegisterClassA(&parentClass);
    // Windows belong to the thread that creates them, so both are created here, where their
    // messages are served. The thread starts in the constructor's body, when the members declared
    // after m_thread are already initialized.
    m_thread = std::thread([this] {
      HWND parent = CreateWindowExA(0, "comctl-bench-parent", "", WS_OVERLAPPED, 0, 0, WIDTH, HEIGHT, nullptr, nullptr,
                                    nullptr, nullptr);
      m_list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_EDITLABELS, 0, 0, WIDTH, HEIGHT, parent,
                               nullptr, nullptr, nullptr);
      m_threadId = GetCurrentThreadId();
      // Set after m_list and m_threadId have been written; the waiting constructor therefore sees
      // both values once it wakes.
      m_ready.test_and_set();
      m_ready.notify_all();
      MSG message;
      // WM_QUIT makes GetMessageA return 0 and an error makes it return -1; either ends the loop.
      while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
      }
      // A window must be destroyed by its own thread, and the list goes with its parent.
      DestroyWindow(parent);
    });
    m_ready.wait(false);
  }
  ~ListThread() {
    // Posted to the thread rather than to a window. The join then waits until the loop has ended
    // and the windows are gone.
    PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
  }
  HWND list() const { return m_list; }

private:
  std::thread m_thread;
  std::atomic_flag m_ready;
  HWND m_list = nullptr;
  DWORD m_threadId = 0;
};

void setItemFromAnotherThread(benchmark::State& state) {
  ListThread window;
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.cx = 100;
  column.pszText = const_cast<char*>("ping");
  for (int index = 0; index < 4; ++index) {
    column.iSubItem = index;
    SendMessageA(window.list(), LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
  }
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<char*>("Mirror");
  // The rows must exist before the timed loop, which changes texts and adds no rows.
  for (int row = 0; row < 20; ++row) {
    item.iItem = row;
    SendMessageA(window.list(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  int row = 0;
  for (auto _ : state) {
    item.iItem = row;
    item.iSubItem = 3;
    item.pszText = const_cast<char*>("123ms");
    // SendMessageA returns after the other thread has handled the message, so an iteration covers
    // the whole round trip.
    benchmark::DoNotOptimize(SendMessageA(window.list(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // Goes through rows 0 to 19 and starts over, so the index stays within the rows inserted
    // above.
    row = (row + 1) % 20;
  }
}
// The work is done on the window's thread while this one waits, so the benchmark goes by wall time
// instead of this thread's processor time.
BENCHMARK(setItemFromAnotherThread)->UseRealTime()->Unit(benchmark::kMicrosecond);

// WM_NULL asks for no work, which leaves the cost of passing a message between the threads and
// back.
void nullMessageFromAnotherThread(benchmark::State& state) {
  ListThread window;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SendMessageA(window.list(), WM_NULL, 0, 0));
  }
}
BENCHMARK(nullMessageFromAnotherThread)->UseRealTime()->Unit(benchmark::kMicrosecond);

void reportMemoryOfTenThousandRows() {
  // Read just before the model is made, so heap still held from the benchmarks is in both readings
  // and cancels out.
  std::size_t const before = mallinfo2().uordblks;
  std::size_t textBytes = 0;
  {
    auto model = std::make_unique<platform::ListModel>();
    fillModel(*model, 10000);
    // Taken while the model is alive and before the texts are made again for counting.
    std::size_t const after = mallinfo2().uordblks;
    for (int row = 0; row < 10000; ++row) {
      for (int column = 0; column < 4; ++column) {
        textBytes += cellText(row, column).size();
      }
    }
    std::printf("10000 rows: %.2f MB of heap (goal under 20 MB); the texts alone: %.2f MB\n",
                (after - before) / 1048576.0, textBytes / 1048576.0);
  }
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  reportMemoryOfTenThousandRows();
  return 0;
}
