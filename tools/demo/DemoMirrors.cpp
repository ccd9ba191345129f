/*
 * Builds the demo's mirror table once, on the first call, and returns a reference to that same
 * vector from then on. The fixture turns each entry with delays into a responder argument and
 * lists all of them on its page.
 */
#include "tools/demo/DemoMirrors.h"

#include "platform/kernel/CodePage.h"

namespace demo {

const std::vector<DemoMirror>& demoMirrors() {
  // The names are written here in UTF-8 and handed out in Shift-JIS.
  static const std::vector<DemoMirror> mirrors = [] {
    std::vector<DemoMirror> list = {
        {"TKY", "東京ミラー", "127.0.0.11", "12,14,13"},
        {"OSA", "大阪ミラー", "127.0.0.12", "35,33,37"},
        {"NGO", "名古屋ミラー", "127.0.0.13", "8,9,8"},
        {"SPK", "札幌ミラー", "127.0.0.14", "60,62,61"},
        {"FUK", "福岡ミラー", "127.0.0.15", "25,24,26"},
        {"SDJ", "仙台ミラー", "127.0.0.16", "90,95,85"},
        {"HIJ", "広島ミラー", "127.0.0.17", "45,44,46"},
        {"OKA", "那覇ミラー", "127.0.0.18", "140,150,130"},
        {"KMQ", "金沢ミラー (応答なし)", "127.0.0.19", "drop"},
        {"KOJ", "鹿児島ミラー", "127.0.0.20", "70,72,71"},
        {"OLD", "閉鎖されたミラー", "old-mirror.invalid", nullptr},
    };
    // Converted before the list becomes the const static, so callers never see the UTF-8 form.
    for (DemoMirror& mirror : list) {
      mirror.name = platform::CodePage::fromUtf8(mirror.name);
    }
    return list;
  }();
  return mirrors;
}

} // namespace demo
