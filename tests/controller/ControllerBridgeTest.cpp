// The patch verbs and the partials transfer as they reach the edit
// controller: through its message handling and its notify.

#include "ControllerFixture.h"
#include "PatchTestSupport.h"

#include "core/Files.h"

#include <cmath>
#include <memory>

using namespace ctltest;
using namespace patchtest;
using ko::Path;

namespace
{

// Adds a private home to the controller fixture, plus helpers that read parameter values, look for
// editor messages and send host messages to notify.
class PatchesInController : public ControllerTest
{
 protected:
  // The private home is in place before SetUp makes the controller.
  PrivateHome home_;

  // Reads through the probe, straight from the controller's parameter tree rather than through the
  // host interface.
  float real(const char* name)
  {
    return probe(controller_).paramTree().getRealFloatValue(Path(name));
  }
  Value value(const char* name) { return probe(controller_).paramTree().getRealValue(Path(name)); }

  // True if any of the messages was sent to that address.
  bool viewGot(const std::vector<Message>& messages, const char* address)
  {
    for (const Message& m : messages)
      if (m.address == Path(address))
        return true;
    return false;
  }

  // Builds a message the way the processor side sends one. With floats, attribute n holds index
  // and b holds the raw float bytes, and v is ignored. Without floats, b holds v serialized and
  // index is unused.
  tresult notify(const char* id, const Value& v, int64 index = -1,
                 const std::vector<float>* floats = nullptr)
  {
    IPtr<HostMessage> message = owned(new HostMessage());
    message->setMessageID(id);
    if (floats != nullptr)
    {
      message->getAttributes()->setInt("n", index);
      message->getAttributes()->setBinary("b", floats->data(),
                                          uint32(floats->size() * sizeof(float)));
    }
    else
    {
      std::unique_ptr<ValueRecord> record = valueToBinary(v);
      message->getAttributes()->setBinary("b", record->data(), uint32(record->size()));
    }
    return controller_->notify(message);
  }
};

TEST_F(PatchesInController, SaveEditRevertAndLoadThroughMessages)
{
  // Connected so that messages for the processor reach peer_, which the revert check reads.
  connectPeer();
  // Created up front so save_over has a folder to write into.
  fs::create_directories(home_.patches());
  controller_->handleMessage(Message(Path("set_param/env/attack"), Value(0.25f)));
  const float saved = real("env/attack");
  // Any edit sets unsaved_changes to 1; saving, reverting or loading clears it to 0.
  EXPECT_EQ(real("unsaved_changes"), 1.f);

  controller_->handleMessage(Message(Path("do/save_over")));
  EXPECT_TRUE(fs::is_regular_file(home_.patches() / "default.kopreset"));
  EXPECT_EQ(real("unsaved_changes"), 0.f);
  EXPECT_TRUE(viewGot(view_->drain(), "editor/do/update_collection"));

  controller_->handleMessage(Message(Path("set_param/env/attack"), Value(0.75f)));
  EXPECT_NE(real("env/attack"), saved);
  // Cleared so the first two processor messages after the revert are the revert's own.
  peer_.messages.clear();
  controller_->handleMessage(Message(Path("do/revert_to_saved")));
  EXPECT_EQ(real("env/attack"), saved);
  EXPECT_EQ(real("unsaved_changes"), 0.f);
  // The revert pauses the processor, then clears it, in that order.
  ASSERT_GE(peer_.messages.size(), 2u);
  EXPECT_EQ(peer_.messages[0].id, "do/pause");
  EXPECT_EQ(peer_.messages[1].id, "do/clear");

  // Versions, then loading by name: a missing file leaves the current patch.
  controller_->handleMessage(Message(Path("do/save_version")));
  // save_version names the copy default1.kopreset and makes it the current patch.
  EXPECT_EQ(value("current_patch"), Value("default1.kopreset"));
  controller_->handleMessage(Message(Path("set_param/current_patch"), Value("missing.kopreset")));
  EXPECT_EQ(value("current_patch"), Value("default1.kopreset"));
  controller_->handleMessage(Message(Path("set_param/env/attack"), Value(0.75f)));
  // Loading the first file by name overrides the pending 0.75 edit, brings back the saved attack
  // and clears the unsaved flag.
  controller_->handleMessage(Message(Path("set_param/current_patch"), Value("default.kopreset")));
  EXPECT_EQ(value("current_patch"), Value("default.kopreset"));
  EXPECT_EQ(real("env/attack"), saved);
  EXPECT_EQ(real("unsaved_changes"), 0.f);
}

TEST_F(PatchesInController, PartialsTransferReachesTheEditor)
{
  // The transfer runs found, clear, resize, per-partial tracks, then end. The controller's
  // partials are checked only after end.
  ASSERT_EQ(notify("set_prop/partials_found", Value(1.f)), kResultOk);
  ASSERT_EQ(notify("do/clear_partials", Value()), kResultOk);
  ASSERT_EQ(notify("do/resize_partials", Value(3.f)), kResultOk);
  for (int i = 0; i < 3; ++i)
  {
    const float f = 100.f * float(i + 1);
    const std::vector<float> frames = {0.f, 0.5f, 1.f};
    // Partial i has frequencies f - 50, f and f + 50 around f = 100(i + 1). Partial 1 therefore
    // has 150, 200 and 250, with mean 200 as checked below.
    const std::vector<float> freq = {f - 50.f, f, f + 50.f};
    for (const char* track : {"data/partials/time", "data/partials/amp", "data/partials/bandwidth",
                              "data/partials/phase"})
      notify(track, Value(), i, &frames);
    notify("data/partials/freq", Value(), i, &freq);
  }
  // Drained so only messages caused by end_partials are looked at.
  view_->drain();
  ASSERT_EQ(notify("do/end_partials", Value()), kResultOk);
  ASSERT_NE(probe(controller_).partials(), nullptr);
  ASSERT_EQ(probe(controller_).partials()->partials.size(), 3u);
  EXPECT_FLOAT_EQ(probe(controller_).partials()->partials[1].meanFrequency, 200.f);
  EXPECT_TRUE(viewGot(view_->drain(), "editor/do/update_partials"));

  // Out of order and out of range: ignored.
  const std::vector<float> one = {1.f};
  // Index 7 lies past the three partials, and a NaN size follows. Both calls still return
  // kResultOk, and after the NaN resize the partials list is empty.
  EXPECT_EQ(notify("data/partials/amp", Value(), 7, &one), kResultOk);
  EXPECT_EQ(notify("do/resize_partials", Value(std::nanf(""))), kResultOk);
  EXPECT_EQ(probe(controller_).partials()->partials.size(), 0u);
  EXPECT_EQ(notify("do/clear_partials", Value()), kResultOk);
  // Data sent after clear with no resize, then end, leaves the controller with no partials at all.
  EXPECT_EQ(notify("data/partials/amp", Value(), 0, &one), kResultOk);
  EXPECT_EQ(notify("do/end_partials", Value()), kResultOk);
  EXPECT_EQ(probe(controller_).partials(), nullptr);
}

}  // namespace
