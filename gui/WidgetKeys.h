// The names of the properties that more than one widget reads, or that one
// widget writes for another to read, and of the style entries the widgets
// share. Each constant holds the very text the panel's builders write
// ("bounds", "color", ...), so a builder may still spell it out.
//
// A key converts to the path of its one symbol. The path is made (and the
// text interned) the first time the key is used, then kept: a read through a
// key copies a path instead of hashing and looking up its text in every
// frame. Nothing is interned at load time, so symbols keep the ids they had
// with the texts written at each read.
// Any thread; the first use of a key interns its text (see Symbol.h), later
// uses neither lock nor allocate.
#pragma once

#include "core/Path.h"

namespace ko
{
// A property name fixed when the program is built: kText must be a char
// array of static storage (a widget's file may name its own keys this way).
template <const char* kText>
struct PropertyKey
{
  static constexpr const char* text() { return kText; }
  const Path& path() const
  {
    static const Path p(kText);
    return p;
  }
  operator const Path&() const { return path(); }
};

namespace widgetKeys
{
namespace detail
{
inline constexpr char kBounds[] = "bounds";
inline constexpr char kColor[] = "color";
inline constexpr char kEnabled[] = "enabled";
inline constexpr char kParam[] = "param";
inline constexpr char kVisible[] = "visible";
inline constexpr char kOpacity[] = "opacity";
inline constexpr char kIndicator[] = "indicator";
inline constexpr char kIndicatorColor[] = "indicator_color";
inline constexpr char kHilight[] = "hilight";
inline constexpr char kHilightColor[] = "hilight_color";
inline constexpr char kSize[] = "size";
inline constexpr char kFeatureScale[] = "feature_scale";
inline constexpr char kStrokeWidth[] = "stroke_width";
inline constexpr char kText[] = "text";
inline constexpr char kTextSize[] = "text_size";
inline constexpr char kTextSpacing[] = "text_spacing";
inline constexpr char kFont[] = "font";
inline constexpr char kAction[] = "action";
inline constexpr char kPopup[] = "popup";
inline constexpr char kFloatSide[] = "float_side";
inline constexpr char kZ[] = "z";
inline constexpr char kScale[] = "scale";
inline constexpr char kPosition[] = "position";
inline constexpr char kPreviousBounds[] = "previous_bounds";
}  // namespace detail

// The four with typed reads on Widget.
// Where the widget lies in its parent, grid units: (x, y, width, height).
inline constexpr PropertyKey<detail::kBounds> kBounds{};
// The widget's main colour (red, green, blue, alpha).
inline constexpr PropertyKey<detail::kColor> kColor{};
// 0 turns input off and draws the widget faded; absent means enabled.
inline constexpr PropertyKey<detail::kEnabled> kEnabled{};
// The path text of the parameter the widget shows and edits.
inline constexpr PropertyKey<detail::kParam> kParam{};

// Drawing.
inline constexpr PropertyKey<detail::kVisible> kVisible{};
inline constexpr PropertyKey<detail::kOpacity> kOpacity{};
inline constexpr PropertyKey<detail::kIndicator> kIndicator{};
inline constexpr PropertyKey<detail::kIndicatorColor> kIndicatorColor{};
// Set by the patcher on the jack under a dragged cord.
inline constexpr PropertyKey<detail::kHilight> kHilight{};
inline constexpr PropertyKey<detail::kHilightColor> kHilightColor{};
inline constexpr PropertyKey<detail::kSize> kSize{};
inline constexpr PropertyKey<detail::kFeatureScale> kFeatureScale{};
inline constexpr PropertyKey<detail::kStrokeWidth> kStrokeWidth{};
inline constexpr PropertyKey<detail::kText> kText{};
inline constexpr PropertyKey<detail::kTextSize> kTextSize{};
inline constexpr PropertyKey<detail::kTextSpacing> kTextSpacing{};
inline constexpr PropertyKey<detail::kFont> kFont{};

// Commands and popups.
inline constexpr PropertyKey<detail::kAction> kAction{};
inline constexpr PropertyKey<detail::kPopup> kPopup{};
inline constexpr PropertyKey<detail::kFloatSide> kFloatSide{};

// Read by a view, written by the popup menu that places and scales it.
inline constexpr PropertyKey<detail::kZ> kZ{};
inline constexpr PropertyKey<detail::kScale> kScale{};
inline constexpr PropertyKey<detail::kPosition> kPosition{};
inline constexpr PropertyKey<detail::kPreviousBounds> kPreviousBounds{};
}  // namespace widgetKeys

// Entries of the drawing style (DrawContext::style) that several widgets read.
namespace styleKeys
{
namespace detail
{
inline constexpr char kMark[] = "mark";
inline constexpr char kShadow[] = "shadow";
inline constexpr char kTrack[] = "track";
inline constexpr char kPanelBg[] = "panel_bg";
inline constexpr char kOpaqueDialBg[] = "opaque_dial_bg";
inline constexpr char kReverseScroll[] = "reverse_scroll";
}  // namespace detail

// Colours.
inline constexpr PropertyKey<detail::kMark> kMark{};
inline constexpr PropertyKey<detail::kShadow> kShadow{};
inline constexpr PropertyKey<detail::kTrack> kTrack{};
inline constexpr PropertyKey<detail::kPanelBg> kPanelBg{};
inline constexpr PropertyKey<detail::kOpaqueDialBg> kOpaqueDialBg{};
// Flags.
inline constexpr PropertyKey<detail::kReverseScroll> kReverseScroll{};
}  // namespace styleKeys
}  // namespace ko
