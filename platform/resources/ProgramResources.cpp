/*
 * Keeps copies of registered images in one process-wide table and gives out handles that are coded
 * numbers, not pointers. An icon must be registered before LoadIconA will make a handle for it,
 * and icon() later decodes that handle to find the pixels. Cursors have no table at all:
 * LoadCursorA codes the shape's number into the handle and cursorId reads it back. One mutex
 * guards the table, but image pointers are used after it is released, which works because entries
 * are never replaced or erased.
 */
#include "platform/resources/ProgramResources.h"

#include "platform/api/Kernel.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// The bases must stay in ascending order, since icon() tells the kinds apart by comparing a handle
// with the next base. Numbers are spaced by 4: program icon 5 becomes 0x30000 + 20 = 0x30014.
constexpr ULONG_PTR programIconBase = 0x30000;
constexpr ULONG_PTR systemIconBase = 0x38000;
constexpr ULONG_PTR cursorBase = 0x3C000;

struct Registry {
  std::mutex mutex;
  std::map<WORD, std::unique_ptr<ResourceImage>> icons;
  std::map<WORD, std::unique_ptr<ResourceImage>> bitmaps;
  std::unique_ptr<ResourceImage> applicationIcon;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// The system's own application icon: a framed window on a blue ground.
std::unique_ptr<ResourceImage> makeApplicationIcon() {
  auto image = std::make_unique<ResourceImage>();
  image->width = 32;
  image->height = 32;
  image->pixels.assign(32 * 32, 0xFF2060C0);
  for (int y = 6; y < 26; ++y) {
    for (int x = 4; x < 28; ++x) {
      // The top four rows form a title bar; the other three sides are one pixel wide.
      bool frame = y < 10 || y == 25 || x == 4 || x == 27;
      image->pixels[y * 32 + x] = frame ? 0xFF000080 : 0xFFFFFFFF;
    }
  }
  return image;
}

// The limit of 4096 keeps the pixel count within 4096 * 4096 = 16777216. The length of the
// caller's array cannot be checked, so it must hold width * height pixels.
bool validSize(int width, int height, const DWORD* pixels) {
  return pixels != nullptr && width > 0 && height > 0 && width <= 4096 && height <= 4096;
}

std::unique_ptr<ResourceImage> copyImage(int width, int height, const DWORD* pixels) {
  auto image = std::make_unique<ResourceImage>();
  image->width = width;
  image->height = height;
  image->pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
  return image;
}

} // namespace

const ResourceImage* ProgramResources::bitmap(WORD id) {
  Registry& resources = registry();
  std::lock_guard lock(resources.mutex);
  auto it = resources.bitmaps.find(id);
  return it == resources.bitmaps.end() ? nullptr : it->second.get();
}

const ResourceImage* ProgramResources::icon(HICON icon) {
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(icon);
  Registry& resources = registry();
  std::lock_guard lock(resources.mutex);
  if (value >= systemIconBase && value < cursorBase) {
    // Made on first use, under the lock, so two threads cannot both make it and leave one with a
    // dead pointer.
    if (!resources.applicationIcon) {
      resources.applicationIcon = makeApplicationIcon();
    }
    return resources.applicationIcon.get();
  }
  if (value >= programIconBase && value < systemIconBase) {
    // Reverses LoadIconA's coding: 0x30014 gives 0x14 / 4 = 5.
    auto it = resources.icons.find(static_cast<WORD>((value - programIconBase) / 4));
    return it == resources.icons.end() ? nullptr : it->second.get();
  }
  return nullptr;
}

WORD ProgramResources::cursorId(HCURSOR cursor) {
  ULONG_PTR const value = reinterpret_cast<ULONG_PTR>(cursor);
  // The lower bound is tested first, as the unsigned subtraction would wrap for a smaller value.
  if (value < cursorBase || (value - cursorBase) % 4 != 0) {
    return 0;
  }
  // The handle 0x3C004 gives 32512 + 1 = 32513, which is IDC_IBEAM. The highest handle accepted is
  // 0x3C3FC, for 32767.
  ULONG_PTR const id = 32512 + (value - cursorBase) / 4;
  return id <= 32767 ? static_cast<WORD>(id) : 0;
}

} // namespace platform

using platform::registry;

BOOL PlatformRegisterIcon(WORD id, int width, int height, const DWORD* pixels) {
  if (!platform::validSize(width, height, pixels)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& resources = registry();
  std::lock_guard lock(resources.mutex);
  // An icon keeps its pixels once registered, so that handles given out stay true.
  resources.icons.try_emplace(id, platform::copyImage(width, height, pixels));
  return TRUE;
}

BOOL PlatformRegisterBitmap(WORD id, int width, int height, const DWORD* pixels) {
  if (!platform::validSize(width, height, pixels)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& resources = registry();
  std::lock_guard lock(resources.mutex);
  // A second registration under the same number changes nothing and still returns TRUE; replacing
  // the image would leave pointers from bitmap() dangling.
  resources.bitmaps.try_emplace(id, platform::copyImage(width, height, pixels));
  return TRUE;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  // A null instance asks for the system's icons, of which only IDI_APPLICATION exists.
  if (instance == nullptr) {
    if (name == IDI_APPLICATION) {
      return reinterpret_cast<HICON>(platform::systemIconBase);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (instance != GetModuleHandleA(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto& resources = registry();
  std::lock_guard lock(resources.mutex);
  if (resources.icons.count(id) == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HICON>(platform::programIconBase + ULONG_PTR{id} * 4);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // The display draws its own pointer; the handles only name the shapes.
  if (instance != nullptr || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (name != IDC_ARROW && name != IDC_IBEAM && name != IDC_WAIT && name != IDC_SIZEWE) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The shapes let through above are numbered from 32512 up, so the subtraction in the return
  // cannot wrap.
  ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
  return reinterpret_cast<HCURSOR>(platform::cursorBase + (id - 32512) * 4);
}
