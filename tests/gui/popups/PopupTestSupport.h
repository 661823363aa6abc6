// Popups in a widget tree of their own, opened the way the editor opens
// them, with frames of a chosen length and a recording NanoVG to draw into.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Message.h"
#include "core/PropertyTree.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "gui/WidgetCollection.h"
#include "gui/popups/PopupMenu.h"
#include "support/RecordingNanoVG.h"

namespace popuptest
{
Value rect(float x, float y, float w, float h);
Value color(float r, float g, float b, float a);
std::string addresses(const MessageList& list);
int countAddress(const MessageList& list, const char* address);

// Sets "visible" on every widget of the tree, as the editor does once its
// panel is built.
void showAllWidgets(WidgetCollection root);

// The editor's opening sequence: the requester's properties, the target,
// "do/update_paths", the content bounds and the states.
void openPopup(ko::PopupMenu& popup, ko::Rect targetBounds, ko::Rect contentBounds,
               bool atOnce = true, const char* target = "");

class PopupFixture : public ::testing::Test
{
 protected:
  PopupFixture();

  template <typename T>
  T& add(const char* key)
  {
    root_.addWidget<T>(
        key, {{"bounds", rect(0, 0, 0, 0)}, {"visible", Value(false)}, {"z", Value(-2.f)}});
    showAllWidgets(root_);
    return static_cast<T&>(*root_[key]);
  }

  DrawContext context(float grid = 60.f);
  // n frames of ms each; the replies of all of them.
  MessageList frames(ko::PopupMenu& popup, int n, int ms);
  // Draws the popup as its parent view would (translated to its bounds).
  void draw(ko::PopupMenu& popup, float grid);

  ko::WidgetTree tree_;
  WidgetCollection root_{&tree_};
  ko::test::RecordingNanoVG nvg_;
  DrawingResources resources_;
  ko::PropertyTree style_;
};
}  // namespace popuptest
