/*
 * Fills a host ParameterInfo from a parameter description's properties. The description supplies
 * the title, the units, a step count, the automation, read-only, list and bypass flags, and the
 * default, which also becomes the starting value. List parameters take their steps from the list
 * items and show no units. Whole-number parameters take one step per whole number of their range.
 */
#include "controller/VSTParamFromParamDesc.h"

#include "controller/HostText.h"

#include "core/TextUtils.h"

#include <cmath>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

// A flag property counts as set when it is a non-zero number.
bool isNonZeroNumber(const Value& v)
{
  // A missing, text or zero property counts as unset.
  return v.getType() == Value::kFloat && v.getFloatValue() != 0.f;
}

ko::TextFragment textProperty(const ko::ParameterDescription& description, const char* name)
{
  const Value v = description.getProperty(name);
  return v.getTextValue();
}

}  // namespace

VSTParamFromParamDesc::VSTParamFromParamDesc(const ko::ParameterDescription& description,
                                             ParamID id, double defaultNormalized)
{
  const ko::TextFragment name = textProperty(description, "name");
  const ko::TextFragment units = textProperty(description, "units");
  const bool isList = units == ko::TextFragment("list");

  info.id = id;
  textToUTF16(name, info.title, 128);
  info.shortTitle[0] = 0;
  if (!isList)
    textToUTF16(units, info.units, 128);
  else
    info.units[0] = 0;

  info.stepCount = 0;
  if (isList)
  {
    const Value items = description.getProperty("listitems");
    if (items.getType() == Value::kText)
    {
      const auto parts = ko::textUtils::splitText(items.getTextValue(), '/');
      // For example, list items "a/b/c" split into 3 parts, which gives a step count of 2 and so
      // three positions for the host.
      if (!parts.empty())
        info.stepCount = static_cast<int32>(parts.size()) - 1;
    }
  }
  else if (isNonZeroNumber(description.getProperty("integer_values")))
  {
    // Whole numbers over their range: one step per whole number, so that
    // hosts show, store and restore the value the processor plays.
    const Value range = description.getProperty("range");
    // For example, a range of [0, 12] has a span of 12, which gives 12 steps and 13 values. fabs
    // lets a reversed range work too. A span under 1, or one of 1e6 or more, leaves the step count
    // at 0, so the parameter stays continuous.
    if (range.getType() == Value::kMatrix && range.getMatrixValue().packedSize() >= 2)
    {
      const float span = std::fabs(range.getMatrixValue()[1] - range.getMatrixValue()[0]);
      if (span >= 1.f && span < 1e6f)
        info.stepCount = static_cast<int32>(std::lround(span));
    }
  }
  info.defaultNormalizedValue = defaultNormalized;
  info.unitId = kRootUnitId;

  const bool readOnly = isNonZeroNumber(description.getProperty("read_only"));
  const Value automatable = description.getProperty("automatable");
  int32 flags = 0;
  // A parameter is automatable unless it is read-only or its "automatable" property is the number
  // 0; a missing or non-number property still counts as automatable.
  if (!readOnly && (automatable.getType() != Value::kFloat || automatable.getFloatValue() != 0.f))
    flags |= ParameterInfo::kCanAutomate;
  if (readOnly)
    flags |= ParameterInfo::kIsReadOnly;
  if (isList)
    flags |= ParameterInfo::kIsList;
  // The bypass flag comes from the parameter's name alone.
  if (name == ko::TextFragment("bypass"))
    flags |= ParameterInfo::kIsBypass;
  info.flags = flags;

  setNormalized(defaultNormalized);
}

VSTParamFromParamDesc::~VSTParamFromParamDesc() = default;

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
