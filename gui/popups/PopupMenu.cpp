/*
 * Runs a popup menu's life through a state word that goes from "closed" through "pre_open",
 * "opening" and "open" to "closing" and back to "closed", with "cancel" as a separate fade-out.
 * animate runs once per frame: it advances stateTime_, collects messages from the visible
 * children, steps the page and flash animations and then calls _stepState. _stepState interpolates
 * the panel rectangle, zoom and fade, and it moves to the next state when the current one's time
 * is up. Subclasses supply layoutPopupMenu and handlePopupMessage and move between pages with
 * changeMenuPage and flashButtonAndClose. draw renders the target dot, the pointer line and the
 * shadow, then the paper with the children translated into the panel.
 */
#include "gui/popups/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
#include "gui/popups/PopupItemLayout.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/PanelAndResizer.h"
#include "gui/widgets/TextLabel.h"
#include "gui/widgets/WidgetColors.h"
#include "params/Projections.h"

namespace ko
{
namespace
{
// The menu's state ("closed", "pre_open", ...), kept as a property.
constexpr char kStateText[] = "state";
// The key under which the state word is stored; getState reads it back as a Symbol.
constexpr PropertyKey<kStateText> kState{};

const Path& homePage()
{
  static const Path p("menu/home");
  return p;
}

// A message with only the address "ack", returned for events the menu takes without any other
// result.
Message ack()
{
  return Message(Path("ack"), Value(), 0);
}

// Rectangles travel as four-float matrices in x, y, width, height order, the same layout in which
// target_bounds and content_bounds are read.
Value rectValue(const Rect& r)
{
  return Value(Matrix{r.x, r.y, r.width, r.height});
}

}  // namespace

PopupMenu::PopupMenu(WidgetCollection childCollection, std::initializer_list<NamedValue> properties,
                     const Traits& traits)
    : View(childCollection, properties), traits_(traits)
{
  // Every menu starts "closed", so the first setPopupState compares against that word.
  setProperty(kState, Value("closed"));
}

PopupMenu::~PopupMenu() = default;

// ---- construction helpers ----

void PopupMenu::addFrameTitleAndMenu(bool withBackButton)
{
  // showMenuPage, _enterState and the subclasses' layouts look these paths up ("title",
  // "title/back", "menu", "menu/home") by name.
  children.addWidget<View>("title", {{"z", Value(-2.f)}, {"draw_background", Value(false)}});
  if (withBackButton)
    children.addWidget<SVGButton>("title/back",
                                  {{"image", Value("back")}, {"action", Value("back")}});
  children.addWidget<SVGButton>("title/close",
                                {{"image", Value("close")}, {"action", Value("close")}});
  children.addWidget<View>("menu", {{"z", Value(-1.f)}, {"draw_background", Value(false)}});
  children.addWidget<View>("menu/home", {{"z", Value(-1.f)}, {"draw_background", Value(false)}});
}

void PopupMenu::addFlashPanel()
{
  // The panel starts disabled with an empty rectangle; flashButtonAndClose enables it, sizes it to
  // the pressed item and disables it again when the flash ends.
  children.addWidget<Panel>("flash_panel", {{"bounds", rectValue(Rect())},
                                            {"enabled", Value(false)},
                                            {"color", Value(Matrix{1.f, 1.f, 1.f, 1.f})},
                                            {"z", Value(2.f)}});
}

void PopupMenu::setContentSize(float width, float height)
{
  setProperty(kState, Value("closed"));
  // Only the size counts here, because the origin is stored as 0, 0.
  setProperty("content_size", Value(Matrix{0.f, 0.f, width, height}));
}

void PopupMenu::addItemLabel(Path key, const TextFragment& text, Vec2 position)
{
  // A 0.5 x 0.25 box centred horizontally on the position; for example, position (1, 1) gives
  // (0.75, 0.885, 0.5, 0.25).
  children.addWidget<TextLabel>(
      key, {{"bounds", rectValue(Rect(position.x - 0.25f, position.y - 0.115f, 0.5f, 0.25f))},
            {"h_align", Value("center")},
            {"v_align", Value("middle")},
            {"text", Value(text)},
            {"font", Value(kObliqueFont)},
            {"text_size", Value(0.17f)},
            {"text_spacing", Value(0.f)}});
}

Widget* PopupMenu::findChild(Path p) const
{
  // Walks the children's tree by path. A missing root or node gives null, and so does a node that
  // exists only as a path level without a widget.
  const WidgetTree* root = children.getNode();
  const WidgetTree* node = root != nullptr ? root->getNode(p) : nullptr;
  return node != nullptr ? node->value.get() : nullptr;
}

Symbol PopupMenu::getState() const
{
  const Value& v = getPropertyRef(kState);
  // A state stored as anything but text reads as the empty symbol.
  return v.getType() == Value::kText ? Symbol(v.getTextValue()) : Symbol();
}

// ---- messages ----

void PopupMenu::handleMessage(Message m, MessageList* replies)
{
  // The subclass sees each message first; only the messages it declines reach the built-in cases
  // below.
  if (!handlePopupMessage(m, replies))
  {
    switch (symbolHash(firstSymbol(m.address)))
    {
      case symbolHash("do"):
        switch (symbolHash(secondSymbol(m.address)))
        {
          case symbolHash("back"):
            // "back" pops one page through changeMenuPage, and on the home page it does nothing.
            changeMenuPage("out");
            break;
          case symbolHash("close"):
            // Closing always starts the closing animation, and the ack is added only when the
            // traits ask for it.
            setPopupState("closing");
            if (traits_.ackOnClose && replies != nullptr)
              replies->push_back(ack());
            break;
          default:
            break;
        }
        break;
      case symbolHash("set_prop"):
      {
        float f[4];
        switch (symbolHash(secondSymbol(m.address)))
        {
          case symbolHash("target"):
            // A value that is not text clears the target; when replaceStarWithTarget is set, the
            // target replaces "*" in outgoing addresses.
            target_ = m.value.getType() == Value::kText ? Path(m.value.getTextValue()) : Path();
            break;
          case symbolHash("target_bounds"):
            // When readMatrixFloats returns false, the stored bounds stay as they were.
            if (readMatrixFloats(m.value, f, 4))
            {
              targetBounds_ = Rect(f[0], f[1], f[2], f[3]);
              // The centre is cached because the pre-open square, the slide during opening and
              // closing, the dot and the line are all anchored to it.
              targetCenter_ = targetBounds_.center();
            }
            break;
          case symbolHash("content_bounds"):
            if (readMatrixFloats(m.value, f, 4))
            {
              contentBounds_ = Rect(f[0], f[1], f[2], f[3]);
              // Menus with layoutOnContentBounds lay out as soon as the bounds arrive; the others
              // lay out through _layoutFrame while opening and closing.
              if (traits_.layoutOnContentBounds)
                layoutPopupMenu(contentBounds_);
            }
            break;
          case symbolHash("float_side"):
            floatSide_ =
                m.value.getType() == Value::kText ? Symbol(m.value.getTextValue()) : Symbol();
            break;
          case symbolHash("state"):
            // The state goes through setPopupState so that _enterState runs; a value that is not
            // text becomes the empty symbol, which matches no state case.
            setPopupState(m.value.getType() == Value::kText ? Symbol(m.value.getTextValue())
                                                            : Symbol());
            break;
          default:
            break;
        }
        break;
      }
      case symbolHash("set_param"):
        // set_param is accepted without any action and, unlike unknown messages, is not echoed
        // back.
        break;
      default:
        // Any other message is handed back unchanged as a reply.
        if (replies != nullptr)
          replies->push_back(m);
        break;
    }
  }
  // The state was stored by setPopupState; storing the message's value again
  // would replace a word that is not text with that value.
  if (!(symbolHash(firstSymbol(m.address)) == symbolHash("set_prop") &&
        secondSymbol(m.address) == Symbol("state") && m.address.getSize() == 2))
    Widget::handleMessage(m, replies);
}

// ---- states ----

void PopupMenu::setPopupState(Symbol state)
{
  const Symbol current = getState();
  // Setting the current state again is ignored, so a repeated set_prop/state does not restart its
  // clock; the hasProperty check still lets the first store through.
  if (state == current && hasProperty(kState))
    return;
  setProperty(kState, Value(state.getTextFragment()));
  // Each state's clock starts at 0, and animate adds the elapsed time every frame.
  stateTime_ = 0;
  _enterState(state, current);
}

void PopupMenu::_enterState(Symbol state, Symbol previous)
{
  switch (symbolHash(state))
  {
    case symbolHash("pre_open"):
    {
      setProperty(widgetKeys::kVisible, Value(true));
      const float s = traits_.preOpenSize;
      // A square of preOpenSize centred on the target, shown while the hold indicator runs.
      preOpenRect_ = Rect(targetCenter_.x - s / 2.f, targetCenter_.y - s / 2.f, s, s);
      setBounds(preOpenRect_);
      showTargetCircle_ = showLines_ = showBody_ = false;
      showHoldIndicator_ = true;
      dotScale_ = traits_.preOpenDotScale;
      fade_ = 1.f;
      break;
    }
    case symbolHash("opening"):
    {
      setProperty(widgetKeys::kVisible, Value(true));
      // The bounds cover both the target and the content, grown by 0.25, so the widget spans both
      // ends of the pointer line.
      setBounds(unionRects(targetBounds_, contentBounds_).grow(0.25f));
      showTargetCircle_ = showLines_ = showBody_ = showHoldIndicator_ = true;
      zoom_ = 1.f;
      fade_ = 0.f;
      // Until the first frame step the content stands on the target centre.
      menuRect_ = Rect(targetCenter_.x - contentBounds_.width / 2.f,
                       targetCenter_.y - contentBounds_.height / 2.f, contentBounds_.width,
                       contentBounds_.height);
      // Every opening shows the home page first and records it at the top of the page stack that
      // changeMenuPage reads.
      previousPage_ = homePage();
      pageStack_.push_back(previousPage_);
      // The title and the home page start transparent, unscaled and unmoved; _stepState fades them
      // in as fade_ rises.
      setChildOpacity(0.f, "title");
      setChildOpacity(0.f, previousPage_);
      setChildScale(1.f, previousPage_);
      setChildPosition(Vec2(0.f, 0.f), previousPage_);
      // Single-page menus only make home visible. The others go through showMenuPage, which hides
      // the sibling pages and disables the back button on home.
      if (traits_.singlePage)
      {
        if (Widget* page = findChild(previousPage_))
          page->handleMessage(Message(Path("set_prop/visible"), Value(1.f), 0), nullptr);
      }
      else
      {
        showMenuPage(previousPage_);
      }
      break;
    }
    case symbolHash("open"):
      showBody_ = true;
      // Starting the clock at kOpeningMs continues the pulse phase where opening left it, so the
      // dot does not jump.
      stateTime_ = kOpeningMs;
      break;
    case symbolHash("closing"):
    {
      dotScale_ = 1.f;
      indicatorPhase_ = 0.f;
      showTargetCircle_ = showLines_ = showBody_ = true;
      // Closing carries the panel further away from the target by a quarter of the distance from
      // target to content; for example, target centre (2, 2) and content centre (6, 4) give a
      // drift of (1, 0.5).
      closingDrift_ = (contentBounds_.center() - targetCenter_) * 0.25f;
      const Rect& m = menuRect_;
      // The final panel is 1.25 times the size and centred on the drifted centre; the bounds cover
      // it together with the pre-open square.
      const Rect end(m.x + closingDrift_.x - 0.125f * m.width,
                     m.y + closingDrift_.y - 0.125f * m.height, 1.25f * m.width, 1.25f * m.height);
      setBounds(unionRects(preOpenRect_, end));
      break;
    }
    case symbolHash("closed"):
      setBounds(Rect());
      // A negative clock stops animate from advancing it, so no time passes while the menu is
      // closed.
      stateTime_ = -1;
      showTargetCircle_ = showLines_ = showBody_ = showHoldIndicator_ = false;
      fade_ = 1.f;
      // The editor forgets a popup as it cancels it: a notice now would make
      // it forget whichever popup it opened since.
      if (previous != Symbol("cancel"))
        pendingMessage_ = Message(Path("editor/do/popup_closed"), Value(), 0);
      break;
    case symbolHash("cancel"):
      // Cancel keeps only the target dot, which fades out over kCancelMs.
      showTargetCircle_ = true;
      showLines_ = showBody_ = showHoldIndicator_ = false;
      break;
    default:
      break;
  }
}

void PopupMenu::updatePulse(float phase)
{
  // Two pulses per unit of phase. q is a parabola in p that is 1 at the ends and 0 at 0.5, so the
  // dot scales between 7/8 and 1; for example, phase 0.25 gives p 0.5, q 0 and dotScale_ 1.
  const float p = std::fmod(2.f * phase, 1.f);
  const float q = (2.f * p - 1.f) * (2.f * p - 1.f);
  dotScale_ = 1.f - q / 8.f;
  indicatorPhase_ = p;
}

void PopupMenu::_layoutFrame(const Rect& r)
{
  // For menus with layoutOnlyWhenMoved, an unchanged rectangle skips the subclass's layout.
  if (traits_.layoutOnlyWhenMoved && r == menuRect_)
    return;
  menuRect_ = r;
  layoutPopupMenu(r);
}

void PopupMenu::_stepState(int t, float hold)
{
  const float W = contentBounds_.width;
  const float H = contentBounds_.height;
  const float tf = static_cast<float>(t);
  switch (symbolHash(getState()))
  {
    case symbolHash("pre_open"):
      dotScale_ = traits_.preOpenDotScale;
      // No hold time: nothing is left to wait for (and nothing is divided by 0).
      indicatorPhase_ = hold > 0.f ? 1.f - std::clamp(tf / hold, 0.f, 1.f) : 0.f;
      // Once the hold has passed, the menu opens; with no hold, the first frame (t equal to its
      // elapsed time, above 0) opens it.
      if (tf > hold)
        setPopupState("opening");
      break;
    case symbolHash("opening"):
    {
      // x is the opening progress from 0 to 1 and v an ease-out of it; the panel slides from being
      // centred on the target to contentBounds_. For example, x 0.5 gives v 0.75, three quarters
      // of the way.
      const float x = std::min(tf, float(kOpeningMs)) / float(kOpeningMs);
      const float v = 1.f - (1.f - x) * (1.f - x);
      const Vec2 cc = contentBounds_.center();
      _layoutFrame(Rect(targetCenter_.x - W / 2.f + (cc.x - targetCenter_.x) * v,
                        targetCenter_.y - H / 2.f + (cc.y - targetCenter_.y) * v, W, H));
      zoom_ = v;
      // The fade reaches 1 after 250 ms, whatever kOpeningMs is.
      fade_ = std::min(tf * 0.004f, 1.f);
      setChildOpacity(fade_, "title");
      setChildOpacity(fade_, previousPage_);
      if (traits_.pulse)
        updatePulse(tf * 0.00025f);
      // t must exceed kOpeningMs, so a frame at exactly kOpeningMs still lays out full progress
      // before "open" begins.
      if (t > kOpeningMs)
        setPopupState("open");
      break;
    }
    case symbolHash("open"):
      if (!traits_.pulse)
        break;
      // Wrapping keeps the clock small while the menu stays open; the pulse repeats every 2000 ms
      // (0.5 of phase at 0.00025 per ms), so a wrap by a multiple of that is seamless.
      if (t > kPulseWrapMs)
      {
        stateTime_ -= kPulseWrapMs;
        t -= kPulseWrapMs;
      }
      updatePulse(static_cast<float>(t) * 0.00025f);
      break;
    case symbolHash("closing"):
    {
      // s is the closing progress. The panel drifts along closingDrift_ with the ease-out u, the
      // fade falls as (1 - s) squared and the zoom grows toward 1.25; for example, s 0.5 gives u
      // 0.75, fade 0.25 and zoom 1.1875.
      const float s = std::min(tf, float(kClosingMs)) / float(kClosingMs);
      const float u = 1.f - (1.f - s) * (1.f - s);
      fade_ = (1.f - s) * (1.f - s);
      _layoutFrame(Rect(contentBounds_.x + closingDrift_.x * u,
                        contentBounds_.y + closingDrift_.y * u, W, H));
      zoom_ = 1.f + 0.25f * u;
      setChildOpacity(fade_, "title");
      setChildOpacity(fade_, previousPage_);
      if (t > kClosingMs)
        setPopupState("closed");
      break;
    }
    case symbolHash("cancel"):
      // A linear fade; past kCancelMs fade_ goes below 0, and drawableFactor treats that as 0.
      fade_ = 1.f - tf / float(kCancelMs);
      if (t > kCancelMs)
        setPopupState("closed");
      break;
    default:
      break;
  }
}

// ---- frames ----

void PopupMenu::_animateVisible(WidgetTree& node, int elapsedMs, const DrawContext& dc,
                                MessageList& out)
{
  // Depth first over the visible widgets. A container view is not asked
  // itself, since View::animate would animate its children a second time;
  // any other widget that is a view animates its own subtree.
  for (auto& child : node.children)
  {
    WidgetTree& sub = child.second;
    Widget* w = sub.value.get();
    // A path node without a widget is only a level of the tree, and its children are still
    // visited.
    if (w == nullptr)
    {
      _animateVisible(sub, elapsedMs, dc, out);
      continue;
    }
    // A hidden widget's whole subtree is skipped.
    if (!w->getBoolProperty(widgetKeys::kVisible))
      continue;
    if (typeid(*w) == typeid(View))
    {
      _animateVisible(sub, elapsedMs, dc, out);
      continue;
    }
    // The messages from each widget are appended in the order the tree is visited.
    append(out, w->animate(elapsedMs, dc));
    if (dynamic_cast<View*>(w) == nullptr)
      _animateVisible(sub, elapsedMs, dc, out);
  }
}

void PopupMenu::_replaceStar(MessageList& list) const
{
  static const Symbol star("*");
  for (Message& m : list)
    m.address = replaceSymbolWithPath(m.address, star, target_);
}

MessageList PopupMenu::animate(int elapsedMs, DrawContext dc)
{
  // A hold time that is missing or not finite counts as 0, so "pre_open" ends on its first frame.
  float hold = getFloatPropertyWithDefault("click_and_hold_time", 0.f);
  if (!std::isfinite(hold))
    hold = 0.f;

  if (layoutChanged_)
  {
    // Children are resized only after a layout change was flagged and only when the pixel size
    // differs from the last resize.
    if (!(dc.coords.viewSizeInPixels == lastViewSize_))
    {
      lastViewSize_ = dc.coords.viewSizeInPixels;
      children.forEachWidget([&dc](Widget& w, const Path&, int) { w.resize(dc); });
    }
    layoutChanged_ = false;
  }

  // While closed, stateTime_ stays at -1, so time runs only in an active state.
  if (stateTime_ >= 0)
    stateTime_ += elapsedMs;

  MessageList result;
  // The pending notice goes out first and is then cleared, so it is sent only once.
  if (pendingMessage_.address.getSize() > 0)
  {
    result.push_back(pendingMessage_);
    pendingMessage_ = Message();
  }
  if (WidgetTree* node = children.getNode())
    _animateVisible(*node, elapsedMs, dc, result);
  if (traits_.replaceStarWithTarget)
    _replaceStar(result);

  // Records the bounds before this frame's state step changes them.
  setProperty(widgetKeys::kPreviousBounds, rectValue(getBounds()));

  stepAnimations(animations_, elapsedMs);
  // menu_page's completion sets pageInPending_ inside stepAnimations, and this hands over to the
  // second stage.
  if (pageInPending_)
  {
    pageInPending_ = false;
    if (Animation* next = animations_[Path("menu_page2")].get())
      next->running = true;
  }
  // The state step comes after the animations, so a flash that ends this frame and enters
  // "closing" is stepped at t 0 at once.
  _stepState(stateTime_, hold);

  // Every state but "closed" keeps the menu redrawing each frame.
  if (getState() != Symbol("closed"))
    setDirty(true);
  return result;
}

MessageList PopupMenu::processGUIEvent(const GUICoordinates& coords, GUIEvent e)
{
  static const Symbol opening("opening"), closing("closing"), open("open"), down("down"),
      scroll("scroll");
  const Symbol state = getState();
  // During the opening and closing animations every event is swallowed with an ack.
  if (state == opening || state == closing)
    return {ack()};
  // In any other state, "closed" and "cancel" included, events yield no messages.
  if (state != open)
    return {};

  const Rect& m = menuRect_;
  const Vec2 p = e.position;
  // The test is half-open: left and top edges count as inside, right and bottom edges do not.
  const bool inside = m.x <= p.x && p.x < m.x + m.width && m.y <= p.y && p.y < m.y + m.height;
  MessageList list;
  // A widget holding mouse capture gets events even outside the panel, so a drag that leaves it
  // carries on.
  if (inside || mouseCaptureWidget != nullptr)
  {
    GUIEvent local = e;
    // Children see positions relative to the panel's top-left corner, which matches the translated
    // drawing.
    local.position = Vec2(p.x - m.x, p.y - m.y);
    list = View::processGUIEvent(coords, local);
    // An event the children ignore inside the panel is still acknowledged.
    if (list.empty())
      list.push_back(ack());
  }
  else if (e.type == down)
  {
    // Not used: the press also reaches what lies beneath.
    setPopupState("closing");
    return {};
  }
  else if (e.type == scroll)
  {
    return {};
  }
  else
  {
    // Other events outside the panel, such as drags and key presses, are acknowledged without
    // reaching the children.
    list.push_back(ack());
  }
  if (traits_.replaceStarWithTarget)
    _replaceStar(list);
  return sendMessagesToReceiver(*this, list);
}

void PopupMenu::setDirty(bool d)
{
  // Without dirtyVisibleOnly, the whole tree is marked the way View does it.
  if (!traits_.dirtyVisibleOnly)
  {
    View::setDirty(d);
    return;
  }
  children.forEachWidget(
      [d](Widget& w, const Path&, int)
      {
        // The qualified call runs Widget::setDirty even where a child overrides it, and hidden
        // children keep their flag.
        if (w.getBoolProperty(widgetKeys::kVisible))
          w.Widget::setDirty(d);
      });
  dirty = d;
}

// ---- child operations and pages ----

void PopupMenu::setChildOpacity(float opacity, Path child)
{
  WidgetTree* root = children.getNode();
  WidgetTree* node = root != nullptr ? root->getNode(child) : nullptr;
  if (node == nullptr)
    return;
  // The opacity goes to every widget in the subtree, so a page fades as a whole.
  WidgetCollection(node).sendMessageToEachWidget(
      Message(Path("set_prop/opacity"), Value(opacity), 0));
}

void PopupMenu::setChildScale(float scale, Path child)
{
  if (Widget* w = findChild(child))
    w->setProperty(widgetKeys::kScale, Value(scale));
}

void PopupMenu::setChildPosition(Vec2 position, Path child)
{
  if (Widget* w = findChild(child))
    w->setProperty(widgetKeys::kPosition, Value(Matrix{position.x, position.y}));
}

void PopupMenu::showMenuPage(Path page)
{
  // The back button is enabled on every page except home.
  if (Widget* back = findChild("title/back"))
    back->setProperty(widgetKeys::kEnabled, Value(page != homePage()));
  WidgetTree* root = children.getNode();
  if (WidgetTree* menu = root != nullptr ? root->getNode("menu") : nullptr)
    WidgetCollection(menu).sendMessageToEachChild(Message(Path("set_prop/visible"), Value(0.f), 0));
  if (Widget* w = findChild(page))
    w->handleMessage(Message(Path("set_prop/visible"), Value(1.f), 0), nullptr);
}

void PopupMenu::changeMenuPage(Path page)
{
  // The origin resets to 0, 0, so a page with no matching item zooms about the centre.
  pageOrigin_ = Vec2(0.f, 0.f);
  // Before the first opening the stack is empty, and there is nothing to leave.
  if (pageStack_.empty())
    return;
  previousPage_ = pageStack_.back();
  Path name;
  if (page == Path("out"))
  {
    // Going back from home has nowhere to go.
    if (pageStack_.size() < 2)
      return;
    // The name of the page being left, without "menu", is what its item's action holds; for
    // example, leaving "menu/save" looks for the action "save".
    name = withoutFirst(pageStack_.back());
    pageStack_.pop_back();
    currentPage_ = pageStack_.back();
    pageChangeForward_ = false;
  }
  else
  {
    name = page;
    // For example, the page "paste" pushes "menu/paste".
    currentPage_ = Path(Path("menu"), page);
    pageStack_.push_back(currentPage_);
    pageChangeForward_ = true;
  }

  // From the centre of the page to the centre of the item that leads to it
  // (going forward) or that led to the page being left (going back).
  const float W = contentBounds_.width;
  const float H = contentBounds_.height;
  children.forEachWidget(
      [&](Widget& w, const Path&, int)
      {
        if (!w.hasProperty(widgetKeys::kAction) ||
            Path(w.getTextProperty(widgetKeys::kAction)) != name)
          return;
        const Rect b = w.getBounds();
        // The offset that moves the page's centre onto the item's centre, where the last matching
        // widget wins; for example, item (1, 0, 1, 0.5) in content 4 x 1.75 gives (-0.5, -0.625).
        pageOrigin_ = Vec2(b.x + (b.width - W) * 0.5f, b.y + (b.height - H) * 0.5f);
      });

  // The first stage zooms, fades and slides the old page. Going forward it grows to 4 times its
  // size toward the item; going back it shrinks to 1 / 1.75.
  animations_[Path("menu_page")] = std::make_unique<Animation>(
      kPageOutMs,
      [this](float t)
      {
        const float scale = pageChangeForward_ ? 1.f / (1.f - 0.75f * t) : 1.f / (1.f + 0.75f * t);
        setChildScale(scale, previousPage_);
        setChildOpacity(1.f - t, previousPage_);
        setChildPosition(pageOrigin_ * (pageChangeForward_ ? -t : t), previousPage_);
      },
      [this]
      {
        showMenuPage(currentPage_);
        // Started after this frame's step, so that it is not stepped in the
        // frame in which the first stage ends (whatever the names' order).
        pageInPending_ = true;
      });
  // The second stage brings the new page in with an ease-out: from 1 / 1.75 going forward or from
  // 4 going back, down to scale 1, position 0, 0 and full opacity.
  auto second = std::make_unique<Animation>(
      kPageInMs,
      [this](float t)
      {
        const float u = projections::easeOutCubic(t);
        const float scale =
            pageChangeForward_ ? 1.f / (1.75f - 0.75f * u) : 1.f / (0.25f + 0.75f * u);
        setChildScale(scale, currentPage_);
        setChildOpacity(t, currentPage_);
        setChildPosition(pageOrigin_ * (pageChangeForward_ ? 1.f - u : u - 1.f), currentPage_);
      },
      [this] { previousPage_ = currentPage_; });
  // The stage is created stopped, and animate starts it once the first stage's completion sets
  // pageInPending_.
  second->running = false;
  animations_[Path("menu_page2")] = std::move(second);
  // A new change replaces both stages and clears any hand-over left pending by the change before.
  pageInPending_ = false;
}

void PopupMenu::flashButtonAndClose(Path item)
{
  // The closing fade then acts on the page shown now.
  if (!pageStack_.empty())
    previousPage_ = pageStack_.back();
  const Widget* w = findChild(item);
  const Rect r = w != nullptr ? w->getBounds() : Rect();
  flashStartRect_ = r;
  // The flash grows from the item's rectangle by a quarter of its height.
  flashEndRect_ = r.grow(0.25f * r.height);
  if (Widget* panel = findChild("flash_panel"))
  {
    panel->setBounds(r);
    panel->setProperty(widgetKeys::kEnabled, Value(true));
  }
  animations_[Path("flash_panel")] = std::make_unique<Animation>(
      kFlashMs,
      [this](float t)
      {
        Widget* panel = findChild("flash_panel");
        if (panel == nullptr)
          return;
        // The alpha falls from full to 0 with an ease-in cubic while the bounds move from the item
        // to the grown rectangle.
        const float a = projections::easeInCubic(1.f - t);
        panel->setProperty(widgetKeys::kColor, Value(Matrix{0.88f, 0.94f, 1.f, a}));
        panel->setBounds(flashStartRect_ + (flashEndRect_ - flashStartRect_) * t);
      },
      [this]
      {
        // Closing starts only once the flash ends, and the panel is disabled again for its next
        // use.
        setPopupState("closing");
        if (Widget* panel = findChild("flash_panel"))
          panel->setProperty(widgetKeys::kEnabled, Value(false));
      });
}

// ---- drawing ----

void PopupMenu::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const auto [g, G, Gf, M, C, T, fade, z] = frameGeometry(dc);
  const NVGcolor mark = styleColor(dc, styleKeys::kMark);

