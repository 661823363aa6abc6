#include "editor/displays/ZiruPartialsDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "core/Symbol.h"
#include "core/TextFragment.h"
#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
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
constexpr float kMinimumAmplitude = 0.0001f;
// -90 dB: the quietest amplitude that still gets a stroke longer than nothing.
const float kAmplitudeFloor = std::pow(10.f, -4.5f);

// The frames all the tracks the display reads can be read at: a set handed
// over while its tracks are still arriving may have them of unequal length.
size_t drawableFrames(const ZiruPartial& p)
{
  return std::min({p.time.size(), p.amp.size(), p.freq.size()});
}

float clampY(float y, float height)
{
  return std::min(std::max(y, 0.f), height);
}

// NanoVG strokes (with stencil strokes, as the platform view makes its
// context) draw the pixels under a stroke's solid middle once and mark them,
// then blend the anti-aliased edges of every stroke over the pixels not
// marked. The picture's strokes lie closer than a pixel, so each pixel
// gathers the edges of several of them; one under a solid middle would get
// a single layer and show as a light seam. The middle reaches (w - 1) / 2
// pixels either side of the stroke's centre (strokes thinner than a pixel
// are widened to one and keep only the centre itself): a centre that lies
// that close to a pixel column's centre is moved just beyond it, a fraction
// of a pixel. Strokes wider than kMaxMovedStrokeWidth are left where they
// are: their middles cover a pixel centre wherever they lie, and their
// frames lie about a pixel apart or more.
constexpr float kMaxMovedStrokeWidth = 1.5f;

float awayFromPixelCentres(float x, float keep)
{
  const float centre = std::floor(x) + 0.5f;
  const float d = x - centre;
  if (!(std::fabs(d) < keep))
    return x;
  return d < 0.f ? centre - keep : centre + keep;
}

// The widget's size in whole pixels at the context's grid size.
ko::Vec2 pixelSize(const DrawContext& dc, const ko::Widget& w)
{
  const ko::Rect r = getLocalPixelBounds(dc, w);
  return ko::Vec2(r.width, r.height);
}

float wholeGridSize(const DrawContext& dc)
{
  return static_cast<float>(ko::floatToIntTowardZero(dc.coords.gridSizeInPixels));
}
}  // namespace

ZiruPartialsDisplay::ZiruPartialsDisplay(std::initializer_list<ko::NamedValue> properties)
    : ko::Widget(properties)
{
}

ZiruPartialsDisplay::~ZiruPartialsDisplay()
{
  pendingPartials_.reset();
  partials_.reset();
  layer_.reset();
}

void ZiruPartialsDisplay::handleMessage(Message m, MessageList*)
{
  const Symbol second = ko::secondSymbol(m.address);
  switch (symbolHash(ko::firstSymbol(m.address)))
  {
    case symbolHash("set_prop"):
      if (symbolHash(second) == symbolHash("found") && m.value.getType() == Value::kFloat)
        partialsFound_ = m.value.getFloatValue() != 0.f;
      break;
    case symbolHash("do"):
      if (symbolHash(second) == symbolHash("set_partials_duration") &&
          m.value.getType() == Value::kFloat)
        partialsDuration_ = m.value.getFloatValue();
      break;
    case symbolHash("set_param"):
      params.setNormalizedValue(ko::withoutFirst(m.address), m.value);
      dirty = true;
      break;
    default:
      break;
  }
}

void ZiruPartialsDisplay::receiveNamedPointer(void* p, ko::Path name)
{
  // Compared as a symbol, not only by hash: the pointer's type depends on it.
  if (p == nullptr || ko::firstSymbol(name) != Symbol("partials"))
    return;
  pendingPartials_ = std::make_unique<ZiruPartials>(*static_cast<const ZiruPartials*>(p));
}

bool ZiruPartialsDisplay::isBoundToParam(ko::Path name)
{
  return name == voicesParam_ || name == loopParam_ || name == loopStartParam_ ||
         name == loopEndParam_;
}

