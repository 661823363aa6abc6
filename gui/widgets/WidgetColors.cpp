/*
 * Small colour and font helpers shared by the widgets' draw code. Each works only on the values
 * passed in and keeps no state.
 */
#include "gui/widgets/WidgetColors.h"

#include <cmath>
#include <memory>

namespace ko
{
NVGcolor widgetColorOrStyle(const Widget& w, const DrawContext& dc, Path property, Path styleName)
{
  if (w.hasProperty(property))
    return w.getColorProperty(property);
  return styleColor(dc, styleName);
}

NVGcolor scaleAlpha(NVGcolor c, float factor)
{
  c.a *= factor;
  return c;
}

float widgetOpacity(const Widget& w)
{
  float o = w.getFloatPropertyWithDefault(widgetKeys::kOpacity, 1.f);
  if (!w.isEnabled())
    o *= 0.25f;
  return o;
}

NVGcolor levelColor(float level, NVGcolor c, NVGcolor indicator, NVGcolor background)
{
  // Written so that a NaN level counts as the lowest.
  float v = level * 0.75f;
  // For level 1: v = 0.75, s ≈ 0.866, and the colour lies 0.73 of the way from c to the
  // c/indicator midpoint. A level of 1/3 gives s = 0.5, which is exactly c. The two branches
  // therefore meet without a jump.
  v = v > 1.f ? 1.f : (v > 0.0001f ? v : 0.0001f);
  const float s = std::sqrt(v);
  if (s > 0.5f)
    return nvgLerpRGBA(c, nvgLerpRGBA(c, indicator, 0.5f), 2.f * s - 1.f);
  return nvgLerpRGBA(background, c, 2.f * s);
}

const FontResource* findFont(const DrawContext& dc, Path name)
{
  if (dc.resources == nullptr)
    return nullptr;
  const std::unique_ptr<FontResource>* slot = dc.resources->fonts.getValuePtr(name);
  // A negative handle marks a font that failed to load.
  if (slot == nullptr || *slot == nullptr || (*slot)->handle < 0)
    return nullptr;
  return slot->get();
}
}  // namespace ko
