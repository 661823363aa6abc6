/*
 * Shows one folder of a file collection as a scrollable list, and turns clicks into either moving
 * between folders or choosing a file. Messages and clicks on folder rows both go through
 * _showFolder, which records the folder, rebuilds entries via setupParams from listFolder, and
 * rewinds the scroll. processGUIEvent maps the pointer to a row using the same line height that
 * draw uses. It remembers the row pressed at the "down" and acts on an "up" only over that row.
 * The collection arrives through receiveNamedPointer; until then every listing is empty.
 */
#include "gui/widgets/CollectionPicker.h"

#include <algorithm>

#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
#include "gui/widgets/WidgetColors.h"

namespace ko
{
namespace
{
constexpr float kDefaultTextSize = 0.125f;
constexpr float kLineSpacing = 1.4f;
constexpr float kScrollPerDelta = 0.05f;

// Folder paths arrive as text with "/" between the elements; any other value
// is the root.
Path folderFromValue(const Value& v)
{
  return Path(v.getTextValue());
}
}  // namespace

std::vector<CollectionEntry> CollectionPicker::listFolder(Path folder) const
{
  std::vector<CollectionEntry> result;
  if (fileTree == nullptr)
    return result;
  const FileTree::FileNodes* node = fileTree->tree.getNode(folder);
  // A path that names a file lists nothing.
  if (node == nullptr || node->getValue() != nullptr)
    return result;
  // Each child counts as a folder exactly when its node carries no value. Its path is the folder's
  // path extended by the child's name.
  for (const auto& child : node->getChildren())
    result.push_back(
        CollectionEntry{Path(folder, Path(child.first)), child.second.getValue() == nullptr});
  return result;
}

void CollectionPicker::_showFolder(Path folder)
{
  // Showing the folder that is already shown keeps the list and the scroll position as they are.
  if (folder == currentFolder)
    return;
  currentFolder = folder;
  // The list must be rebuilt before the next draw or hit test, because rows index into entries.
  setupParams();
  scrollOffset = Vec2();
  setDirty(true);
}

void CollectionPicker::handleMessage(Message m, MessageList* replies)
{
  static const Symbol setDir("set_dir");
  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("do"):
      if (secondSymbol(m.address) == setDir)
        _showFolder(folderFromValue(m.value));
      break;
    case symbolHash("set_param"):
      // A chosen file's path names a file, so its last element is dropped to show the folder that
      // holds it.
      if (withoutFirst(m.address) == getParamPath())
        _showFolder(withoutLast(folderFromValue(m.value)));
      break;
    case symbolHash("set_prop"):
      break;
    default:
      if (replies != nullptr)
        replies->push_back(m);
      break;
  }
  Widget::handleMessage(m, replies);
}

void CollectionPicker::receiveNamedPointer(void* p, Path name)
{
  if (symbolHash(firstSymbol(name)) == symbolHash("file_tree"))
    fileTree = static_cast<FileTree*>(p);
}

void CollectionPicker::setupParams()
{
  entries = listFolder(currentFolder);
}

MessageList CollectionPicker::processGUIEvent(const GUICoordinates&, GUIEvent e)
{
  static const Symbol down("down"), up("up"), drag("drag"), scroll("scroll");
  MessageList replies;
  if (!isEnabled())
    return replies;

  const Rect b = getBounds();
  // Row height in grid units; the default text size of 0.125 gives rows 0.175 tall.
  const float h =
      getFloatPropertyWithDefault(widgetKeys::kTextSize, kDefaultTextSize) * kLineSpacing;
  const float total = static_cast<float>(entries.size()) * h;
  const float px = e.position.x, py = e.position.y;
  const bool inside = b.x <= px && px < b.x + b.width && b.y <= py && py < b.y + b.height;
  // Distance below the first row, after scrollOffset.y (zero or negative) has moved the list up.
  // With b.y 1, a scroll of -0.35 and the pointer at y 1.2, yIn is 0.55, which gives row 3 at the
  // default height of 0.175.
  const float yIn = py - (b.y + scrollOffset.y);
  const bool onList = inside && 0.f <= yIn && yIn < total;
  const int row = onList ? floatToIntTowardZero(yIn / h) : -1;

  const bool wasPressed = pressed;
  const int wasPressedRow = pressedRow;
  if (e.type == down)
  {
    if (onList)
    {
      pressed = true;
      pressedRow = row;
      // Nothing is chosen at the "down"; the ack only answers it, and the choice waits for a
      // matching "up".
      replies.push_back(Message("ack", Value(), 0));
    }
  }
  else if (e.type == up)
  {
    pressed = false;
    const int pressedAt = pressedRow;
    // A release counts only for the press it ends: an "up" that comes
    // without a press on this list chooses nothing.
    pressedRow = -1;
    if (onList && row == pressedAt && row >= 0 && static_cast<size_t>(row) < entries.size())
    {
      // Copied rather than referenced, because _showFolder below replaces entries and a reference
      // into it would dangle.
      const CollectionEntry entry = entries[static_cast<size_t>(row)];
      const Value v(pathToText(entry.path));
      if (entry.isFolder)
      {
        _showFolder(entry.path);
        replies.push_back(Message("do/go_in", v, 0));
      }
      else
      {
        replies.push_back(Message(Path(Path("editor/set_param"), getParamPath()), v, 3));
      }
    }
  }
  else if (e.type == scroll)
  {
    const float d = reverseScroll ? -e.delta.y : e.delta.y;
    // The offset is held within [min(height, total) - total, 0]. A list 3.5 units tall in a 2-unit
    // box scrolls up to -1.5, and a list shorter than its box cannot scroll. One wheel unit moves
    // the list 0.05 grid units.
    float y = std::min(0.f, scrollOffset.y + kScrollPerDelta * d);
    y = std::max(y, std::min(b.height, total) - total);
    if (y != scrollOffset.y)
      setDirty(true);
    scrollOffset.y = y;
  }
  else if (e.type == drag)
  {
    // While dragging, the row looks pressed only when the pointer is over the row it went down on.
    // Coming back onto that row presses it again.
    pressed = onList && row == pressedRow;
  }
  // Redraws whenever the press state or the pressed row changed, whichever branch changed it.
  if (pressed != wasPressed || pressedRow != wasPressedRow)
    setDirty(true);
  return replies;
}

