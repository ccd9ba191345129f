#pragma once
// The toolkit's report-style list: a Component bound to a native "SysListView32" control in report
// mode with in-place editing of row labels. The control keeps every text; rows and columns are
// numbered from 0, and column 0 holds each row's label. Texts are CP932 bytes; texts read back are
// cut to 255 bytes.
//
// The list operations may be called from any thread: each is one or two synchronous SendMessageA
// calls that the window thread serves. addItem reads the row count and inserts in two calls, so it
// appends reliably only while one thread at a time adds rows.

#include "ui/Component.h"

namespace tamsa {

class String;

class ListView : public Component {
public:
  // Preferred size 200 x 80; the native control is made when the list is added to a Container
  // whose native window exists.
  ListView();
  ~ListView() override;

  int create() override;
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Appends a row whose label is the text; answers its index, or -1 when the control refused it.
  // The String form takes ownership of the String and releases it.
  virtual int addItem(String* text);
  virtual int addItem(const char* text);
  // Inserts a row at the index; answers the control's result as addItem does. The String form takes
  // ownership of the String and releases it.
  virtual int insertItem(int index, String* text);
  virtual int insertItem(int index, const char* text);

  void insertColumn(int index, const char* text, int width);
  void setItemText(int row, int column, const char* text);
  // A new String owned by the caller, or null when there is no such row or column.
  String* getItemText(int row, int column);
  // The cell's text into the caller's buffer of TEXT_SIZE bytes, always ended; false (and the
  // buffer empty) when there is no such row or column.
  bool readItemText(int row, int column, char* buffer);
  // A new String owned by the caller, or null when there is no such column.
  String* getColumnText(int column);
  int getItemCount();

  static constexpr int TEXT_SIZE = 256;
};

} // namespace tamsa
