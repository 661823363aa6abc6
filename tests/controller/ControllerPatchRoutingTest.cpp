// The hub's routing of the patch verbs and of "set_param/current_patch",
// with the user's data folders in a temporary home.

#include "ControllerFixture.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace ctltest
{
namespace
{

class PatchRoutingTest : public ControllerTest
{
 protected:
  void SetUp() override
  {
    home_.emplace();
    ASSERT_FALSE(home_->root().empty());
    std::filesystem::create_directories(home_->dataFolder());
    ControllerTest::SetUp();
    connectPeer();
  }

  void TearDown() override
  {
    ControllerTest::TearDown();
    home_.reset();
  }

  float tilt() const
  {
    return probe(controller_).paramTree().getRealFloatValue(ko::Path("partials/tilt"));
  }
  Value currentPatch() const
  {
    return probe(controller_).paramTree().getRealValue(ko::Path("current_patch"));
  }

  std::optional<ko::test::TemporaryHome> home_;
};

TEST_F(PatchRoutingTest, VersionsAreSavedAndPatchesLoadedThroughTheHub)
{
  controller_->handleMessage(Message(ko::Path("set_param/partials/tilt"), Value(0.75f), 3));
  controller_->handleMessage(Message(ko::Path("do/save_version")));
  EXPECT_TRUE(std::filesystem::exists(home_->dataFolder() / "default1.kopreset"));
  EXPECT_EQ(currentPatch(), Value("default1.kopreset"));

  controller_->handleMessage(Message(ko::Path("set_param/partials/tilt"), Value(0.1f), 3));
  controller_->handleMessage(Message(ko::Path("do/save_version")));
  EXPECT_EQ(currentPatch(), Value("default2.kopreset"));
  EXPECT_NEAR(tilt(), -0.8f, 1e-5);

  // Loading a saved patch: values back, the processor paused, cleared and updated.
  peer_.messages.clear();
  controller_->handleMessage(
      Message(ko::Path("set_param/current_patch"), Value("default1.kopreset")));
  EXPECT_NEAR(tilt(), 0.5f, 1e-5);
  EXPECT_EQ(currentPatch(), Value("default1.kopreset"));
  ASSERT_GE(peer_.messages.size(), 2u);
  EXPECT_EQ(peer_.messages[0].id, "do/pause");
  EXPECT_EQ(peer_.messages[1].id, "do/clear");

  // A patch that cannot be read changes nothing, and the editor is told the current name.
  view_->drain();
  controller_->handleMessage(
      Message(ko::Path("set_param/current_patch"), Value("missing.kopreset")));
  EXPECT_EQ(currentPatch(), Value("default1.kopreset"));
  EXPECT_NEAR(tilt(), 0.5f, 1e-5);
  bool told = false;
  for (const auto& m : view_->drain())
    if (m.address == ko::Path("set_param/current_patch"))
      told = m.value == Value("default1.kopreset");
  EXPECT_TRUE(told);

  // Revert goes back to what was loaded.
  controller_->handleMessage(Message(ko::Path("set_param/partials/tilt"), Value(0.f), 3));
  controller_->handleMessage(Message(ko::Path("do/revert_to_saved")));
  EXPECT_NEAR(tilt(), 0.5f, 1e-5);
  EXPECT_EQ(probe(controller_).paramTree().getRealFloatValue(ko::Path("unsaved_changes")), 0.f);
}

}  // namespace
}  // namespace ctltest
