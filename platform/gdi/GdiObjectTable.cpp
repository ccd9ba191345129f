/*
 * Maps handle values to shared drawing objects under one mutex, and builds stock objects on first
 * request. Handles from add() and stock() come from the same counter and land in the same map, so
 * find() treats both alike. Because find() returns a shared pointer, an object in use outlives a
 * concurrent remove().
 */
#include "platform/gdi/GdiObjectTable.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/Pen.h"

#include <cstring>

namespace platform {

namespace {

// The stock GUI font's em, in pixels.
constexpr int GUI_FONT_PIXELS = 12;

// Touches no table state, so stock() can call it without the lock. An unknown number gives null.
std::shared_ptr<GdiObject> makeStock(int which) {
  switch (which) {
  case WHITE_BRUSH:
    return std::make_shared<Brush>(BS_SOLID, RGB(255, 255, 255));
  case LTGRAY_BRUSH:
    return std::make_shared<Brush>(BS_SOLID, RGB(192, 192, 192));
  case GRAY_BRUSH:
    return std::make_shared<Brush>(BS_SOLID, RGB(128, 128, 128));
  case DKGRAY_BRUSH:
    return std::make_shared<Brush>(BS_SOLID, RGB(64, 64, 64));
  case BLACK_BRUSH:
    return std::make_shared<Brush>(BS_SOLID, RGB(0, 0, 0));
  case NULL_BRUSH:
    return std::make_shared<Brush>(BS_NULL, 0);
  case WHITE_PEN:
    return std::make_shared<Pen>(PS_SOLID, 1, RGB(255, 255, 255));
  case BLACK_PEN:
    return std::make_shared<Pen>(PS_SOLID, 1, RGB(0, 0, 0));
  case NULL_PEN:
    return std::make_shared<Pen>(PS_NULL, 1, 0);
  case GdiObjectTable::DEFAULT_BITMAP:
    return std::make_shared<Bitmap>(1, 1);
  case SYSTEM_FONT:
  case DEFAULT_GUI_FONT: {
    LOGFONTA description{};
    // A negative height asks for the em size rather than the cell height, which matches the pixel
    // size passed to Font.
    description.lfHeight = -GUI_FONT_PIXELS;
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = SHIFTJIS_CHARSET;
    return std::make_shared<Font>(description, GUI_FONT_PIXELS, true);
  }
  default:
    return nullptr;
  }
}

} // namespace

GdiObjectTable& GdiObjectTable::instance() {
  // Never destroyed: objects may be deleted from static destructors of other files.
  static GdiObjectTable* const table = new GdiObjectTable();
  return *table;
}

HGDIOBJ GdiObjectTable::add(std::shared_ptr<GdiObject> object) {
  std::lock_guard guard(m_mutex);
  // Handles run 0x10000, 0x10004, 0x10008 and so on; stock() advances the same counter.
  ULONG_PTR const key = m_nextKey;
  m_nextKey += 4;
  m_objects.emplace(key, Entry{std::move(object), false});
  return reinterpret_cast<HGDIOBJ>(key);
}

std::shared_ptr<GdiObject> GdiObjectTable::find(HGDIOBJ handle) const {
  std::lock_guard guard(m_mutex);
  auto found = m_objects.find(reinterpret_cast<ULONG_PTR>(handle));
  return found == m_objects.end() ? nullptr : found->second.object;
}

bool GdiObjectTable::remove(HGDIOBJ handle) {
  // Must be declared before the guard: locals die in reverse order, so the mutex is unlocked
  // before the object's destructor runs.
  std::shared_ptr<GdiObject> released; // destroyed after the lock is let go
  std::lock_guard guard(m_mutex);
  auto found = m_objects.find(reinterpret_cast<ULONG_PTR>(handle));
  if (found == m_objects.end()) {
    return false;
  }
  if (!found->second.stock) {
    released = std::move(found->second.object);
    m_objects.erase(found);
  }
  return true;
}

HGDIOBJ GdiObjectTable::stock(int which) {
  {
    std::lock_guard guard(m_mutex);
    auto found = m_stock.find(which);
    if (found != m_stock.end()) {
      return found->second;
    }
  }
  // Made outside the lock: loading a font takes a while.
  auto object = makeStock(which);
  // Nothing is recorded on failure, so a later request tries again.
  if (!object) {
    return nullptr;
  }
  std::lock_guard guard(m_mutex);
  // Another thread may have made the same object while the lock was open. The first one stored
  // wins and this one is dropped, so a stock number keeps a single handle.
  auto found = m_stock.find(which);
  if (found != m_stock.end()) {
    return found->second;
  }
  ULONG_PTR const key = m_nextKey;
  m_nextKey += 4;
  m_objects.emplace(key, Entry{std::move(object), true});
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(key);
  m_stock.emplace(which, handle);
  return handle;
}

} // namespace platform
