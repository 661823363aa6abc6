/*
 * Checks the SVG reader through parseSvgImage: path commands, arcs, basic shapes, paints,
 * visibility, transforms, root size and viewBox, and broken or damaged text. Every path comes back
 * as cubic points: a start point followed by three per segment. A path therefore holds 3n+1
 * points, and points 0, 3, 6 and so on are the segment ends. The helpers wrap a body in a 100 x
 * 100 root, pick out those ends, evaluate a segment and compare point lists within 1e-3.
 */
#include "gui/SvgImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using ko::SvgImage;
using ko::SvgPath;
using ko::SvgPoint;

namespace
{

// Passes pointer and size, so text with embedded zero bytes, as in the damaged icons below,
// reaches the reader whole.
std::unique_ptr<SvgImage> parse(const std::string& text)
{
  return ko::parseSvgImage(text.data(), text.size());
}

std::unique_ptr<SvgImage> parseBody(const std::string& body)
{
  return parse("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + body +
               "</svg>");
}

// The ends of the cubic segments: point 0, 3, 6, ...
std::vector<SvgPoint> ends(const SvgPath& p)
{
  std::vector<SvgPoint> r;
  for (size_t i = 0; i < p.points.size(); i += 3)
    r.push_back(p.points[i]);
  return r;
}

// Bernstein form of segment s, which uses points 3s to 3s+3; t = 0 gives its start and t = 1 its
// end.
SvgPoint cubicAt(const SvgPath& p, size_t segment, float t)
{
  const SvgPoint* q = &p.points[segment * 3];
  const float u = 1.f - t;
  return {u * u * u * q[0].x + 3 * u * u * t * q[1].x + 3 * u * t * t * q[2].x + t * t * t * q[3].x,
          u * u * u * q[0].y + 3 * u * u * t * q[1].y + 3 * u * t * t * q[2].y +
              t * t * t * q[3].y};
}

void expectPoints(const std::vector<SvgPoint>& got, const std::vector<SvgPoint>& want,
                  const std::string& what)
{
  // An ASSERT in a helper returns from the helper only: on a size mismatch the points are skipped,
  // but the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
  {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << what << " point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << what << " point " << i;
  }
}

}  // namespace

TEST(SvgImage, PathCommandsGiveTheRightSegmentEnds)
{
  struct Case
  {
    const char* d;
    bool closed;
    std::vector<SvgPoint> ends;
  };
  // In the relative case, l20 20 from (10, 20) reaches (30, 40), h10 reaches (40, 40) and v-10
  // reaches (40, 30). Then z adds a closing segment back to (10, 20), so a closed path ends on its
  // start. In "M1e1-5.5.5 1" a sign or a second decimal point starts a new number: 10, -5.5, .5,
  // 1.
  const Case cases[] = {
      {"M10 20 L30 40", false, {{10, 20}, {30, 40}}},
      {"m10 20 l20 20 h10 v-10 z", true, {{10, 20}, {30, 40}, {40, 40}, {40, 30}, {10, 20}}},
      {"M10 20 H 50 V 60 L 10 60 Z", true, {{10, 20}, {50, 20}, {50, 60}, {10, 60}, {10, 20}}},
      {"M0 0 10 0 10 10", false, {{0, 0}, {10, 0}, {10, 10}}},  // implicit lines after M
      {"m5 5 10 0 0 10", false, {{5, 5}, {15, 5}, {15, 15}}},   // relative implicit lines
      {"M1e1-5.5.5 1", false, {{10, -5.5f}, {0.5f, 1}}},        // compact numbers
      {"M0,0C10,0,20,10,20,20", false, {{0, 0}, {20, 20}}},
      {"M0 0 c10 0 20 10 20 20 s10 20 20 20", false, {{0, 0}, {20, 20}, {40, 40}}},
      {"M0 0 Q10 10 20 0 T40 0", false, {{0, 0}, {20, 0}, {40, 0}}},
      {"M0 0 q10 10 20 0 t20 0", false, {{0, 0}, {20, 0}, {40, 0}}},
      {"M10 10 L20 10 L20 20 Z L 0 0",
       true,
       {{10, 10}, {20, 10}, {20, 20}, {10, 10}}},  // first path only
  };
  for (const Case& c : cases)
  {
    auto img = parseBody(std::string("<path d=\"") + c.d + "\"/>");
    ASSERT_TRUE(img) << c.d;
    ASSERT_EQ(img->shapes.size(), 1u) << c.d;
    ASSERT_GE(img->shapes[0].paths.size(), 1u) << c.d;
    const SvgPath& p = img->shapes[0].paths[0];
    EXPECT_EQ(p.points.size() % 3, 1u) << c.d;
    EXPECT_EQ(p.closed, c.closed) << c.d;
    expectPoints(ends(p), c.ends, c.d);
  }
}

