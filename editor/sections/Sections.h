// The section builders: each adds one part of the panel (its controls,
// displays, jacks and decorations) through the panel builder, in the order
// kPanelSections lists them. Main thread, while the panel is built; adding
// widgets allocates.
#pragma once

#include "editor/PanelBuilder.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void buildHeaderAndFrame(PanelBuilder& panel);
void buildInputSection(PanelBuilder& panel);
void buildPartialsSection(PanelBuilder& panel);
void buildEnvelopesSection(PanelBuilder& panel);
void buildPulsesSection(PanelBuilder& panel);
// The patcher strip with the SCOPE and OSCILLATORS sections it is built with.
void buildPatcherScopeAndOscillators(PanelBuilder& panel);
void buildScopeSection(PanelBuilder& panel);
void buildOscillatorsSection(PanelBuilder& panel);
void buildGatesSection(PanelBuilder& panel);
void buildSpaceSection(PanelBuilder& panel);
void buildResAndOutputSections(PanelBuilder& panel);
// The resizer in the bottom right corner.
void buildResizer(PanelBuilder& panel);
// The popups the buttons, pickers and dials open, from the popup table.
void buildPopups(PanelBuilder& panel);

using SectionBuilder = void (*)(PanelBuilder& panel);
// The panel in build order; the patcher's jacks are registered after all of
// them (registerPatcherJacks).
constexpr SectionBuilder kPanelSections[] = {
    buildHeaderAndFrame,   buildInputSection,  buildPartialsSection,
    buildEnvelopesSection, buildPulsesSection, buildPatcherScopeAndOscillators,
    buildGatesSection,     buildSpaceSection,  buildResAndOutputSections,
    buildResizer,          buildPopups};

// Hands the panel's jacks to "patcher" in their fixed order, which numbers
// the rows and bits of "patcher_matrix".
void registerPatcherJacks(PanelBuilder& panel);
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
