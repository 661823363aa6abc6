// The sections of the panel built in process: what each widget is bound to,
// which dials open the parameter popup, the depth dials, the patcher's jacks
// and a sample of the places that the layout fixes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PanelTestSupport.h"
#include "editor/PluginEditorView.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/PatcherJacks.h"

using Steinberg::ViewRect;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
// Its address is handed to every fixture's view; being at namespace scope, it stays valid for the
// view's whole life.
const ViewRect kRect{0, 0, 1040, 560};

// Each test gets a fresh view, built with the fixture, before SetUp runs. SetUp then drives it in
// a fixed order: resources first, then widgets.
class PanelSectionsTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    view_.initializeResources(nullptr);
    view_.makeWidgets();
  }
  // A missing key records a non-fatal failure naming that key. It then returns one shared,
  // default-constructed widget, so the test goes on, and the property checks that follow fail
  // against that empty widget instead of dereferencing null.
  ko::Widget& widget(const char* key)
  {
    ko::Widget* w = view_.findWidget(key);
    EXPECT_NE(w, nullptr) << key;
    static ko::Widget none;
    return w ? *w : none;
  }
  PluginEditorView view_{nullptr, &kRect, "EdSections", 1};
};

TEST_F(PanelSectionsTest, DialsMetersAndTheParameterPopup)
{
  // These tallies count direct children of the root only. Jacks are counted before the dial test
  // below, so jacks that are not dials count too.
  int popupDials = 0, depthDials = 0, jacksIn = 0, jacksOut = 0;
  view_.widgets().forEachWidget(
      [&](ko::Widget& w, const ko::Path& p, int depth)
      {
        // Nested widgets are skipped, so their properties neither add to the totals nor get
        // checked.
        if (depth != 1)
          return;
        // The key is only used to name the failing widget in messages.
        const std::string key = pathToText(p, '/').getText();
        if (w.hasProperty("patcher_in"))
          ++jacksIn;
        if (w.hasProperty("patcher_out"))
          ++jacksOut;
        // Everything that is not a dial stops here, after the jack tallies.
        if (dynamic_cast<ko::Dial*>(&w) == nullptr)
          return;
        // A fatal assertion inside the lambda returns from the lambda only, so one unbound dial
        // fails the test while the walk goes on with the next widget.
        ASSERT_TRUE(w.hasProperty("param")) << key;
        EXPECT_NE(view_.params().getDescription(ko::Path(w.getTextProperty("param"))), nullptr)
            << key;
        // A dial with a meter must name its parameter's meter signal, for example param "osc/amp"
        // gives "osc/amp/meter".
        if (w.hasProperty("signal_name"))
        {
          EXPECT_EQ(w.getTextProperty("signal_name"),
                    ko::TextFragment(w.getTextProperty("param"), ko::TextFragment("/meter")))
              << key;
        }
        // No dial carries its own popup. A non-zero trigger_popup marks the dials that open the
        // view's parameter popup, and those must also carry a signal name.
        EXPECT_FALSE(w.hasProperty("popup")) << key;
        if (w.getFloatPropertyWithDefault("trigger_popup", 0.f) != 0.f)
        {
          ++popupDials;
          EXPECT_TRUE(w.hasProperty("signal_name")) << key;
        }
        // A dial that is also a patcher output is a depth dial.
        if (w.hasProperty("patcher_out"))
        {
          ++depthDials;
          // Depth dials are keyed by their parameter and sit above everything.
          std::string param = w.getTextProperty("param").getText();
          // Replacing each '/' with '-' derives the widget key from the parameter, for example
          // "osc/amp_p" becomes "osc-amp_p".
          for (char& c : param)
            if (c == '/')
              c = '-';
          EXPECT_EQ(key, param);
          EXPECT_EQ(w.getFloatProperty("z"), -1.f) << key;
          // A depth dial never opens the parameter popup.
          EXPECT_EQ(w.getFloatProperty("trigger_popup"), 0.f) << key;
          EXPECT_EQ(w.getFloatProperty("size"), 0.12f) << key;
        }
      });
  // The jack totals equal the lengths of the two panel lists (18 and 32). With 24 depth dials, 8
  // of the 32 patcher outputs are not dials.
  EXPECT_EQ(popupDials, 41);
  EXPECT_EQ(depthDials, 24);
  EXPECT_EQ(jacksIn, 18);
  EXPECT_EQ(jacksOut, 32);

  // One-sided depths, and the two oscillator inputs of GATES, which are no jacks.
  const char* oneSided[] = {
      "scope-level_p",  "osc-amp_p", "osc-pitch_p",          "osc-carrier_noise_p", "gates-level_p",
      "gates-level2_p", "out-amp_p", "gates-carrier_osc_in", "gates-mod_osc_in"};
  // A missing key fails once in widget() and once more here, because the empty widget's bipolar
  // does not read 0.
  for (const char* key : oneSided)
    EXPECT_EQ(widget(key).getFloatProperty("bipolar"), 0.f) << key;
  // These depths are two-sided.
  for (const char* key : {"osc-offset_p", "res-freq_p", "res-q_p", "space-z_p", "partials-time_p"})
    EXPECT_EQ(widget(key).getFloatProperty("bipolar"), 1.f) << key;
  // These two inputs have no patcher_out, so they are not among the 32 outputs. They are marked
  // instead by an opaque mid-grey dial background.
  for (const char* key : {"gates-carrier_osc_in", "gates-mod_osc_in"})
  {
    EXPECT_FALSE(widget(key).hasProperty("patcher_out")) << key;
    EXPECT_EQ(widget(key).getMatrixProperty("opaque_dial_bg"), Matrix({0.55f, 0.55f, 0.55f, 1.f}));
  }
  // This dial sits in the same section but has no opaque background.
  EXPECT_FALSE(widget("gates-level_p").hasProperty("opaque_dial_bg"));
  // The ratio dial catches on its twelve ratios and draws three decimals.
  EXPECT_EQ(widget("pul-ratio").getMatrixProperty("detents").getWidth(), 12);
  // The detents matrix is as wide as the number of catch points.
  EXPECT_EQ(widget("pul-ratio").getFloatProperty("precision"), 3.f);
  // The oscillator ratio has 20 detents, and osc-pitch's seventh detent (index 6) holds 1760.
  EXPECT_EQ(widget("osc-ratio").getMatrixProperty("detents").getWidth(), 20);
  EXPECT_EQ(widget("osc-pitch").getMatrixProperty("detents")(6), 1760.f);
  // The bend dial has no meter and opens no popup.
  EXPECT_FALSE(widget("inp-bend").hasProperty("signal_name"));
  EXPECT_EQ(widget("inp-bend").getFloatProperty("trigger_popup"), 0.f);
}