  // Z zooms about the panel centre C: translate C to the origin, scale by z, translate back. For
  // example, z 0.5 with C (100, 50) maps (200, 50) to (150, 50).
  float Z[6], step[6];
  nvgTransformTranslate(Z, -C.x, -C.y);
  nvgTransformScale(step, z, z);
  nvgTransformMultiply(Z, step);
  nvgTransformTranslate(step, C.x, C.y);
  nvgTransformMultiply(Z, step);
  const auto applyZoom = [&] { nvgTransform(vg, Z[0], Z[1], Z[2], Z[3], Z[4], Z[5]); };

  if (showBody_)
  {
    nvgSave(vg);
    applyZoom();
    // The shadow is grown by 1/64 of the grid size, drawn under the zoom and at a quarter of the
    // fade.
    const float grow = Gf * 0.015625f;
    drawRoundedRectShadow(vg, M.grow(grow), G / 8, floatToIntTowardZero(grow + float(G / 64)), mark,
                          0.25f * fade);
    nvgRestore(vg);
  }
  if (showTargetCircle_)
  {
    // The radius is 1/24 of the whole grid size, using integer division (G 50 gives 2), and only
    // pulsing menus scale it by the pulse.
    const float r = float(G / 24) * (traits_.pulse ? drawableFactor(dotScale_) : 1.f);
    drawCircleShadow(vg, T, r, 2.f * r, mark, 0.25f * fade);
    nvgBeginPath(vg);
    nvgCircle(vg, T.x, T.y, r);
    nvgFillColor(vg, faded(mark, fade));
    nvgFill(vg);
  }
  const float strokeWidth = Gf * 0.03125f;
  if (showLines_)
  {
    nvgSave(vg);
    Vec2 from = T, to;
    if (traits_.lineEnd == Traits::LineEnd::kClosestEdge)
    {
      // The target seen from the unscaled panel; at zoom 0 (the first frame
      // of "opening") the panel is a point and the target stays where it is.
      if (std::fabs(z) > 1e-6f)
        from = Vec2(C.x + (T.x - C.x) / z, C.y + (T.y - C.y) / z);
      // The line is drawn under the zoom, which maps from back onto T, while to lands on the
      // zoomed border.
      to = closestPointOnRectEdge(from, M);
      applyZoom();
    }
    else
    {
      // Otherwise the line ends at the middle of the panel side that faces the target: a panel
      // floating on top is reached at its bottom edge, and so on. An unknown side goes to the
      // centre, and no zoom is applied.
      switch (symbolHash(floatSide_))
      {
        case symbolHash("top"):
          to = Vec2(C.x, M.y + M.height);
          break;
        case symbolHash("bottom"):
          to = Vec2(C.x, M.y);
          break;
        case symbolHash("left"):
          to = Vec2(M.x + M.width, C.y);
          break;
        case symbolHash("right"):
          to = Vec2(M.x, C.y);
          break;
        default:
          to = C;
          break;
      }
    }
    nvgBeginPath(vg);
    nvgMoveTo(vg, from.x, from.y);
    nvgLineTo(vg, to.x, to.y);
    nvgStrokeWidth(vg, strokeWidth);
    nvgStrokeColor(vg, faded(mark, fade));
    nvgStroke(vg);
    nvgRestore(vg);
  }
  // Paper, children and outline are drawn last, over the dot and the line.
  drawPaperAndOutline(dc, M, Z, fade, strokeWidth);
}