void ZiruPartialsDisplay::receiveSignal(const Value& v, Symbol)
{
  dirty = true;
  if (v.getType() != Value::kBlob || v.getBlobData() == nullptr)
    return;
  const size_t floats = v.getBlobSize() / sizeof(float);
  const size_t blocks = std::min(floats / kMaxPartials, static_cast<size_t>(kMaxVoices));
  // A blob's bytes carry no alignment promise: copy before reading floats.
  float block[kMaxPartials];
  for (size_t voice = 0; voice < blocks; ++voice)
  {
    std::memcpy(block, v.getBlobData() + voice * sizeof(block), sizeof(block));
    for (int p = 0; p < kMaxPartials; ++p)
      voiceSignal_[p][voice] = block[p];
  }
}

float ZiruPartialsDisplay::getVoiceSignal(int partial, int voice) const
{
  if (partial < 0 || partial >= kMaxPartials || voice < 0 || voice >= kMaxVoices)
    return 0.f;
  return voiceSignal_[partial][voice];
}

ZiruPartialsDisplay::VoiceState ZiruPartialsDisplay::getVoiceState(int voice, int partial) const
{
  if (partial < 0 || partial >= kMaxPartials || voice < 0 || voice >= kMaxVoices)
    return {};
  return {voiceTimes_[voice][partial], voiceFreqs_[voice][partial], voiceAmps_[voice][partial]};
}

// ---- layer ----

void ZiruPartialsDisplay::resize(DrawContext dc)
{
  sizeInPixels_ = pixelSize(dc, *this);
  needsResize_ = true;
}

MessageList ZiruPartialsDisplay::animate(int, DrawContext dc)
{
  if (needsResize_)
  {
    needsResize_ = false;
    const int width = ko::floatToIntTowardZero(sizeInPixels_.x);
    const int height = ko::floatToIntTowardZero(sizeInPixels_.y);
    if (!layer_ || layer_->width != width || layer_->height != height)
    {
      auto next = std::make_unique<PartialsLayer>();
      next->context = dc.vg;
      next->width = width;
      next->height = height;
      if (dc.vg != nullptr)
      {
        auto framebuffer = std::make_unique<ko::DrawableImage>(dc.vg, width, height);
        if (framebuffer->isValid())
          next->framebuffer = std::move(framebuffer);
      }
      layer_ = std::move(next);
      needsRender_ = true;
    }
  }
  if (pendingPartials_)
  {
    partials_ = std::move(pendingPartials_);
    _scanRisingTimes();
    needsRender_ = true;
  }
  // Without a framebuffer there is nothing to render into (and the bound
  // target is someone else's): the first layer made renders the set.
  if (needsRender_ && layer_ && layer_->framebuffer)
  {
    _renderPartialsLayer(dc);
    needsRender_ = false;
    dirty = true;
  }
  return {};
}

void ZiruPartialsDisplay::_scanRisingTimes()
{
  std::fill(std::begin(risingTimes_), std::end(risingTimes_), false);
  if (!partials_)
    return;
  const size_t count = std::min(partials_->partials.size(), static_cast<size_t>(kMaxPartials));
  for (size_t p = 0; p < count; ++p)
  {
    const std::vector<float>& t = partials_->partials[p].time;
    bool rising = true;
    for (size_t k = 1; k < t.size() && rising; ++k)
      rising = t[k - 1] <= t[k];  // false for NaN too
    if (!t.empty() && std::isnan(t[0]))
      rising = false;
    risingTimes_[p] = rising;
  }
}

