/*
 * Builds a parameter's two mappings, normalized to real and back, from its description's
 * properties. The first match of list units, the "log" flag and the "bisquare" flag picks the
 * shape; otherwise the mapping is linear over "range".
 */
#include "params/ParameterProjection.h"

#include "core/TextUtils.h"

namespace ko
{

namespace
{
bool flagOn(const PropertyTree& d, const char* key)
{
  return d.getBoolPropertyWithDefault(Path(key), false);
}

// A matrix of two or more values gives its first two, one value gives a zero-width interval at it,
// and anything else gives 0 to 1.
Interval rangeOf(const PropertyTree& d)
{
  Value r = d.getProperty(Path("range"));
  if (r.getType() == Value::kMatrix)
  {
    const Matrix& m = r.getMatrixValue();
    if (m.packedSize() >= 2)
      return Interval{m[0], m[1]};
    if (m.packedSize() == 1)
      return Interval{m[0], m[0]};
  }
  return Interval{0.f, 1.f};
}
}  // namespace

ParameterProjection createParameterProjection(const PropertyTree& description)
{
  ParameterProjection p;
  const Symbol units(description.getTextProperty(Path("units")));
  const bool isLog = flagOn(description, "log");
  const bool isBisquare = flagOn(description, "bisquare");
  const Interval range = rangeOf(description);
  const Value offsetValue = description.getProperty(Path("offset"));
  const float offset = (offsetValue.getType() == Value::kFloat) ? offsetValue.getFloatValue() : 0.f;

  if (units == Symbol("list"))
  {
    size_t n = 0;
    Value items = description.getProperty(Path("listitems"));
    if (items.getType() != Value::kUndefined)
    {
      n = textUtils::splitText(items.getTextValue(), '/').size();
    }
    // The real value is an item index: for "a/b/c/d", c is 3, so normalized 0.5 gives 1.5 and 1
    // gives 3.
    if (n > 1)
    {
      const float c = float(n) - 1.f;
      p.normToReal = [c](float x) { return x * c; };
      p.realToNorm = [c](float y) { return y / c; };
    }
    else
    {
      p.normToReal = projections::zero;
      p.realToNorm = projections::zero;
    }
  }
  else if (isLog)
  {
    // Normalized x goes to lo times (hi/lo) to the x, plus offset: for a range of 20 to 20000, 0.5
    // gives about 632.5. The way back takes the offset off first.
    p.normToReal = compose(projections::add(offset),
                           projections::intervalMap({0.f, 1.f}, range, projections::log(range)));
    p.realToNorm = compose(projections::intervalMap(range, {0.f, 1.f}, projections::exp(range)),
                           projections::add(-offset));
  }
  else if (isBisquare)
  {
    // The linear map runs first, then the signed square: for a range of -1 to 1, 0.25 gives -0.5
    // and then -0.25.
    p.normToReal = compose(projections::signedSquare, projections::linear({0.f, 1.f}, range));
    p.realToNorm = compose(projections::linear(range, {0.f, 1.f}), projections::signedSquareRoot);
  }
  else
  {
    p.normToReal = projections::linear({0.f, 1.f}, range);
    p.realToNorm = projections::linear(range, {0.f, 1.f});
  }
  return p;
}

}  // namespace ko