float PopupMenu::drawableFactor(float f)
{
  // Negative and NaN factors give 0, and anything above 1 gives 1.
  return f > 0.f ? std::min(f, 1.f) : 0.f;
}

NVGcolor PopupMenu::faded(NVGcolor c, float factor)
{
  c.a *= drawableFactor(factor);
  return c;
}

PopupMenu::FrameGeometry PopupMenu::frameGeometry(const DrawContext& dc) const
{
  FrameGeometry f;
  f.g = dc.coords.gridSizeInPixels;
  // G truncates the grid size, so the integer divisions made from it count whole pixels; for
  // example, 37.8 gives 37.
  f.G = floatToIntTowardZero(f.g);
  f.floatG = static_cast<float>(f.G);
  const Rect b = getBounds();
  const Rect& m = menuRect_;
  // Grid units relative to the widget's bounds become pixels; for example, menu x 3, bounds x 2
  // and grid 40 give M.x 40.
  f.M = Rect((m.x - b.x) * f.g, (m.y - b.y) * f.g, m.width * f.g, m.height * f.g);
  f.C = f.M.center();
  f.T = Vec2((targetCenter_.x - b.x) * f.g, (targetCenter_.y - b.y) * f.g);
  f.fade = drawableFactor(fade_);
  // A zoom that is not finite is drawn as 0.
  f.zoom = std::isfinite(zoom_) ? zoom_ : 0.f;
  return f;
}

