// What the panel's patcher must hold: its jacks in the fixed order that
// numbers the rows and bits of every saved "patcher_matrix".
#pragma once

#include <vector>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
class PluginEditorView;
}
}  // namespace Vst
}  // namespace Steinberg

namespace editortest
{
extern const std::vector<const char*> kPanelPatcherInputs;
extern const std::vector<const char*> kPanelPatcherOutputs;

// Checks with gtest that the built panel's "patcher" has exactly those
// inputs and outputs, in that order, and that input i shows "patcher_in_<i+1>".
void expectPatcherJacksInPanelOrder(Steinberg::Vst::ziru::PluginEditorView& view);
}  // namespace editortest
