// An import's progress and outcome in the panel's message box, whichever of
// the worker, the controller's timer and the panel's frames gets there
// first: the whole panel in a host window on an X server of the test's own,
// its partials menu clicked with XTest, and the controller's import of
// analysis files behind it. The test plays the controller's dispatch timer
// itself and holds the worker at a step of its choosing, so each order is
// made, not hoped for.
#include "gui/GuiTestSupport.h"  // gtest before the X11 headers and their macros

#include <X11/extensions/XTest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "HostedEditorFixture.h"
#include "controller/ControllerLink.h"
#include "controller/PartialsImport.h"
#include "core/ActorRegistry.h"
#include "core/SharedInstance.h"
#include "gui/popups/PopupMenu.h"
#include "support/AnalysisFiles.h"
#include "support/StepGate.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kInstance = 27;

// The controller's way to the editor: its actor's queue, as the edit
// controller sends.
class ViewLink : public ko::ControllerLink
{
 public:
  explicit ViewLink(ko::Path view) : view_(view) {}
  void pauseAndClearProcessor() override {}
  void sendParamToView(ko::Path) override {}
  void sendAllParamsToView(const std::vector<ko::Path>&) override {}
  void sendMessageToView(const Message& message) override { sendMessageToActor(view_, message); }
  bool sendMessageToProcessor(const Message&) override { return false; }
  std::unique_lock<std::recursive_mutex> lockParams() const override
  {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

 private:
  ko::Path view_;
  mutable std::recursive_mutex mutex_;
};

// Where the editor's messages for the controller queue up; the test hands
// them on when it plays the controller's timer.
struct ControllerQueue : ko::Actor
{
  explicit ControllerQueue(ko::Path actorName) : name(actorName) { registerActor(name, this); }
  void handleMessage(Message m) override { received.push_back(m); }
  ko::Path name;
  std::vector<Message> received;
};

class EditorImportBoxTest : public editortest::HostedEditorTest
{
 protected:
  EditorImportBoxTest() : HostedEditorTest(kInstance) {}

  void SetUp() override
  {
    home_.emplace();
    HostedEditorTest::SetUp();
    if (view_ != nullptr)
    {
      ASSERT_EQ(view_->controllerName(), controller_.name);
    }
  }
  void TearDown() override
  {
    // The worker goes before the view and the home it writes into.
    import_.reset();
    HostedEditorTest::TearDown();
    home_.reset();
  }

  // The controller's dispatch timer: the editor's requests, then the import's poll.
  void controllerTurn()
  {
    controller_.dispatchQueuedMessages();
    for (const Message& m : controller_.received)
      if (m.address == ko::Path("do/import_partials"))
        import_->importFolder(filesystemPathToPath(home_->root() / "analysis"));
    controller_.received.clear();
    import_->poll();
  }
  // A frame of the panel, then a turn of the controller.
  void turn()
  {
    pumpFor(16);
    controllerTurn();
  }
  bool turnUntil(const std::function<bool()>& done)
  {
    return ko::test::waitUntil(done, [&] { turn(); });
  }

  void pointerAt(float gx, float gy)
  {
    Display* d = window_->display();
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX_ + int(gx * kGrid), rootY_ + int(gy * kGrid),
                         CurrentTime);
  }
  // A click of the first button; the release reaches the view, which sends
  // what the click asks for, but no frame follows it yet.
  void click(float gx, float gy)
  {
    Display* d = window_->display();
    pointerAt(gx, gy);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    deliverInput();
    pumpFor(50);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    deliverInput();
  }

  ko::PopupMenu& popup(const char* key)
  {
    return static_cast<ko::PopupMenu&>(*view_->findWidget(key));
  }
  bool isIn(const char* key, const char* state) { return popup(key).getState() == Symbol(state); }
  std::string boxText()
  {
    ko::Widget* label = popup("message_popup").findChild("menu/home/message");
    return label != nullptr ? std::string(label->getTextProperty("text").getText()) : std::string();
  }

  // "import folder..." from the partials menu: the menu opens, its item is
  // clicked, and the click's request reaches the controller's queue.
  void chooseImportFromThePartialsMenu()
  {
    click(5.875f, 0.6875f);
    ASSERT_TRUE(turnUntil([&] { return isIn("partials_popup", "open"); })) << "no menu";
    click(5.875f, 2.125f);
    ASSERT_TRUE(ko::test::waitUntil(
        [&]
        {
          controller_.dispatchQueuedMessages();
          for (const Message& m : controller_.received)
            if (m.address == ko::Path("do/import_partials"))
              return true;
          return false;
        },
        [&] { pumpFor(16); }))
        << "the menu's item did not ask for an import";

    EXPECT_FALSE(isIn("partials_popup", "closed")) << "the menu closed before the import began";
  }

