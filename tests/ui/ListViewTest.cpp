/*
 * Exercises a list view inside a frame: its rows and columns, the editing of labels, and its
 * redrawing on a resize. The fixture builds the frame first, because the list gets its control
 * window only when it is added, and the row and column calls act on that control. Label
 * notifications are sent to the frame, which hands them back to the list. Texts read back are heap
 * strings that the caller has to free, which the helper text does.
 */
#include "ui/ListView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HeadlessDisplay.h"
#include "lang/String.h"
#include "platform/api/Comctl.h"
#include "ui/BorderLayout.h"
#include "ui/Dimension.h"
#include "ui/Frame.h"

using tamsa::ListView;
using tamsa::String;

namespace {

// Takes ownership and frees the string once its bytes are copied. A null becomes "(null)", so a
// missing cell cannot be mistaken for an empty one.
std::string text(String* owned) {
  std::unique_ptr<String> holder(owned);
  return owned == nullptr ? std::string("(null)") : std::string(owned->getBytes(), owned->length());
}

class ListViewTest : public HeadlessDisplayTest {
protected:
  void SetUp() override {
    // The display has to be chosen before the frame below creates the first window.
    HeadlessDisplayTest::SetUp();
    m_frame = std::make_unique<tamsa::Frame>("list");
    m_frame->setLayout(new tamsa::BorderLayout());
    m_list = new ListView();
    m_frame->add(m_list, tamsa::BorderLayout::CENTER);
  }

  std::unique_ptr<tamsa::Frame> m_frame;
  ListView* m_list = nullptr;
};

} // namespace

TEST_F(ListViewTest, SizesAndControlAfterBeingAdded) {
  EXPECT_EQ(m_list->getPreferredSize()->width, 200);
  EXPECT_EQ(m_list->getPreferredSize()->height, 80);
  EXPECT_EQ(m_list->getMinimumSize()->width, 0);
  ASSERT_NE(m_list->getHandle(), nullptr);
  const LONG_PTR style = GetWindowLongA(m_list->getHandle(), GWL_STYLE);
  // Only these three style bits are compared; others the control may carry are masked out.
  EXPECT_EQ(style & (WS_CHILD | LVS_EDITLABELS | LVS_REPORT),
            static_cast<LONG_PTR>(WS_CHILD | LVS_EDITLABELS | LVS_REPORT));
}

TEST_F(ListViewTest, RowsAndColumnsAreSetAndReadBack) {
  m_list->insertColumn(0, "name", 100);
  m_list->insertColumn(1, "time", 100);
  EXPECT_EQ(m_list->addItem("alpha"), 0);
  EXPECT_EQ(m_list->addItem(new String("gamma")), 1);
  // Inserting at 1 pushes "gamma" from row 1 to row 2, which is why the next line sets the time of
  // "gamma" through row 2.
  EXPECT_EQ(m_list->insertItem(1, new String("beta")), 1);
  m_list->setItemText(2, 1, "12 ms");
  EXPECT_EQ(m_list->getItemCount(), 3);
  EXPECT_EQ(text(m_list->getColumnText(1)), "time");
  EXPECT_EQ(text(m_list->getItemText(0, 0)), "alpha");
  EXPECT_EQ(text(m_list->getItemText(1, 0)), "beta");
  EXPECT_EQ(text(m_list->getItemText(2, 0)), "gamma");
  EXPECT_EQ(text(m_list->getItemText(2, 1)), "12 ms");
  // Row 0 exists but was given no text in column 1, so the answer is an empty string and not null.
  EXPECT_EQ(text(m_list->getItemText(0, 1)), "");
  // The first row past the end, and a column that does not exist, answer null.
  EXPECT_EQ(m_list->getItemText(3, 0), nullptr);
  EXPECT_EQ(m_list->getColumnText(2), nullptr);
}

TEST_F(ListViewTest, TextsReadBackAreCutTo255Bytes) {
  m_list->insertColumn(0, "name", 100);
  const std::string longText(400, 'x');
  m_list->addItem(longText.c_str());
  EXPECT_EQ(text(m_list->getItemText(0, 0)), std::string(255, 'x'));
}

