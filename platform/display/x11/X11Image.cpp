/*
 * Keeps a window's picture as 32-bit pixels in client memory and draws rectangles of it into X
 * windows. The buffer is either a segment shared with the server or an ordinary vector, and both
 * are written through the same m_pixels pointer. Drawing takes one of three routes: a
 * shared-memory put, a plain put of the buffer as it stands, or a pixel-by-pixel conversion when
 * the visual has another layout. A resize releases the old storage before allocating the new one,
 * which may also move the image from shared memory to the vector for good.
 */
#include "platform/display/x11/X11Image.h"

#include "platform/display/x11/X11ErrorTrap.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// True when 0x00RRGGBB pixels can go to the server unchanged. Depth alone does not settle it,
// since a server may store depth 24 in 24 or 32 bits per pixel, so the format list is searched
// too.
bool hasDirectLayout(::Display* display, Visual* visual, int depth) {
  if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 || visual->green_mask != 0x00FF00 ||
      visual->blue_mask != 0x0000FF) {
    return false;
  }
  int count = 0;
  std::unique_ptr<XPixmapFormatValues, int (*)(void*)> formats(XListPixmapFormats(display, &count), XFree);
  for (int index = 0; index < count; ++index) {
    if (formats.get()[index].depth == depth) {
      return formats.get()[index].bits_per_pixel == 32;
    }
  }
  return false;
}

// One colour channel of 0x00RRGGBB (8 bits at `from`) placed into an arbitrary visual mask.
unsigned long channel(std::uint32_t pixel, int from, unsigned long mask) {
  // An empty mask has no lowest set bit, so the loop below would never end.
  if (mask == 0) {
    return 0;
  }
  int shift = 0;
  while (((mask >> shift) & 1) == 0) {
    ++shift;
  }
  int bits = 0;
  while (shift + bits < 64 && ((mask >> (shift + bits)) & 1) != 0) {
    ++bits;
  }
  unsigned long value = (pixel >> from) & 0xFF;
  // Keeps the channel's high bits when the mask is narrower than 8. With mask 0x07E0 (shift 5,
  // bits 6), green 0x80 becomes 0x80 >> 2 = 0x20, then 0x20 << 5 = 0x400.
  value = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
  return (value << shift) & mask;
}

} // namespace

X11Image::X11Image(::Display* display, bool useSharedMemory, int width, int height, std::uint32_t fill)
    : m_display(display), m_visual(DefaultVisual(display, DefaultScreen(display))),
      m_depth(DefaultDepth(display, DefaultScreen(display))),
      m_directPixels(hasDirectLayout(display, m_visual, m_depth)),
      m_useSharedMemory(useSharedMemory && m_directPixels) {
  allocate(width, height);
  std::fill_n(m_pixels, static_cast<std::size_t>(m_width) * m_height, fill);
}

X11Image::~X11Image() { release(); }

// Expects no storage to be held: resize calls release() first. A failed shared attempt clears
// m_useSharedMemory, so later resizes go straight to the vector.
void X11Image::allocate(int width, int height) {
  m_width = std::max(1, width);
  m_height = std::max(1, height);
  if (m_useSharedMemory && !allocateShared()) {
    m_useSharedMemory = false;
  }
  if (m_sharedImage != nullptr) {
    m_pixels = reinterpret_cast<std::uint32_t*>(m_shared.shmaddr);
  } else {
    m_ownPixels.assign(static_cast<std::size_t>(m_width) * m_height, 0);
    m_pixels = m_ownPixels.data();
  }
}

bool X11Image::allocateShared() {
  std::size_t bytes = static_cast<std::size_t>(m_width) * m_height * 4;
  m_shared.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (m_shared.shmid < 0) {
    return false;
  }
  void* address = shmat(m_shared.shmid, nullptr, 0);
  // Marked for removal at once: the segment goes when the server and this process have both let go
  // of it, even if the program ends abruptly.
  shmctl(m_shared.shmid, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) {
    return false;
  }
  m_shared.shmaddr = static_cast<char*>(address);
  m_shared.readOnly = True;
  // XShmAttach has no reply, so a refusal arrives only as an X error; end() waits for it before
  // the segment is relied on.
  X11ErrorTrap trap(m_display);
  XShmAttach(m_display, &m_shared);
  // A server on another machine refuses the segment; the pixels then go through the socket.
  if (trap.end() != Success) {
    shmdt(m_shared.shmaddr);
    // release() takes a non-null address to mean that the server is attached, so it must not see
    // this one.
    m_shared.shmaddr = nullptr;
    return false;
  }
  m_sharedImage = XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, m_shared.shmaddr,
                                  &m_shared, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
  // The rest of the class steps from row to row by exactly m_width pixels, so an image with padded
  // rows cannot be used.
  if (m_sharedImage == nullptr || m_sharedImage->bytes_per_line != m_width * 4) {
    release();
    return false;
  }
  return true;
}