  std::optional<ko::test::TemporaryHome> home_;
  // Names are filed in the registry while someone holds it, as the edit
  // controller does.
  SharedInstanceRef<ActorRegistry> registry_;
  // Under the names the editor's actors take ("Ziru" and the role).
  ControllerQueue controller_{
      ko::Path(Symbol(("Zirucontroller" + std::to_string(kInstance)).c_str()))};
  ViewLink link_{ko::Path(Symbol(("Ziruview" + std::to_string(kInstance)).c_str()))};
  std::shared_ptr<ZiruPartials> partials_;
  int32_t partialsFound_{0};
  ko::FileCollections collections_;
  std::unique_ptr<ko::PartialsImport> import_ =
      std::make_unique<ko::PartialsImport>(partials_, partialsFound_, collections_, link_);
};

TEST_F(EditorImportBoxTest, TheOutcomeReachesTheMessageBoxInEveryOrder)
{
  enum class Order
  {
    // The worker is done before the menu has closed and the box opened.
    kDoneBeforeTheBoxOpens,
    // The worker waits on its file until the box is open.
    kDoneWhileTheBoxIsOpen,
    // The user closes the box while the worker waits.
    kDoneAfterTheBoxWasClosed,
  };
  struct Case
  {
    const char* name;
    Order order;
  };
  const Case cases[] = {{"quick", Order::kDoneBeforeTheBoxOpens},
                        {"slow", Order::kDoneWhileTheBoxIsOpen},
                        {"box closed", Order::kDoneAfterTheBoxWasClosed}};
  const std::string outcome = "Imported 1 of 1 file.\na.kfo: imported";
  ko::test::writeAnalysisFile(home_->root() / "analysis" / "a.kfo", 200);

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Held as it starts its one file, unless it is to be quick.
    ko::test::StepGate hold(0);
    import_->setWorkerStep(c.order == Order::kDoneBeforeTheBoxOpens
                               ? std::function<void(std::size_t)>()
                               : hold.step());

    ASSERT_NO_FATAL_FAILURE(chooseImportFromThePartialsMenu());
    // The controller's turn starts the import.
    controllerTurn();
    ASSERT_TRUE(import_->importRunning());

    if (c.order == Order::kDoneBeforeTheBoxOpens)
    {
      // No frame until the worker is done and the outcome sent: the menu is
      // still on screen and the box only asked for.
      ASSERT_TRUE(ko::test::waitUntil([&] { return import_->poll(); }));
      EXPECT_TRUE(isIn("message_popup", "closed"));
    }
    else
    {
      // The box opens and shows the file being converted.
      ASSERT_TRUE(turnUntil([&] { return hold.reached() && isIn("message_popup", "open"); }));
      ASSERT_TRUE(turnUntil([&] { return boxText() == "Importing 1 of 1: a.kfo"; })) << boxText();
      if (c.order == Order::kDoneAfterTheBoxWasClosed)
      {
        click(11.25f, 0.25f);
        ASSERT_TRUE(turnUntil([&] { return isIn("message_popup", "closed"); }));
        turn();
        EXPECT_TRUE(view_->popups().current().getSize() == 0);
      }
      hold.release();
      ASSERT_TRUE(turnUntil([&] { return !import_->importRunning(); }));
    }
    // The box is open with the outcome, the menu gone.
    const bool shown =
        turnUntil([&] { return isIn("message_popup", "open") && boxText() == outcome; });
    EXPECT_TRUE(shown) << boxText();
    EXPECT_TRUE(isIn("partials_popup", "closed"));
    EXPECT_TRUE(fs::is_regular_file(home_->dataFolder() / "Partials" / "a.ziru"));
    // Frames later it still says so.
    pumpFor(500);
    EXPECT_EQ(boxText(), outcome);
    if (c.order == Order::kDoneAfterTheBoxWasClosed)
    {
      EXPECT_TRUE(
          editortest::saveSnapshot(ko::test::testPicturePath("editor_import_outcome_reopened.png"),
                                   guitest::readWindow(window_->display(), window_->window())));
    }

    // The user closes it before the next case.
    click(11.25f, 0.25f);
    ASSERT_TRUE(turnUntil([&] { return isIn("message_popup", "closed"); }));
    turn();
  }
}
}  // namespace
