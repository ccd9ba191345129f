#include "platform/gdi/FontFace.h"

#include "platform/kernel/LoadableModule.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// The font engine, loaded with the first face asked for; null when its module cannot be had.
FontRasterizer* rasterizer() {
  static FontRasterizer* const engine = []() -> FontRasterizer* {
    std::string whyNot;
    auto entry =
        reinterpret_cast<FontRasterizer* (*)()>(LoadableModule::symbol(FONT_MODULE_FILE, FONT_MODULE_ENTRY, whyNot));
    return entry ? entry() : nullptr;
  }();
  return engine;
}

// The thread of prepareInBackground. It touches nothing that static destructors end (the engine
// and the loaded modules are never freed), and it is joined at the end all the same, so that it
// never runs into the program's exit.
struct Preparation {
  std::once_flag started;
  std::thread thread;
  // The meeting of the new thread and its maker before the look-up (prepareInBackground): each
  // waits for the other once, by sleeping (a semaphore's wait may spin and yield instead).
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;
  bool go = false;
  ~Preparation() {
    if (thread.joinable()) {
      thread.join();
    }
  }
};

Preparation& preparation() {
  static Preparation preparation;
  return preparation;
}

} // namespace

void FontFace::prepareInBackground() {
  std::call_once(preparation().started, [] {
    // The module is loaded here, before the caller loads its own: two loads take turns in the
    // dynamic loader anyway, and the font's is the longer way to the first frame.
    FontRasterizer* engine = rasterizer();
    if (!engine) {
      return;
    }
    // The two threads meet once before the look-up starts. The kernel puts a new thread on its
    // maker's processor, where either waits for the other to use up its time slice (milliseconds
    // of the way to the first frame) until the processors are balanced; a thread that is woken
    // from a wait is given an idle processor.
    Preparation& started = preparation();
    try {
      started.thread = std::thread([engine, &started] {
        {
          std::unique_lock lock(started.mutex);
          started.running = true;
          started.changed.notify_all();
          started.changed.wait(lock, [&] { return started.go; });
        }
        engine->prepare();
      });
    } catch (const std::system_error&) {
      // No thread to spare: the first face asked for readies the engine itself.
      return;
    }
    std::unique_lock lock(started.mutex);
    started.changed.wait(lock, [&] { return started.running; });
    started.go = true;
    started.changed.notify_all();
  });
}

void FontFace::abandonPreparation() {
  Preparation& started = preparation();
  if (!started.thread.joinable()) {
    return;
  }
  started.thread.join();
  if (FontRasterizer* engine = rasterizer()) {
    engine->unprepare();
  }
}

std::shared_ptr<FontFace> FontFace::forPixelSize(int pixelSize) {
  static std::mutex mutex;
  static std::map<int, std::weak_ptr<FontFace>> faces;
  if (pixelSize < 1) {
    pixelSize = 1;
  }
  FontRasterizer* engine = rasterizer();
  if (!engine) {
    return nullptr;
  }
  std::lock_guard guard(mutex);
  if (auto face = faces[pixelSize].lock()) {
    return face;
  }
  std::unique_ptr<RasterFace> face = engine->open(pixelSize);
  if (!face) {
    return nullptr;
  }
  std::shared_ptr<FontFace> made(new FontFace(std::move(face), pixelSize));
  faces[pixelSize] = made;
  return made;
}

FontFace::FontFace(std::unique_ptr<RasterFace> face, int pixelSize) : m_face(std::move(face)), m_pixelSize(pixelSize) {
  m_ascent = m_face->ascent();
  m_descent = m_face->descent();
  m_maximumWidth = m_face->maximumWidth();
  std::lock_guard guard(m_mutex);
  m_averageWidth = glyphLocked(U'x').advance;
}

FontFace::~FontFace() = default;

const FontFace::Glyph& FontFace::glyphLocked(char32_t character) {
  if (character < 128 && m_ascii[character]) {
    return *m_ascii[character];
  }
  auto found = m_glyphs.find(character);
  if (found != m_glyphs.end()) {
    return *found->second;
  }
  auto glyph = std::make_unique<Glyph>();
  m_face->render(character, *glyph);
  const Glyph* stored = glyph.get();
  m_glyphs.emplace(character, std::move(glyph));
  if (character < 128) {
    m_ascii[character] = stored;
  }
  return *stored;
}

std::vector<const FontFace::Glyph*> FontFace::glyphs(std::u32string_view text) {
  std::vector<const Glyph*> result;
  result.reserve(text.size());
  std::lock_guard guard(m_mutex);
  for (char32_t character : text) {
    result.push_back(&glyphLocked(character));
  }
  return result;
}

int FontFace::advance(std::u32string_view text) {
  int width = 0;
  std::lock_guard guard(m_mutex);
  for (char32_t character : text) {
    width += glyphLocked(character).advance;
  }
  return width;
}

} // namespace platform