void ZiruPartialsDisplay::_renderPartialsLayer(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const ko::Vec2 size = pixelSize(dc, *this);
  const float W = size.x;
  const float H = size.y;
  const float g = wholeGridSize(dc);
  if (vg == nullptr || !(W >= 1.f && H >= 1.f))
    return;  // nothing of it could show; the framebuffer was cleared when made

  layer_->framebuffer->bind();
  nvgBeginFrame(vg, W, H, 1.f);
  nvgBeginPath(vg);
  nvgSave(vg);
  nvgGlobalCompositeBlendFunc(vg, NVG_ONE, NVG_ZERO);
  nvgRect(vg, 0.f, 0.f, W, H);
  nvgFillColor(vg, nvgRGBAf(0.f, 0.f, 0.f, 0.f));
  nvgFill(vg);
  nvgRestore(vg);

  const ZiruPartials* set = partials_.get();
  if (set == nullptr || set->partials.empty())
  {
    nvgEndFrame(vg);
    return;
  }
  if (set->timeRange.first < 0.f)
  {
    ko::logLine("invalid range!");
    nvgEndFrame(vg);
    return;
  }

  using ko::projections::linear;
  const ko::Projection timeToX = linear({0.f, set->timeRange.second}, {0.f, W - 1.f});
  const ko::Projection freqToY = linear(set->freqRange, {H - 1.f, 0.f});
  const ko::Projection ampToHalf = linear({kAmplitudeFloor, set->ampRange.second}, {0.f, H / 16.f});
  const ko::Projection xToTime = linear({0.f, W - 1.f}, {0.f, set->timeRange.second});
  // Frames closer than this to the last drawn one would land on the same
  // pixel column: the segment count follows the width, not the frame rate.
  const float dt = xToTime(g / 128.f);

  const float strokeWidth = g / 64.f;
  const float keep = strokeWidth <= kMaxMovedStrokeWidth
                         ? std::max(strokeWidth - 1.f, 0.f) / 2.f + 1.f / 32.f
                         : 0.f;
  nvgStrokeWidth(vg, strokeWidth);
  nvgStrokeColor(vg, nvgRGBAf(0.f, 0.f, 0.f, 0.25f + g / 2048.f));
  nvgBeginPath(vg);
  for (const ZiruPartial& partial : set->partials)
  {
    const size_t n = drawableFrames(partial);
    if (n == 0)
      continue;
    float lastTime = partial.time[0] - dt;
    for (size_t j = 0; j < n; ++j)
    {
      const float t = partial.time[j];
      if (!(t - lastTime >= dt))
        continue;
      const float x = awayFromPixelCentres(timeToX(t), keep);
      const float h = std::max(ampToHalf(partial.amp[j]), 1.f);
      const float y = freqToY(partial.freq[j]);
      nvgMoveTo(vg, x, clampY(y - h, H));
      nvgLineTo(vg, x, clampY(y + h, H));
      lastTime = t;
    }
  }
  nvgStroke(vg);
  nvgEndFrame(vg);
}

// ---- voices ----

int ZiruPartialsDisplay::getVoiceCount() const
{
  const int n = ko::floatToIntTowardZero(params.getRealFloatValue(voicesParam_));
  return std::clamp(n, 0, kMaxVoices);
}

void ZiruPartialsDisplay::updateVoiceStates(int voices)
{
  if (!partials_)
    return;
  voices = std::clamp(voices, 0, kMaxVoices);
  // The tables hold 64 partials: a set read from a file may have more, and
  // those get no voice states (the layer still draws them).
  const size_t count = std::min(partials_->partials.size(), static_cast<size_t>(kMaxPartials));
  for (size_t p = 0; p < count; ++p)
  {
    const ZiruPartial& partial = partials_->partials[p];
    const size_t n = drawableFrames(partial);
    const float* time = partial.time.data();
    for (int v = 0; v < voices; ++v)
    {
      float& vt = voiceTimes_[v][p];
      float& vf = voiceFreqs_[v][p];
      float& va = voiceAmps_[v][p];
      if (n < 2)
      {
        vt = vf = va = 0.f;
        continue;
      }
      const float t = partialsDuration_ * voiceSignal_[p][v];
      vt = t;
      if (!(t > time[0]))
      {
        va = 0.f;
        vf = partial.freq[0];
        continue;
      }
      if (t >= time[n - 1])
      {
        va = 0.f;
        vf = partial.freq[n - 1];
        continue;
      }
      // The segment [i, i + 1] is the first whose end lies beyond t. On times
      // that never fall, bisection finds the same index as a search from the
      // start.
      size_t i = 0;
      if (risingTimes_[p])
        i = static_cast<size_t>(std::upper_bound(time + 1, time + n - 1, t) - time) - 1;
      else
        while (i < n - 2 && !(t < time[i + 1]))
          ++i;
      const float f = (t - time[i]) / (time[i + 1] - time[i]);
      va = partial.amp[i] + (partial.amp[i + 1] - partial.amp[i]) * f;
      vf = partial.freq[i] + (partial.freq[i + 1] - partial.freq[i]) * f;
    }
  }
}

