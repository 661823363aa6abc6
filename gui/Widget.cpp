/*
 * Gives the base widget its default behaviour and its typed property access. handleMessage writes
 * a property or a normalized parameter value and marks the widget dirty. The event, animation,
 * signal, resize and draw hooks do nothing and return empty replies, for subclasses to override.
 * Rectangle and colour reads go through readMatrixFloats and fall back to a default or to
 * transparent black. The setters store four floats as a matrix without marking the widget dirty.
 */
#include "gui/Widget.h"

#include "core/Symbol.h"

namespace ko
{
Widget::Widget(std::initializer_list<NamedValue> properties) : PropertyTree(properties) {}

Widget::~Widget() = default;

void Widget::handleMessage(Message m, MessageList* /*replies*/)
{
  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("set_prop"):
    {
      // For "set_prop/text" the name is the path "text"; findOrAddNode creates the node when it is
      // missing, so any property can be added this way.
      const Path name = withoutFirst(m.address);
      properties.findOrAddNode(name).value = m.value;
      dirty = true;
      break;
    }
    case symbolHash("set_param"):
      params.setNormalizedValue(withoutFirst(m.address), m.value);
      dirty = true;
      break;
    default:
      break;
  }
}

void Widget::setDirty(bool d)
{
  dirty = d;
}

void Widget::receiveNamedPointer(void*, Path) {}

bool Widget::isBoundToParam(Path name)
{
  const Path p = getParamPath();
  // Paths of different lengths fail before the loop, so it never reads past either path: "a/b"
  // against "a" returns false here.
  if (p.getSize() != name.getSize())
    return false;
  for (int i = 0; i < p.getSize(); ++i)
    if (p.symbolAt(i) != name.symbolAt(i))
      return false;
  return true;
}

void Widget::setupParams()
{
  if (!hasProperty(widgetKeys::kParam))
    return;
  const Path name = getParamPath();
  if (name.getSize() == 0)
    return;
  // An existing description is kept, so repeated calls add at most one.
  if (params.getDescription(name) != nullptr)
    return;
  params.addParameter(ParameterDescription{}, name);
}

MessageList Widget::processGUIEvent(const GUICoordinates&, GUIEvent)
{
  return {};
}

void Widget::receiveSignal(const Value&, Symbol) {}

MessageList Widget::animate(int, DrawContext)
{
  return {};
}

void Widget::resize(DrawContext) {}

void Widget::draw(DrawContext) {}

Rect Widget::getRectPropertyWithDefault(Path p, const Rect& defaultRect) const
{
  float f[4];
  if (!readMatrixFloats(getPropertyRef(p), f, 4))
    return defaultRect;
  return Rect(f[0], f[1], f[2], f[3]);
}

NVGcolor Widget::getColorProperty(Path p) const
{
  return colorFromValue(getPropertyRef(p));
}

NVGcolor Widget::getColorPropertyWithDefault(Path p, NVGcolor defaultColor) const
{
  const Tree<Value>* node = properties.getNode(p);
  return node != nullptr ? colorFromValue(node->value) : defaultColor;
}

Rect Widget::getBounds() const
{
  return getRectPropertyWithDefault(widgetKeys::kBounds, Rect());
}

bool Widget::isEnabled() const
{
  return getBoolPropertyWithDefault(widgetKeys::kEnabled, true);
}

Path Widget::getParamPath() const
{
  return Path(getTextProperty(widgetKeys::kParam));
}

void Widget::setVectorProperty(Path p, const KOVec& v)
{
  properties.add(p, Value(Matrix{v.x, v.y, v.z, v.w}));
}

void Widget::setBounds(Rect r)
{
  setVectorProperty(widgetKeys::kBounds, r);
}

void Widget::setColorProperty(Path p, NVGcolor c)
{
  properties.add(p, Value(Matrix{c.r, c.g, c.b, c.a}));
}

Rect getLocalPixelBounds(const DrawContext& dc, const Widget& w)
{
  const Rect b = w.getBounds();
  const float g = dc.coords.gridSizeInPixels;
  // Only the size is scaled, and the origin stays 0 because drawing is translated to the widget's
  // corner. With a width of 2.6 and a 33 pixel grid, 85.8 becomes 85.
  return Rect(truncateToInt(Rect(0.f, 0.f, b.width * g, b.height * g)));
}

bool readMatrixFloats(const Value& v, float* out, int n)
{
  if (v.getType() != Value::kMatrix)
    return false;
  const Matrix& m = v.getMatrixValue();
  // Only the width has to reach n: a 1x3 matrix asked for four floats returns false and leaves out
  // untouched.
  if (m.getWidth() < n || m.getHeight() < 1 || m.getDepth() < 1)
    return false;
  for (int i = 0; i < n; ++i)
    out[i] = m(i);
  return true;
}

NVGcolor colorFromValue(const Value& v)
{
  float c[4];
  if (!readMatrixFloats(v, c, 4))
    return nvgRGBAf(0.f, 0.f, 0.f, 0.f);
  return nvgRGBAf(c[0], c[1], c[2], c[3]);
}

NVGcolor styleColor(const DrawContext& dc, Path name)
{
  if (dc.style == nullptr)
    return nvgRGBAf(0.f, 0.f, 0.f, 0.f);
  return colorFromValue(dc.style->getPropertyRef(name));
}
}  // namespace ko
