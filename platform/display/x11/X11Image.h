#pragma once
// The backend's copy of a surface's pixels (0x00RRGGBB, top-down rows) and how parts of it reach a
// window. Where the server offers MIT-SHM and shares memory with this process, the copy lives in a
// shared segment and is put without sending the pixels through the socket; otherwise XPutImage
// sends them. A visual other than 24-bit TrueColor with 8-bit channels is converted pixel by pixel.
// Backend thread only.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <vector>

namespace platform {

class X11Image {
public:
  // useSharedMemory: the server has MIT-SHM; the segment is still checked when made.
  X11Image(::Display* display, bool useSharedMemory, int width, int height, std::uint32_t fill);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  int width() const { return m_width; }
  int height() const { return m_height; }
  bool isShared() const { return m_shared.shmaddr != nullptr; }
  std::uint32_t* row(int y) { return m_pixels + static_cast<std::size_t>(y) * m_width; }

  // Keeps the part old and new size share, anchored top left; new pixels get `fill`.
  void resize(int width, int height, std::uint32_t fill);
  // Puts [left, right) × [top, bottom), cut to the image, at the same place in the window.
  void put(Window window, GC gc, int left, int top, int right, int bottom);

private:
  void allocate(int width, int height);
  bool allocateShared();
  void release();
  void convertAndPut(Window window, GC gc, int left, int top, unsigned width, unsigned height);

  ::Display* m_display;
  Visual* m_visual;
  int m_depth;
  bool m_directPixels;
  bool m_useSharedMemory;
  int m_width = 0;
  int m_height = 0;
  std::uint32_t* m_pixels = nullptr;
  std::vector<std::uint32_t> m_ownPixels;
  XShmSegmentInfo m_shared{};
  XImage* m_sharedImage = nullptr;
};

} // namespace platform