TEST_F(PanelSectionsTest, PatcherJacksInTheirFixedOrder)
{
  // This runs the shared check from PanelTestSupport on the first build.
  editortest::expectPatcherJacksInPanelOrder(view_);
  // A second build in the same process numbers them the same way.
  view_.clearWidgets();
  // The helper's size checks would also catch jacks left over from the first build being added a
  // second time.
  view_.makeWidgets();
  editortest::expectPatcherJacksInPanelOrder(view_);
}

TEST_F(PanelSectionsTest, PlacesTheLayoutFixes)
{
  // One expected placement: a widget key and its bounds as x, y, width and height in the layout's
  // grid units.
  struct Case
  {
    const char* key;
    ko::Rect bounds;
  };
  const Case cases[] = {
      {"inp-voices", {0.1875f, 1.3791666f, 0.375f, 0.2f}},
      {"inp-pitch", {0.045f, 2.92f, 0.16f, 0.16f}},
      {"inp-time", {1.795f, 2.92f, 0.16f, 0.16f}},
      {"partials-time_p", {2.1775f, 2.865f, 0.27f, 0.27f}},
      {"partials-gate", {2.9875f, 2.9f, 0.15f, 0.15f}},
      {"par-blend", {5.4375f, 2.425f, 0.5f, 0.4f}},
      {"env-attack", {6.9f, 2.425f, 0.45f, 0.4f}},
      {"env-trig", {6.28f, 2.9f, 0.15f, 0.15f}},
      {"pul-ratio", {9.5625f, 2.1875f, 0.875f, 0.625f}},
      {"pul-trig", {10.925f, 2.9f, 0.15f, 0.15f}},
      {"env-level2-out", {12.795f, 2.92f, 0.16f, 0.16f}},
      {"patcher", {0.f, 3.f, 13.f, 1.5f}},
      {"sco-scope", {0.125f, 4.75f, 1.75f, 1.875f}},
      {"osc-pitch-add", {4.3625f, 4.45f, 0.15f, 0.15f}},
      {"osc-offset", {2.f, 4.8125f, 0.75f, 0.625f}},
      {"gates-carrier_osc_in", {4.865f, 5.365f, 0.27f, 0.27f}},
      {"gates-decay", {5.1875f, 6.0625f, 0.625f, 0.625f}},
      {"space-reset", {6.175f, 4.45f, 0.15f, 0.15f}},
      {"space-field-theta", {7.5f, 6.3f, 0.5f, 0.4f}},
      {"res-freq-add", {11.175f, 4.45f, 0.15f, 0.15f}},
      {"res-freq", {11.125f, 4.8125f, 0.75f, 0.625f}},
      {"out-amp_p", {12.365f, 4.365f, 0.27f, 0.27f}},
      {"out-output", {12.125f, 6.125f, 0.75f, 0.5f}},
  };
  for (const Case& c : cases)
  {
    // A widget without bounds reads as a default Rect, which fails the comparisons below.
    const ko::Rect b = widget(c.key).getRectPropertyWithDefault("bounds", ko::Rect());
    // EXPECT_FLOAT_EQ allows only a few ULPs, so values such as 1.3791666 must match the float
    // that the layout computes.
    EXPECT_FLOAT_EQ(b.x, c.bounds.x) << c.key;
    EXPECT_FLOAT_EQ(b.y, c.bounds.y) << c.key;
    EXPECT_FLOAT_EQ(b.width, c.bounds.width) << c.key;
    EXPECT_FLOAT_EQ(b.height, c.bounds.height) << c.key;
  }
  // The patcher sits at z 2, while the depth dials checked above sit at -1.
  EXPECT_EQ(widget("patcher").getFloatProperty("z"), 2.f);
  // The small triggers differ in which way they point: res-freq-add does not point up,
  // partials-gate does.
  EXPECT_EQ(widget("res-freq-add").getFloatProperty("points_up"), 0.f);
  EXPECT_EQ(widget("partials-gate").getFloatProperty("points_up"), 1.f);
  // The rate's and the ratio's labels are found by key among the decorations.
  for (const char* key : {"pul-bpm", "pul-hostratio"})
  {
    // These labels are read from the root view's backgroundTree rather than through widget(). A
    // missing label ends the whole test here.
    const std::unique_ptr<ko::Widget>* label = view_.rootView().backgroundTree.getValuePtr(key);
    ASSERT_TRUE(label != nullptr && *label) << key;
    // Both labels share one baseline at y 2.02.
    EXPECT_FLOAT_EQ((*label)->getRectPropertyWithDefault("bounds", ko::Rect()).y, 2.02f);
  }
  // Section families: each section's widgets take their own colours.
  const std::map<std::string, const char*> families = {
      {"inp-bend", "input_fill"},  {"par-time", "partials_fill"}, {"env-attack", "env_fill"},
      {"pul-rate", "pulses_fill"}, {"res-freq", "lower_fill"},    {"space-x_p", "lower_fill"}};
  // Each widget's colour must equal its section's fill in the view style. The resonator and space
  // sections share lower_fill.
  for (const auto& [key, fill] : families)
    EXPECT_EQ(widget(key.c_str()).getMatrixProperty("color"), view_.style().getMatrixProperty(fill))
        << key;
}
}  // namespace