void PopupMenu::drawPaperAndOutline(const DrawContext& dc, const Rect& M, const float t[6],
                                    float fade, float strokeWidth)
{
  NVGcontext* vg = dc.vg;
  const int G = floatToIntTowardZero(dc.coords.gridSizeInPixels);
  // The corner radius is 1/64 of the whole grid size, so it is 0 below 64 pixels.
  const float corner = float(G / 64);
  const NVGcolor mark = styleColor(dc, styleKeys::kMark);
  const NVGcolor paper = styleColor(dc, "paper");
  if (showBody_)
  {
    nvgSave(vg);
    // The paper and the children share the zoom Z that draw built.
    nvgTransform(vg, t[0], t[1], t[2], t[3], t[4], t[5]);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, M.x, M.y, M.width, M.height, corner);
    nvgFillColor(vg, faded(paper, fade));
    nvgFill(vg);
    // Within the caller's clip: the zoom only scales, so the intersection is exact.
    nvgIntersectScissor(vg, M.x, M.y, M.width, M.height);
    // Children draw with the panel's top-left corner as their origin, as layoutPopupMenu and
    // processGUIEvent assume.
    nvgTranslate(vg, M.x, M.y);
    DrawContext inner = dc;
    // The origin is reset because the translation above already places the children.
    inner.coords.originInPixels = Vec2(0.f, 0.f);
    View::draw(inner);
    nvgRestore(vg);
  }
  if (showLines_)
  {
    // The outline comes after the children, so it stays on top of them.
    nvgSave(vg);
    nvgTransform(vg, t[0], t[1], t[2], t[3], t[4], t[5]);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, M.x, M.y, M.width, M.height, corner);
    nvgStrokeWidth(vg, strokeWidth);
    nvgStrokeColor(vg, faded(mark, fade));
    nvgStroke(vg);
    nvgRestore(vg);
  }
}
}  // namespace ko
