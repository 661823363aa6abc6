// The panel build on an editor view made in process: the frame, the
// decorations' keys, the resizer and a second build.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "editor/PluginEditorView.h"
#include "gui/popups/PopupMenu.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/ScrollingPickers.h"
#include "resources/EmbeddedResources.h"

using Steinberg::ViewRect;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
// The panel's size in pixels; 1040 / 560 reduces to 13 / 7, the ratio the resizer's fix_ratio is
// checked against below.
const ViewRect kRect{0, 0, 1040, 560};

// The ten popup names. The checks below use this list in two ways: any "popup" property must name
// exactly one entry, and the map of openers must end up with exactly this many keys.
const std::string kPopups[] = {"param_popup",       "header_popup",      "input_popup",
                               "message_popup",     "preset_tree_popup", "partials_tree_popup",
                               "scales_tree_popup", "files_popup",       "partials_popup",
                               "scope_popup"};
// Collects the '/'-joined keys of the widgets at depths 0 and 1 only, keeping duplicates so that
// callers can find them by comparing against a set of the same keys.
template <typename C>
std::vector<std::string> keysOf(const C& collection)
{
  std::vector<std::string> keys;
  collection.forEachWidget(
      [&](ko::Widget&, const ko::Path& p, int depth)
      {
        if (depth == 0 || depth == 1)
          keys.push_back(pathToText(p, '/').getText());
      });
  return keys;
}

// Builds the panel in process, with no window: resources first, then the widgets. Each test gets a
// fresh view, so the generated keys start again from "A".
class PanelBuildTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    view_.initializeResources(nullptr);
    view_.makeWidgets();
  }
  PluginEditorView view_{nullptr, &kRect, "EdPanel", 1};
};

