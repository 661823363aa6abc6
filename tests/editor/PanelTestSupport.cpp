/*
 * Holds the patcher's jacks in panel order and checks a built panel against them. An entry's index
 * in kPanelPatcherInputs is its jack number: input i must be the patcher's inputs[i] and show
 * signal_name "patcher_in_<i+1>", so "inp-pitch" is patcher_in_1 and "env-level2-out" is
 * patcher_in_18. Outputs are checked by position in outputs and by their patcher_out reference
 * only. Both the sections test and the reversed-interning test call the same check, so any build
 * order must give this numbering.
 */
#include "PanelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/PluginEditorView.h"
#include "gui/widgets/Patcher.h"

namespace editortest
{
// Reordering, inserting or removing an entry shifts the number of every input after it.
const std::vector<const char*> kPanelPatcherInputs = {"inp-pitch",
                                                      "inp-vel",
                                                      "inp-vox",
                                                      "inp-x",
                                                      "inp-y",
                                                      "inp-z",
                                                      "inp-mod",
                                                      "inp-time",
                                                      "par-amp-out",
                                                      "par-pitch-out",
                                                      "par-noise-out",
                                                      "env-out-lo",
                                                      "env-out-all",
                                                      "env-out-hi",
                                                      "env-level1-out-lo",
                                                      "env-level1-out-all",
                                                      "env-level1-out-hi",
                                                      "env-level2-out"};
// Thirty-two outputs, in the order the patcher's outputs vector must hold them.
const std::vector<const char*> kPanelPatcherOutputs = {
    "partials-time_p", "partials-plus-t", "partials-times-p", "partials-gate",
    "env-trig",        "pulses-noise_p",  "pulses-rate_p",    "pulses-prob_p",
    "pul-trig",        "pulses-level1_p", "pulses-level2_p",  "scope-level_p",
    "osc-offset_p",    "osc-ratio_p",     "osc-mod_noise_p",  "osc-mod_index_p",
    "osc-amp_p",       "osc-pitch_p",     "osc-pitch-add",    "osc-carrier_noise_p",
    "gates-level_p",   "gates-level2_p",  "space-reset",      "space-x_p",
    "space-speed_p",   "space-y_p",       "space-noise_p",    "space-z_p",
    "res-freq-add",    "res-freq_p",      "res-q_p",          "out-amp_p"};

void expectPatcherJacksInPanelOrder(Steinberg::Vst::ziru::PluginEditorView& view)
{
  // This is null when no "patcher" exists or it is not a Patcher. A fatal assertion here returns
  // from this helper only, and the calling test carries on.
  auto* patcher = dynamic_cast<ko::Patcher*>(view.findWidget("patcher"));
  ASSERT_NE(patcher, nullptr);
  // The sizes are checked before any indexing, so the loops below never read past either vector.
  ASSERT_EQ(patcher->inputs.size(), kPanelPatcherInputs.size());
  ASSERT_EQ(patcher->outputs.size(), kPanelPatcherOutputs.size());
  for (size_t i = 0; i < kPanelPatcherInputs.size(); ++i)
  {
    ko::Widget* jack = view.findWidget(kPanelPatcherInputs[i]);
    ASSERT_NE(jack, nullptr) << kPanelPatcherInputs[i];
    // The check compares pointers, so the entry must be the very widget found under the key, not
    // just one with the same name.
    EXPECT_EQ(patcher->inputs[i], jack) << "input " << i << " " << kPanelPatcherInputs[i];
    // For i = 0 the expected signal name is "patcher_in_1".
    EXPECT_EQ(jack->getTextProperty("signal_name").getText(),
              "patcher_in_" + std::to_string(i + 1));
    EXPECT_EQ(jack->getTextProperty("patcher_in").getText(), std::string("patcher"));
  }
  for (size_t j = 0; j < kPanelPatcherOutputs.size(); ++j)
  {
    ko::Widget* jack = view.findWidget(kPanelPatcherOutputs[j]);
    ASSERT_NE(jack, nullptr) << kPanelPatcherOutputs[j];
    // Output j must be the widget at outputs[j]; outputs carry no numbered signal name.
    EXPECT_EQ(patcher->outputs[j], jack) << "output " << j << " " << kPanelPatcherOutputs[j];
    EXPECT_EQ(jack->getTextProperty("patcher_out").getText(), std::string("patcher"));
  }
}
}  // namespace editortest