TEST(SvgImage, SubpathsAfterCloseStartAtTheClosedStart)
{
  // After Z the relative l5 5 starts from the closed subpath's start (10, 10), not from (20, 20),
  // giving (15, 15) and then (20, 15); M then opens a third path.
  auto img = parseBody("<path d=\"M10 10 L20 10 L20 20 Z l5 5 l5 0 M50 50 L60 60\"/>");
  ASSERT_TRUE(img);
  ASSERT_EQ(img->shapes[0].paths.size(), 3u);
  expectPoints(ends(img->shapes[0].paths[1]), {{10, 10}, {15, 15}, {20, 15}}, "after z");
  EXPECT_FALSE(img->shapes[0].paths[1].closed);
  expectPoints(ends(img->shapes[0].paths[2]), {{50, 50}, {60, 60}}, "after M");
}

TEST(SvgImage, SmoothAndQuadraticControlPoints)
{
  auto img = parseBody(
      "<path d=\"M0 0 C10 0 20 10 20 20 S30 40 40 40\"/><path d=\"M0 0 Q10 10 20 0 T40 0\"/>");
  ASSERT_TRUE(img);
  ASSERT_EQ(img->shapes.size(), 2u);
  // C ends at (20, 20) with second control (20, 10); the reflection is 2 * (20, 20) - (20, 10) =
  // (20, 30), which is point 4, the first control of the S segment.
  const SvgPath& s = img->shapes[0].paths[0];
  // The first control of S mirrors the previous second control around (20, 20).
  EXPECT_NEAR(s.points[4].x, 20.f, 1e-4);
  EXPECT_NEAR(s.points[4].y, 30.f, 1e-4);
  const SvgPath& q = img->shapes[1].paths[0];
  // A quadratic (10, 10) becomes cubic controls at 2/3 towards it from each end.
  EXPECT_NEAR(q.points[1].x, 20.f / 3.f, 1e-4);
  EXPECT_NEAR(q.points[1].y, 20.f / 3.f, 1e-4);
  // The second control is 2/3 of the way from (20, 0) to (10, 10): (20 - 20/3, 20/3) = (40/3,
  // 20/3).
  EXPECT_NEAR(q.points[2].x, 40.f / 3.f, 1e-4);
  EXPECT_NEAR(q.points[2].y, 20.f / 3.f, 1e-4);
  // T reflects the control point (10, 10) around (20, 0) to (30, -10).
  EXPECT_NEAR(q.points[4].x, 20.f + 2.f / 3.f * 10.f, 1e-4);
  EXPECT_NEAR(q.points[4].y, -20.f / 3.f, 1e-4);
}