TEST_F(PanelBuildTest, FrameTitlesAndSeparators)
{
  const char* titles[] = {"INPUT",       "PARTIALS", "ENVELOPES", "PULSES", "SCOPE",
                          "OSCILLATORS", "GATES",    "SPACE",     "RES",    "OUTPUT"};
  for (const char* t : titles)
  {
    // Titles are keyed by their own text in the background tree, so a missing or renamed title
    // fails here by name.
    const std::unique_ptr<ko::Widget>* w = view_.rootView().backgroundTree.getValuePtr(t);
    ASSERT_TRUE(w != nullptr && *w) << t;
    EXPECT_EQ((*w)->getTextProperty("text"), ko::TextFragment(t));
    EXPECT_EQ((*w)->getRectPropertyWithDefault("bounds", ko::Rect()).height, 0.125f);
    EXPECT_FALSE((*w)->hasProperty("font"));
  }
  // The first generated keys of a fresh view are the eleven separators.
  const char* separators[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
  for (const char* key : separators)
  {
    const std::unique_ptr<ko::Widget>* w = view_.rootView().backgroundTree.getValuePtr(key);
    ASSERT_TRUE(w != nullptr && *w) << key;
    // Separators must carry this stroke width and no colour of their own.
    EXPECT_EQ((*w)->getFloatProperty("stroke_width"), 1.f / 36.f);
    EXPECT_FALSE((*w)->hasProperty("color"));
  }
  // Separator "D" is centred on x = 2 grid units: its bounds' x plus half its width must come to
  // exactly 2.
  const ko::Rect d = (*view_.rootView().backgroundTree.getValuePtr("D"))
                         ->getRectPropertyWithDefault("bounds", ko::Rect());
  EXPECT_EQ(d.x + d.width / 2.f, 2.f);
  // Title colours are copies of the style's at build time.
  const ko::Widget& input = **view_.rootView().backgroundTree.getValuePtr("INPUT");
  EXPECT_EQ(input.getMatrixProperty("text_color"),
            view_.style().getMatrixProperty("section_label"));
  // Setting the style's entry to red after the build must not reach the title, whose first channel
  // stays 0.
  view_.style().setProperty("section_label", Value({1.f, 0.f, 0.f, 1.f}));
  EXPECT_EQ(input.getMatrixProperty("text_color")(0), 0.f);
}

TEST_F(PanelBuildTest, WidgetsDecorationsAndASecondBuild)
{
  const std::vector<std::string> widgets = keysOf(view_.widgets());
  const std::vector<std::string> decorations = keysOf(view_.rootView().background);
  // A set of the keys is as long as the list only if no key repeats.
  EXPECT_EQ(std::set<std::string>(widgets.begin(), widgets.end()).size(), widgets.size());
  EXPECT_EQ(std::set<std::string>(decorations.begin(), decorations.end()).size(),
            decorations.size());
  EXPECT_EQ(widgets.size(), 151u);
  EXPECT_EQ(decorations.size(), 133u);
  ko::Widget* resizer = view_.findWidget("resizer");
  ASSERT_NE(resizer, nullptr);
  // The ratio 13 / 7 keeps the panel's 1040 x 560 proportions; the resizer has no bounds property
  // of its own.
  EXPECT_EQ(resizer->getFloatProperty("z"), -3.f);
  EXPECT_EQ(resizer->getFloatProperty("fix_ratio"), 13.f / 7.f);
  EXPECT_FALSE(resizer->hasProperty("bounds"));

  // Removed and attached again: the widgets are cleared, the decorations
  // replaced, and the generated keys go on counting.
  view_.clearWidgets();
  view_.makeWidgets();
  EXPECT_EQ(keysOf(view_.widgets()).size(), 151u);
  const std::vector<std::string> again = keysOf(view_.rootView().background);
  EXPECT_EQ(again.size(), 133u);
  // "A" is gone after the second build because generated keys keep counting from where the first
  // build stopped.
  EXPECT_EQ(view_.rootView().backgroundTree.getValuePtr("A"), nullptr);
  std::set<std::string> all(decorations.begin(), decorations.end());
  all.insert(again.begin(), again.end());
  // The ten titles and the two keyed pulse labels keep their keys; every
  // generated key is new.
  EXPECT_EQ(all.size(), decorations.size() + again.size() - 12u);
}

TEST_F(PanelBuildTest, EveryNamedParameterImageFontAndPopupExists)
{
  auto check = [&](ko::Widget& w, const ko::Path& p, int)
  {
    const std::string key = pathToText(p, '/').getText();
    // A "*/..." parameter of a popup's control names a sub-parameter of
    // whatever the popup opens for; every other one is described.
    const std::string param = w.hasProperty("param") ? w.getTextProperty("param").getText() : "";
    if (!param.empty() && param.rfind("*/", 0) != 0)
    {
      EXPECT_NE(view_.params().getDescription(ko::Path(param.c_str())), nullptr) << key;
    }
    for (const char* name : {"image", "font"})
    {
      if (w.hasProperty(name))
      {
        // Both "image" and "font" values must name an embedded resource.
        EXPECT_NE(ko::findEmbeddedResource(w.getTextProperty(name).getText()), nullptr) << key;
      }
    }
    if (w.hasProperty("popup"))
    {
      const std::string popup = w.getTextProperty("popup").getText();
      // Exactly one match means the name is in kPopups; findWidget then shows that the popup was
      // also built.
      EXPECT_EQ(std::count(std::begin(kPopups), std::end(kPopups), popup), 1) << key;
      EXPECT_NE(view_.findWidget(ko::Path(w.getTextProperty("popup"))), nullptr) << key;
    }
    // A dial with a signal name must use its param followed by "/meter", so "res/freq" needs
    // "res/freq/meter".
    if (dynamic_cast<ko::Dial*>(&w) != nullptr && w.hasProperty("signal_name"))
    {
      EXPECT_EQ(w.getTextProperty("signal_name"),
                ko::TextFragment(w.getTextProperty("param"), ko::TextFragment("/meter")))
          << key;
    }
  };
  view_.widgets().forEachWidget(check);
  view_.rootView().background.forEachWidget(check);
  // A label made after the build is checked too, by walking the background a second time.
  view_.panelBuilder().makeSmallLabel("mod index", ko::Vec2(1.f, 1.f), true, 0.75f);
  view_.rootView().background.forEachWidget(check);
}

TEST_F(PanelBuildTest, HeaderButtonsAndTheirPopups)
{
  // The order here must match kindOk's entries, which are indexed by Kind.
  enum Kind
  {
    kSvg,
    kToggle,
    kPush,
    kTreePicker,
    kIndicator
  };
  struct Case
  {
    const char* key;
    Kind kind;
    ko::Rect bounds;
    const char* param;  // or the popup an SVG button or picker opens
    const char* family;
  };
  const Case cases[] = {
      {"masthead", kSvg, {0.f, 0.f, 2.25f, 0.5f}, "message_popup", nullptr},
      {"preset", kTreePicker, {3.f, 0.0625f, 5.125f, 0.375f}, "preset_tree_popup", nullptr},
      {"unsaved-changes",
       kIndicator,
       {7.9375f, 0.125f, 0.125f, 0.125f},
       "unsaved_changes",
       nullptr},
      {"file", kSvg, {8.25f, 0.f, 0.5f, 0.5f}, "files_popup", nullptr},
      {"header-more", kSvg, {8.6875f, 0.0625f, 0.375f, 0.375f}, "header_popup", nullptr},
      {"inp-more", kSvg, {1.6875f, 0.5f, 0.375f, 0.375f}, "input_popup", nullptr},
      {"inp-unison", kToggle, {0.875f, 1.375f, 0.25f, 0.25f}, "input/unison", "input"},
      {"par-more", kSvg, {5.6875f, 0.5f, 0.375f, 0.375f}, "partials_popup", nullptr},
      {"env-to-zero", kToggle, {6.605f, 2.75f, 0.25f, 0.25f}, "env/to_zero", "env"},
      {"env-x-vel", kToggle, {8.5f, 2.f, 0.25f, 0.25f}, "env/x_vel", "env"},
      {"sco-more", kSvg, {1.6875f, 6.625f, 0.375f, 0.375f}, "scope_popup", nullptr},
      {"gates-lopass", kToggle, {5.375f, 5.625f, 0.25f, 0.25f}, "gates/lopass", "lower"},
      {"space-reset-button", kPush, {6.f, 4.8f, 0.5f, 0.4f}, nullptr, "lower"},
      {"out-clip", kToggle, {12.375f, 5.625f, 0.25f, 0.25f}, "out/clip", "lower"}};
  for (const Case& c : cases)
  {
    ko::Widget* w = view_.findWidget(c.key);
    ASSERT_NE(w, nullptr) << c.key;
    const bool kindOk[] = {dynamic_cast<ko::SVGButton*>(w) != nullptr,
                           dynamic_cast<ko::ToggleButton*>(w) != nullptr,
                           dynamic_cast<ko::PushButton*>(w) != nullptr,
                           dynamic_cast<ko::ScrollingTreePicker*>(w) != nullptr,
                           dynamic_cast<ko::BinaryIndicator*>(w) != nullptr};
    EXPECT_TRUE(kindOk[c.kind]) << c.key;
    const ko::Rect b = w->getRectPropertyWithDefault("bounds", ko::Rect());
    // Positions such as 6.605 are computed, so x and y are compared with a float tolerance; widths
    // and heights must match exactly.
    EXPECT_FLOAT_EQ(b.x, c.bounds.x) << c.key;
    EXPECT_FLOAT_EQ(b.y, c.bounds.y) << c.key;
    EXPECT_EQ(b.width, c.bounds.width) << c.key;
    EXPECT_EQ(b.height, c.bounds.height) << c.key;
    EXPECT_FALSE(w->hasProperty("z")) << c.key;
    // SVG buttons and tree pickers are checked on "popup"; the push button has no param and skips
    // both checks.
    if (c.kind == kSvg || c.kind == kTreePicker)
    {
      EXPECT_EQ(w->getTextProperty("popup").getText(), std::string(c.param)) << c.key;
    }
    else if (c.param != nullptr)
    {
      EXPECT_EQ(w->getTextProperty("param").getText(), std::string(c.param)) << c.key;
    }
    // A family selects two style entries: "lower" gives "lower_fill" for the colour and
    // "lower_line" for the indicator.
    if (c.family != nullptr)
    {
      const std::string family(c.family);
      EXPECT_EQ(w->getMatrixProperty("color"),
                view_.style().getMatrixProperty(ko::Path((family + "_fill").c_str())))
          << c.key;
      EXPECT_EQ(w->getMatrixProperty("indicator"),
                view_.style().getMatrixProperty(ko::Path((family + "_line").c_str())))
          << c.key;
      EXPECT_EQ(w->getFloatProperty("size"), 0.125f) << c.key;
    }
  }
  // The scope menu opens above its button, in the lower half of the panel.
  EXPECT_EQ(view_.findWidget("sco-more")->getTextProperty("float_side").getText(),
            std::string("top"));
  EXPECT_EQ(view_.findWidget("masthead")->getTextProperty("editor_message").getText(),
            std::string("do/display_version"));
  EXPECT_EQ(view_.findWidget("space-reset-button")->getTextProperty("action").getText(),
            std::string("reset_space_partials"));
  EXPECT_EQ(view_.findWidget("out-clip")->getFloatProperty("enabled"), 1.f);

  // Every popup has exactly one opener, except the dials' shared one.
  std::map<std::string, int> openers;
  // These 41 dials open the shared param_popup through trigger_popup rather than a "popup"
  // property, which is why that popup expects zero openers.
  int dialsWithPopup = 0;
  view_.widgets().forEachWidget(
      [&](ko::Widget& w, const ko::Path&, int depth)
      {
        // Only direct children are counted, so a widget nested inside a popup is not taken for an
        // opener.
        if (depth != 1)
          return;
        if (w.hasProperty("popup"))
          ++openers[w.getTextProperty("popup").getText()];
        if (dynamic_cast<ko::Dial*>(&w) != nullptr && w.getFloatProperty("trigger_popup") != 0.f)
          ++dialsWithPopup;
      });
  EXPECT_EQ(dialsWithPopup, 41);
  for (const std::string& popup : kPopups)
  {
    // operator[] inserts a 0 entry for param_popup, so the size check after passes only if no
    // opener names a popup outside the list.
    EXPECT_EQ(openers[popup], popup == "param_popup" ? 0 : 1) << popup;
  }
  EXPECT_EQ(openers.size(), std::size(kPopups));

  // The built popups: closed, zero bounds, above every control.
  for (const std::string& popup : kPopups)
  {
    ko::Widget* w = view_.findWidget(ko::Path(popup.c_str()));
    auto* menu = dynamic_cast<ko::PopupMenu*>(w);
    ASSERT_NE(menu, nullptr) << popup;
    EXPECT_EQ(menu->getState(), Symbol("closed")) << popup;
    EXPECT_EQ(w->getFloatProperty("z"), -2.f) << popup;
    // The default rect of (1, 1, 1, 1) makes a missing "bounds" fail; only bounds set to the empty
    // rect pass.
    EXPECT_EQ(w->getRectPropertyWithDefault("bounds", ko::Rect(1.f, 1.f, 1.f, 1.f)), ko::Rect())
        << popup;
  }
  EXPECT_EQ(view_.findWidget("files_popup")->getTextProperty("param").getText(),
            std::string("current_patch"));
}

TEST_F(PanelBuildTest, SmallLabelBounds)
{
  struct Case
  {
    const char* text;
    float cx, cy, width;
    ko::Rect bounds;
  };
  // Each label is centred on cx and sits 0.105 above cy: for "voices", x = 0.375 - 0.5 / 2 = 0.125
  // and y = 1.25 - 0.105 = 1.145.
  const Case cases[] = {{"voices", 0.375f, 1.25f, 0.5f, {0.125f, 1.145f, 0.5f, 0.25f}},
                        {"time", 1.8125f, 2.5625f, 0.375f, {1.625f, 2.4575f, 0.375f, 0.25f}},
                        {"pitch", 0.1875f, 2.825f, 0.375f, {0.f, 2.72f, 0.375f, 0.25f}}};
  std::set<std::string> keys;
  for (const Case& c : cases)
  {
    const ko::TextFragment key =
        view_.panelBuilder().makeSmallLabel(c.text, ko::Vec2(c.cx, c.cy), true, c.width);
    keys.insert(key.getText());
    // makeSmallLabel returns the generated key, and the label is looked up in the background tree
    // under that key.
    ko::Widget* w = view_.rootView().backgroundTree.getValuePtr(ko::Path(Symbol(key)))->get();
    const ko::Rect b = w->getRectPropertyWithDefault("bounds", ko::Rect());
    EXPECT_FLOAT_EQ(b.x, c.bounds.x) << c.text;
    EXPECT_FLOAT_EQ(b.y, c.bounds.y) << c.text;
    EXPECT_EQ(b.width, c.bounds.width) << c.text;
    EXPECT_EQ(b.height, 0.25f) << c.text;
    EXPECT_EQ(w->getTextProperty("font"), ko::TextFragment("orvanesansoblique"));
    EXPECT_EQ(w->getFloatProperty("text_size"), 0.13f);
  }
  // Group labels: spaced capitals in the section-label colour.
  const ko::TextFragment group =
      view_.panelBuilder().makeGroupLabel("OUTPUTS", ko::Vec2(2.f, 3.f), true, 1.f);
  keys.insert(group.getText());
  ko::Widget* g = view_.rootView().backgroundTree.getValuePtr(ko::Path(Symbol(group)))->get();
  const ko::Rect gb = g->getRectPropertyWithDefault("bounds", ko::Rect());
  // The group label is centred like the small labels, at 2 - 1 / 2 = 1.5, but its y is 3 - 0.115 =
  // 2.885.
  EXPECT_FLOAT_EQ(gb.x, 1.5f);
  EXPECT_FLOAT_EQ(gb.y, 2.885f);
  EXPECT_EQ(gb.height, 0.25f);
  EXPECT_EQ(g->getFloatProperty("text_spacing"), 0.15f);
  EXPECT_EQ(g->getMatrixProperty("text_color"), view_.style().getMatrixProperty("section_label"));
  // The same text at the same place twice: two labels.
  keys.insert(
      view_.panelBuilder().makeSmallLabel("voices", ko::Vec2(0.375f, 1.25f), true, 0.5f).getText());
  // Three small labels, one group label and a repeated "voices" give five distinct keys, so
  // identical text at the same place still gets a new key.
  EXPECT_EQ(keys.size(), 5u);
}
}  // namespace
