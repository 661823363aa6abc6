#pragma once
// The system's file dialogs: choosing a folder, opening a file and saving.
//
// Each platform's back end (core/platform/, library ziru_core_platform)
// shows the dialogs; the Linux one starts zenity or kdialog. Cancelling, a
// missing tool or the lack of a display give the empty Path. The environment
// variable ZIRU_DIALOG_TOOL names a program to run in the dialog tool's
// place; tests use it to script the answer. The dialogs block the calling
// thread until they close: main thread only, never with a lock held.

#include "core/Path.h"
#include "core/TextFragment.h"

#include <string>
#include <vector>

// One filter of a dialog: a label and the extensions it shows.
struct DialogFilter
{
  std::string label;
  std::vector<std::string> extensions;
};

// Filter texts are "Label:ext1,ext2;Label2:ext3". Empty labels or extension
// lists are dropped.
std::vector<DialogFilter> parseDialogFilters(const std::string& text);

// The built-in filters of saveFileDialog.
extern const char* const kSaveDialogFilters[2];

ko::Path openFolderDialog(ko::Path startFolder);
ko::Path openFileDialog(const ko::TextFragment& filters, ko::Path startFolder);
// A chosen name without an extension gets the default name's extension; a
// chosen folder is returned as it is.
ko::Path saveFileDialog(const ko::TextFragment& defaultName, const ko::TextFragment& filters,
                        ko::Path startFolder);