TEST(SvgImage, ArcsFollowTheCircle)
{
  struct Case
  {
    const char* d;
    float cx, cy, r;
    SvgPoint mid;  // the point the arc passes half way
  };
  // Each arc spans the half circle over the chord (0, 0)-(20, 0) with centre (10, 0). The sweep
  // flag picks which half: sweep 1 passes (10, -10) and sweep 0 passes (10, 10). Arc flags are
  // single digits, so "0120 0" reads as 0, 1, 20, 0. A radius of 5 cannot reach across a chord of
  // 20, so it grows to 10.
  const Case cases[] = {
      {"M0 0 A10 10 0 0 1 20 0", 10, 0, 10, {10, -10}},
      {"M0 0 A10 10 0 0 0 20 0", 10, 0, 10, {10, 10}},
      {"M0 0a10 10 0 0120 0", 10, 0, 10, {10, -10}},   // flags written without separators
      {"M0 0 A5 5 0 0 1 20 0", 10, 0, 10, {10, -10}},  // radius too small: scaled up
  };
  for (const Case& c : cases)
  {
    auto img = parseBody(std::string("<path d=\"") + c.d + "\" fill=\"none\" stroke=\"black\"/>");
    ASSERT_TRUE(img) << c.d;
    const SvgPath& p = img->shapes[0].paths[0];
    // A half circle comes out as two cubic segments, so point 3 is the half-way point checked
    // against mid.
    const size_t segments = (p.points.size() - 1) / 3;
    ASSERT_EQ(segments, 2u) << c.d;
    for (size_t s = 0; s < segments; ++s)
      for (float t : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
      {
        SvgPoint pt = cubicAt(p, s, t);
        // A cubic only approximates a circle, hence the looser 0.05 on the distance from the
        // centre.
        EXPECT_NEAR(std::hypot(pt.x - c.cx, pt.y - c.cy), c.r, 0.05f) << c.d;
      }
    EXPECT_NEAR(p.points[3].x, c.mid.x, 1e-3) << c.d;
    EXPECT_NEAR(p.points[3].y, c.mid.y, 1e-3) << c.d;
    EXPECT_NEAR(p.points.back().x, 20.f, 1e-4) << c.d;
    EXPECT_NEAR(p.points.back().y, 0.f, 1e-4) << c.d;
  }
  // A zero radius is a straight line.
  auto line = parseBody("<path d=\"M0 0 A0 10 0 0 1 20 0\"/>");
  ASSERT_TRUE(line);
  expectPoints(ends(line->shapes[0].paths[0]), {{0, 0}, {20, 0}}, "zero radius");
}

TEST(SvgImage, BasicShapes)
{
  struct Case
  {
    const char* element;
    size_t segments;
    bool closed;
    float bounds[4];
  };
  // Bounds are minX, minY, maxX, maxY, so the first rect spans 10 to 40 and 20 to 60. A corner
  // radius doubles the segments to 8, and rx 50 on a 10 x 10 rect still stays within its bounds. A
  // polygon gets a closing segment, so 3 points give 3 segments, while the open polyline gets 2.
  const Case cases[] = {
      {"<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>", 4, true, {10, 20, 40, 60}},
      {"<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" rx=\"5\"/>", 8, true, {10, 20, 40, 60}},
      {"<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" rx=\"50\" ry=\"50\"/>",
       8,
       true,
       {0, 0, 10, 10}},
      {"<circle cx=\"50\" cy=\"40\" r=\"10\"/>", 4, true, {40, 30, 60, 50}},
      {"<ellipse cx=\"50\" cy=\"40\" rx=\"20\" ry=\"10\"/>", 4, true, {30, 30, 70, 50}},
      {"<line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"40\"/>", 1, false, {1, 2, 30, 40}},
      {"<polyline points=\"0,0 10,0 10,10\"/>", 2, false, {0, 0, 10, 10}},
      {"<polygon points=\"0 0, 10 0, 10 10\"/>", 3, true, {0, 0, 10, 10}},
  };
  for (const Case& c : cases)
  {
    auto img = parseBody(c.element);
    ASSERT_TRUE(img) << c.element;
    ASSERT_EQ(img->shapes.size(), 1u) << c.element;
    const ko::SvgShape& shape = img->shapes[0];
    ASSERT_EQ(shape.paths.size(), 1u) << c.element;
    EXPECT_EQ((shape.paths[0].points.size() - 1) / 3, c.segments) << c.element;
    EXPECT_EQ(shape.paths[0].closed, c.closed) << c.element;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(shape.bounds[i], c.bounds[i], 0.01f) << c.element << " bound " << i;
  }
  // Degenerate shapes draw nothing.
  auto none = parseBody("<rect width=\"0\" height=\"10\"/><circle r=\"0\"/><ellipse "
                        "rx=\"3\"/><polygon points=\"1\"/>");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->shapes.empty());
}

