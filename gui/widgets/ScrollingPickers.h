// The compact choosers: the selected item's text between a left bracket "["
// and a right bracket "]". A bracket click steps to the previous or next
// item, a vertical drag or the wheel scrolls through the list, and the list
// wraps around at both ends; moves glide with a 250 ms "scroll" animation,
// and a scroll gesture ends 250 ms after its last wheel step. Every edit is
// an "editor/set_param/<param>" gesture (flags 1 begin, 0 move, 2 end).
//
// ScrollingPicker holds what both share (bracket layout, hit areas,
// gestures, the scroll-end timer and the animation). ScrollingItemPicker
// chooses one of a short list (the parameter's "listitems", or items sent
// with "do/add_item"), and a click on its text steps forward.
// ScrollingTreePicker chooses one file of a collection (its FileTree), sends
// the file's path as text with "send_text_params", and a click on its name
// asks for the file-tree popup. Main thread only.
#pragma once

#include <vector>

#include "core/FileTree.h"
#include "core/TextFragment.h"
#include "core/Timers.h"
#include "gui/Animation.h"
#include "gui/Widget.h"
#include "gui/widgets/PopupRequest.h"

namespace ko
{
class ScrollingPicker : public Widget
{
 public:
  static constexpr int kScrollAnimationMs = 250;
  static constexpr int kScrollEndMs = 250;

  ScrollingPicker(std::initializer_list<NamedValue> properties, float bracketWidth);
  ~ScrollingPicker() override;

  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  // The frame step: reverse scroll, animations, the end of a scroll gesture.
  MessageList animate(int elapsedMs, DrawContext dc) override;
  // Bracket rectangles (when the pixel size changed) and the widget origin.
  void resize(DrawContext dc) override;

  virtual int itemCount() const = 0;

  // Moves the position by d items (wrapping); true when the index changed.
  bool scrollBy(float d);
  // One item back (-1) or on (+1), wrapping, with its move message.
  void stepIndex(MessageList& replies, int step);
  // Glides from the position to the selected index (direction 0: the
  // nearer way round from the wrap point; +1 or -1 across it).
  void startScrollAnimation(int durationMs, int direction);

  bool textPressed{false};
  bool leftPressed{false};
  bool rightPressed{false};
  Rect leftBracket;
  Rect rightBracket;
  Vec2 widgetOrigin;
  Rect lastLocalBounds;
  int selectedIndex{-1};
  float animationStart{0.f};
  float animationTarget{0.f};
  float position{0.f};
  float lastDragY{0.f};
  Vec2 clickPosition;  // points
  Timer scrollEndTimer;
  bool scrollEndPending{false};
  bool reverseScroll{false};
  AnimationTree animations;

 protected:
  Path _editAddress() const;
  Value _normalizedValue() const;
  void _append(MessageList& replies, const Value& v, uint32_t flags) const;
  Animation& _scrollAnimation();
  // Brackets stroked with their press offsets; `inset` pixels more inside.
  void _drawBrackets(DrawContext dc, NVGcolor color, float inset);
  float _pressOffset(DrawContext dc, bool pressed) const;

  // What the two pickers do differently.
  virtual Value _selectedValue() const = 0;
  // The parameter value after the index changed by a step or a scroll.
  virtual void _storeIndexValue() = 0;
  virtual Value _downValue() const = 0;
  virtual Value _scrollEndValue() const = 0;
  // An "up" close to its "down" on the text.
  virtual void _textClicked(MessageList& replies, const GUIEvent& e) = 0;
  // An "up" that is neither on a bracket nor a click on the text.
  virtual void _otherUp(MessageList& replies) {}

 private:
  Rect _toGrid(const GUICoordinates& coords, const Rect& r) const;
  const float bracketWidth_;
};

struct PickerItem
{
  TextFragment text;
  Value value;
};
bool operator==(const PickerItem& a, const PickerItem& b);

class ScrollingItemPicker : public ScrollingPicker
{
 public:
  static constexpr int kInsertionMs = 200;

  explicit ScrollingItemPicker(std::initializer_list<NamedValue> properties);
  ~ScrollingItemPicker() override;

  // "set_prop/<name>", "set_param/<param>", "do/clear_items",
  // "do/add_item/<text>"; messages it makes wait for the next animate.
  void handleMessage(Message m, MessageList* replies) override;
  void setupParams() override;
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;
  int itemCount() const override { return static_cast<int>(items.size()); }

  // Inserts in case-insensitive order with a 200 ms insertion; an item
  // already listed or waiting is refused.
  bool addItem(const PickerItem& item);

  std::vector<PickerItem> items;
  std::vector<PickerItem> pendingItems;
  int insertionCountdown{0};
  float insertionStart{0.f};
  int insertedIndex{-1};
  float insertionProgress{1.f};
  MessageList outbox;

 protected:
  Value _selectedValue() const override;
  void _storeIndexValue() override;
  Value _downValue() const override { return _selectedValue(); }
  Value _scrollEndValue() const override { return _selectedValue(); }
  void _textClicked(MessageList& replies, const GUIEvent& e) override;

 private:
  void _updateListParameter();
  float _realToNorm(float index) const;
  float _normToReal(float v) const;
};

class ScrollingTreePicker : public ScrollingPicker
{
 public:
  explicit ScrollingTreePicker(std::initializer_list<NamedValue> properties);
  ~ScrollingTreePicker() override;

  // "set_prop/<name>" and "set_param/<param>" (a file path text).
  void handleMessage(Message m, MessageList* replies) override;
  // "file_tree": the collection (not owned).
  void receiveNamedPointer(void* p, Path name) override;
  // Lists the collection's files and finds the current value among them
  // again (the list may have changed under the old index).
  void setupParams() override;
  void draw(DrawContext dc) override;
  int itemCount() const override { return static_cast<int>(items.size()); }

  std::vector<TextFragment> items;
  TextFragment fallbackText{"default"};
  bool sendText{false};
  FileTree* fileTree{nullptr};

 protected:
  // Without a selection: the current value text (never an undefined value).
  Value _selectedValue() const override;
  void _storeIndexValue() override;
  Value _downValue() const override { return _normalizedValue(); }
  Value _scrollEndValue() const override { return _normalizedValue(); }
  void _textClicked(MessageList& replies, const GUIEvent& e) override;
  void _otherUp(MessageList& replies) override;

 private:
  void _selectValue(const Value& v);
};
}  // namespace ko