// ---- drawing ----

void ZiruPartialsDisplay::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const ko::Vec2 size = pixelSize(dc, *this);
  const float W = size.x;
  const float H = size.y;
  if (!partialsFound_)
  {
    _drawNotFoundText(dc, W, H);
    return;
  }
  if (!partials_)
    return;
  const float g = wholeGridSize(dc);
  const NVGcolor color = getColorProperty(ko::widgetKeys::kIndicatorColor);
  if (!layer_ || !layer_->framebuffer || partials_->partials.empty())
    return;

  const NVGpaint picture =
      nvgImagePattern(vg, 0.f, 0.f, W, H, 0.f, layer_->framebuffer->getImage(), 1.f);
  nvgBeginPath(vg);
  nvgRect(vg, 0.f, 0.f, W, H);
  nvgFillPaint(vg, picture);
  nvgFill(vg);

  _drawVoiceTicks(vg, W, H, g, color);
  if (params.getRealFloatValue(loopParam_) > 0.5f)
    _drawLoopBrackets(vg, W, H, g, color);
}

void ZiruPartialsDisplay::_drawVoiceTicks(NVGcontext* vg, float W, float H, float g, NVGcolor color)
{
  // Only the voices drawn are brought up to date: the others are never read.
  const int voices = getVoiceCount();
  updateVoiceStates(voices);
  const ZiruPartials& set = *partials_;
  using ko::projections::linear;
  const ko::Projection timeToX = linear({0.f, set.timeRange.second}, {0.f, W - 1.f});
  const ko::Projection freqToY = linear(set.freqRange, {H - 1.f, 0.f});
  const ko::Projection ampToHalf = linear({kAmplitudeFloor, set.ampRange.second}, {0.f, H / 16.f});
  const size_t count = std::min(set.partials.size(), static_cast<size_t>(kMaxPartials));

  nvgStrokeColor(vg, color);
  nvgStrokeWidth(vg, g / 48.f);
  nvgBeginPath(vg);
  for (int v = 0; v < voices; ++v)
    for (size_t p = 0; p < count; ++p)
    {
      const float amp = voiceAmps_[v][p];
      if (!(amp > kMinimumAmplitude))
        continue;
      const float x = timeToX(voiceTimes_[v][p]);
      const float h = std::max(ampToHalf(amp), g / 96.f);
      const float y = freqToY(voiceFreqs_[v][p]);
      nvgMoveTo(vg, x, clampY(y - h, H));
      nvgLineTo(vg, x, clampY(y + h, H));
    }
  nvgStroke(vg);
}

void ZiruPartialsDisplay::_drawNotFoundText(DrawContext dc, float W, float H)
{
  const FontResource* font =
      ko::findFont(dc, ko::Path(getTextPropertyWithDefault(ko::widgetKeys::kFont,
                                                           ko::TextFragment(ko::kObliqueFont))));
  if (font == nullptr)
    return;
  NVGcontext* vg = dc.vg;
  nvgFontFaceId(vg, font->handle);
  nvgFillColor(vg, nvgRGBAf(0.f, 0.f, 0.f, 1.f));
  nvgFontSize(vg, 0.05f * W);
  drawText(vg, ko::Vec2(W / 2.f, H / 2.f), ko::TextFragment("partials file not found"),
           NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
