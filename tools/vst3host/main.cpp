// ziru-vst3host: loads a VST 3 bundle as a DAW does, plays notes, moves
// parameters and writes what the instrument renders to a WAV file; with
// --editor it opens the instrument's editor in a window of its own while the
// notes play, and writes a picture of it.

#include "EditorWindow.h"
#include "HostKit.h"
#include "Render.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ziruhost;

namespace
{

void usage()
{
  std::cout
      << "usage: ziru-vst3host [options]\n"
         "  --bundle PATH        the .vst3 bundle or its .so (default ~/.vst3/Ziru.vst3)\n"
         "  --out FILE           the WAV file to write (default ziru.wav)\n"
         "  --seconds S          length of the render (default: last note end + 1.5)\n"
         "  --rate R             sample rate (default 48000)\n"
         "  --block N            host block size (default 512)\n"
         "  --float              32-bit float samples (default 16-bit PCM)\n"
         "  --note START:PITCH:LENGTH[:VELOCITY]   a note (seconds, MIDI key, seconds, 0..1)\n"
         "  --param NAME=VALUE@TIME                 host automation (title or id, normalized "
         "value)\n"
         "  --component-state FILE   restore the processor's state from the file first\n"
         "  --controller-state FILE  restore the controller's state from the file first\n"
         "  --list-params        print the host parameters and exit\n"
         "  --editor             open the editor in a window on DISPLAY while the notes play\n"
         "  --screenshot FILE    with --editor: write the window as a PNG file at the end\n"
         "  --frames N           with --editor: run for N frames of 1/30 s (default 60)\n"
         "  --size WxH           with --editor: the editor's size in pixels\n"
         "  --attach-unmapped    with --editor: attach the editor before its window is mapped;\n"
         "                       the window is mapped after the loop's first turn\n"
         "  --hide-show N        with --editor: unmap and map the window N times while the\n"
         "                       notes play\n";
}

bool splitNumbers(const std::string& text, char separator, std::vector<double>& out)
{
  out.clear();
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator))
  {
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (part.empty() || !end || *end != 0 || !std::isfinite(v))
      return false;
    out.push_back(v);
  }
  return !out.empty();
}

// The whole file as a stream positioned at its start; false when unreadable.
bool fileStream(const std::string& path, MemoryStream& stream)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32 written = 0;
  if (!bytes.empty())
    stream.write(bytes.data(), static_cast<int32>(bytes.size()), &written);
  stream.seek(0, IBStream::kIBSeekSet, nullptr);
  return written == static_cast<int32>(bytes.size());
}

// How the host shows the editor's window, in the orders real hosts use.
struct WindowOrders
{
  // The view is attached to the window before the window is mapped.
  bool attachUnmapped = false;
  // Times the window is unmapped and mapped again while the notes play.
  int hideShowCycles = 0;
};

// Whether the window is shown at `time` of a run of `seconds`: the run is
// cut into one span more than there are cycles, and the window is hidden
// for the second half of every span but the last.
bool shownAt(double time, double seconds, int cycles)
{
  if (cycles <= 0)
    return true;
  const double span = seconds / (cycles + 1);
  const int index = static_cast<int>(time / span);
  return index >= cycles || time - index * span < span / 2;
}

// The editor in a window of its own while the notes play, in real time, so
// that its animations and displays run as they would in a host; then its
// picture. 0 on success.
int runEditor(PluginInstance& instance, HostContext& host, const std::vector<NoteSpec>& notes,
              const std::vector<ParamMove>& moves, double seconds, double rate, int block,
              int width, int height, const std::string& screenshot, const WindowOrders& orders)
{
  std::string error;
  IPlugView* view = instance.controller->createView(ViewType::kEditor);
  if (!view)
  {
    std::cerr << "ziru-vst3host: the instrument has no editor" << std::endl;
    return 1;
  }
  int status = 0;
  {
    std::unique_ptr<EditorWindow> window =
        EditorWindow::open(view, host.runLoop, error,
                           orders.attachUnmapped ? EditorWindow::MapOrder::kAttachThenMap
                                                 : EditorWindow::MapOrder::kMapThenAttach);
    if (!window)
    {
      std::cerr << "ziru-vst3host: " << error << std::endl;
      view->release();
      return 1;
    }
    using Clock = std::chrono::steady_clock;
    // When the next block is due. A turn that stalled (the editor's first
    // frame draws the whole panel; a busy machine) delays what follows
    // instead of being made up in a burst of blocks that no frame could
    // show: the host's time never runs ahead of the real clock, as a DAW's
    // loop does not fire the turns it missed.
    auto due = Clock::now();
    double played = 0.0;
    std::vector<float> left, right;
    // The editor takes its saved size when it has heard from the controller;
    // a size asked for on the command line is the host's, given after that.
    bool sized = width <= 0 || height <= 0;
    bool shown = !orders.attachUnmapped;
    auto keepPace = [&]()
    {
      window->serveEvents();
      played += block / rate;
      const bool show = shownAt(played, seconds, orders.hideShowCycles);
      if (show != shown)
      {
        window->setShown(show);
        shown = show;
      }
      if (!sized && played >= 0.2)
      {
        window->resizeByHost(width, height);
        sized = true;
      }
      due = std::max(due + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(block / rate)),
                     Clock::now());
      std::this_thread::sleep_until(due);
    };
    if (!render(instance, host, notes, moves, seconds, rate, block, left, right, error, keepPace))
    {
      std::cerr << "ziru-vst3host: " << error << std::endl;
      status = 1;
    }
    else if (!screenshot.empty())
    {
      if (!window->writePng(screenshot, error))
      {
        std::cerr << "ziru-vst3host: " << error << std::endl;
        status = 1;
      }
      else
        std::cout << "wrote " << screenshot << " (" << window->width() << " x " << window->height()
                  << ")" << std::endl;
    }
  }
  view->release();
  return status;
}

}  // namespace

