// The base of every element of the GUI: a bag of named properties, a private
// copy of the parameters it shows and three flags. Widgets never call each
// other: they answer events and animation ticks with messages, and learn
// everything through handleMessage, receiveSignal, receiveNamedPointer,
// setupParams or properties set by their owner. Main thread only.
#pragma once

#include <initializer_list>

#include "core/Geometry.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/PropertyTree.h"
#include "gui/DrawContext.h"
#include "gui/GUIEvent.h"
#include "gui/WidgetKeys.h"
#include "nanovg.h"
#include "params/ParameterTree.h"

namespace ko
{
// Anything that takes messages and may answer with messages of its own.
class MessageReceiver
{
 public:
  // replies may be null: then the receiver has nowhere to put answers.
  virtual void handleMessage(Message m, MessageList* replies) = 0;
  virtual ~MessageReceiver() = default;
};

class Widget : public MessageReceiver, public PropertyTree
{
 public:
  // Properties are added in list order; a new widget is dirty.
  Widget(std::initializer_list<NamedValue> properties = {});
  ~Widget() override;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // "set_prop/<name>": stores the value at <name> (created when missing).
  // "set_param/<path>": stores the normalized value in params.
  // Both mark the widget dirty; anything else is ignored.
  void handleMessage(Message m, MessageList* replies) override;
  virtual void setDirty(bool d);
  // Named objects handed over by the application (for example "file_tree").
  virtual void receiveNamedPointer(void* p, Path name);
  // True when "param" names exactly this parameter (copy numbers ignored).
  virtual bool isBoundToParam(Path name);
  // Gives the parameter named by "param" a description with default settings
  // when the widget has none for it yet.
  virtual void setupParams();
  // Positions in grid units in the parent's coordinates. An empty reply lets
  // the event through to the next widget.
  virtual MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e);
  // The latest value of a subscribed signal, with the last symbol of its
  // address: a widget that takes several signals tells them apart by name.
  virtual void receiveSignal(const Value& v, Symbol name);
  virtual MessageList animate(int elapsedMs, DrawContext dc);
  // Pixel geometry must be recomputed: the view or grid size changed.
  virtual void resize(DrawContext dc);
  // Called translated to the widget's top-left pixel and clipped to its bounds.
  virtual void draw(DrawContext dc);

  // The first four floats of a matrix property as (x, y, width, height); the
  // default when the property is absent, not a matrix or shorter than four.
  Rect getRectPropertyWithDefault(Path p, const Rect& defaultRect) const;
  // A colour property (see colorFromValue): transparent black when absent,
  // not a matrix or shorter than four floats.
  NVGcolor getColorProperty(Path p) const;
  // The default only when the property is absent; one that is there but is
  // no colour still gives transparent black.
  NVGcolor getColorPropertyWithDefault(Path p, NVGcolor defaultColor) const;

  // The typed reads of the properties every widget may have
  // (widgetKeys::kBounds, kEnabled, kParam).
  // Grid units in the parent's coordinates; (0, 0, 0, 0) when absent, not a
  // matrix or shorter than four floats.
  Rect getBounds() const;
  // False for a number that is 0 or NaN; absent or any other type is enabled.
  bool isEnabled() const;
  // The parameter's path; empty when absent or not text. Interns the text,
  // which allocates only the first time the process meets it.
  Path getParamPath() const;
  // Stores the four floats as a one-dimensional matrix. Does not mark dirty.
  void setVectorProperty(Path p, const KOVec& v);
  void setBounds(Rect r);
  void setColorProperty(Path p, NVGcolor c);

  // In the middle of a gesture: the application view sends no parameter updates.
  bool engaged{false};
  // Must be drawn again.
  bool dirty{true};
  // Scratch mark of the container's partial redraw.
  bool grouped{false};
  // Kept by the container: the widget is on its picture, drawn last at
  // drawnBounds (grid units). When it is hidden, or drawn elsewhere since,
  // the container repaints that area.
  bool drawn{false};
  Rect drawnBounds;
  ParameterTree params;
};

// (0, 0, W, H): the size of "bounds" in pixels, truncated toward zero.
Rect getLocalPixelBounds(const DrawContext& dc, const Widget& w);

// Reads up to n floats of a one-dimensional matrix; false when it holds fewer.
bool readMatrixFloats(const Value& v, float* out, int n);

// A colour is a float matrix of at least four values (red, green, blue,
// alpha, each 0 to 1); anything shorter, or no matrix at all, is transparent
// black.
NVGcolor colorFromValue(const Value& v);

// A named colour of the drawing style; transparent black without a style or
// a colour of that name.
NVGcolor styleColor(const DrawContext& dc, Path name);
}  // namespace ko
