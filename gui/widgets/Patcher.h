// The modulation patch: cords from patcher inputs (source jacks) to patcher
// outputs (destination widgets), edited with the mouse and saved as the
// "patcher_matrix" parameter, a 128-byte blob of 32 little-endian 32-bit
// words in which bit b of word r connects input r to output b.
//
// The Patcher owns its cords but not its jacks: the editor registers them
// with addInput and addOutput, and their registration order is the row and
// bit numbering of the matrix, so the editor must register them in the
// panel's fixed order. At most 32 of each are taken. The Patcher reads the
// jacks' "bounds" and "color" and writes their "hilight" and
// "hilight_color" while a cord is dragged over them.
//
// A new cord is drawn from an input jack, which forwards its gesture as
// "do/drag" (value: the pointer in the parent's grid units; flags 1 start,
// 2 end, others move). Inside the Patcher a click selects a cord (cycling
// through a stack), the end handles of a selected cord drag it to another
// jack or off into space (which removes it), a rubber band selects several,
// and "do/delete_selected" removes the selection. A new matrix leaves from
// animate, at most once per frame, as "controller/set_param/patcher_matrix"
// with flags 3. A matrix that arrives, or a deletion, during a drag ends the
// drag first, so no gesture keeps a cord that is gone.
//
// Main thread only; the jack pointers must outlive the Patcher.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "gui/Widget.h"

namespace ko
{
struct Cord
{
  int32_t input{-1};   // -1: the start end is loose
  int32_t output{-1};  // -1: the end end is loose
  int32_t lane{-1};    // chooses the height of the horizontal run
  NVGcolor color{0.5f, 0.5f, 0.5f, 1.f};
  Vec2 start;
  Vec2 end;
  Rect startBox;
  Rect endBox;
  std::vector<Vec2> points;  // four once routed
  bool visible{true};        // false for a duplicate of an existing connection
  bool selected{false};
};

class Patcher : public Widget
{
 public:
  static constexpr int kMaxJacks = 32;
  static constexpr size_t kMatrixBytes = 128;
  using Matrix32 = std::array<uint32_t, kMaxJacks>;

  enum MouseMode : int32_t
  {
    kNone = 0,
    kRubberBand = 1,
    kDragStarts = 2,
    kDragEnds = 3
  };

  using Widget::Widget;
  ~Patcher() override;

  // Number the jacks in call order; false, with one log line, past kMaxJacks
  // or for a null pointer.
  bool addInput(Widget* w);
  bool addOutput(Widget* w);

  // "do/delete_selected", "do/drag", "set_param/patcher_matrix"; anything
  // else goes to the base.
  void handleMessage(Message m, MessageList* replies) override;
  // Adds no parameter description.
  void setupParams() override;
  // "down", "drag" and "up" in the parent's grid units; answers "ack" to
  // every event while enabled, so that the view keeps the gesture here.
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  Matrix32 getMatrix() const;
  // The matrix as the parameter's blob.
  static Value matrixToValue(const Matrix32& m);

  std::list<std::unique_ptr<Cord>> cords;  // the front is on top
  std::vector<Cord*> draggedCords;
  std::vector<Widget*> inputs;
  std::vector<Widget*> outputs;
  Cord* jackDragCord{nullptr};
  Vec2 anchorPoint;
  Vec2 currentPoint;
  int32_t hoveredOutput{-1};
  bool matrixChanged{false};
  int32_t mouseMode{kNone};
  bool jackDragActive{false};

 private:
  Rect _bounds() const;
  Vec2 _jackConnectionPoint(const Widget* jack) const;
  void _routeCord(Cord& c);
  void _addCord(int input, int output);
  bool _connectCord(Cord& c, int input, int output);
  void _clearHighlights();
  void _clearSelectionAndHighlights();
  void _bringCordToFront(Cord* c);
  void _destroyCord(Cord* c);
  void _deleteSelectedCords();
  void _rebuild(const Value& v);
  // A rebuild or deletion ends any drag: the drag forgets its cords.
  void _endDrags();
  bool _cordUnder(const Cord& c, Vec2 p) const;
  bool _cordMeets(const Cord& c, const Rect& s) const;
  int _findJackAt(const std::vector<Widget*>& jacks, Vec2 p) const;
  void _mouseDown(Vec2 p, bool shift);
  void _mouseDrag(Vec2 p, bool shift);
  void _mouseUp();
  void _jackDrag(Vec2 p, uint32_t flags);
  void _drawCordPath(const Cord& c, DrawContext dc) const;
  void _drawCordBody(const Cord& c, DrawContext dc) const;
  void _drawCordHandles(const Cord& c, DrawContext dc) const;
  void _drawCordShadow(const Cord& c, DrawContext dc) const;
  void _drawHandleShadows(const Cord& c, DrawContext dc) const;
};
}  // namespace ko
