// A process in which the jack keys entered the symbol table in the reverse
// of the panel's order before any panel was built: the patcher must still
// number the jacks as saved patches expect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "editor/PluginEditorView.h"

using Steinberg::ViewRect;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
class InternJackKeysReversed : public ::testing::Environment
{
 public:
  void SetUp() override
  {
    for (auto it = editortest::kPanelPatcherInputs.rbegin();
         it != editortest::kPanelPatcherInputs.rend(); ++it)
      (void)Symbol(*it);
    for (auto it = editortest::kPanelPatcherOutputs.rbegin();
         it != editortest::kPanelPatcherOutputs.rend(); ++it)
      (void)Symbol(*it);
  }
};
::testing::Environment* const kReversed =
    ::testing::AddGlobalTestEnvironment(new InternJackKeysReversed);

TEST(PanelJackOrderReversed, PatcherNumbersJacksInPanelOrder)
{
  const ViewRect rect{0, 0, 1040, 560};
  PluginEditorView view{nullptr, &rect, "EdReversed", 1};
  view.initializeResources(nullptr);
  view.makeWidgets();

  // A walk of the widget tree meets the jacks in the tree's own order,
  // which is not the panel's: numbering by a walk would rewire saved patches.
  std::vector<std::string> walked;
  view.widgets().forEachWidget(
      [&](ko::Widget& w, const ko::Path& p, int depth)
      {
        if (depth == 1 && w.hasProperty("patcher_in"))
          walked.push_back(pathToText(p, '/').getText());
      });
  ASSERT_EQ(walked.size(), editortest::kPanelPatcherInputs.size());
  EXPECT_NE(walked, std::vector<std::string>(editortest::kPanelPatcherInputs.begin(),
                                             editortest::kPanelPatcherInputs.end()));

  editortest::expectPatcherJacksInPanelOrder(view);
}
}  // namespace
