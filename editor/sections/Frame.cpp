// The frame every section stands in: the separators between the header, the
// two rows of sections and the patcher strip, and the ten section titles.
#include "editor/PluginEditorView.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void PluginEditorView::makeFrame()
{
  // Boxes 0.25 thick; each line lies on its box's centre line.
  const ko::Rect separators[] = {
      {0.f, 0.375f, 13.f, 0.25f},   {0.f, 2.875f, 13.f, 0.25f},  {0.f, 4.375f, 13.f, 0.25f},
      {1.875f, 0.5f, 0.25f, 2.5f},  {5.875f, 0.5f, 0.25f, 2.5f}, {8.875f, 0.5f, 0.25f, 2.5f},
      {1.875f, 4.5f, 0.25f, 2.5f},  {4.875f, 4.5f, 0.25f, 2.5f}, {5.875f, 4.5f, 0.25f, 2.5f},
      {10.875f, 4.5f, 0.25f, 2.5f}, {11.875f, 4.5f, 0.25f, 2.5f}};
  for (const ko::Rect& r : separators)
    makeSeparator(r);

  struct Title
  {
    const char* text;
    float x, y, width;
  };
  const Title titles[] = {{"INPUT", 0.5f, 0.625f, 1.f},     {"PARTIALS", 3.f, 0.625f, 2.f},
                          {"ENVELOPES", 6.5f, 0.625f, 2.f}, {"PULSES", 10.f, 0.625f, 2.f},
                          {"SCOPE", 0.5f, 6.75f, 1.f},      {"OSCILLATORS", 2.5f, 6.75f, 2.f},
                          {"GATES", 5.f, 6.75f, 1.f},       {"SPACE", 8.f, 6.75f, 1.f},
                          {"RES", 11.f, 6.75f, 1.f},        {"OUTPUT", 12.f, 6.75f, 1.f}};
  for (const Title& t : titles)
    makeSectionTitle(ko::TextFragment(t.text), ko::Vec2(t.x, t.y), t.width);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