TEST(SvgImage, PaintsOpacitiesAndStrokeStyle)
{
  auto img = parseBody(
      "<g fill=\"#00ff00\" stroke=\"red\" stroke-width=\"3\" opacity=\"0.5\">"
      "  <rect width=\"10\" height=\"10\"/>"
      "  <rect width=\"10\" height=\"10\" fill=\"#f00\" fill-opacity=\"0.5\" stroke=\"none\" "
      "opacity=\"0.5\"/>"
      "  <rect width=\"10\" height=\"10\" fill=\"rgb(0, 0, 255)\" style=\"fill: rgb(100%, 0%, 0%); "
      "stroke-linecap: round\"/>"
      "  <rect width=\"10\" height=\"10\" fill=\"none\" stroke-linecap=\"square\" "
      "stroke-linejoin=\"bevel\" "
      "        stroke-opacity=\"0.25\"/>"
      "  <rect width=\"10\" height=\"10\" stroke-linejoin=\"round\" fill=\"url(#gradient)\"/>"
      "</g>"
      "<rect width=\"10\" height=\"10\"/>");
  ASSERT_TRUE(img);
  ASSERT_EQ(img->shapes.size(), 6u);
  const auto& s = img->shapes;
  using ko::SvgLineCap;
  using ko::SvgLineJoin;
  using ko::SvgPaintType;
  // Colours pack alpha in the top byte, then blue, green and red: #00ff00 is 0xff00ff00 and red is
  // 0xff0000ff.
  EXPECT_EQ(s[0].fill.type, SvgPaintType::kColor);
  EXPECT_EQ(s[0].fill.color, 0xff00ff00u);
  EXPECT_EQ(s[0].stroke.color, 0xff0000ffu);
  EXPECT_FLOAT_EQ(s[0].strokeWidth, 3.f);
  EXPECT_FLOAT_EQ(s[0].opacity, 0.5f);
  EXPECT_EQ(s[0].lineCap, SvgLineCap::kButt);
  EXPECT_EQ(s[0].lineJoin, SvgLineJoin::kMiter);

  // fill-opacity goes into the colour's alpha, while opacity is kept apart as its own multiplier.
  EXPECT_EQ(s[1].fill.color, 0x800000ffu);  // alpha 0.5 of 255 rounds to 128
  EXPECT_EQ(s[1].stroke.type, SvgPaintType::kNone);
  EXPECT_FLOAT_EQ(s[1].opacity, 0.25f);  // group and element opacity multiply

  EXPECT_EQ(s[2].fill.color,
            0xff0000ffu);  // the style attribute wins over the presentation attribute
  EXPECT_EQ(s[2].lineCap, SvgLineCap::kRound);

  EXPECT_EQ(s[3].fill.type, SvgPaintType::kNone);
  EXPECT_EQ(s[3].lineCap, SvgLineCap::kSquare);
  EXPECT_EQ(s[3].lineJoin, SvgLineJoin::kBevel);
  // The inherited red stroke with stroke-opacity 0.25 gets 0.25 * 255 = 63.75, which rounds to 64,
  // alpha 0x40.
  EXPECT_EQ(s[3].stroke.color, 0x400000ffu);

  EXPECT_EQ(s[4].lineJoin, SvgLineJoin::kRound);
  EXPECT_EQ(s[4].fill.type, SvgPaintType::kNone);  // gradients are not read

  auto thin = parseBody("<rect width=\"4\" height=\"4\" stroke=\"red\" stroke-width=\"0\"/>");
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->shapes[0].stroke.type, SvgPaintType::kNone);  // a zero-width stroke draws nothing

  // Outside the group: the defaults (black fill, no stroke, width 1, opaque).
  EXPECT_EQ(s[5].fill.color, 0xff000000u);
  EXPECT_EQ(s[5].stroke.type, SvgPaintType::kNone);
  EXPECT_FLOAT_EQ(s[5].strokeWidth, 1.f);
  EXPECT_FLOAT_EQ(s[5].opacity, 1.f);
}

