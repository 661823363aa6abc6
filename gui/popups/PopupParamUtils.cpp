/*
 * Builds and runs the menu that floats over a dial: a home page whose two text buttons lead to an
 * LFO page (two pickers, three dials) and a learn page (a source picker, one dial). The
 * constructor creates every child once and layoutPopupMenu places them. Each animate call then
 * shows rate or ratio in their shared slot, chosen from the sync value. TextButton releases arrive
 * as "do/<action>", and handlePopupMessage turns them into page changes and controller replies.
 * updatePulse sets the tilt, offset, dot scale and ring phase that draw uses for the body, the
 * target dot and the line joining them.
 */
#include "gui/popups/PopupParamUtils.h"

#include <cmath>

#include "gui/DrawingUtils.h"
#include "gui/popups/PopupItemLayout.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/ScrollingPickers.h"
#include "gui/widgets/TextLabel.h"
#include "gui/widgets/WidgetColors.h"

namespace ko
{
namespace
{
// Text size shared by the buttons and the pickers so that all item text matches.
constexpr float kItemTextSize = 0.28305f;
constexpr float kPickerStroke = 0.03125f;

Value colorValue(float r, float g, float b, float a)
{
  return Value(Matrix{r, g, b, a});
}

// The dials' first colours; the first drawing replaces them with the style's.
Value firstDialColor()
{
  return colorValue(0.0313f, 0.0784f, 0.313f, 0.352f);
}
Value firstDialIndicator()
{
  return colorValue(0.0313f, 0.0784f, 0.313f, 1.f);
}

// The dials that draw recolours; these are all four dials that _addMenuDial makes.
const char* const kDials[4] = {"menu/lfo/rate", "menu/lfo/ratio", "menu/lfo/amount",
                               "menu/learn/amount"};

void reply(MessageList* replies, const char* address)
{
  if (replies != nullptr)
    replies->push_back(Message(Path(address), Value(), 0));
}
}  // namespace

PopupMenu::Traits PopupParamUtils::paramPopupTraits()
{
  Traits t;
  t.preOpenSize = 1.f;
  t.preOpenDotScale = 1.f;
  t.lineEnd = Traits::LineEnd::kClosestEdge;
  t.ackOnClose = false;
  t.dirtyVisibleOnly = true;
  return t;
}

PopupParamUtils::PopupParamUtils(WidgetCollection childCollection,
                                 std::initializer_list<NamedValue> properties)
    : PopupMenu(childCollection, properties, paramPopupTraits())
{
  dotScale_ = 1.f;
  setContentSize(2.25f, 2.25f);
  addFrameTitleAndMenu(true);
  // A button's action is both the "do/<action>" its release sends and the page "menu/<action>"
  // that _updatePaths inspects, so it must name a page.
  children.addWidget<TextButton>(
      "menu/home/lfo_button",
      {{"text", Value("LFO")}, {"text_size", Value(kItemTextSize)}, {"action", Value("lfo")}});
  children.addWidget<TextButton>(
      "menu/home/learn_button",
      {{"text", Value("learn")}, {"text_size", Value(kItemTextSize)}, {"action", Value("learn")}});
  // Each separator's item count matches the getItemRect count used for its page: 2 here, 4 on the
  // LFO page and 2 on the learn page.
  children.addWidget<MenuSeparator>("menu/home/separator", {{"items", Value(2.f)}});

  children.addWidget<View>("menu/lfo", {{"z", Value(-2.f)}, {"draw_background", Value(false)}});
  children.addWidget<ScrollingItemPicker>("menu/lfo/shape", {{"param", Value("*/lfo/shape")},
                                                             {"text_size", Value(kItemTextSize)},
                                                             {"stroke_width", Value(kPickerStroke)},
                                                             {"subtract_margin", Value(true)}});
  children.addWidget<ScrollingItemPicker>("menu/lfo/sync", {{"param", Value("*/lfo/sync")},
                                                            {"text_size", Value(kItemTextSize)},
                                                            {"stroke_width", Value(kPickerStroke)},
                                                            {"subtract_margin", Value(true)}});
  _addMenuDial("menu/lfo/rate", "*/lfo/rate", false, true);
  addItemLabel("menu/lfo/rate_label", "rate", Vec2(0.f, 0.f));
  Widget* ratio = _addMenuDial("menu/lfo/ratio", "*/lfo/ratio", false, true);
  ratio->setProperty("detents", Value(Matrix{0.125f, 0.25f, 1.f / 3.f, 0.5f, 1.f, 2.f, 3.f, 4.f,
                                             5.f, 6.f, 7.f, 8.f}));
  addItemLabel("menu/lfo/ratio_label", "ratio", Vec2(0.f, 0.f));
  _addMenuDial("menu/lfo/amount", "*/lfo/amount", true, true);
  addItemLabel("menu/lfo/amount_label", "amount", Vec2(0.f, 0.f));
  children.addWidget<MenuSeparator>("menu/lfo/separator", {{"items", Value(4.f)}});

  children.addWidget<View>("menu/learn", {{"z", Value(-2.f)}, {"draw_background", Value(false)}});
  children.addWidget<ScrollingItemPicker>("menu/learn/source",
                                          {{"param", Value("*/learn/source")},
                                           {"send_values_from_list", Value(true)},
                                           {"text_size", Value(kItemTextSize)},
                                           {"stroke_width", Value(kPickerStroke)},
                                           {"subtract_margin", Value(true)},
                                           {"vertical_overflow", Value(true)}});
  addItemLabel("menu/learn/source_label", "source", Vec2(0.f, 0.f));
  // Only the learn amount skips three-digit precision; it is bipolar like the LFO amount.
  _addMenuDial("menu/learn/amount", "*/learn/amount", true, false);
  addItemLabel("menu/learn/amount_label", "amount", Vec2(0.f, 0.f));
  children.addWidget<MenuSeparator>("menu/learn/separator",
                                    {{"items", Value(2.f)}, {"horiz", Value(true)}});
}

PopupParamUtils::~PopupParamUtils() = default;

Widget* PopupParamUtils::_addMenuDial(Path key, const char* param, bool bipolar, bool precision)
{
  children.addWidget<Dial>(key, {{"param", Value(param)},
                                 {"color", firstDialColor()},
                                 {"indicator", firstDialIndicator()},
                                 {"outline", Value(0.f)},
                                 {"size", Value(0.4f)},
                                 {"feature_scale", Value(2.f)},
                                 {"text_size", Value(0.5f)}});
  Widget* dial = findChild(key);
  // Properties left unset here keep the Dial's own defaults.
  if (bipolar)
    dial->setProperty("bipolar", Value(true));
  if (precision)
    dial->setProperty("precision", Value(3.f));
  return dial;
}

void PopupParamUtils::layoutPopupMenu(const Rect& content)
{
  // Items are laid out inside I, which is F shrunk by 0.125; the pages get all of F.
  const Rect F(0.f, 0.f, content.width, content.height);
  const Rect I = F.shrink(0.125f);
  const auto place = [this](Path p, const Rect& b)
  {
    if (Widget* w = findChild(p))
      w->setBounds(b);
  };
  // A label is 1 × 0.25 and ends at the dial's bottom centre: a bottom centre at (1, 2) gives
  // Rect(0.5, 1.75, 1, 0.25).
  const auto placeLabel = [&place](Path p, const Rect& dial)
  {
    const Vec2 c = dial.bottomCenter();
    place(p, Rect(c.x - 0.5f, c.y - 0.25f, 1.f, 0.25f));
  };
  const auto lowered = [](Rect r)
  {
    r.y += 0.0625f;
    return r;
  };

  for (const char* page : {"menu", "menu/home", "menu/lfo", "menu/learn"})
    place(page, F);

  place("menu/home/lfo_button", getItemRect(0, 2, I, Symbol()));
  place("menu/home/learn_button", getItemRect(1, 2, I, Symbol()));
  place("menu/home/separator", I);

  place("menu/lfo/shape", getItemRect(0, 4, I, Symbol()));
  place("menu/lfo/sync", getItemRect(1, 4, I, Symbol()));
  // Rate and ratio share one slot, lowered by 1/16; _showRateOrRatio keeps at most one of them
  // visible.
  const Rect dial = lowered(getItemRect(2, 4, I, Symbol()));
  place("menu/lfo/rate", dial);
  place("menu/lfo/ratio", dial);
  placeLabel("menu/lfo/rate_label", dial);
  placeLabel("menu/lfo/ratio_label", dial);
  Rect amount = lowered(getItemRect(3, 4, I, Symbol()));
  amount.width += 0.125f;
  place("menu/lfo/amount", amount);
  placeLabel("menu/lfo/amount_label", amount);
  place("menu/lfo/separator", I);

  const Rect source = getItemRect(0, 2, I, "horiz");
  const Rect learnAmount = getItemRect(1, 2, I, "horiz");
  place("menu/learn/source", source);
  placeLabel("menu/learn/source_label", source);
  place("menu/learn/amount", learnAmount);
  placeLabel("menu/learn/amount_label", learnAmount);
  place("menu/learn/separator", I);

  place("title", Rect(0.f, 0.f, F.width, 0.375f));
  place("title/back", Rect(0.f, 0.f, 0.375f, 0.375f));
  place("title/close", Rect(F.width - 0.375f, 0.f, 0.375f, 0.375f));
  layoutChanged_ = true;
}

bool PopupParamUtils::handlePopupMessage(const Message& m, MessageList* replies)
{
  const Symbol first = firstSymbol(m.address);
  // "learn_source_menu/<rest>" goes on as <rest> to the source picker and to this widget's own
  // Widget handling, with their replies dropped; it always counts as handled.
  if (first == Symbol("learn_source_menu"))
  {
    const Message inner(withoutFirst(m.address), m.value, m.flags);
    if (Widget* source = findChild("menu/learn/source"))
      source->handleMessage(inner, nullptr);
    Widget::handleMessage(inner, nullptr);
    return true;
  }
  if (first != Symbol("do"))
    return false;
  switch (symbolHash(secondSymbol(m.address)))
  {
    case symbolHash("lfo"):
      changeMenuPage("lfo");
      return true;
    case symbolHash("learn"):
      // start_learn is queued before the page change; with a null replies list the page still
      // changes but nothing is sent.
      reply(replies, "controller/do/start_learn");
      changeMenuPage("learn");
      return true;
    case symbolHash("back"):
      // The learn page on show or being entered: waiting for its page change
      // to end would leave learning on after a quick back, and the next
      // controller moved would be learned without the user knowing.
      if (!pageStack_.empty() && pageStack_.back() == Path("menu/learn"))
        reply(replies, "controller/do/stop_learn");
      changeMenuPage("out");
      return true;
    case symbolHash("update_paths"):
      _updatePaths();
      return true;
    // Only a pre-opening popup is cancelled and acknowledged; in any other state the command is
    // swallowed without a reply.
    case symbolHash("cancel"):
      if (getState() == Symbol("pre_open"))
      {
        setPopupState("cancel");
        if (replies != nullptr)
          replies->push_back(Message(Path("ack"), Value(), 0));
      }
      return true;
    default:
      return false;
  }
}

void PopupParamUtils::_updatePaths()
{
  // With no tree node, no button's enabled state changes.
  WidgetTree* root = children.getNode();
  if (root == nullptr)
    return;
  children.forEachWidget(
      [root](Widget& w, const Path&, int)
      {
        if (!w.hasProperty(widgetKeys::kAction))
          return;
        const Path page(Path("menu"), Path(w.getTextProperty(widgetKeys::kAction)));
        WidgetTree* node = root->getNode(page);
        bool any = false;
        bool enabled = false;
        if (node != nullptr)
        {
          WidgetCollection(node).forEachWidget(
              [&](Widget& c, const Path&, int)
              {
                any = true;
                if (c.hasProperty(widgetKeys::kParam) && c.isEnabled())
                  enabled = true;
              });
        }
        // A button is enabled when its page is missing or empty, or when any widget on the page
        // has a parameter and is enabled; a page whose bound controls are all disabled disables
        // its button.
        w.setProperty(widgetKeys::kEnabled, Value(!any || enabled));
      });
}

void PopupParamUtils::_showRateOrRatio()
{
  float v = 0.f;
  bool number = true;
  // No sync picker, or an undefined sync value, leaves v at 0 and shows rate; any other non-float
  // type hides both.
  if (const Widget* sync = findChild("menu/lfo/sync"))
  {
    const Value value = sync->params.getNormalizedValue("*/lfo/sync");
    if (value.getType() == Value::kFloat)
      v = value.getFloatValue();
    else if (value.getType() != Value::kUndefined)
      number = false;
  }
  // A normalized sync of 0.25 shows rate; 1.0 shows ratio.
  const bool rate = number && v < 0.5f;
  const bool ratio = number && v >= 0.5f;
  for (const char* key : {"menu/lfo/rate", "menu/lfo/rate_label"})
    if (Widget* w = findChild(key))
      w->setProperty(widgetKeys::kVisible, Value(rate));
  for (const char* key : {"menu/lfo/ratio", "menu/lfo/ratio_label"})
    if (Widget* w = findChild(key))
      w->setProperty(widgetKeys::kVisible, Value(ratio));
}

MessageList PopupParamUtils::animate(int elapsedMs, DrawContext dc)
{
  // This runs each frame before the base animation, so a sync change shows by the next frame.
  _showRateOrRatio();
  return PopupMenu::animate(elapsedMs, dc);
}

void PopupParamUtils::updatePulse(float phase)
{
  // x is phase × 2 wrapped into [0, 1): phase 0.3 gives t 1200 and x 0.6.
  const float t = phase * 4000.f;
  const float x = std::fmod(t * 0.0005f, 1.f);
  if (getBoolPropertyWithDefault("bounce", false))
  {
    // y falls from 1 to 0 and back over each sweep; x 0.6 gives y 0.04 and dotScale_ 0.995.
    const float y = (2.f * x - 1.f) * (2.f * x - 1.f);
    // The tilt runs from -1/128 to +1/128 radian with the distance of phase from the nearest whole
    // number; phase 0.3 gives 0.3/32 - 1/128 = 0.0015625.
    bodyAngle_ = std::fabs(std::fmod(phase + 0.5f, 1.f) - 0.5f) * 0.03125f - 0.0078125f;
    bodyOffset_ = Vec2(0.f, y);
    dotScale_ = 1.f - 0.125f * y;
  }
  // This is set even without bounce; in that case the angle, offset and dot scale stay as they
  // were.
  indicatorPhase_ = x;
}

void PopupParamUtils::draw(DrawContext dc)
{
  const Symbol state = getState();
  // A closed popup neither draws nor applies the pending dial colours.
  if (state == Symbol("closed"))
    return;
  NVGcontext* vg = dc.vg;
  const NVGcolor mark = styleColor(dc, styleKeys::kMark);
  float ic[4];
  const NVGcolor I = readMatrixFloats(getPropertyRef(widgetKeys::kIndicatorColor), ic, 4)
                         ? nvgRGBAf(ic[0], ic[1], ic[2], ic[3])
                         : nvgRGBAf(0.f, 0.f, 0.f, 0.f);
  // On the first non-closed draw, the mark colour becomes each dial's indicator and the mark at
  // 0.3 of its alpha becomes both fill colours; this runs before the cancel check.
  if (colorsPending_)
  {
    const NVGcolor soft = nvgRGBAf(mark.r, mark.g, mark.b, 0.3f * mark.a);
    for (const char* key : kDials)
      if (Widget* d = findChild(key))
      {
        d->setColorProperty(widgetKeys::kColor, soft);
        d->setColorProperty("color2", soft);
        d->setColorProperty(widgetKeys::kIndicator, mark);
      }
    colorsPending_ = false;
  }
  if (state == Symbol("cancel"))
    return;

  const auto [g, G, Gf, M, C, T, fade, z] = frameGeometry(dc);

  // B applies, in order, a shift by -C, scaling by z, rotation by bodyAngle_ and a shift to C plus
  // bodyOffset_ × Gf/32, so the body zooms and turns about C.
  float B[6], step[6];
  nvgTransformTranslate(B, -C.x, -C.y);
  nvgTransformScale(step, z, z);
  nvgTransformMultiply(B, step);
  nvgTransformRotate(step, bodyAngle_);
  nvgTransformMultiply(B, step);
  nvgTransformTranslate(step, C.x + Gf * 0.03125f * bodyOffset_.x,
                        C.y + Gf * 0.03125f * bodyOffset_.y);
  nvgTransformMultiply(B, step);
  const auto applyBody = [&] { nvgTransform(vg, B[0], B[1], B[2], B[3], B[4], B[5]); };

  // Q is T taken back through B's inverse, so a line from Q drawn under B ends at T on screen;
  // without an inverse Q stays T, and A on M's edge is found in the same body space.
  Vec2 Q = T;
  float inv[6];
  if (nvgTransformInverse(inv, B) != 0)
    nvgTransformPoint(&Q.x, &Q.y, inv, T.x, T.y);
  const Vec2 A = closestPointOnRectEdge(Q, M);

  if (showBody_)
  {
    nvgSave(vg);
    applyBody();
    const float grow = Gf * 0.015625f;
    drawRoundedRectShadow(vg, M.grow(grow), G / 8, floatToIntTowardZero(grow + float(G / 64)), mark,
                          0.25f * fade);
    nvgRestore(vg);
  }
  const float strokeWidth = Gf * 0.03125f;
  if (showHoldIndicator_)
  {
    // The ring widens with its phase and fades as the cube of what remains: a factor of 0.5 gives
    // radius Gf/4 and 1/8 of I's alpha.
    const float phase = drawableFactor(indicatorPhase_);
    const float radius = 0.5f * Gf * phase;
    if (radius > 0.f)
    {
      const float s = 1.f - phase;
      nvgBeginPath(vg);
      nvgCircle(vg, T.x, T.y, radius);
      nvgStrokeWidth(vg, strokeWidth);
      nvgStrokeColor(vg, faded(I, s * s * s));
      nvgStroke(vg);
    }
  }
  if (showTargetCircle_)
  {
    // For a G of 96, the dot's radius is 4 × drawableFactor(dotScale_) and its shadow radius is
    // twice that.
    const float r = float(G / 24) * drawableFactor(dotScale_);
    drawCircleShadow(vg, T, r, 2.f * r, mark, 0.25f * fade);
    nvgBeginPath(vg);
    nvgCircle(vg, T.x, T.y, r);
    nvgFillColor(vg, faded(mark, fade));
    nvgFill(vg);
  }
  if (showLines_)
  {
    nvgSave(vg);
    applyBody();
    nvgBeginPath(vg);
    nvgMoveTo(vg, Q.x, Q.y);
    nvgLineTo(vg, A.x, A.y);
    nvgStrokeWidth(vg, strokeWidth);
    nvgStrokeColor(vg, faded(mark, fade));
    nvgStroke(vg);
    nvgRestore(vg);
  }
  // This is drawn last, after the shadow, ring, dot and line, using the same transform B.
  drawPaperAndOutline(dc, M, B, fade, strokeWidth);
}
}  // namespace ko
