/*
 * Wraps the system's list view control in report mode, turning calls about items and columns into
 * LVM messages. create makes the control and binds it, and has to run before the item calls, which
 * send to the bound handle. Finished label edits arrive as WM_NOTIFY, which the parent container
 * passes back here.
 */
#include "ui/ListView.h"

#include "lang/String.h"
#include "platform/api/Comctl.h"
#include "platform/api/User.h"
#include "ui/Container.h"

namespace tamsa {

namespace {
constexpr int preferredWidth = 200;
constexpr int preferredHeight = 80;
constexpr DWORD listStyle = WS_CHILD | LVS_EDITLABELS | LVS_REPORT;
} // namespace

ListView::ListView() { setPreferredSize(preferredWidth, preferredHeight); }

ListView::~ListView() = default;

int ListView::create() {
  // Registers the common control classes, among them the SysListView32 named below.
  InitCommonControls();
  Container* parent = getParent();
  // The control starts hidden and with no size; Container::add shows it. For a child window the
  // menu argument is the control's identifier, and the object's address serves as one.
  HWND handle =
      CreateWindowExA(0, "SysListView32", "", listStyle, 0, 0, 0, 0, parent != nullptr ? parent->getHandle() : nullptr,
                      reinterpret_cast<HMENU>(this), GetModuleHandleA(nullptr), nullptr);
  return static_cast<int>(setWindow(handle));
}

LRESULT ListView::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_NOTIFY: {
    auto* notification = reinterpret_cast<NMLVDISPINFOA*>(lParam);
    // Notifications begin with the same header, so the code can be read before the record is known
    // to carry an item.
    if (notification != nullptr && notification->hdr.code == LVN_ENDLABELEDITA) {
      // A null text means the edit was cancelled.
      if (notification->item.pszText != nullptr) {
        // Answering 0 tells the control not to take the edited text over itself, so it is stored
        // here, with the mask limiting the change to the text.
        notification->item.mask = LVIF_TEXT;
        SendMessageA(getHandle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&notification->item));
      }
      return 0;
    }
    break;
  }
  case WM_SIZE:
    // A minimised list shows no items, so that case skips the redraw; either way the message goes
    // on to Component.
    if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) {
      const int count = getItemCount();
      SendMessageA(getHandle(), LVM_REDRAWITEMS, 0, count);
    }
    break;
  default:
    break;
  }
  return Component::handleMessage(message, wParam, lParam);
}

int ListView::addItem(String* text) {
  const int result = addItem(text->getBytes());
  // The caller hands the String over: it is released once the control has its text.
  text->release();
  return result;
}

// The item count is the index just past the end: with 3 items the new one gets index 3.
int ListView::addItem(const char* text) { return insertItem(getItemCount(), text); }

int ListView::insertItem(int index, String* text) {
  const int result = insertItem(index, text->getBytes());
  text->release();
  return result;
}

// Fills the first column only; setItemText fills the others. Answers the new item's index, or -1
// on failure.
int ListView::insertItem(int index, const char* text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.iSubItem = 0;
  item.pszText = const_cast<char*>(text);
  return static_cast<int>(SendMessageA(getHandle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void ListView::insertColumn(int index, const char* text, int width) {
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<char*>(text);
  // Ties the column to the subitem of the same number, which is what setItemText and getItemText
  // address.
  column.iSubItem = index;
  SendMessageA(getHandle(), LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

void ListView::setItemText(int row, int column, const char* text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(getHandle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// The caller owns the new String; null means the control could not supply the item.
String* ListView::getItemText(int row, int column) {
  char buffer[TEXT_SIZE];
  return readItemText(row, column, buffer) ? new String(buffer) : nullptr;
}

// The buffer must hold TEXT_SIZE bytes. Longer text is cut to TEXT_SIZE - 1 bytes and a zero, and
// a failed read leaves an empty string.
bool ListView::readItemText(int row, int column, char* buffer) {
  buffer[0] = '\0';
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = TEXT_SIZE;
  if (SendMessageA(getHandle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) == 0) {
    buffer[0] = '\0';
    return false;
  }
  buffer[TEXT_SIZE - 1] = '\0';
  return true;
}

String* ListView::getColumnText(int column) {
  char buffer[TEXT_SIZE] = {};
  LVCOLUMNA record{};
  record.mask = LVCF_TEXT;
  record.pszText = buffer;
  record.cchTextMax = TEXT_SIZE;
  if (SendMessageA(getHandle(), LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&record)) == 0) {
    return nullptr;
  }
  // The control may point pszText at text of its own instead of filling the buffer, so only the
  // local buffer is terminated.
  if (record.pszText == buffer) {
    buffer[TEXT_SIZE - 1] = '\0';
  }
  return new String(record.pszText != nullptr ? record.pszText : "");
}

int ListView::getItemCount() { return static_cast<int>(SendMessageA(getHandle(), LVM_GETITEMCOUNT, 0, 0)); }

} // namespace tamsa
