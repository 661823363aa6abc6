/*
 * Draws the envelopes display from the host's parameter values and the engine's per-voice times.
 * receiveSignal stores the time rows in timeSignal and marks the widget dirty. draw reads the env/
 * parameters and builds one scaled envelope per partial through the envelope lambda. It strokes
 * all outlines as one path, then transposes the times into voiceTimes and strokes all markers as a
 * second path. Both passes use the same envelope(k), so each marker lands on its partial's
 * outline.
 */
#include "editor/displays/EnvelopesDisplay.h"

#include <algorithm>

#include "editor/displays/EnvelopePaths.h"
#include "gui/widgets/WidgetColors.h"
#include "params/Projections.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
struct EnvelopeParams
{
  ko::Path voices{"input/voices"}, delay{"env/delay"}, attack{"env/attack"}, decay{"env/decay"},
      sustain{"env/sustain"}, release{"env/release"}, hiScale{"env/hi_scale"},
      toZero{"env/to_zero"}, curve{"env/curve"}, level{"env/level"};
};

// Built on first use as a function-local static and shared by every call, so no path is
// constructed while drawing.
const EnvelopeParams& envelopeParams()
{
  static const EnvelopeParams paths;
  return paths;
}
}  // namespace

ZiruEnvelopesDisplay::ZiruEnvelopesDisplay(std::initializer_list<ko::NamedValue> properties)
    : ko::Widget(properties)
{
}

bool ZiruEnvelopesDisplay::isBoundToParam(ko::Path name)
{
  const EnvelopeParams& p = envelopeParams();
  for (const ko::Path* bound : {&p.voices, &p.delay, &p.attack, &p.decay, &p.sustain, &p.release,
                                &p.hiScale, &p.toZero, &p.curve, &p.level})
    if (name == *bound)
      return true;
  return false;
}

void ZiruEnvelopesDisplay::receiveSignal(const Value& v, Symbol)
{
  // The signal name is not checked; any signal routed here is read as time rows.
  storeVoiceRows(v, timeSignal);
  setDirty(true);
}

void ZiruEnvelopesDisplay::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const EnvelopeParams& p = envelopeParams();
  const ko::Rect bounds = ko::getLocalPixelBounds(dc, *this);
  const float W = bounds.width, H = bounds.height;
  const float g = static_cast<float>(ko::floatToIntTowardZero(dc.coords.gridSizeInPixels));
  // m is the margin on each side, and the g / 32 used below is the two margins together.
  const float m = g / 64.f;

  const float d = params.getRealFloatValue(p.delay);
  const float a = params.getRealFloatValue(p.attack);
  const float decay = params.getRealFloatValue(p.decay);
  const float s = params.getRealFloatValue(p.sustain);
  const float r = params.getRealFloatValue(p.release);
  const float h = params.getRealFloatValue(p.hiScale);
  const bool curved = params.getRealFloatValue(p.curve) > 0.5f;
  const bool toZero = params.getRealFloatValue(p.toZero) > 0.5f;
  const int voices = voiceRowsToDraw(params.getRealFloatValue(p.voices));

  // The full width of every envelope's rectangle stands for T: about the
  // longest envelope plus the drawn plateau of 1.
  const float S = d + a + decay + r;
  const float T = std::max(h, 1.f) * S + 1.f;
  const float hh = h + 0.001f;
  // Factor of partial k: hh^(k / 63), through the log curve over [1, hh].
  const ko::Projection logCurve = ko::projections::log({1.f, hh});
  // With to_zero set, every envelope's delay is shortened by the same amount, min(1, hi_scale)
  // times d. For example, d 0.2 and h 3 give an off of 0.2.
  const float off = toZero ? std::min(1.f, h) * d : 0.f;
  // The horizontal step between neighbouring partials' rectangles, in the unit square set up
  // below.
  const float xs = 1.f / 63.f - (S * h / 84.f + 1.f / 84.f) / T;

  struct Envelope
  {
    ko::Rect rect;
    float delay, attack, decay, release;
  };
  auto envelope = [&](int k)
  {
    const float kf = static_cast<float>(k);
    const float f = logCurve(kf / 63.f) * (hh - 1.f) + 1.f;
    // Each rectangle is 0.75 of the unit square. Partial k sits k * xs to the right and k / 252 up
    // from y 0.25, so partial 63 reaches y 0.
    return Envelope{ko::Rect(xs * kf, 0.25f - kf / 252.f, 0.75f, 0.75f), f * d - off, f * a,
                    f * decay, f * r};
  };

  const NVGcolor outline = ko::scaleAlpha(ko::styleColor(dc, ko::styleKeys::kMark), 0.1875f);
  const NVGcolor marker = ko::scaleAlpha(getColorProperty(ko::widgetKeys::kIndicator), 0.5f);

  nvgTranslate(vg, m, m);
  nvgStrokeWidth(vg, 1.f / 128.f);
  // From here on, one unit is the width or height less both margins. The 1/128 stroke width set
  // above is scaled the same way when the path is stroked.
  nvgScale(vg, W - g / 32.f, H - g / 32.f);

  nvgBeginPath(vg);
  nvgStrokeColor(vg, outline);
  for (int k = 0; k < kDisplayPartials; ++k)
  {
    const Envelope e = envelope(k);
    // A hold of 1 draws the plateau as one time unit, which matches the + 1 in T.
    addEnvelopeCurve(vg, e.rect, curved, e.delay, e.attack, e.decay, s, 1.f, e.release, T);
  }
  nvgStroke(vg);

  // Refreshed just before the marker pass, so the markers use the latest rows received.
  transposeVoiceBlock(timeSignal, voiceTimes);
  nvgBeginPath(vg);
  nvgStrokeColor(vg, marker);
  for (int v = 0; v < voices; ++v)
    for (int k = 0; k < kDisplayPartials; ++k)
    {
      const Envelope e = envelope(k);
      addEnvelopeMarker(vg, e.rect, curved, e.delay, e.attack, e.decay, s, 1.f, e.release, T,
                        voiceTimes[v][k]);
    }
  nvgStroke(vg);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