void X11Image::release() {
  if (m_shared.shmaddr != nullptr) {
    // The server handles the detach after every put made so far.
    XShmDetach(m_display, &m_shared);
    if (m_sharedImage != nullptr) {
      // The pixels belong to the segment, which shmdt lets go of below, not to the image.
      m_sharedImage->data = nullptr;
      XDestroyImage(m_sharedImage);
      m_sharedImage = nullptr;
    }
    shmdt(m_shared.shmaddr);
    m_shared.shmaddr = nullptr;
  }
  m_ownPixels.clear();
  m_pixels = nullptr;
}

// An unchanged size keeps the pixels and ignores `fill`. Otherwise the overlap survives at the top
// left: from 4x3 to 6x2, two rows of four pixels are copied and the two new columns show `fill`.
void X11Image::resize(int width, int height, std::uint32_t fill) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == m_width && height == m_height) {
    return;
  }
  int oldWidth = m_width;
  int oldHeight = m_height;
  // Copied out first because release() gives up the memory m_pixels points to.
  std::vector<std::uint32_t> old(m_pixels, m_pixels + static_cast<std::size_t>(oldWidth) * oldHeight);
  release();
  allocate(width, height);
  std::fill_n(m_pixels, static_cast<std::size_t>(m_width) * m_height, fill);
  int rows = std::min(oldHeight, m_height);
  int columns = std::min(oldWidth, m_width);
  for (int y = 0; y < rows; ++y) {
    std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(y) * oldWidth, columns, row(y));
  }
}

// `right` and `bottom` are exclusive. On a 100x80 image, (-5, 10, 120, 90) is clipped to (0, 10,
// 100, 80), a put of 100 by 70.
void X11Image::put(Window window, GC gc, int left, int top, int right, int bottom) {
  left = std::max(0, left);
  top = std::max(0, top);
  right = std::min(m_width, right);
  bottom = std::min(m_height, bottom);
  if (left >= right || top >= bottom) {
    return;
  }
  auto width = static_cast<unsigned>(right - left);
  auto height = static_cast<unsigned>(bottom - top);
  if (m_sharedImage != nullptr) {
    // Later changes to the segment may show in a put still under way; the put that follows each
    // change shows it again, so the window always ends with the last pixels.
    XShmPutImage(m_display, window, gc, m_sharedImage, left, top, left, top, width, height, False);
    return;
  }
  if (!m_directPixels) {
    convertAndPut(window, gc, left, top, width, height);
    return;
  }
  // The copy already has the server's pixel layout: describe it and put the part.
  XImage image = {};
  image.width = m_width;
  image.height = m_height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(m_pixels);
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = m_depth;
  image.bytes_per_line = m_width * 4;
  image.bits_per_pixel = 32;
  image.red_mask = m_visual->red_mask;
  image.green_mask = m_visual->green_mask;
  image.blue_mask = m_visual->blue_mask;
  // XInitImage fills in the function pointers Xlib needs and returns 0 if the fields do not fit
  // together. The struct only borrows m_pixels, so nothing is destroyed afterwards.
  if (XInitImage(&image) != 0) {
    XPutImage(m_display, window, gc, &image, left, top, left, top, width, height);
  }
}

void X11Image::convertAndPut(Window window, GC gc, int left, int top, unsigned width, unsigned height) {
  XImage* image =
      XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0, nullptr, width, height, 32, 0);
  if (image == nullptr) {
    return;
  }
  // Sized from the row length Xlib worked out, which includes padding to 32 bits: three 16-bit
  // pixels take 8 bytes, not 6.
  std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) * height);
  image->data = data.data();
  for (unsigned y = 0; y < height; ++y) {
    const std::uint32_t* source = row(top + static_cast<int>(y)) + left;
    for (unsigned x = 0; x < width; ++x) {
      unsigned long value = channel(source[x], 16, m_visual->red_mask) | channel(source[x], 8, m_visual->green_mask) |
                            channel(source[x], 0, m_visual->blue_mask);
      XPutPixel(image, static_cast<int>(x), static_cast<int>(y), value);
    }
  }
  // The temporary image holds just the clipped part, so its source origin is 0, 0.
  XPutImage(m_display, window, gc, image, 0, 0, left, top, width, height);
  // The vector owns this memory; XDestroyImage would otherwise free it as well.
  image->data = nullptr;
  XDestroyImage(image);
}

} // namespace platform
