#pragma once
// Shared pieces of the patch and partials tests: a private home folder, a
// scripted file dialog, a private X server for the clipboard, a parameter
// tree as the controller holds it, and a controller link that records what
// would go to the processor and the editor.

#include "controller/ControllerLink.h"
#include "core/Files.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/TextFragment.h"
#include "params/ParameterDescription.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"
#include "support/PrivateXServer.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace patchtest
{

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& p, const std::string& bytes)
{
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Every regular file below a folder, as sorted relative paths.
inline std::vector<std::string> filesBelow(const fs::path& root)
{
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec))
    return out;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
  {
    if (it->is_regular_file())
      out.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A home folder of the test's own (see ko::test::TemporaryHome) whose file
// dialog is a script that prints FAKE_DIALOG_ANSWER and exits with
// FAKE_DIALOG_STATUS.
class PrivateHome : public ko::test::TemporaryHome
{
 public:
  PrivateHome()
  {
    const fs::path script = root() / "fake-dialog";
    std::ofstream(script)
        << "#!/bin/sh\n"
           "[ -n \"$FAKE_DIALOG_ANSWER\" ] && printf '%s\\n' \"$FAKE_DIALOG_ANSWER\"\n"
           "exit ${FAKE_DIALOG_STATUS:-0}\n";
    ::chmod(script.c_str(), 0755);
    environment().set("ZIRU_DIALOG_TOOL", script.string());
    answerDialog("", 1);
  }

  void answerDialog(const std::string& answer, int status = 0)
  {
    environment().set("FAKE_DIALOG_ANSWER", answer);
    environment().set("FAKE_DIALOG_STATUS", std::to_string(status));
  }

  fs::path patches() const { return dataFolder(); }
  fs::path partials() const { return patches() / "Partials"; }
};

// The private X server for the clipboard tests.
using ko::test::PrivateXServer;

// The controller's parameters: every description, at its defaults, with the
// processor-state names in description order.
struct ControllerParams
{
  ControllerParams()
  {
    ko::ParameterDescriptionList list;
    ko::buildParameterDescriptions(list);
    ko::addParametersToTree(list, tree);
    tree.setAllToDefaults();
    processorStateNames = ko::getParamNamesInGroup(list, Symbol("processor_state"));
    tree.setValueUnprojected(ko::Path("current_patch"), Value("default.kopreset"));
  }
  ko::ParameterTree tree;
  std::vector<ko::Path> processorStateNames;
};

// What the operations sent out, as lines: "pause", "view <name>",
// "all_params <count>", "editor <address> <value>", "processor <address>
// <value> <flags>".
struct Recorder : ko::ControllerLink
{
  void pauseAndClearProcessor() override { events.push_back("pause"); }
  void sendParamToView(ko::Path name) override { events.push_back("view " + text(name)); }
  void sendAllParamsToView(const std::vector<ko::Path>& names) override
  {
    events.push_back("all_params " + std::to_string(names.size()));
  }
  void sendMessageToView(const Message& m) override
  {
    events.push_back("editor " + text(m.address) + " " + text(m.value));
  }
  bool sendMessageToProcessor(const Message& m) override
  {
    events.push_back("processor " + text(m.address) + " " + text(m.value) + " " +
                     std::to_string(m.flags));
    return true;
  }
  std::unique_lock<std::recursive_mutex> lockParams() const override
  {
    return std::unique_lock<std::recursive_mutex>();
  }
  static std::string text(ko::Path p)
  {
    const ko::TextFragment t = ko::pathToText(p, '/');
    return std::string(t.getText(), t.byteLength());
  }
  static std::string text(const Value& v)
  {
    std::ostringstream s;
    s << v;
    return s.str();
  }
  bool has(const std::string& e) const
  {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
  std::vector<std::string> events;
};

}  // namespace patchtest
