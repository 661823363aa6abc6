/*
 * Builds the file menu on top of PopupMenu and drives it. The constructor adds the title and menu
 * views, the six home buttons and, for each confirmation page, a view holding a question label,
 * cancel and ok buttons and a separator. layoutPopupMenu places all of them by the same paths, so
 * the keys used here and there must agree. handlePopupMessage turns button actions into page
 * changes, button flashes and controller replies, and it rebuilds the save question from the
 * current patch name. Messages it declines fall through to PopupMenu's own handling.
 */
#include "gui/popups/PopupFiles.h"

#include "gui/popups/PopupItemLayout.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/LinesAndIndicators.h"
#include "gui/widgets/TextLabel.h"

namespace ko
{
namespace
{
constexpr float kTextSize = 0.255f;

// One home button, given as its widget path, its label and its action; the action names match the
// cases handled under "do" in handlePopupMessage.
struct HomeItem
{
  const char* key;
  const char* text;
  const char* action;
};
// The order of this table is the item order for getItemRect: entry n is item n of 6 in
// layoutPopupMenu, so "save" lands top-left and "copy" (index 3) bottom-left on the 3 x 2 grid.
const HomeItem kHomeItems[6] = {
    {"menu/home/save_button", "save", "save"},
    {"menu/home/save_as_button", "save as", "save_as"},
    {"menu/home/save_version_button", "save #", "save_version"},
    {"menu/home/copy_button", "copy", "copy"},
    {"menu/home/paste_button", "paste", "paste"},
    {"menu/home/revert_button", "revert", "revert"},
};

// The confirmation pages, with their question.
struct ConfirmPage
{
  const char* name;
  const char* question;
};
// Each name is both the page path under "menu" and the suffix of its buttons' actions
// ("cancel_save", "confirm_save"). The save question given here is replaced by the text built when
// set_param/current_patch arrives.
const ConfirmPage kConfirmPages[3] = {
    {"save", "<save message goes here>"},
    {"paste", "Overwrite current patch?"},
    {"revert", "Revert to saved patch?"},
};

// A reply carries only its address, with an empty value; a null list drops the command.
void reply(MessageList* replies, const char* address)
{
  if (replies != nullptr)
    replies->push_back(Message(Path(address), Value(), 0));
}
}  // namespace

PopupMenu::Traits PopupFiles::fileMenuTraits()
{
  Traits t;
  // The pre-open dot is drawn at full scale, and the pointer line ends on the panel edge closest
  // to the target; all other fields keep the defaults of Traits.
  t.preOpenDotScale = 1.f;
  t.lineEnd = Traits::LineEnd::kClosestEdge;
  return t;
}

PopupFiles::PopupFiles(WidgetCollection childCollection,
                       std::initializer_list<NamedValue> properties)
    : PopupMenu(childCollection, properties, fileMenuTraits())
{
  setContentSize(4.f, 1.75f);
  // With a back button, through which the confirmation pages return to home.
  addFrameTitleAndMenu(true);
  for (const HomeItem& item : kHomeItems)
    children.addWidget<TextButton>(item.key, {{"text", Value(item.text)},
                                              {"text_size", Value(kTextSize)},
                                              {"action", Value(item.action)}});
  // Its "items" value of 6 matches the number of home buttons.
  children.addWidget<MenuSeparator>("menu/home/separator",
                                    {{"items", Value(6.f)}, {"horiz", Value(true)}});
  for (const ConfirmPage& page : kConfirmPages)
  {
    // For example, "paste" gives the page "menu/paste" with children "message", "cancel", "ok" and
    // "separator", and its buttons send "cancel_paste" and "confirm_paste".
    const Path p(Path("menu"), Path(page.name));
    const TextFragment name(page.name);
    // The page view only groups its children and draws no background.
    children.addWidget<View>(p, {{"z", Value(-2.f)}, {"draw_background", Value(false)}});
    children.addWidget<TextLabel>(Path(p, Path("message")), {{"text", Value(page.question)},
                                                             {"text_size", Value(kTextSize)},
                                                             {"multi_line", Value(true)},
                                                             {"h_align", Value("center")},
                                                             {"v_align", Value("middle")}});
    children.addWidget<TextButton>(
        Path(p, Path("cancel")), {{"text", Value("cancel")},
                                  {"text_size", Value(kTextSize)},
                                  {"action", Value(TextFragment(TextFragment("cancel_"), name))}});
    children.addWidget<TextButton>(
        Path(p, Path("ok")), {{"text", Value("ok")},
                              {"text_size", Value(kTextSize)},
                              {"action", Value(TextFragment(TextFragment("confirm_"), name))}});
    children.addWidget<MenuSeparator>(Path(p, Path("separator")),
                                      {{"items", Value(2.f)}, {"bottomthird", Value(true)}});
  }
  // flashButtonAndClose animates this panel over a pressed button; if the panel were absent the
  // flash would be skipped, but the menu would still close.
  addFlashPanel();
}

PopupFiles::~PopupFiles() = default;

void PopupFiles::layoutPopupMenu(const Rect& content)
{
  const float w = content.width;
  const float h = content.height;
  // Children are laid out in panel-local coordinates starting at 0, 0, because drawing translates
  // to the panel's corner and processGUIEvent subtracts it before children see a position.
  const Rect r(0.f, 0.f, w, h);
  const Rect i = r.shrink(0.125f);
  const float twoThirds = 2.f / 3.f;
  const float oneThird = 1.f / 3.f;
  const auto place = [this](Path p, const Rect& b)
  {
    // A child that does not exist is skipped.
    if (Widget* widget = findChild(p))
      widget->setBounds(b);
  };

  place("menu", r);
  place("menu/home", r);
  // Six items laid out "horiz" give three columns in two rows, each a third of i wide and half of
  // i high.
  for (int n = 0; n < 6; ++n)
    place(kHomeItems[n].key, getItemRect(n, 6, i, "horiz"));
  place("menu/home/separator", i);
  for (const ConfirmPage& page : kConfirmPages)
  {
    const Path p(Path("menu"), Path(page.name));
    place(p, r);
    place(Path(p, Path("separator")), i);
    // The question fills the top two thirds of the inset, and cancel and ok split the bottom third
    // into a left half and a right half.
    place(Path(p, Path("message")), Rect(i.x, i.y, i.width, i.height * twoThirds));
    place(Path(p, Path("cancel")),
          Rect(i.x, i.y + i.height * twoThirds, i.width * 0.5f, i.height * oneThird));
    place(Path(p, Path("ok")), Rect(i.x + i.width * 0.5f, i.y + i.height * twoThirds,
                                    i.width * 0.5f, i.height * oneThird));
  }
  // The title bar is 0.375 high across the full width, with back and close as 0.375 squares at its
  // two ends.
  place("title", Rect(0.f, 0.f, w, 0.375f));
  place("title/back", Rect(0.f, 0.f, 0.375f, 0.375f));
  place("title/close", Rect(w - 0.375f, 0.f, 0.375f, 0.375f));
}

bool PopupFiles::handlePopupMessage(const Message& m, MessageList* replies)
{
  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("set_param"):
      // Only the current patch name is used, yet every set_param is reported as handled, so
      // PopupMenu's own switch never sees it (Widget::handleMessage still does).
      if (secondSymbol(m.address) == Symbol("current_patch"))
      {
        const TextFragment name = m.value.getTextValue();
        // For example, a patch named "bass" becomes "Save over " followed by the name between the
        // two fragments around it.
        const TextFragment text(TextFragment("Save over "), TextFragment("\xE2\x80\x9C"), name,
                                TextFragment("\xE2\x80\x9D?"));
        // The label gets the text through its own set_prop/text handling; without a save page the
        // name is dropped.
        if (Widget* label = findChild("menu/save/message"))
          label->handleMessage(Message(Path("set_prop/text"), Value(text), 0), nullptr);
      }
      return true;
    case symbolHash("do"):
      switch (symbolHash(secondSymbol(m.address)))
      {
        case symbolHash("save"):
          // Save first asks the controller for the current path; its answer arrives as
          // set_param/current_patch and fills in the question on the page shown here.
          reply(replies, "controller/do/send_current_file_path");
          changeMenuPage("save");
          return true;
        case symbolHash("paste"):
          changeMenuPage("paste");
          return true;
        case symbolHash("revert"):
          changeMenuPage("revert");
          return true;
        case symbolHash("save_as"):
          // Each immediate command flashes its button and closes when the flash ends, but its
          // reply is queued at once.
          flashButtonAndClose("menu/home/save_as_button");
          reply(replies, "controller/do/save_as");
          return true;
        case symbolHash("save_version"):
          flashButtonAndClose("menu/home/save_version_button");
          reply(replies, "controller/do/save_version");
          return true;
        case symbolHash("copy"):
          flashButtonAndClose("menu/home/copy_button");
          reply(replies, "controller/do/copy_to_clipboard");
          return true;
        // A confirmation flashes the ok button of its page; a cancel flashes the cancel button and
        // closes the menu without a reply instead of going back to home.
        case symbolHash("confirm_save"):
          flashButtonAndClose("menu/save/ok");
          reply(replies, "controller/do/save_over");
          return true;
        case symbolHash("confirm_paste"):
          flashButtonAndClose("menu/paste/ok");
          reply(replies, "controller/do/paste_from_clipboard");
          return true;
        case symbolHash("confirm_revert"):
          flashButtonAndClose("menu/revert/ok");
          reply(replies, "controller/do/revert_to_saved");
          return true;
        case symbolHash("cancel_save"):
          flashButtonAndClose("menu/save/cancel");
          return true;
        case symbolHash("cancel_paste"):
          flashButtonAndClose("menu/paste/cancel");
          return true;
        case symbolHash("cancel_revert"):
          flashButtonAndClose("menu/revert/cancel");
          return true;
        default:
          // "back", "close"; "update_paths" changes nothing here, since no
          // item of this menu has a "change_menu/menu/..." param.
          return false;
      }
    default:
      return false;
  }
}
}  // namespace ko