TEST_F(ListViewTest, AConfirmedLabelEditIsWrittenBackAndACancelledOneIsNot) {
  m_list->insertColumn(0, "name", 100);
  m_list->addItem("before");
  NMLVDISPINFOA edit{};
  edit.hdr.hwndFrom = m_list->getHandle();
  edit.hdr.code = LVN_ENDLABELEDITA;
  edit.item.iItem = 0;
  // Imitates the notification a list control sends when an edit ends. A null text means the edit
  // was cancelled, so the row must keep "before".
  edit.item.pszText = nullptr;
  // The notification goes to the parent, which hands it to the list.
  EXPECT_EQ(SendMessageA(m_frame->getHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&edit)), 0);
  EXPECT_EQ(text(m_list->getItemText(0, 0)), "before");
  // A writable array, because pszText is a plain char pointer and cannot take a string literal.
  char edited[] = "after";
  edit.item.pszText = edited;
  EXPECT_EQ(SendMessageA(m_frame->getHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&edit)), 0);
  EXPECT_EQ(text(m_list->getItemText(0, 0)), "after");
}

TEST_F(ListViewTest, EditingALabelWithTheKeyboardConfirmsWithEnterAndCancelsWithEscape) {
  m_list->insertColumn(0, "name", 100);
  m_list->addItem("old");
  m_list->addItem("kept");
  HWND list = m_list->getHandle();
  auto type = [list](const char* text, UINT finalKey) {
    for (const char* c = text; *c != '\0'; ++c) {
      // The cast through unsigned char keeps a byte above 127 from being sign-extended into a huge
      // WPARAM.
      SendMessageA(list, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)), 1);
    }
    SendMessageA(list, WM_KEYDOWN, finalKey, 1);
    SendMessageA(list, WM_KEYUP, finalKey, 1);
  };

  SendMessageA(list, LVM_EDITLABELA, 0, 0);
  type("new", VK_RETURN);
  SendMessageA(list, LVM_EDITLABELA, 1, 0);
  type("lost", VK_ESCAPE);

  // The row holds "new" and not "oldnew", so the typed text replaced the old label.
  EXPECT_EQ(text(m_list->getItemText(0, 0)), "new");
  EXPECT_EQ(text(m_list->getItemText(1, 0)), "kept");
}

namespace {

// A list view that notes the redraw requests it sends itself.
class RedrawRecordingListView : public ListView {
public:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The request is noted and still passed on, so the control does its normal work. wParam and
    // lParam carry the first and last row.
    if (message == LVM_REDRAWITEMS) {
      redraws.push_back({static_cast<int>(wParam), static_cast<int>(lParam)});
    }
    return ListView::handleMessage(message, wParam, lParam);
  }
  std::vector<std::pair<int, int>> redraws;
};

} // namespace

TEST_F(ListViewTest, ARestoringOrMaximizingResizeRedrawsEveryRowAndOthersDoNot) {
  auto* list = new RedrawRecordingListView();
  // The fixture's list already occupies the centre, so this one goes to the north.
  m_frame->add(list, tamsa::BorderLayout::NORTH);
  list->insertColumn(0, "name", 100);
  list->addItem("a");
  list->addItem("b");
  // The range runs from 0 to the item count of 2, one past the last row index.
  const std::vector<std::pair<int, int>> allRows{{0, 2}};
  struct Case {
    WPARAM kind;
    bool redraws;
  };
  const Case cases[] = {{SIZE_RESTORED, true}, {SIZE_MAXIMIZED, true}, {SIZE_MINIMIZED, false}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Adding the list and its rows may already have caused redraws, so only those from the message
    // below are compared.
    list->redraws.clear();
    SendMessageA(list->getHandle(), WM_SIZE, c.kind, MAKELONG(100, 50));
    const std::vector<std::pair<int, int>> none;
    EXPECT_EQ(list->redraws, c.redraws ? allRows : none);
  }
}
