/*
 * Reads the metrics of the font selected at construction, once.
 */
#include "ui/FontMetrics.h"

namespace tamsa {

FontMetrics::FontMetrics(HDC context) : m_metrics{}, m_context(context) { GetTextMetricsA(context, &m_metrics); }

FontMetrics::~FontMetrics() = default;

} // namespace tamsa
