/*
 * Turns a description list into the shared, read-only ParameterLayout. One pass records each
 * description's name, position, name text, pointer and projection. A scratch ParameterTree bound
 * to the half-built layout then sets each described parameter to its default and reads back real
 * ranges, and its values become the layout's defaults. The group name lists come last.
 */
#include "params/ParameterLayout.h"

#include "params/ParameterList.h"
#include "params/ParameterTree.h"

namespace ko
{

std::shared_ptr<const ParameterLayout> makeParameterLayout(ParameterDescriptionList list)
{
  auto layout = std::make_shared<ParameterLayout>();
  layout->descriptions = std::move(list);
  const ParameterDescriptionList& descriptions = layout->descriptions;
  layout->names.reserve(descriptions.size());
  for (size_t i = 0; i < descriptions.size(); ++i)
  {
    const ParameterDescription* d = descriptions[i].get();
    // A null entry still gets an empty name, so names stays index-aligned with descriptions, and
    // it is then skipped by every other lookup.
    const Path name = d ? getParameterName(*d) : Path();
    layout->names.push_back(name);
    if (!d)
      continue;
    // Writing again for a repeated name keeps the later position, e.g. a name at 5 and again at 9
    // maps to 9; descriptionsByName and projections are overwritten the same way.
    layout->positions.findOrAddNode(name).value = i;
    const TextFragment text = d->getTextProperty(Path("name"));
    // A description with an empty "name" text gets no entry in positionsByText.
    if (text.byteLength() > 0)
      layout->positionsByText[std::string(text.getText(), text.byteLength())] = i;
    layout->descriptionsByName[name] = d;
    layout->projections[name] = createParameterProjection(*d);
  }

  // The defaults as a tree of the layout's own works them out: set once
  // here, copied by every tree that takes them.
  {
    ParameterTree scratch;
    scratch.useLayout(layout);
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
      if (descriptions[i])
      {
        const Path& name = layout->names[i];
        scratch.setNormalizedValue(name, scratch.getDefaultNormalizedValue(name));
      }
    }
    // Worked out by the scratch tree before the layout holds them.
    std::vector<Interval> ranges(descriptions.size(), Interval{1.f, 0.f});
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
      float lo = 0.f, hi = 0.f;
      if (descriptions[i] && scratch.realRange(layout->names[i], lo, hi))
        ranges[i] = Interval{lo, hi};
    }
    layout->realRanges = std::move(ranges);
    layout->defaults = std::move(scratch.values_);
  }

  layout->automatableNames = getParamNamesInGroup(descriptions, Symbol("automatable"));
  for (size_t i = 0; i < layout->automatableNames.size(); ++i)
    layout->automatableIndex.add(layout->automatableNames[i], i);
  layout->processorStateNames = getParamNamesInGroup(descriptions, Symbol("processor_state"));
  layout->controllerStateNames = getParamNamesInGroup(descriptions, Symbol("controller_state"));
  return layout;
}

const std::shared_ptr<const ParameterLayout>& instrumentParameterLayout()
{
  // A function-local static is initialized exactly once, even when several threads make the first
  // call together.
  static const std::shared_ptr<const ParameterLayout> layout = []
  {
    ParameterDescriptionList list;
    buildParameterDescriptions(list);
    return makeParameterLayout(std::move(list));
  }();
  return layout;
}

}  // namespace ko
