#pragma once
// The text metrics of a drawing context, read once when a Graphics is first asked for them.

#include "lang/Object.h"
#include "platform/api/Gdi.h"

namespace tamsa {

class FontMetrics : public Object {
public:
  explicit FontMetrics(HDC context);
  ~FontMetrics() override;

  const TEXTMETRICA& getTextMetrics() const { return m_metrics; }
  int getHeight() const { return m_metrics.tmHeight; }
  HDC getHDC() const { return m_context; }

private:
  TEXTMETRICA m_metrics;
  HDC m_context;
};

} // namespace tamsa
