// receiveSignal and draw of every signal display allocate nothing once
// built (the scope's horizon is made in resize). Drawn on a NanoVG context
// whose back end does nothing, so that only the displays' own work counts.
#include <gtest/gtest.h>

#include "DisplaysTestSupport.h"
#include "editor/displays/EnvelopesDisplay.h"
#include "editor/displays/OutputDisplay.h"
#include "editor/displays/PulsesDisplay.h"
#include "editor/displays/ScopeDisplay.h"
#include "editor/displays/SpaceDisplay.h"
#include "support/CountingAllocator.h"
#include "support/SilentNanoVG.h"

using namespace Steinberg::Vst::ziru;
using namespace displays_test;

TEST(DisplaysAllocation, ReceivingAndDrawingAllocateNothing)
{
  // The NanoVG back end does nothing, so only the displays' own allocations remain to be counted.
  ko::test::SilentNanoVG nvg;
  ko::PropertyTree style;
  style.setProperty("mark", color(0.9f, 0.8f, 0.7f, 1.f));
  DrawContext dc;
  dc.vg = nvg.vg;
  dc.style = &style;
  // 240 pixels per grid unit turns the bounds below into pixel sizes, for example the scope's 1.75
  // × 1.875 becomes 420 × 450.
  dc.coords.gridSizeInPixels = 240.f;

  ZiruEnvelopesDisplay envelopes(
      {{"bounds", rect(6.125f, 0.875f, 2.125f, 1.125f)}, {"indicator", color(1, 1, 1, 1)}});
  ZiruPulsesDisplay pulses({{"bounds", rect(9.125f, 0.875f, 3.75f, 0.3125f)}});
  ZiruSpaceDisplay space({{"bounds", rect(8.125f, 4.75f, 2.75f, 1.875f)}});
  ZiruScopeDisplay scope({{"bounds", rect(0.125f, 4.75f, 1.75f, 1.875f)}});
  ZiruOutputDisplay output({{"bounds", rect(12.125f, 6.125f, 0.75f, 0.5f)}});
  // The envelope, pulses and space displays each get 8 voices through their own params.
  for (ko::Widget* w : std::initializer_list<ko::Widget*>{&envelopes, &pulses, &space})
    w->params.setValueUnprojected("input/voices", Value(8.f));
  for (const char* p : {"env/delay", "env/attack", "env/decay", "env/release"})
    envelopes.params.setValueUnprojected(p, Value(0.5f));
  envelopes.params.setValueUnprojected("env/hi_scale", Value(2.f));
  envelopes.params.setValueUnprojected("env/curve", Value(1.f));
  // This must come before any frame, so that no frame has to build the scope's horizon.
  scope.resize(dc);

  struct Delivery
  {
    ko::Widget* widget;
    Value value;
    Symbol name;
  };
  // The signal values are built here, outside any counted frame, so making them is never counted.
  const Delivery deliveries[] = {
      {&envelopes, filled(8 * 64, 1.5f), Symbol("env_time")},
      {&pulses, filled(8 * 64, 0.5f), Symbol("pulses_amp")},
      {&pulses, floats({0.5f}), Symbol("pulses_center")},
      {&pulses, floats({0.25f}), Symbol("pulses_width")},
      {&space, filled(16 * 256, 0.25f), Symbol("space_pos")},
      {&space, floats({30.f}), Symbol("space_theta")},
      {&scope, filled(128 * 64, 0.25f), Symbol("scope")},
      {&output, filled(256, 0.25f), Symbol("output_scope")},
  };
  ko::Widget* widgets[] = {&envelopes, &pulses, &space, &scope, &output};
  // Each frame delivers every signal and then draws each display inside its own save and restore,
  // as a view would.
  auto frame = [&]
  {
    for (const Delivery& d : deliveries)
      d.widget->receiveSignal(d.value, d.name);
    nvgBeginFrame(nvg.vg, 1920, 1080, 1);
    for (ko::Widget* w : widgets)
    {
      nvgSave(nvg.vg);
      w->draw(dc);
      nvgRestore(nvg.vg);
    }
    nvgEndFrame(nvg.vg);
  };
  frame();  // NanoVG's own caches grow on the first frame
  // Both scope modes are covered. After each mode switch, one uncounted frame runs before the
  // counted one, so set-up that depends on the mode is not counted.
  for (int mode : {0, 1})
  {
    scope.params.setValueUnprojected("scope/mode", Value(float(mode)));
    frame();
    // Only the frame after the counter's construction is measured.
    const ko::test::AllocationCounter counter;
    frame();
    EXPECT_EQ(counter.count(), 0u) << "scope mode " << mode;
  }
}
