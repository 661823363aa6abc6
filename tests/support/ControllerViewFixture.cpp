/*
 * Drives a plugin controller's editor view in a real window on an X server, with synthetic input
 * from XTest and with timers and frames paced by a manual clock. ControllerAppView extends AppView
 * by recording every message it handles and counting accepted events and drawn frames; the
 * fixture's waits poll these counters. SetUp creates the controller and view, and open() must run
 * before any input or snapshot call: it creates the window and platform view, binds the widgets,
 * starts the actor and waits for the first frame. TearDown releases everything in reverse, freeing
 * view resources while the platform's context is current. Snapshots are saved as PNG files through
 * a small zlib-based writer.
 */
#include "support/ControllerViewFixture.h"
#include "controller/ControllerProbe.h"

#include <X11/extensions/XTest.h>

#include <zlib.h>

#include <cstdio>
#include <fstream>

#include "gui/DrawingResources.h"
#include "params/ParameterList.h"
#include "support/PrivateXServer.h"
#include "support/TestPictures.h"
#include "support/WaitUntil.h"

namespace ko
{
namespace test
{
namespace
{
// The font is loaded only if this file can be opened.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Value rgba(float r, float g, float b, float a)
{
  // The four channels travel as one Matrix value.
  return Value(Matrix{r, g, b, a});
}

// One private X server for the whole test program, started before anything
// opens a display and stopped when the program ends.
bool startPrivateServer()
{
  // Function-local statics start the server once, on the first call, and cache the result; the
  // server is destroyed at program exit.
  static PrivateXServer server;
  static const bool started = server.start("1024x768x24");
  return started;
}
}  // namespace

// ---- the view ----

ControllerAppView::ControllerAppView(PluginController* c)
    : AppView(TextFragment("Ziru"), probe(c).instanceNumber()), controller(c)
{
}

void ControllerAppView::initializeResources(NVGcontext* vg)
{
  style().setProperty("mark", rgba(0.f, 0.f, 0.f, 0.875f));
  style().setProperty("track", rgba(0.05f, 0.05f, 0.05f, 0.15f));
  style().setProperty("opaque_dial_bg", rgba(0.45f, 0.45f, 0.45f, 1.f));
  style().setProperty("dial_text_color", rgba(0.05f, 0.05f, 0.05f, 1.f));
  style().setProperty("dial_fill_opacity", rgba(1.f, 1.f, 1.f, 1.f));
  style().setProperty("shadow", rgba(0.05f, 0.05f, 0.05f, 1.f));
  style().setProperty("panel_bg", rgba(0.85f, 0.84f, 0.8f, 1.f));
  style().setProperty("background", rgba(0.85f, 0.84f, 0.8f, 1.f));
  style().setProperty("dial_text_size", Value(0.6f));
  style().setProperty("dial_shadow_thickness", Value(0.03125f));
  style().setProperty("draw_dial_numbers", Value(1.f));
  style().setProperty("reverse_scroll", Value(0.f));
  // Without a context or a readable font file, the view runs with no "orvanesans" font.
  if (vg != nullptr && std::ifstream(kFontFile).good())
  {
    auto font = std::make_unique<FontResource>();
    font->handle = nvgCreateFont(vg, "orvanesans", kFontFile);
    resources().fonts.add("orvanesans", std::move(font));
  }
}

// TearDown calls this inside a ContextScope.
void ControllerAppView::clearResources()
{
  resources().fonts.clear();
  resources().images.clear();
  resources().vectorImages.clear();
  resources().layers.clear();
}

void ControllerAppView::layoutView(DrawContext dc)
{
  widgets().forEachWidget([&dc](Widget& w, const Path&, int) { w.resize(dc); });
}

void ControllerAppView::onGUIEvent(GUIEvent e)
{
  // Key code 127 on keydown sends do/delete_selected to the "patcher" widget, if one exists.
  if (e.type == Symbol("keydown") && e.keyCode == 127)
    if (Widget* patcher = widgets()["patcher"].get())
      patcher->handleMessage(Message("do/delete_selected", Value(), 0), nullptr);
}

bool ControllerAppView::pushEvent(GUIEvent e)
{
  // pushedEvents counts only events AppView accepted; waitForEvents polls this count.
  const bool taken = AppView::pushEvent(e);
  if (taken)
    ++pushedEvents;
  return taken;
}

void ControllerAppView::animate(NVGcontext* vg)
{
  ++frames;
  AppView::animate(vg);
}

void ControllerAppView::handleMessage(Message m)
{
  static const Symbol editor("editor"), patcher("patcher"), updateCollection("update_collection");
  static const Symbol setPopupWidget("set_popup_widget"), requestPopup("request_popup"),
      cancelPopup("cancel_popup"), setPopupProp("set_popup_prop");
  // Every message is recorded before routing, including those dropped below.
  received.push_back(m);
  // A leading "editor" is stripped, so "editor/patcher/x" and "patcher/x" are routed the same way.
  const Path a = firstSymbol(m.address) == editor ? withoutFirst(m.address) : m.address;
  const Symbol first = firstSymbol(a), second = secondSymbol(a);
  if (first == Symbol("do") && second == updateCollection)
  {
    // The value's text names the collection. The controller rebuilds its tree, and each widget
    // bound to that name gets the new tree and sets up its parameters again.
    const Path name(m.value.getTextValue());
    FileTree* tree = controller->updateCollection(name);
    if (std::vector<Widget*>* list = widgetsByCollection().getValuePtr(name))
      for (Widget* w : *list)
      {
        w->receiveNamedPointer(tree, "file_tree");
        w->setupParams();
      }
    return;
  }
  if (first == patcher)
  {
    if (Widget* w = widgets()["patcher"].get())
      w->handleMessage(Message(withoutFirst(a), m.value, m.flags), nullptr);
    return;
  }
  // Popup requests end here and never reach AppView.
  if (first == setPopupProp ||
      (first == Symbol("do") &&
       (second == setPopupWidget || second == requestPopup || second == cancelPopup)))
    return;
  AppView::handleMessage(m);
}

std::vector<Message> ControllerAppView::receivedWithPrefix(const std::string& prefix) const
{
  std::vector<Message> out;
  for (const Message& m : received)
  {
    const TextFragment t = pathToText(m.address, '/');
    // This is a plain prefix test on the slash-joined address: "do/" matches "do/attach_view", and
    // a shorter address never matches.
    if (std::string(t.getText(), t.byteLength()).compare(0, prefix.size(), prefix) == 0)
      out.push_back(m);
  }
  return out;
}

// ---- the fixture ----

void ControllerViewTest::SetUp()
{
  if (!startPrivateServer())
    std::cout << "no private X server: using DISPLAY" << std::endl;
  SKIP_WITHOUT_GL();
  home_ = std::make_unique<patchtest::PrivateHome>();
  // Timers read nowUs_ instead of real time, and only pump() advances it.
  timers_->setClock([this] { return nowUs_; });
  timers_->start();
  controller_ = new PluginController();
  controller_->setComponentHandler(&handler_);
  // Google Test still runs TearDown after a failed assertion here, so TearDown checks each member
  // before releasing it.
  ASSERT_EQ(controller_->initialize(&host_), Steinberg::kResultOk);
  ASSERT_EQ(controller_->connect(&peer_), Steinberg::kResultOk);
  view_ = std::make_unique<ControllerAppView>(controller_);
  view_->setGridUnits(Vec2(13.f, 7.f));
  view_->setFixedRatio(true);
  view_->setGridSizeLimits(20, 240);
}

void ControllerViewTest::TearDown()
{
  // Timers and the actor are stopped first so no callback reaches the view while it is torn down.
  if (view_)
    view_->stopTimersAndActor();
  if (platform_)
  {
    {
      PlatformView::ContextScope scope(*platform_);
      view_->clearResources();
    }
    platform_.reset();
  }
  view_.reset();
  window_.reset();
  if (controller_)
  {
    controller_->terminate();
    controller_->release();
    controller_ = nullptr;
  }
  // The clock lambda captures this, so it is cleared before the fixture goes away.
  timers_->setClock({});
  home_.reset();
}

void ControllerViewTest::open()
{
  window_ = std::make_unique<guitest::HostWindow>(kWidth, kHeight, 0, 0);
  platform_ = std::make_unique<PlatformView>("Ziru", window_->window(), view_.get(), nullptr, 30);
  ASSERT_TRUE(platform_->isValid());
  // Frames are paced on the timers' manual clock too: a slow software-GL
  // frame must not make the view skip the ticks pump() runs.
  platform_->setClock([this] { return nowUs_; });
  {
    PlatformView::ContextScope scope(*platform_);
    view_->initializeResources(platform_->getNativeContext());
  }
  ParameterDescriptionList descriptions;
  buildParameterDescriptions(descriptions);
  view_->setupWidgetBindings(descriptions);
  view_->widgets().forEachWidget([](Widget& w, const Path&, int)
                                 { w.setProperty("visible", Value(1.f)); });
  ASSERT_TRUE(platform_->attachViewToParent());
  view_->startTimersAndActor();
  // Tells the controller's actor that a view is now attached.
  sendMessageToActor(probe(controller_).actorName(), Message("do/attach_view", Value(), 0));
  input_ = window_->display();
  Window child;
  // The window's root position lets moveTo take coordinates relative to the window.
  XTranslateCoordinates(input_, platform_->getNativeWindow(), DefaultRootWindow(input_), 0, 0,
                        &rootX_, &rootY_, &child);
  pump(200);
  // The first frame waits for the X server to map the view's window.
  ASSERT_TRUE(waitUntil([&] { return view_->frames > 0; }, [&] { pump(16); }))
      << "no frame was drawn";
  opened_ = true;
}

void ControllerViewTest::pump(int ms)
{
  // Each step covers 16 ms: it handles events, advances the clock 16000 µs, ticks the timers, and
  // draws on every second step. For example, pump(200) runs 13 steps, advances 208 ms and draws 6
  // or 7 frames, depending on tick_.
  for (int t = 0; t < ms; t += 16)
  {
    platform_->processEvents();
    nowUs_ += 16000;
    timers_->tick();
    if ((++tick_ & 1) == 0)
      platform_->drawFrame();
  }
}

bool ControllerViewTest::waitForEvents(uint64_t before, uint64_t count)
{
  return waitUntil([&] { return view_->pushedEvents >= before + count; },
                   [&] { platform_->processEvents(); });
}

void ControllerViewTest::moveTo(int x, int y)
{
  XTestFakeMotionEvent(input_, DefaultScreen(input_), rootX_ + x, rootY_ + y, CurrentTime);
  // XSync makes the server receive the motion before anyone waits for its event.
  XSync(input_, False);
}

void ControllerViewTest::button(unsigned b, bool press)
{
  const uint64_t before = view_->pushedEvents;
  XTestFakeButtonEvent(input_, b, press ? True : False, CurrentTime);
  XSync(input_, False);
  // A wheel "release" makes no event of its own.
  if (!(b >= 4 && b <= 7 && !press))
  {
    EXPECT_TRUE(waitForEvents(before, 1)) << "button " << b << " " << press;
  }
}

void ControllerViewTest::key(unsigned long keysym, bool press)
{
  XTestFakeKeyEvent(input_, XKeysymToKeycode(input_, keysym), press ? True : False, CurrentTime);
  XSync(input_, False);
}

void ControllerViewTest::dragLine(unsigned b, int x0, int y0, int x1, int y1, int steps)
{
  moveTo(x0, y0);
  button(b, true);
  pump(16);
  for (int i = 1; i <= steps; ++i)
  {
    const uint64_t before = view_->pushedEvents;
    // Integer interpolation: from x 0 to 10 in 3 steps gives 3, 6 and 10, so the last step lands
    // exactly on the end point.
    moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    EXPECT_TRUE(waitForEvents(before, 1)) << "drag step " << i;
    pump(16);
  }
  button(b, false);
  pump(16);
}

void ControllerViewTest::click(unsigned b, int x, int y)
{
  moveTo(x, y);
  button(b, true);
  pump(16);
  button(b, false);
  pump(16);
}

guitest::Snapshot ControllerViewTest::snapshot(const std::string& pngName)
{
  guitest::Snapshot snap = guitest::readWindow(input_, platform_->getNativeWindow());
  std::vector<uint8_t> rgb;
  rgb.reserve(snap.pixels.size() * 3);
  for (const guitest::Rgb& p : snap.pixels)
  {
    // Each channel is narrowed to a byte to form packed RGB rows for writePng.
    rgb.push_back(static_cast<uint8_t>(p.r));
    rgb.push_back(static_cast<uint8_t>(p.g));
    rgb.push_back(static_cast<uint8_t>(p.b));
  }
  writePng(testPicturePath(pngName), snap.width, snap.height, rgb);
  return snap;
}

// ---- PNG ----

namespace
{
void putBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
  for (int s = 24; s >= 0; s -= 8)
    out.push_back(static_cast<uint8_t>(v >> s));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
  // The length counts only the data; the CRC covers the type and the data. For "IEND" the length
  // is 0 and the CRC covers 4 bytes.
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  putBigEndian(out, static_cast<uint32_t>(crc));
}
}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb)
{
  // Sizes must match exactly: width 2 and height 1 need 6 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3)
    return false;
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
  for (int y = 0; y < height; ++y)
  {
    // Every row starts with filter byte 0 (none), so 2×1 pixels become 7 raw bytes.
    raw.push_back(0);
    const auto row = rgb.begin() + static_cast<long>(size_t(y) * size_t(width) * 3);
    raw.insert(raw.end(), row, row + width * 3);
  }
  // compressBound gives the worst-case size; compress then lowers packedSize to the real length.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
    return false;
  packed.resize(packedSize);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  putBigEndian(header, static_cast<uint32_t>(width));
  putBigEndian(header, static_cast<uint32_t>(height));
  // Bit depth 8, colour type 2 (RGB), then default compression, filter and no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", packed);
  putChunk(out, "IEND", {});
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // False if the file could not be opened or written.
  return static_cast<bool>(file);
}
}  // namespace test
}  // namespace ko
