// The mirror-list parser over arbitrary pages, read through a BufferedInputStream of any size
// from a source that hands the bytes out in chunks of any size. The rows must be exactly those
// a plain model of the line and field rules takes from the same bytes, in the same order.
//
// The page's charset comes from a Content-Type header the input chooses, or from a <meta> line.
//
// Input: 1 byte buffer size, 1 byte chunk size, 1 byte header (its value % 4: none, UTF-8,
// EUC-JP, Shift_JIS), then the page.

#include "app/MirrorListParser.h"
#include "io/BufferedInputStream.h"
#include "io/LineReader.h"
#include "tests/fuzz/ChunkedSource.h"
#include "tests/fuzz/mirror-list/PageModel.h"

#include <cstring>
#include <string>

namespace {

std::string text(const std::unique_ptr<tamsa::String>& field) {
  model::check(field != nullptr);
  model::check(field->getBytes()[field->length()] == '\0');
  return std::string(field->getBytes(), static_cast<std::size_t>(field->length()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return 0;
  }
  int bufferSize = data[0] == 0 ? 4096 : data[0];
  int chunk = data[1] == 0 ? 32768 : data[1];
  static const char* const headers[][2] = {{"", ""},
                                           {"text/html; charset=UTF-8", "UTF-8"},
                                           {" text/html;charset=\"euc-jp\"", "euc-jp"},
                                           {"text/html; Charset = Shift_JIS", "Shift_JIS"}};
  const char* const* header = headers[data[2] % 4];
  data += 3;
  size -= 3;

  fuzz::ChunkedSource source(data, size, chunk);
  tamsa::BufferedInputStream stream(&source, bufferSize);
  tamsa::LineReader reader(&stream);
  zarnok::MirrorListParser parser(&reader, header[0]);
  std::vector<model::Site> expected = model::sites(data, size, header[1]);
  std::size_t row = 0;
  while (std::optional<zarnok::MirrorSite> site = parser.next()) {
    model::check(row < expected.size());
    model::Site got{text(site->name), text(site->abbreviation), text(site->address)};
    model::check(got == expected[row]);
    ++row;
  }
  model::check(row == expected.size());
  // The parse has read the page to its end.
  std::unique_ptr<tamsa::StringBuffer> after(reader.readLine(zarnok::MirrorListParser::MAX_LINE_LENGTH));
  model::check(after == nullptr);
  return 0;
}