TEST(SvgImage, HiddenAndNonDrawnContent)
{
  // Content inside defs, a comment and text gives no shape. Hidden content stays as invisible
  // shapes: the circle under display none, the hidden rect, and then the 7 x 7 rect.
  auto img = parseBody("<defs><rect id=\"r\" width=\"5\" height=\"5\"/></defs>"
                       "<g display=\"none\"><g><circle r=\"4\"/></g></g>"
                       "<rect width=\"5\" height=\"5\" visibility=\"hidden\"/>"
                       "<!-- <rect width=\"5\" height=\"5\"/> -->"
                       "<text>label</text>"
                       "<rect width=\"7\" height=\"7\"/>");
  ASSERT_TRUE(img);
  ASSERT_EQ(img->shapes.size(), 3u);
  EXPECT_FALSE(img->shapes[0].visible);  // inside display none
  EXPECT_FALSE(img->shapes[1].visible);  // visibility hidden
  EXPECT_TRUE(img->shapes[2].visible);
  EXPECT_FLOAT_EQ(img->shapes[2].bounds[2], 7.f);
}

TEST(SvgImage, TransformsNestAndScaleStrokes)
{
  auto img = parseBody(
      "<g transform=\"translate(10, 20)\">"
      "  <g transform=\"scale(2)\"><line x1=\"1\" y1=\"1\" x2=\"2\" y2=\"1\" stroke=\"black\" "
      "stroke-width=\"1.5\"/></g>"
      "  <line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"0\" transform=\"rotate(90)\"/>"
      "  <line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"0\" transform=\"rotate(180 5 0)\"/>"
      "  <line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" transform=\"matrix(1 0 0 1 3 4) scale(2 3)\"/>"
      "  <line x1=\"0\" y1=\"10\" x2=\"0\" y2=\"0\" transform=\"skewX(45)\"/>"
      "</g>");
  ASSERT_TRUE(img);
  ASSERT_EQ(img->shapes.size(), 5u);
  // The group translate applies after the inner scale: (1, 1) doubles to (2, 2), then moves to
  // (12, 22), and the 1.5 stroke doubles to 3.
  expectPoints(ends(img->shapes[0].paths[0]), {{12, 22}, {14, 22}}, "translate then scale");
  EXPECT_FLOAT_EQ(img->shapes[0].strokeWidth, 3.f);
  // rotate(90) takes (10, 0) to (0, 10); adding the group translate gives (10, 30).
  expectPoints(ends(img->shapes[1].paths[0]), {{10, 20}, {10, 30}}, "rotate");
  // About (5, 0), a 180 degree turn swaps (0, 0) and (10, 0); translated, they become (20, 20) and
  // (10, 20).
  expectPoints(ends(img->shapes[2].paths[0]), {{20, 20}, {10, 20}}, "rotate about a point");
  // Transforms in one list apply right to left: scale(2 3) takes (1, 1) to (2, 3), the matrix
  // moves it to (5, 7), and the group moves it to (15, 27).
  expectPoints(ends(img->shapes[3].paths[0]), {{13, 24}, {15, 27}}, "matrix then scale");
  // skewX(45) adds y to x: (0, 10) becomes (10, 10), then (20, 30) after the translate.
  expectPoints(ends(img->shapes[4].paths[0]), {{20, 30}, {10, 20}}, "skewX");
  EXPECT_EQ(img->shapes[4].fill.type, ko::SvgPaintType::kNone);  // lines are never filled
}