int main(int argc, char** argv)
{
  const char* home = std::getenv("HOME");
  std::string bundle = std::string(home ? home : ".") + "/.vst3/Ziru.vst3";
  std::string outPath = "ziru.wav";
  double seconds = -1.0;
  double rate = 48000.0;
  int block = 512;
  bool asFloat = false;
  bool listParams = false;
  bool editor = false;
  std::string screenshot;
  int editorFrames = 60;
  int editorWidth = 0, editorHeight = 0;
  WindowOrders windowOrders;
  std::string componentState, controllerState;
  std::vector<NoteSpec> notes;
  std::vector<std::pair<std::string, std::pair<double, double>>> paramTexts;

  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    auto next = [&](std::string& value)
    {
      if (i + 1 >= argc)
        return false;
      value = argv[++i];
      return true;
    };
    std::string value;
    std::vector<double> numbers;
    if (arg == "--bundle" && next(value))
      bundle = value;
    else if (arg == "--out" && next(value))
      outPath = value;
    else if (arg == "--seconds" && next(value) && splitNumbers(value, ':', numbers) &&
             numbers[0] > 0)
      seconds = numbers[0];
    else if (arg == "--rate" && next(value) && splitNumbers(value, ':', numbers) &&
             numbers[0] >= 8000)
      rate = numbers[0];
    else if (arg == "--block" && next(value) && splitNumbers(value, ':', numbers) &&
             numbers[0] >= 1 && numbers[0] <= 65536)
      block = static_cast<int>(numbers[0]);
    else if (arg == "--float")
      asFloat = true;
    else if (arg == "--list-params")
      listParams = true;
    else if (arg == "--editor")
      editor = true;
    else if (arg == "--screenshot" && next(value))
      screenshot = value;
    else if (arg == "--frames" && next(value) && splitNumbers(value, ':', numbers) &&
             numbers[0] >= 1 && numbers[0] <= 100000)
      editorFrames = static_cast<int>(numbers[0]);
    else if (arg == "--size" && next(value) && splitNumbers(value, 'x', numbers) &&
             numbers.size() == 2 && numbers[0] >= 1 && numbers[1] >= 1 && numbers[0] <= 16384 &&
             numbers[1] <= 16384)
    {
      editorWidth = static_cast<int>(numbers[0]);
      editorHeight = static_cast<int>(numbers[1]);
    }
    else if (arg == "--attach-unmapped")
      windowOrders.attachUnmapped = true;
    else if (arg == "--hide-show" && next(value) && splitNumbers(value, ':', numbers) &&
             numbers.size() == 1 && numbers[0] >= 1 && numbers[0] <= 1000 &&
             numbers[0] == std::floor(numbers[0]))
      windowOrders.hideShowCycles = static_cast<int>(numbers[0]);
    else if (arg == "--component-state" && next(value))
      componentState = value;
    else if (arg == "--controller-state" && next(value))
      controllerState = value;
    else if (arg == "--note" && next(value) && splitNumbers(value, ':', numbers) &&
             numbers.size() >= 3 && numbers[1] >= 0 && numbers[1] <= 127 && numbers[0] >= 0 &&
             numbers[2] > 0)
      notes.push_back(
          {numbers[0], numbers[2], static_cast<int>(numbers[1]),
           numbers.size() > 3 ? static_cast<float>(std::clamp(numbers[3], 0.0, 1.0)) : 0.8f, 0});
    else if (arg == "--param" && next(value))
    {
      const std::size_t eq = value.find('=');
      const std::size_t at = value.rfind('@');
      if (eq == std::string::npos || eq == 0)
      {
        usage();
        return 2;
      }
      const std::string number = value.substr(
          eq + 1, at == std::string::npos || at < eq ? std::string::npos : at - eq - 1);
      const std::string time = (at == std::string::npos || at < eq) ? "0" : value.substr(at + 1);
      std::vector<double> v, t;
      if (!splitNumbers(number, ':', v) || !splitNumbers(time, ':', t))
      {
        usage();
        return 2;
      }
      paramTexts.push_back(
          {value.substr(0, eq), {std::clamp(v[0], 0.0, 1.0), std::max(0.0, t[0])}});
    }
    else
    {
      usage();
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }

  if ((!screenshot.empty() || windowOrders.attachUnmapped || windowOrders.hideShowCycles > 0) &&
      !editor)
  {
    usage();
    return 2;
  }
  if (editor)
    // The editor runs for its frames; the notes play within them.
    seconds = editorFrames / 30.0;
  if (notes.empty() && !listParams)
  {
    // A short phrase: a rising arpeggio, then a chord.
    const int keys[] = {48, 55, 60, 64, 67, 72};
    for (int k = 0; k < 6; ++k)
      notes.push_back({0.1 + k * 0.35, 0.3, keys[k], 0.8f, 0});
    for (int key : {48, 60, 64, 67})
      notes.push_back({2.3, 1.6, key, 0.7f, 0});
  }
  if (seconds <= 0)
  {
    seconds = 1.5;
    for (const auto& n : notes)
      seconds = std::max(seconds, n.start + n.length + 1.5);
  }

  std::string error;
  HostContext host;
  int status = 0;
  {
    auto module = PluginModule::load(bundle, error);
    if (!module)
    {
      std::cerr << "ziru-vst3host: " << error << std::endl;
      return 1;
    }
    auto instance = PluginInstance::create(*module, host, error);
    if (!instance)
    {
      std::cerr << "ziru-vst3host: " << error << std::endl;
      return 1;
    }

    // A project reopened: the processor's state, the controller's copy of
    // it, then the controller's own state, as hosts restore them.
    if (!componentState.empty())
    {
      MemoryStream forProcessor, forController;
      if (!fileStream(componentState, forProcessor) || !fileStream(componentState, forController) ||
          instance->component->setState(&forProcessor) != kResultOk ||
          instance->controller->setComponentState(&forController) != kResultOk)
      {
        std::cerr << "ziru-vst3host: could not restore " << componentState << std::endl;
        return 1;
      }
    }
    if (!controllerState.empty())
    {
      MemoryStream stream;
      if (!fileStream(controllerState, stream) ||
          instance->controller->setState(&stream) != kResultOk)
      {
        std::cerr << "ziru-vst3host: could not restore " << controllerState << std::endl;
        return 1;
      }
    }

    if (listParams)
    {
      const int32 count = instance->controller->getParameterCount();
      for (int32 i = 0; i < count; ++i)
      {
        ParameterInfo info{};
        if (instance->controller->getParameterInfo(i, info) != kResultOk ||
            (info.flags & ParameterInfo::kIsHidden))
          continue;
        std::cout << info.id << "\t" << toUtf8(info.title) << "\tsteps " << info.stepCount
                  << "\tdefault " << info.defaultNormalizedValue << "\n";
      }
      return 0;
    }

    std::vector<ParamMove> moves;
    for (const auto& p : paramTexts)
    {
      ParamID id = 0;
      char* end = nullptr;
      const unsigned long asNumber = std::strtoul(p.first.c_str(), &end, 10);
      if (end && *end == 0)
        id = static_cast<ParamID>(asNumber);
      else if (!instance->findParameter(p.first, id))
      {
        std::cerr << "ziru-vst3host: no parameter titled " << p.first << std::endl;
        return 2;
      }
      moves.push_back({p.second.second, id, p.second.first});
    }

    if (!instance->start(rate, block))
    {
      std::cerr << "ziru-vst3host: the processor refused the setup" << std::endl;
      return 1;
    }
    std::vector<float> left, right;
    if (editor)
    {
      status = runEditor(*instance, host, notes, moves, seconds, rate, block, editorWidth,
                         editorHeight, screenshot, windowOrders);
      instance->stop();
      return status;
    }
    if (!render(*instance, host, notes, moves, seconds, rate, block, left, right, error))
    {
      std::cerr << "ziru-vst3host: " << error << std::endl;
      status = 1;
    }
    else if (!writeWavFile(outPath, left, right, static_cast<int>(rate), asFloat, error))
    {
      std::cerr << "ziru-vst3host: " << error << std::endl;
      status = 1;
    }
    else
    {
      float peak = 0.f;
      for (std::size_t i = 0; i < left.size(); ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
      std::cout << "wrote " << outPath << " (" << left.size() << " frames at " << rate
                << " Hz, peak " << peak << ")" << std::endl;
    }
    instance->stop();
  }
  return status;
}
