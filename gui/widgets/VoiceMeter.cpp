/*
 * Keeps the latest level of each voice from a signal blob and draws one flat bar per active voice,
 * centred in the bounds. receiveSignal overwrites the whole level array and marks the widget
 * dirty. draw reads the segment count from the bound parameter on every call, so levels stored
 * beyond that count are kept but not drawn.
 */
#include "gui/widgets/VoiceMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/widgets/WidgetColors.h"

namespace ko
{
MessageList VoiceMeter::processGUIEvent(const GUICoordinates&, GUIEvent)
{
  return {};
}

void VoiceMeter::receiveSignal(const Value& v, Symbol)
{
  if (v.getType() != Value::kBlob)
    return;
  // Integer division drops the bytes of any partial float: a 70-byte blob gives 17 floats, clamped
  // to 16, and a 10-byte blob gives 2.
  const size_t available =
      std::min(v.getBlobSize() / sizeof(float), static_cast<size_t>(kMaxVoices));
  values.fill(0.f);
  if (available > 0)
    std::memcpy(values.data(), v.getBlobData(), available * sizeof(float));
  setDirty(true);
}

int VoiceMeter::getSegmentCount() const
{
  // Truncation toward zero makes 2.9 become 2. A negative value yields a negative count, and draw
  // then returns early.
  const int n = floatToIntTowardZero(params.getRealFloatValue(getParamPath()));
  return std::min(n, kMaxVoices);
}

void VoiceMeter::draw(DrawContext dc)
{
  const int n = getSegmentCount();
  if (n <= 0)
    return;
  NVGcontext* vg = dc.vg;
  const Rect bounds = getLocalPixelBounds(dc, *this);
  const float W = bounds.width;
  const float H = bounds.height;
  const float gi = static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));

  const float o = widgetOpacity(*this);
  const NVGcolor background = styleColor(dc, styleKeys::kPanelBg);
  const NVGcolor c = scaleAlpha(getColorProperty(widgetKeys::kColor), o);
  const NVGcolor ind = scaleAlpha(getColorProperty(widgetKeys::kIndicator), o);

  const float nf = static_cast<float>(n);
  // Bar height is a sixteenth of the whole-pixel grid, floored: a 40 px grid gives 2 px bars.
  const float sh = std::floor(gi * 0.0625f);
  // n bars plus n + 1 gaps of an eighth of a bar fill W. For W = 100 and n = 4: q ≈ 21.6, sw = 21,
  // gap = 2, step = 23, so the bars span 90 px and x0 = 5.
  const float q = W / (nf * 1.125f + 0.125f);
  const float sw = std::floor(q);
  const float gap = std::max(std::floor(q * 0.125f), 1.f);
  const float step = sw + gap;
  const float y = (H - sh) / 2.f;
  const float x0 = (W - ((nf - 1.f) * step + sw)) / 2.f;

  for (int i = 0; i < n; ++i)
  {
    nvgBeginPath(vg);
    nvgRect(vg, x0 + static_cast<float>(i) * step, y, sw, sh);
    nvgFillColor(vg, levelColor(values[static_cast<size_t>(i)], c, ind, background));
    nvgFill(vg);
  }
}
}  // namespace ko
