/*
 * Drives a single-page popup for browsing one file collection: a title bar with back, directory
 * and close controls over a CollectionPicker bound to the popup's own parameter.
 * updatePickerDirectory is the one setter of the shown directory and pushes it to the back button,
 * the picker and the title. "go_out", "go_in" and a "set_param" for the bound parameter all go
 * through it. Entering "pre_open" queues a collection rescan for the editor, and each animate call
 * resets a picker that has followed the parameter to a path naming no folder.
 */
#include "gui/popups/PopupTreePicker.h"

#include "gui/DrawingResources.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/CollectionPicker.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/PanelAndResizer.h"
#include "gui/widgets/TextLabel.h"

namespace ko
{
namespace
{
Path pathFromValue(const Value& v)
{
  return Path(v.getTextValue());
}

// "." and ".." name no folder of a collection; file reading and writing
// refuse them too.
bool namesAFolder(const Path& p)
{
  // An empty path, the collection's root, names a folder; "a/../b" does not.
  static const Symbol dot("."), dotDot("..");
  for (const Symbol s : p)
    if (s == dot || s == dotDot)
      return false;
  return true;
}

Value rectValue(const Rect& r)
{
  return Value(Matrix{r.x, r.y, r.width, r.height});
}
}  // namespace

PopupMenu::Traits PopupTreePicker::treePickerTraits()
{
  Traits t;
  t.pulse = false;
  t.lineEnd = Traits::LineEnd::kClosestEdge;
  t.replaceStarWithTarget = false;
  t.singlePage = true;
  return t;
}

PopupTreePicker::PopupTreePicker(WidgetCollection childCollection,
                                 std::initializer_list<NamedValue> properties)
    : PopupMenu(childCollection, properties, treePickerTraits())
{
  // The picker is bound to the same parameter text that the popup was given.
  const TextFragment param = getTextProperty(widgetKeys::kParam);
  setContentSize(4.f, 6.f);
  children.addWidget<View>("title", {{"z", Value(-2.f)}, {"draw_background", Value(false)}});
  children.addWidget<SVGButton>("title/back",
                                {{"image", Value("back")}, {"action", Value("go_out")}});
  children.addWidget<SVGButton>("title/close",
                                {{"image", Value("close")}, {"action", Value("close")}});
  // updatePickerDirectory replaces this text with "/" followed by the directory.
  children.addWidget<TextLabel>("title/directory", {{"text", Value("Hello, world!")},
                                                    {"font", Value(kRegularFont)},
                                                    {"text_size", Value(0.2f)},
                                                    {"text_spacing", Value(0.f)},
                                                    {"h_align", Value("left")},
                                                    {"v_align", Value("middle")}});
  children.addWidget<View>("menu", {{"z", Value(-1.f)}, {"draw_background", Value(false)}});
  children.addWidget<Separator>("separator", {{"stroke_width", Value(0.015625f)}});
  children.addWidget<View>("menu/home", {{"z", Value(-1.f)}, {"draw_background", Value(false)}});
  children.addWidget<CollectionPicker>("menu/home/picker",
                                       {{"text_size", Value(0.2f)}, {"param", Value(param)}});
  // The flash panel starts disabled and sits above the rest with z 2.
  children.addWidget<Panel>("flash_panel", {{"bounds", rectValue(Rect(1.f, 1.f, 4.f, 5.f))},
                                            {"enabled", Value(false)},
                                            {"color", Value(Matrix{1.f, 1.f, 1.f, 1.f})},
                                            {"z", Value(2.f)}});
}

PopupTreePicker::~PopupTreePicker() = default;

// Pointers and parameter setup go only to the picker.
void PopupTreePicker::receiveNamedPointer(void* p, Path name)
{
  if (Widget* picker = findChild("menu/home/picker"))
    picker->receiveNamedPointer(p, name);
}

void PopupTreePicker::setupParams()
{
  if (Widget* picker = findChild("menu/home/picker"))
    picker->setupParams();
}

void PopupTreePicker::_sendToChild(Path child, const char* address, Value v)
{
  if (Widget* w = findChild(child))
    w->handleMessage(Message(Path(address), std::move(v), 0), nullptr);
}

void PopupTreePicker::updatePickerDirectory(Path newDirectory)
{
  // For the same directory nothing is resent; currentDirectory_ starts as the placeholder, so the
  // first real directory always goes through.
  if (newDirectory == currentDirectory_)
    return;
  currentDirectory_ = newDirectory;
  const TextFragment text = pathToText(newDirectory);
  // Back is enabled only below the root: "a/b" enables it and an empty path disables it.
  _sendToChild("title/back", "set_prop/enabled", Value(newDirectory.getSize() > 0));
  _sendToChild("menu/home/picker", "do/set_dir", Value(text));
  _sendToChild("title/directory", "set_prop/text", Value(TextFragment(TextFragment("/"), text)));
  dirty = true;
}

void PopupTreePicker::_keepPickerInDirectory()
{
  // The picker follows the parameter by itself and may have been handed a
  // value that names no folder after the popup was.
  static const Path placeholder("_INVALID_PATH_");
  auto* picker = dynamic_cast<CollectionPicker*>(findChild("menu/home/picker"));
  // Nothing is done while the placeholder still stands, before any directory was chosen.
  if (picker != nullptr && currentDirectory_ != placeholder &&
      picker->currentFolder != currentDirectory_ && !namesAFolder(picker->currentFolder))
    picker->handleMessage(Message(Path("do/set_dir"), Value(pathToText(currentDirectory_)), 0),
                          nullptr);
}

MessageList PopupTreePicker::animate(int elapsedMs, DrawContext dc)
{
  _keepPickerInDirectory();
  return PopupMenu::animate(elapsedMs, dc);
}

void PopupTreePicker::layoutPopupMenu(const Rect& content)
{
  const float W = content.width;
  const float H = content.height;
  const auto place = [this](Path p, const Rect& b)
  {
    if (Widget* w = findChild(p))
      w->setBounds(b);
  };
  place("menu", Rect(0.f, 0.f, W, H));
  place("menu/home", Rect(0.f, 0.f, W, H));
  // The picker sits under the 0.33-tall title with 0.07 margins at each side; the separator's 0.07
  // band straddles the title's lower edge.
  place("menu/home/picker", Rect(0.07f, 0.33f, W - 0.14f, H - 0.33f));
  place("title", Rect(0.f, 0.f, W, 0.33f));
  place("title/back", Rect(0.f, 0.f, 0.33f, 0.33f));
  place("title/close", Rect(W - 0.33f, 0.f, 0.33f, 0.33f));
  place("separator", Rect(0.f, 0.295f, W, 0.07f));
  place("title/directory", Rect(0.33f, 0.f, W - 0.66f, 0.33f));
}

bool PopupTreePicker::handlePopupMessage(const Message& m, MessageList* replies)
{
  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("set_prop"):
      switch (symbolHash(secondSymbol(m.address)))
      {
        case symbolHash("collection"):
          collectionPath_ = pathFromValue(m.value);
          // The collection path is consumed here and used on each later opening.
          return true;
        case symbolHash("state"):
        {
          // Only a change into "pre_open" is handled; any other state, or a repeated pre_open,
          // returns false.
          const bool entering =
              pathFromValue(m.value) == Path("pre_open") && getState() != Symbol("pre_open");
          if (!entering)
            return false;
          setPopupState("pre_open");
          // The rescan request waits in pendingMessage_, while the params are set up and the
          // picker is brought back to the directory at once.
          pendingMessage_ =
              Message(Path("editor/do/update_collection"), Value(pathToText(collectionPath_)), 0);
          setupParams();
          _keepPickerInDirectory();
          return true;
        }
        default:
          return false;
      }
    case symbolHash("do"):
      switch (symbolHash(secondSymbol(m.address)))
      {
        case symbolHash("go_out"):
        {
          // The parent of "a/b" is "a"; a one-element path or the root goes to the root.
          const Path parent =
              currentDirectory_.getSize() < 2 ? Path() : withoutLast(currentDirectory_);
          updatePickerDirectory(parent);
          return true;
        }
        case symbolHash("go_in"):
        {
          const Path d = pathFromValue(m.value);
          updatePickerDirectory(namesAFolder(d) ? d : Path());
          return true;
        }
        // "close" returns false, leaving it unhandled by this popup.
        case symbolHash("close"):
          return false;
        default:
          // "back", "update_paths" and the rest have no effect here.
          return true;
      }
    case symbolHash("set_param"):
      if (withoutFirst(m.address) == getParamPath())
      {
        // The directory is the value without its last element: "a/b/x" gives "a/b", and a value
        // naming no folder shows the root.
        const Path d = withoutLast(pathFromValue(m.value));
        updatePickerDirectory(namesAFolder(d) ? d : Path());
        // The picker is reset even when updatePickerDirectory returned early because the root was
        // already shown.
        if (!namesAFolder(d))
          _sendToChild("menu/home/picker", "do/set_dir", Value(TextFragment()));
      }
      // This is false either way, so a matching set_param is not consumed here.
      return false;
    default:
      return false;
  }
}
}  // namespace ko