TEST(SvgImage, ViewBoxAndSizes)
{
  struct Case
  {
    const char* root;
    float width, height;
    SvgPoint mapped;    // where the user point (10, 5) lands
    float strokeWidth;  // of a stroke 1 wide
  };
  // The user point (10, 5) is scaled from the viewBox to the size: 48 / 24 = 2 gives (20, 10) and
  // a stroke of 2. With 48 x 48 over a 24 x 12 viewBox the uniform scale is 2, and the 24 pixel
  // tall drawing is centred with 12 above it, so y is 10 + 12 = 22. With preserveAspectRatio none
  // the scales are 2 and 4, and the stroke scales by sqrt(2 * 4).
  const Case cases[] = {
      {"<svg width=\"48\" height=\"24\" viewBox=\"0 0 24 12\">", 48, 24, {20, 10}, 2},
      {"<svg width=\"48px\" height=\"48px\" viewBox=\"0 0 24 12\">",
       48,
       48,
       {20, 22},
       2},  // centred
      {"<svg width=\"48\" height=\"48\" viewBox=\"0 0 24 12\" preserveAspectRatio=\"none\">",
       48,
       48,
       {20, 20},
       std::sqrt(8.f)},
      {"<svg viewBox=\"10 5 20 10\">", 20, 10, {0, 0}, 1},
      {"<svg width=\"1in\" height=\"0.5in\">", 96, 48, {10, 5}, 1},
      {"<svg width=\"72pt\" height=\"100%\" viewBox=\"0 0 24 24\">", 96, 96, {40, 20}, 4},
      {"<svg>", 10, 5, {10, 5}, 1},  // no size: the drawing's extent
  };
  // A viewBox alone sets the size to 20 x 10 and moves its origin (10, 5) to (0, 0). For units,
  // 1in is 96 and 72pt is 96; the 100% height comes out 96 here, so the 24 x 24 viewBox scales by
  // 4.
  for (const Case& c : cases)
  {
    std::string text =
        std::string(c.root) +
        "<line x1=\"10\" y1=\"5\" x2=\"0\" y2=\"0\" stroke=\"black\" stroke-width=\"1\"/></svg>";
    auto img = parse(text);
    ASSERT_TRUE(img) << c.root;
    EXPECT_NEAR(img->width, c.width, 1e-3) << c.root;
    EXPECT_NEAR(img->height, c.height, 1e-3) << c.root;
    ASSERT_EQ(img->shapes.size(), 1u);
    EXPECT_NEAR(img->shapes[0].paths[0].points[0].x, c.mapped.x, 1e-3) << c.root;
    EXPECT_NEAR(img->shapes[0].paths[0].points[0].y, c.mapped.y, 1e-3) << c.root;
    EXPECT_NEAR(img->shapes[0].strokeWidth, c.strokeWidth, 1e-3) << c.root;
  }
  // 2.54 cm and 25.4 mm are each one inch, or 96 pixels.
  auto cm = parse("<svg width=\"2.54cm\" height=\"25.4mm\"/>");
  ASSERT_TRUE(cm);
  EXPECT_NEAR(cm->width, 96.f, 1e-3);
  EXPECT_NEAR(cm->height, 96.f, 1e-3);
}