MessageList CollectionPicker::animate(int, DrawContext dc)
{
  // Read on every frame, so a change of style takes effect at the next wheel event.
  reverseScroll =
      dc.style != nullptr && dc.style->getBoolPropertyWithDefault(styleKeys::kReverseScroll, false);
  return {};
}

void CollectionPicker::draw(DrawContext dc)
{
  const FontResource* font = findFont(dc, kRegularFont);
  if (font == nullptr)
    return;
  NVGcontext* vg = dc.vg;
  const float W = getLocalPixelBounds(dc, *this).width;
  const NVGcolor color = scaleAlpha(styleColor(dc, styleKeys::kMark),
                                    getFloatPropertyWithDefault(widgetKeys::kOpacity, 1.f));
  nvgFillColor(vg, color);
  nvgStrokeColor(vg, color);
  if (entries.empty())
    return;

  const float g = dc.coords.gridSizeInPixels;
  // Whole pixels per grid unit. Row height and text size use this, while the origin and the scroll
  // offset use the exact grid size.
  const float u = static_cast<float>(floatToIntTowardZero(g));
  const float F = getFloatPropertyWithDefault(widgetKeys::kTextSize, kDefaultTextSize) * u;
  const float q = kLineSpacing * F;
  // The pressed row is drawn lower by 1/32 of a grid unit, which gives it its pressed look.
  const float pressOffset = u / 32.f;
  const Vec2 o = dc.coords.originInPixels;
  for (size_t i = 0; i < entries.size(); ++i)
  {
    const float x = o.x + scrollOffset.x * g;
    float y = o.y + scrollOffset.y * g + static_cast<float>(i) * q;
    if (pressed && static_cast<int>(i) == pressedRow)
      y += pressOffset;
    drawEntry(dc, entries[i], x, y, F, q, W, font->handle);
  }
}

void CollectionPicker::drawEntry(DrawContext dc, const CollectionEntry& entry, float x, float y,
                                 float fontSize, float lineHeight, float width, int fontHandle)
{
  NVGcontext* vg = dc.vg;
  const float q = lineHeight;
  nvgFontFaceId(vg, fontHandle);
  // The text starts one line height in, leaving the left chevron square free, and is centred
  // vertically in the line.
  drawTextFitted(vg, lastSymbol(entry.path).getTextFragment(),
                 Vec2(x + q, y + (q - fontSize) / 2.f), NVG_ALIGN_LEFT | NVG_ALIGN_TOP, fontSize,
                 0.f, width);
  if (!entry.isFolder)
    return;

  // The chevron sits inside a q by q square. With q at 20 px, a is 5.5, c is 4.5 and m is 7.75,
  // giving the points (7.75, 5.5), (12.25, 10) and (7.75, 14.5): a right-pointing chevron centred
  // in the square.
  const float a = 0.275f * q;
  const float c = 0.5f * q - a;
  const float m = (q - c) / 2.f;
  // The same chevron is drawn at both ends of the line: at x, and in the last square of the width.
  for (const float squareX : {x, x + width - q})
  {
    nvgSave(vg);
    nvgTranslate(vg, squareX, y);
    nvgStrokeWidth(vg, 0.1f * q);
    nvgBeginPath(vg);
    nvgMoveTo(vg, m, a);
    nvgLineTo(vg, m + c, q / 2.f);
    nvgLineTo(vg, m, q - a);
    nvgStroke(vg);
    nvgRestore(vg);
  }
}
}  // namespace ko