TEST(SvgImage, BadInputFailsOrStopsCleanly)
{
  // No root element, or a document cut off inside markup: no image.
  for (const char* text :
       {"", "hello", "<g><rect width=\"1\" height=\"1\"/></g>", "<svg width=\"10\"",
        "<svg><rect width=\"1", "<svg><!-- open", "<svg><rect width=1 height=2/></svg>"})
  {
    // Unquoted attribute values, as in the last text, also fail the whole document.
    EXPECT_FALSE(parse(text)) << text;
  }
  EXPECT_FALSE(ko::parseSvgImage(nullptr, 10));
  // Broken path data keeps what came before the error.
  auto img = parseBody("<path d=\"M0 0 L10 10 L20 x30 40\"/><path d=\"L5 5\"/><path d=\"M1 1 Q2\"/>"
                       "<path d=\"M0 0 L1e999 1e-999\"/>");
  ASSERT_TRUE(img);
  // Only the first and the last path give shapes; "L5 5", which starts without M, and "M1 1 Q2",
  // which has no whole segment, give none. Shape 1 is therefore the overflowing one.
  ASSERT_EQ(img->shapes.size(), 2u);
  expectPoints(ends(img->shapes[0].paths[0]), {{0, 0}, {10, 10}}, "stops at error");
  for (const SvgPoint& p : img->shapes[1].paths[0].points)
  {
    EXPECT_TRUE(std::isfinite(p.x));
    EXPECT_TRUE(std::isfinite(p.y));
  }
  // Extra closing tags and unknown elements are ignored.
  auto odd = parse(
      "<?xml version=\"1.0\"?><!DOCTYPE svg [ <!ENTITY a \"b\"> ]><svg width=\"4\" height=\"4\">"
      "</g></g><unknown a='1'><rect width='2' height='2'/></unknown></svg></svg>");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->shapes.size(), 1u);
}

TEST(SvgImage, EveryCutOffOrDamagedIconParsesSafely)
{
  // An icon with every kind of element, cut off at each byte and with each
  // byte replaced: the reader either fails or gives well-formed shapes.
  const std::string icon =
      "<?xml version=\"1.0\"?><svg width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
      "<g transform=\"translate(1 1) rotate(10 12 12)\" opacity=\".8\" "
      "style=\"stroke:#123;stroke-width:1.5\">"
      "<path d=\"M2 3h4v5H2zm8 0c1 2 3 2 4 0s3-2 4 0q1 2 2 0t2 0a3 2 30 1 0 -4 4l-2-1z\"/>"
      "<rect x=\"1\" y=\"14\" width=\"6\" height=\"6\" rx=\"1\"/><circle cx=\"12\" cy=\"17\" "
      "r=\"3\"/>"
      "<ellipse cx=\"19\" cy=\"17\" rx=\"3\" ry=\"2\"/><line x1=\"0\" y1=\"23\" x2=\"24\" "
      "y2=\"23\"/>"
      "<polyline points=\"0,0 4,4 8,0\"/><polygon points=\"16,0 20,4 24,0\"/></g></svg>";
  // A parse may fail, but any image it does give must be finite, and each of its shapes must hold
  // paths of at least one whole segment, with 3n+1 points.
  auto check = [](const std::string& text)
  {
    auto img = parse(text);
    if (!img)
      return;
    EXPECT_TRUE(std::isfinite(img->width) && std::isfinite(img->height));
    for (const ko::SvgShape& s : img->shapes)
    {
      EXPECT_FALSE(s.paths.empty());
      EXPECT_TRUE(std::isfinite(s.strokeWidth) && s.strokeWidth >= 0.f);
      for (const SvgPath& p : s.paths)
      {
        ASSERT_GE(p.points.size(), 4u);
        ASSERT_EQ(p.points.size() % 3, 1u);
        for (const SvgPoint& pt : p.points)
          ASSERT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y));
      }
    }
  };
  auto whole = parse(icon);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->shapes.size(), 7u);
  // Every prefix is parsed, from empty to one byte short; then every byte is replaced by each of
  // nine characters, so each byte gets nine more parses.
  for (size_t n = 0; n < icon.size(); ++n)
    check(icon.substr(0, n));
  for (size_t i = 0; i < icon.size(); ++i)
    for (char c : {'\0', '<', '>', '"', '-', '.', 'e', '9', 'z'})
    {
      std::string damaged = icon;
      damaged[i] = c;
      check(damaged);
    }
}
