/*
 * Parses SVG text into an SvgImage of shapes whose outlines are cubic Bezier chains in final image
 * coordinates. Parser scans tags with a small XML scanner. It keeps a stack of inherited State per
 * open element, with a parallel flag for content that is not drawn. Each drawable element becomes
 * paths through PathBuilder, and _addShape transforms and stores them. After the last tag,
 * _finishImage maps the root viewBox onto the image size, scales stroke widths and computes the
 * bounds used in drawing. Unterminated markup or unquoted attribute values make the parse return
 * null, while bad path data only cuts a path short.
 */
#include "gui/SvgImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace ko
{
namespace
{

constexpr float kPi = 3.14159265358979323846f;
// Control-point distance of a cubic quarter circle of radius 1.
constexpr float kKappa = 0.5522847493f;

// Affine transform: x' = a x + c y + e, y' = b x + d y + f.
struct Xform
{
  float a{1.f}, b{0.f}, c{0.f}, d{1.f}, e{0.f}, f{0.f};

  SvgPoint apply(SvgPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The square root of the absolute determinant is the average length scale; scale(2 8) gives 4.
  // Stroke widths are multiplied by it.
  float averageScale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

// The transform that applies `second` first, then `first`.
Xform multiply(const Xform& first, const Xform& second)
{
  // Matrix product first x second, with columns (a, b), (c, d) and translation (e, f).
  Xform r;
  r.a = first.a * second.a + first.c * second.b;
  r.b = first.b * second.a + first.d * second.b;
  r.c = first.a * second.c + first.c * second.d;
  r.d = first.b * second.c + first.d * second.d;
  r.e = first.a * second.e + first.c * second.f + first.e;
  r.f = first.b * second.e + first.d * second.f + first.f;
  return r;
}

bool isSpace(char ch)
{
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
}
bool isDigit(char ch)
{
  return ch >= '0' && ch <= '9';
}

std::string_view trim(std::string_view s)
{
  while (!s.empty() && isSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

// Reads a number in the SVG form (sign, digits, fraction, exponent) without
// the C locale functions, so a host's locale cannot change the result.
// Advances `s` past it; false when there is no number at the start.
bool readNumber(std::string_view& s, float& out)
{
  // Digits are accumulated into a double mantissa with a separate decimal exponent, and combined
  // once at the end.
  size_t i = 0;
  const size_t n = s.size();
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-'))
  {
    negative = s[i] == '-';
    ++i;
  }
  double mantissa = 0.0;
  int exponent = 0;
  bool anyDigits = false;
  while (i < n && isDigit(s[i]))
  {
    // Once the mantissa reaches 1e17, further integer digits only raise the exponent, so a
    // 20-digit integer keeps 18 digits and gets exponent 2.
    if (mantissa < 1e17)
      mantissa = mantissa * 10.0 + (s[i] - '0');
    else
      ++exponent;
    anyDigits = true;
    ++i;
  }
  if (i < n && s[i] == '.')
  {
    ++i;
    while (i < n && isDigit(s[i]))
    {
      // A fraction digit lowers the exponent only when it is kept; digits past that precision are
      // dropped.
      if (mantissa < 1e17)
      {
        mantissa = mantissa * 10.0 + (s[i] - '0');
        --exponent;
      }
      anyDigits = true;
      ++i;
    }
  }
  // A lone sign or "." is not a number, and s is left unchanged.
  if (!anyDigits)
    return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E'))
  {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < n && (s[j] == '+' || s[j] == '-'))
    {
      expNegative = s[j] == '-';
      ++j;
    }
    // An "e" with no digits after it is not consumed, so "2e" reads 2 and leaves "e" for the
    // caller.
    if (j < n && isDigit(s[j]))
    {
      int e = 0;
      while (j < n && isDigit(s[j]))
      {
        // Exponent digits beyond this size are read but not added, so e cannot overflow int.
        if (e < 10000)
          e = e * 10 + (s[j] - '0');
        ++j;
      }
      exponent += expNegative ? -e : e;
      i = j;
    }
  }
  double value = mantissa;
  if (exponent != 0)
    value *= std::pow(10.0, static_cast<double>(std::clamp(exponent, -400, 400)));
  if (negative)
    value = -value;
  // Infinite, NaN or huge results become 0, so later float math never sees them.
  if (!std::isfinite(value) || std::fabs(value) > 1e30)
    value = 0.0;
  out = static_cast<float>(value);
  s.remove_prefix(i);
  return true;
}

void skipSeparators(std::string_view& s)
{
  while (!s.empty() && (isSpace(s.front()) || s.front() == ','))
    s.remove_prefix(1);
}

// Reads a list of numbers separated by spaces and commas.
std::vector<float> readNumberList(std::string_view s)
{
  // Stops at the first token that is not a number and returns the numbers read before it.
  std::vector<float> values;
  for (;;)
  {
    skipSeparators(s);
    float v = 0.f;
    if (!readNumber(s, v))
      break;
    values.push_back(v);
  }
  return values;
}

enum class Axis
{
  kX,
  kY,
  kOther
};

struct LengthContext
{
  float dpi{96.f};
  float viewWidth{100.f};
  float viewHeight{100.f};
};

// A length with an optional unit, in pixels. False when no number.
bool readLength(std::string_view s, const LengthContext& ctx, Axis axis, float& out,
                bool* isPercent = nullptr)
{
  s = trim(s);
  float v = 0.f;
  if (!readNumber(s, v))
    return false;
  s = trim(s);
  if (isPercent)
    *isPercent = false;
  // Units convert at ctx.dpi: at 96 dpi, 12pt is 16 px and 1in is 96 px. An unknown unit keeps the
  // bare number.
  if (s.empty() || s == "px")
    out = v;
  else if (s == "pt")
    out = v * ctx.dpi / 72.f;
  else if (s == "pc")
    out = v * ctx.dpi / 6.f;
  else if (s == "in")
    out = v * ctx.dpi;
  else if (s == "cm")
    out = v * ctx.dpi / 2.54f;
  else if (s == "mm")
    out = v * ctx.dpi / 25.4f;
  else if (s == "%")
  {
    if (isPercent)
      *isPercent = true;
    // A percentage along x or y uses the viewBox width or height; any other uses the diagonal
    // divided by the square root of 2, so 10% of a 100 x 100 view is 10.
    float ref =
        axis == Axis::kX ? ctx.viewWidth
        : axis == Axis::kY
            ? ctx.viewHeight
            : std::sqrt(0.5f * (ctx.viewWidth * ctx.viewWidth + ctx.viewHeight * ctx.viewHeight));
    out = v / 100.f * ref;
  }
  else
    out = v;
  return true;
}

// Each argument is masked to 8 bits and placed with red in the low byte and alpha in the top byte.
uint32_t packColor(unsigned r, unsigned g, unsigned b, unsigned a = 255)
{
  return (r & 0xffu) | ((g & 0xffu) << 8) | ((b & 0xffu) << 16) | ((a & 0xffu) << 24);
}

int hexValue(char ch)
{
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  return -1;
}

struct NamedColor
{
  const char* name;
  uint32_t rgb;  // 0xRRGGBB
};

const NamedColor kNamedColors[] = {
    {"black", 0x000000},    {"white", 0xffffff},     {"red", 0xff0000},
    {"green", 0x008000},    {"lime", 0x00ff00},      {"blue", 0x0000ff},
    {"yellow", 0xffff00},   {"cyan", 0x00ffff},      {"aqua", 0x00ffff},
    {"magenta", 0xff00ff},  {"fuchsia", 0xff00ff},   {"gray", 0x808080},
    {"grey", 0x808080},     {"silver", 0xc0c0c0},    {"maroon", 0x800000},
    {"olive", 0x808000},    {"navy", 0x000080},      {"purple", 0x800080},
    {"teal", 0x008080},     {"orange", 0xffa500},    {"darkgray", 0xa9a9a9},
    {"darkgrey", 0xa9a9a9}, {"lightgray", 0xd3d3d3}, {"lightgrey", 0xd3d3d3},
};

// Reads one rgb() component with an optional trailing %, clamped to 0..255; "50%" gives 127.5,
// rounded to 128. A missing number gives 0 and leaves s unchanged.
unsigned colorComponent(std::string_view& s)
{
  skipSeparators(s);
  float v = 0.f;
  if (!readNumber(s, v))
    return 0;
  s = trim(s);
  if (!s.empty() && s.front() == '%')
  {
    s.remove_prefix(1);
    v = v * 255.f / 100.f;
  }
  return static_cast<unsigned>(std::lround(std::clamp(v, 0.f, 255.f)));
}

// A paint value. "none", gradients (url) and unknown texts give no paint.
SvgPaint readPaint(std::string_view s)
{
  s = trim(s);
  SvgPaint paint;
  // Empty, none, transparent and any url(...) reference return the default SvgPaint, just like an
  // unrecognised text.
  if (s.empty() || s == "none" || s == "transparent" || s.substr(0, 3) == "url")
    return paint;
  paint.type = SvgPaintType::kColor;
  if (s.front() == '#')
  {
    std::string_view hex = s.substr(1);
    int v[6];
    // Only 3- and 6-digit forms are read. Multiplying by 17 doubles each short digit, so #f80
    // becomes ff, 88, 00.
    if (hex.size() == 3 || hex.size() == 6)
    {
      for (size_t i = 0; i < hex.size(); ++i)
      {
        v[i] = hexValue(hex[i]);
        if (v[i] < 0)
          return SvgPaint{};
      }
      if (hex.size() == 3)
        paint.color = packColor(unsigned(v[0] * 17), unsigned(v[1] * 17), unsigned(v[2] * 17));
      else
        paint.color = packColor(unsigned(v[0] * 16 + v[1]), unsigned(v[2] * 16 + v[3]),
                                unsigned(v[4] * 16 + v[5]));
      return paint;
    }
    return SvgPaint{};
  }
  if (s.substr(0, 4) == "rgb(" || s.substr(0, 5) == "rgba(")
  {
    // s[3] is 'a' only for "rgba(". Whatever follows the components, including the closing
    // parenthesis, is not read.
    bool hasAlpha = s[3] == 'a';
    s.remove_prefix(hasAlpha ? 5 : 4);
    unsigned r = colorComponent(s);
    unsigned g = colorComponent(s);
    unsigned b = colorComponent(s);
    unsigned a = 255;
    if (hasAlpha)
    {
      skipSeparators(s);
      float av = 1.f;
      // Alpha is a 0..1 number, so 0.5 gives 128. A missing alpha keeps the colour opaque.
      if (readNumber(s, av))
        a = static_cast<unsigned>(std::lround(std::clamp(av, 0.f, 1.f) * 255.f));
    }
    paint.color = packColor(r, g, b, a);
    return paint;
  }
  // currentColor resolves to opaque black.
  if (s == "currentColor")
  {
    paint.color = packColor(0, 0, 0);
    return paint;
  }
  // Names must match exactly, case included. The table stores 0xRRGGBB, so the channels are taken
  // apart and repacked with red in the low byte.
  for (const NamedColor& nc : kNamedColors)
  {
    if (s == nc.name)
    {
      paint.color = packColor((nc.rgb >> 16) & 0xff, (nc.rgb >> 8) & 0xff, nc.rgb & 0xff);
      return paint;
    }
  }
  return SvgPaint{};
}

// A missing number means fully opaque; "50%" gives 0.5. Results are clamped to 0..1.
float readOpacity(std::string_view s)
{
  s = trim(s);
  float v = 1.f;
  if (!readNumber(s, v))
    return 1.f;
  if (!s.empty() && s.front() == '%')
    v /= 100.f;
  return std::clamp(v, 0.f, 1.f);
}

// A transform list, e.g. "translate(10 20) rotate(45)".
Xform readTransform(std::string_view s)
{
  // Each entry is composed on the right, so the first listed acts last on points: "translate(10
  // 20) scale(2)" maps (1, 1) to (12, 22).
  Xform total;
  for (;;)
  {
    skipSeparators(s);
    if (s.empty())
      break;
    // A missing "(" or ")" ends the list, keeping the transforms read so far.
    size_t open = s.find('(');
    if (open == std::string_view::npos)
      break;
    std::string_view name = trim(s.substr(0, open));
    size_t close = s.find(')', open);
    if (close == std::string_view::npos)
      break;
    std::vector<float> args = readNumberList(s.substr(open + 1, close - open - 1));
    s.remove_prefix(close + 1);
    Xform t;
    // An unknown name or a wrong argument count leaves t as the identity, so that entry has no
    // effect.
    if (name == "matrix" && args.size() == 6)
    {
      t = Xform{args[0], args[1], args[2], args[3], args[4], args[5]};
    }
    else if (name == "translate" && !args.empty())
    {
      t.e = args[0];
      t.f = args.size() > 1 ? args[1] : 0.f;
    }
    else if (name == "scale" && !args.empty())
    {
      t.a = args[0];
      t.d = args.size() > 1 ? args[1] : args[0];
    }
    else if (name == "rotate" && !args.empty())
    {
      float angle = args[0] * kPi / 180.f;
      Xform r{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0.f, 0.f};
      // rotate(a cx cy) is translate(cx cy), then rotate(a), then translate(-cx -cy).
      if (args.size() >= 3)
      {
        Xform to{1.f, 0.f, 0.f, 1.f, args[1], args[2]};
        Xform back{1.f, 0.f, 0.f, 1.f, -args[1], -args[2]};
        r = multiply(to, multiply(r, back));
      }
      t = r;
    }
    else if (name == "skewX" && !args.empty())
    {
      t.c = std::tan(args[0] * kPi / 180.f);
    }
    else if (name == "skewY" && !args.empty())
    {
      t.b = std::tan(args[0] * kPi / 180.f);
    }
    total = multiply(total, t);
  }
  return total;
}

// Drawing state, inherited from parent elements.
struct State
{
  // fill starts as opaque black colour paint and stroke as no paint, the SVG initial values.
  Xform xform;
  SvgPaint fill{SvgPaintType::kColor, 0xff000000u};
  SvgPaint stroke;
  float fillOpacity{1.f};
  float strokeOpacity{1.f};
  float opacity{1.f};  // product of the element's and its ancestors' opacity
  float strokeWidth{1.f};
  SvgLineCap lineCap{SvgLineCap::kButt};
  SvgLineJoin lineJoin{SvgLineJoin::kMiter};
  // visible is set again by each element, so a child can show what a parent hid; display is
  // checked on every ancestor in _addShape.
  bool visible{true};
  bool display{true};
};

// Builds the cubic outlines of one shape in user units.
class PathBuilder
{
 public:
  // Starts a new subpath. The previous one is kept only if _finish finds at least one cubic in it.
  void moveTo(float x, float y)
  {
    _finish();
    current_.points.push_back({x, y});
    cur_ = {x, y};
    start_ = cur_;
  }

  void lineTo(float x, float y)
  {
    // A draw command with no preceding move starts its subpath at the current point.
    _ensureStarted();
    // A straight line becomes a cubic with controls at one and two thirds, so every path is a
    // uniform chain of cubics; from (0, 0) to (3, 6) the controls are (1, 2) and (2, 4).
    const SvgPoint p0 = cur_;
    cubicTo(p0.x + (x - p0.x) / 3.f, p0.y + (y - p0.y) / 3.f, p0.x + 2.f * (x - p0.x) / 3.f,
            p0.y + 2.f * (y - p0.y) / 3.f, x, y);
  }

  void cubicTo(float x1, float y1, float x2, float y2, float x, float y)
  {
    _ensureStarted();
    current_.points.push_back({x1, y1});
    current_.points.push_back({x2, y2});
    current_.points.push_back({x, y});
    cur_ = {x, y};
  }

  void quadTo(float qx, float qy, float x, float y)
  {
    const SvgPoint p0 = cur_;
    // Degree elevation: each cubic control lies two thirds of the way from an end point toward the
    // quadratic control.
    cubicTo(p0.x + 2.f / 3.f * (qx - p0.x), p0.y + 2.f / 3.f * (qy - p0.y),
            x + 2.f / 3.f * (qx - x), y + 2.f / 3.f * (qy - y), x, y);
  }

  void arcTo(float rx, float ry, float rotationDeg, bool largeArc, bool sweep, float x, float y);

  void close()
  {
    // A close with no open subpath does nothing.
    if (current_.points.empty())
      return;
    // The closing line is added only when the end differs from the start, so the outline ends
    // exactly at its start point.
    if (cur_.x != start_.x || cur_.y != start_.y)
      lineTo(start_.x, start_.y);
    current_.closed = true;
    _finish();
    // After a close, the current point returns to the subpath start, so later relative commands
    // are measured from there.
    cur_ = start_;
  }

  SvgPoint current() const { return cur_; }

  std::vector<SvgPath> takePaths()
  {
    _finish();
    return std::move(paths_);
  }

 private:
  void _ensureStarted()
  {
    if (current_.points.empty())
    {
      current_.points.push_back(cur_);
      start_ = cur_;
    }
  }

  void _finish()
  {
    // A bare move of one point is dropped. Kept subpaths hold 1 + 3n points with n of at least 1,
    // which drawing and the hole test rely on.
    if (current_.points.size() >= 4)
      paths_.push_back(std::move(current_));
    current_ = SvgPath{};
  }

  SvgPath current_;
  std::vector<SvgPath> paths_;
  SvgPoint cur_;
  SvgPoint start_;
};

float vectorAngle(float ux, float uy, float vx, float vy)
{
  // Signed angle from u to v in (-pi, pi], taken as atan2 of their cross and dot products.
  return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

void PathBuilder::arcTo(float rx, float ry, float rotationDeg, bool largeArc, bool sweep, float x,
                        float y)
{
  const SvgPoint p0 = cur_;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // An arc whose end point equals its start adds nothing.
  if (p0.x == x && p0.y == y)
    return;
  // A zero radius turns the arc into a straight line.
  if (rx < 1e-6f || ry < 1e-6f)
  {
    lineTo(x, y);
    return;
  }
  const float phi = rotationDeg * kPi / 180.f;
  const float cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  // Endpoint to centre form.
  const float dx2 = (p0.x - x) / 2.f, dy2 = (p0.y - y) / 2.f;
  // Rotates the half-chord into the ellipse's own axes, giving (x1', y1').
  const float x1p = cosPhi * dx2 + sinPhi * dy2;
  const float y1p = -sinPhi * dx2 + cosPhi * dy2;
  // lambda > 1 means the radii cannot reach both end points. Scaling them by sqrt(lambda) gives
  // the smallest ellipse that does; num then becomes zero and the centre is the chord's midpoint.
  const float lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1.f)
  {
    const float s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const float num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const float den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  float coef = den > 0.f ? std::sqrt(std::max(0.f, num / den)) : 0.f;
  // Of the two possible centres, the sign chooses the one that gives the requested arc size and
  // direction.
  if (largeArc == sweep)
    coef = -coef;
  const float cxp = coef * rx * y1p / ry;
  const float cyp = -coef * ry * x1p / rx;
  const float cx = cosPhi * cxp - sinPhi * cyp + (p0.x + x) / 2.f;
  const float cy = sinPhi * cxp + cosPhi * cyp + (p0.y + y) / 2.f;
  const float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  const float theta1 = vectorAngle(1.f, 0.f, ux, uy);
  float dtheta = vectorAngle(ux, uy, vx, vy);
  // Forces the sweep sign that the sweep flag asks for; for example, -90 degrees with sweep set
  // becomes 270.
  if (!sweep && dtheta > 0.f)
    dtheta -= 2.f * kPi;
  if (sweep && dtheta < 0.f)
    dtheta += 2.f * kPi;
  // One cubic per quarter turn or less: 270 degrees gives 3 segments, and the 1e-4 slack keeps
  // exactly 90 degrees at one segment.
  const int segments =
      std::max(1, static_cast<int>(std::ceil(std::fabs(dtheta) / (kPi / 2.f) - 1e-4f)));
  const float delta = dtheta / static_cast<float>(segments);
  // Control length along each end tangent for a cubic spanning angle delta. For a quarter turn,
  // 4/3 * tan(22.5 degrees) equals kKappa.
  const float k = 4.f / 3.f * std::tan(delta / 4.f);
  auto pointAt = [&](float t, float& px, float& py, float& tx, float& ty)
  {
    const float ct = std::cos(t), st = std::sin(t);
    px = cx + rx * ct * cosPhi - ry * st * sinPhi;
    py = cy + rx * ct * sinPhi + ry * st * cosPhi;
    tx = -rx * st * cosPhi - ry * ct * sinPhi;
    ty = -rx * st * sinPhi + ry * ct * cosPhi;
  };
  float t = theta1;
  float px, py, tx, ty;
  pointAt(t, px, py, tx, ty);
  for (int i = 0; i < segments; ++i)
  {
    const float t2 = (i == segments - 1) ? theta1 + dtheta : t + delta;
    float qx, qy, sx, sy;
    pointAt(t2, qx, qy, sx, sy);
    // The final end point is the exact target, so cos and sin rounding cannot leave a gap before
    // the next command.
    if (i == segments - 1)
    {
      qx = x;
      qy = y;
    }
    cubicTo(px + k * tx, py + k * ty, qx - k * sx, qy - k * sy, qx, qy);
    px = qx;
    py = qy;
    tx = sx;
    ty = sy;
    t = t2;
  }
}

// The count of numbers each command takes; -1 marks a letter that is not a path command and ends
// the parse. Z is handled before this.
int argumentCount(char cmd)
{
  switch (cmd)
  {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'T':
    case 't':
      return 2;
    case 'H':
    case 'h':
    case 'V':
    case 'v':
      return 1;
    case 'C':
    case 'c':
      return 6;
    case 'S':
    case 's':
    case 'Q':
    case 'q':
      return 4;
    case 'A':
    case 'a':
      return 7;
    default:
      return -1;
  }
}

// Arc flags are single characters, so "11" reads as two flags without a separator.
bool readFlag(std::string_view& s, float& out)
{
  skipSeparators(s);
  if (s.empty() || (s.front() != '0' && s.front() != '1'))
    return false;
  out = s.front() == '1' ? 1.f : 0.f;
  s.remove_prefix(1);
  return true;
}

// Path data; stops quietly at the first error, keeping what came before it.
void readPathData(std::string_view s, PathBuilder& pb)
{
  char cmd = 0;
  char lastCmd = 0;
  SvgPoint lastControl;
  for (;;)
  {
    skipSeparators(s);
    if (s.empty())
      break;
    const char ch = s.front();
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
    {
      s.remove_prefix(1);
      if (ch == 'Z' || ch == 'z')
      {
        pb.close();
        cmd = 0;
        lastCmd = 'Z';
        continue;
      }
      if (argumentCount(ch) < 0)
        break;
      if (lastCmd == 0 && ch != 'M' && ch != 'm')
        break;  // path data starts with a move
      cmd = ch;
    }
    else if (cmd == 0)
    {
      // A number with no command in effect, such as right after Z, ends the parse.
      break;
    }
    // Without a new letter the last command repeats, so "L 1 2 3 4" draws two lines.
    const int count = argumentCount(cmd);
    float args[7];
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
    {
      // Arguments 3 and 4 of an arc are the large-arc and sweep flags.
      if ((cmd == 'A' || cmd == 'a') && (i == 3 || i == 4))
        ok = readFlag(s, args[i]);
      else
      {
        skipSeparators(s);
        ok = readNumber(s, args[i]);
      }
    }
    // An incomplete argument group ends the parse; the segments before it stay in pb.
    if (!ok)
      break;
    const SvgPoint cur = pb.current();
    // Lower-case commands are relative, so their coordinates are offset by the current point; up
    // is the upper-case form the switch uses.
    const bool rel = cmd >= 'a';
    const float ox = rel ? cur.x : 0.f, oy = rel ? cur.y : 0.f;
    const char up = static_cast<char>(rel ? cmd - 32 : cmd);
    switch (up)
    {
      case 'M':
        pb.moveTo(ox + args[0], oy + args[1]);
        cmd = rel ? 'l' : 'L';  // further pairs are lines
        break;
      case 'L':
        pb.lineTo(ox + args[0], oy + args[1]);
        break;
      case 'H':
        // H keeps the current y, and V below keeps the current x, for both absolute and relative
        // forms.
        pb.lineTo(ox + args[0], cur.y);
        break;
      case 'V':
        pb.lineTo(cur.x, oy + args[0]);
        break;
      case 'C':
        pb.cubicTo(ox + args[0], oy + args[1], ox + args[2], oy + args[3], ox + args[4],
                   oy + args[5]);
        lastControl = {ox + args[2], oy + args[3]};
        break;
      case 'S':
      {
        // S reflects the previous cubic's second control about the current point; after any other
        // command, the first control is the current point itself.
        SvgPoint c1 = cur;
        if (lastCmd == 'C' || lastCmd == 'S')
          c1 = {2.f * cur.x - lastControl.x, 2.f * cur.y - lastControl.y};
        pb.cubicTo(c1.x, c1.y, ox + args[0], oy + args[1], ox + args[2], oy + args[3]);
        lastControl = {ox + args[0], oy + args[1]};
        break;
      }
      case 'Q':
        pb.quadTo(ox + args[0], oy + args[1], ox + args[2], oy + args[3]);
        lastControl = {ox + args[0], oy + args[1]};
        break;
      case 'T':
      {
        // T reflects the previous quadratic control in the same way, or uses the current point
        // after any other command.
        SvgPoint q = cur;
        if (lastCmd == 'Q' || lastCmd == 'T')
          q = {2.f * cur.x - lastControl.x, 2.f * cur.y - lastControl.y};
        pb.quadTo(q.x, q.y, ox + args[0], oy + args[1]);
        // The reflected control is remembered, so a chain of T commands keeps reflecting.
        lastControl = q;
        break;
      }
      case 'A':
        pb.arcTo(args[0], args[1], args[2], args[3] != 0.f, args[4] != 0.f, ox + args[5],
                 oy + args[6]);
        break;
      default:
        break;
    }
    // lastCmd stores the upper-case letter, so the reflection tests above treat c like C.
    lastCmd = up;
  }
}

// Four cubic quarters starting at the rightmost point, with controls placed by kKappa; closing
// them keeps the subpath.
void ellipsePath(PathBuilder& pb, float cx, float cy, float rx, float ry)
{
  pb.moveTo(cx + rx, cy);
  pb.cubicTo(cx + rx, cy + ry * kKappa, cx + rx * kKappa, cy + ry, cx, cy + ry);
  pb.cubicTo(cx - rx * kKappa, cy + ry, cx - rx, cy + ry * kKappa, cx - rx, cy);
  pb.cubicTo(cx - rx, cy - ry * kKappa, cx - rx * kKappa, cy - ry, cx, cy - ry);
  pb.cubicTo(cx + rx * kKappa, cy - ry, cx + rx, cy - ry * kKappa, cx + rx, cy);
  pb.close();
}

struct Attribute
{
  std::string_view name;
  std::string_view value;
};

class Parser
{
 public:
  // A non-positive or non-finite dpi falls back to 96.
  explicit Parser(float dpi) { lengths_.dpi = dpi > 0.f && std::isfinite(dpi) ? dpi : 96.f; }

  std::unique_ptr<SvgImage> parse(std::string_view text);

 private:
  void _startElement(std::string_view name, const std::vector<Attribute>& attrs, bool selfClosing);
  void _endElement();
  void _applyStyle(State& st, std::string_view name, std::string_view value);
  void _readRoot(const std::vector<Attribute>& attrs);
  void _addShape(const State& st, std::vector<SvgPath> paths);
  float _length(const std::vector<Attribute>& attrs, const char* name, Axis axis,
                float fallback = 0.f) const;
  void _finishImage();

  std::unique_ptr<SvgImage> image_;
  std::vector<State> states_;
  std::vector<bool> skipping_;  // per open element: inside content that is not drawn
  LengthContext lengths_;
  bool haveRoot_{false};
  // min-x, min-y, width and height of the root's viewBox; both sizes are positive whenever
  // haveViewBox_ is set.
  float viewBox_[4]{0.f, 0.f, 0.f, 0.f};
  bool haveViewBox_{false};
  // Stays -1 unless the root gives a positive width or height that is not a percentage.
  float width_{-1.f};
  float height_{-1.f};
  // Set by preserveAspectRatio "none": x and y then scale independently.
  bool stretch_{false};
};

// Elements whose content is not drawn; skipping_ passes the flag down to their children.
const char* const kSkippedElements[] = {
    "defs",           "clipPath",       "mask",  "symbol",        "pattern",
    "marker",         "style",          "title", "desc",          "metadata",
    "linearGradient", "radialGradient", "text",  "foreignObject", "script"};

std::unique_ptr<SvgImage> Parser::parse(std::string_view text)
{
  image_ = std::make_unique<SvgImage>();
  size_t pos = 0;
  const size_t n = text.size();
  std::vector<Attribute> attrs;
  while (pos < n)
  {
    size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos)
      break;
    std::string_view rest = text.substr(lt);
    if (rest.substr(0, 4) == "<!--")
    {
      size_t end = text.find("-->", lt + 4);
      // Unterminated comments, CDATA, processing instructions and declarations make the whole
      // parse fail.
      if (end == std::string_view::npos)
        return nullptr;
      pos = end + 3;
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[")
    {
      size_t end = text.find("]]>", lt + 9);
      if (end == std::string_view::npos)
        return nullptr;
      pos = end + 3;
      continue;
    }
    if (rest.substr(0, 2) == "<?")
    {
      size_t end = text.find("?>", lt + 2);
      if (end == std::string_view::npos)
        return nullptr;
      pos = end + 2;
      continue;
    }
    if (rest.substr(0, 2) == "<!")
    {
      // A declaration such as DOCTYPE, possibly with an internal subset.
      int depth = 0;
      size_t i = lt + 2;
      for (; i < n; ++i)
      {
        // Brackets are counted, so a ">" inside an internal subset does not end the declaration.
        if (text[i] == '[')
          ++depth;
        else if (text[i] == ']')
          --depth;
        else if (text[i] == '>' && depth <= 0)
          break;
      }
      if (i >= n)
        return nullptr;
      pos = i + 1;
      continue;
    }
    if (rest.substr(0, 2) == "</")
    {
      // End tags are not matched by name; each one pops the innermost state.
      size_t end = text.find('>', lt + 2);
      if (end == std::string_view::npos)
        return nullptr;
      _endElement();
      pos = end + 1;
      continue;
    }
    // Start tag: name, attributes, then ">" or "/>".
    size_t i = lt + 1;
    size_t nameStart = i;
    while (i < n && !isSpace(text[i]) && text[i] != '>' && text[i] != '/')
      ++i;
    std::string_view name = text.substr(nameStart, i - nameStart);
    attrs.clear();
    bool selfClosing = false;
    bool closed = false;
    while (i < n)
    {
      while (i < n && isSpace(text[i]))
        ++i;
      if (i >= n)
        break;
      if (text[i] == '>')
      {
        closed = true;
        ++i;
        break;
      }
      if (text[i] == '/' && i + 1 < n && text[i + 1] == '>')
      {
        selfClosing = true;
        closed = true;
        i += 2;
        break;
      }
      size_t an = i;
      while (i < n && !isSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/')
        ++i;
      std::string_view attrName = text.substr(an, i - an);
      while (i < n && isSpace(text[i]))
        ++i;
      // Only a name followed by "=" and a quoted value is stored; a name without a value is not
      // kept.
      if (i < n && text[i] == '=')
      {
        ++i;
        while (i < n && isSpace(text[i]))
          ++i;
        if (i >= n)
          break;
        const char quote = text[i];
        // An unquoted value fails the whole parse.
        if (quote != '"' && quote != '\'')
          return nullptr;
        size_t end = text.find(quote, i + 1);
        if (end == std::string_view::npos)
          return nullptr;
        // The name and value are views into the input text; no entities are decoded.
        attrs.push_back({attrName, text.substr(i + 1, end - i - 1)});
        i = end + 1;
      }
      else if (attrName.empty())
      {
        ++i;  // a stray "/" or similar
      }
    }
    // A start tag cut off by the end of the text fails the parse.
    if (!closed)
      return nullptr;
    _startElement(name, attrs, selfClosing);
    pos = i;
  }
  // Text with no svg element gives null rather than an empty image.
  if (!haveRoot_)
    return nullptr;
  _finishImage();
  return std::move(image_);
}

// Uses the first attribute with this name; a missing or unreadable value gives fallback.
float Parser::_length(const std::vector<Attribute>& attrs, const char* name, Axis axis,
                      float fallback) const
{
  for (const Attribute& a : attrs)
  {
    if (a.name == name)
    {
      float v = fallback;
      if (readLength(a.value, lengths_, axis, v))
        return v;
      return fallback;
    }
  }
  return fallback;
}

void Parser::_applyStyle(State& st, std::string_view name, std::string_view value)
{
  value = trim(value);
  // "inherit" keeps the parent's value, which st already holds as a copy. Fill- and stroke-opacity
  // below replace the inherited value, while opacity multiplies into it, so 0.5 inside a 0.5 group
  // gives 0.25.
  if (value == "inherit")
    return;
  if (name == "fill")
    st.fill = readPaint(value);
  else if (name == "stroke")
    st.stroke = readPaint(value);
  else if (name == "fill-opacity")
    st.fillOpacity = readOpacity(value);
  else if (name == "stroke-opacity")
    st.strokeOpacity = readOpacity(value);
  else if (name == "opacity")
    st.opacity *= readOpacity(value);
  else if (name == "stroke-width")
  {
    float w = 1.f;
    if (readLength(value, lengths_, Axis::kOther, w))
      st.strokeWidth = std::max(0.f, w);
  }
  else if (name == "stroke-linecap")
  {
    if (value == "butt")
      st.lineCap = SvgLineCap::kButt;
    else if (value == "round")
      st.lineCap = SvgLineCap::kRound;
    else if (value == "square")
      st.lineCap = SvgLineCap::kSquare;
  }
  else if (name == "stroke-linejoin")
  {
    if (value == "miter")
      st.lineJoin = SvgLineJoin::kMiter;
    else if (value == "round")
      st.lineJoin = SvgLineJoin::kRound;
    else if (value == "bevel")
      st.lineJoin = SvgLineJoin::kBevel;
  }
  else if (name == "display")
  {
    // Only "none" changes display; other values keep what the element inherited.
    if (value == "none")
      st.display = false;
  }
  else if (name == "visibility")
  {
    // Set both ways, so a child can be made visible again inside a hidden parent.
    st.visible = value != "hidden" && value != "collapse";
  }
  else if (name == "style")
  {
    // Each "name: value" declaration runs through this same function. A nested "style" key is
    // skipped, so it cannot recurse.
    while (!value.empty())
    {
      size_t semi = value.find(';');
      std::string_view decl = value.substr(0, semi);
      size_t colon = decl.find(':');
      if (colon != std::string_view::npos)
      {
        std::string_view key = trim(decl.substr(0, colon));
        if (key != "style")
          _applyStyle(st, key, decl.substr(colon + 1));
      }
      if (semi == std::string_view::npos)
        break;
      value.remove_prefix(semi + 1);
    }
  }
}

void Parser::_readRoot(const std::vector<Attribute>& attrs)
{
  for (const Attribute& a : attrs)
  {
    if (a.name == "viewBox")
    {
      // The viewBox is taken only with four numbers and a positive width and height; it also
      // becomes the reference for percentage lengths.
      std::vector<float> v = readNumberList(a.value);
      if (v.size() == 4 && v[2] > 0.f && v[3] > 0.f)
      {
        std::copy(v.begin(), v.end(), viewBox_);
        haveViewBox_ = true;
        lengths_.viewWidth = v[2];
        lengths_.viewHeight = v[3];
      }
    }
    else if (a.name == "preserveAspectRatio")
    {
      // Any value beginning with "none" turns on stretching.
      stretch_ = trim(a.value).substr(0, 4) == "none";
    }
  }
  // Only absolute, positive sizes are kept. A percentage width leaves width_ at -1, so the size
  // comes from the viewBox instead.
  for (const Attribute& a : attrs)
  {
    bool percent = false;
    float v = 0.f;
    if (a.name == "width" && readLength(a.value, lengths_, Axis::kX, v, &percent) && !percent &&
        v > 0.f)
      width_ = v;
    if (a.name == "height" && readLength(a.value, lengths_, Axis::kY, v, &percent) && !percent &&
        v > 0.f)
      height_ = v;
  }
}

void Parser::_startElement(std::string_view name, const std::vector<Attribute>& attrs,
                           bool selfClosing)
{
  // A child of a skipped element is skipped too.
  const bool parentSkipping = !skipping_.empty() && skipping_.back();
  bool skip = parentSkipping;
  for (const char* skipped : kSkippedElements)
    if (name == skipped)
      skip = true;

  // Each element starts from a copy of its parent's state, or from the initial state at the top
  // level.
  State st = states_.empty() ? State{} : states_.back();
  // Only the first svg element is the root; any later svg element acts as a plain group.
  const bool isRoot = name == "svg" && !haveRoot_;
  if (isRoot)
  {
    haveRoot_ = true;
    _readRoot(attrs);
  }
  if (!haveRoot_)
    skip = true;  // nothing is drawn outside the root element

  if (!skip)
  {
    // Presentation attributes first, then the style attribute overrides them.
    for (const Attribute& a : attrs)
      if (a.name != "style" && a.name != "transform")
        _applyStyle(st, a.name, a.value);
    for (const Attribute& a : attrs)
      if (a.name == "style")
        _applyStyle(st, a.name, a.value);
    // The element's transform is composed after the inherited one, so points pass through the
    // element's transform first and then its ancestors'.
    for (const Attribute& a : attrs)
      if (a.name == "transform")
        st.xform = multiply(st.xform, readTransform(a.value));

    PathBuilder pb;
    bool isShape = true;
    if (name == "path")
    {
      for (const Attribute& a : attrs)
        if (a.name == "d")
          readPathData(a.value, pb);
    }
    else if (name == "rect")
    {
      const float x = _length(attrs, "x", Axis::kX), y = _length(attrs, "y", Axis::kY);
      const float w = _length(attrs, "width", Axis::kX), h = _length(attrs, "height", Axis::kY);
      float rx = _length(attrs, "rx", Axis::kX, -1.f), ry = _length(attrs, "ry", Axis::kY, -1.f);
      // A missing rx or ry copies the other. Both are then limited to half the size, so rx 30 on a
      // 40-wide rect becomes 20.
      if (rx < 0.f)
        rx = ry;
      if (ry < 0.f)
        ry = rx;
      rx = std::clamp(rx, 0.f, w / 2.f);
      ry = std::clamp(ry, 0.f, h / 2.f);
      // A rect with zero or negative width or height adds no path.
      if (w > 0.f && h > 0.f)
      {
        if (rx <= 0.f || ry <= 0.f)
        {
          pb.moveTo(x, y);
          pb.lineTo(x + w, y);
          pb.lineTo(x + w, y + h);
          pb.lineTo(x, y + h);
          pb.close();
        }
        else
        {
          // kx and ky are the distances from a straight edge's end to the controls of the corner
          // cubic.
          const float kx = rx * (1.f - kKappa), ky = ry * (1.f - kKappa);
          pb.moveTo(x + rx, y);
          pb.lineTo(x + w - rx, y);
          pb.cubicTo(x + w - kx, y, x + w, y + ky, x + w, y + ry);
          pb.lineTo(x + w, y + h - ry);
          pb.cubicTo(x + w, y + h - ky, x + w - kx, y + h, x + w - rx, y + h);
          pb.lineTo(x + rx, y + h);
          pb.cubicTo(x + kx, y + h, x, y + h - ky, x, y + h - ry);
          pb.lineTo(x, y + ry);
          pb.cubicTo(x, y + ky, x + kx, y, x + rx, y);
          pb.close();
        }
      }
    }
    else if (name == "circle")
    {
      // A circle's radius is an Axis::kOther length, so a percentage uses the normalised diagonal.
      const float r = _length(attrs, "r", Axis::kOther);
      if (r > 0.f)
        ellipsePath(pb, _length(attrs, "cx", Axis::kX), _length(attrs, "cy", Axis::kY), r, r);
    }
    else if (name == "ellipse")
    {
      const float rx = _length(attrs, "rx", Axis::kX), ry = _length(attrs, "ry", Axis::kY);
      if (rx > 0.f && ry > 0.f)
        ellipsePath(pb, _length(attrs, "cx", Axis::kX), _length(attrs, "cy", Axis::kY), rx, ry);
    }
    else if (name == "line")
    {
      st.fill = SvgPaint{};  // a line has no inside to fill
      pb.moveTo(_length(attrs, "x1", Axis::kX), _length(attrs, "y1", Axis::kY));
      pb.lineTo(_length(attrs, "x2", Axis::kX), _length(attrs, "y2", Axis::kY));
    }
    else if (name == "polyline" || name == "polygon")
    {
      for (const Attribute& a : attrs)
      {
        if (a.name != "points")
          continue;
        std::vector<float> v = readNumberList(a.value);
        // Points come in pairs; an odd trailing number is not used.
        for (size_t i = 0; i + 1 < v.size(); i += 2)
        {
          if (i == 0)
            pb.moveTo(v[0], v[1]);
          else
            pb.lineTo(v[i], v[i + 1]);
        }
        // polygon closes back to its first point; polyline stays open.
        if (name == "polygon")
          pb.close();
      }
    }
    else
    {
      isShape = false;
    }
    // A shape with no kept subpath is dropped by _addShape.
    if (isShape)
      _addShape(st, pb.takePaths());
  }

  // A self-closing element pushes no state, since no end tag will pop one.
  if (!selfClosing)
  {
    states_.push_back(st);
    skipping_.push_back(skip);
  }
}

void Parser::_endElement()
{
  // An end tag with nothing open finds empty stacks and changes nothing.
  if (!states_.empty())
    states_.pop_back();
  if (!skipping_.empty())
    skipping_.pop_back();
}

// Scales the alpha byte: 255 with opacity 0.5 gives 128.
uint32_t withOpacity(uint32_t color, float opacity)
{
  const float alpha = static_cast<float>(color >> 24) * std::clamp(opacity, 0.f, 1.f);
  return (color & 0x00ffffffu) | (static_cast<uint32_t>(std::lround(alpha)) << 24);
}

void Parser::_addShape(const State& st, std::vector<SvgPath> paths)
{
  if (paths.empty())
    return;
  SvgShape shape;
  shape.fill = st.fill;
  if (shape.fill.type == SvgPaintType::kColor)
    shape.fill.color = withOpacity(shape.fill.color, st.fillOpacity);
  shape.stroke = st.stroke;
  if (shape.stroke.type == SvgPaintType::kColor)
    shape.stroke.color = withOpacity(shape.stroke.color, st.strokeOpacity);
  shape.opacity = st.opacity;
  // The element transform's average scale applies here; the viewBox scale is applied later in
  // _finishImage.
  shape.strokeWidth = st.strokeWidth * st.xform.averageScale();
  if (!(shape.strokeWidth > 0.f))
    shape.stroke = SvgPaint{};  // a stroke of width 0 draws nothing
  shape.lineCap = st.lineCap;
  shape.lineJoin = st.lineJoin;
  // states_ holds only the ancestors here, because this element's state is pushed after _addShape
  // returns.
  shape.visible = st.visible && st.display;
  for (const State& ancestor : states_)
    if (!ancestor.display)
      shape.visible = false;
  // Points are baked into the root's user coordinates, so later stages need no per-shape
  // transform.
  for (SvgPath& p : paths)
    for (SvgPoint& pt : p.points)
      pt = st.xform.apply(pt);
  shape.paths = std::move(paths);
  image_->shapes.push_back(std::move(shape));
}

// Path bounds include control points, in minX, minY, maxX, maxY order, and the shape bounds are
// their union. points[0] exists because PathBuilder keeps only paths of four or more points.
void computeBounds(SvgShape& shape)
{
  bool first = true;
  for (SvgPath& p : shape.paths)
  {
    p.bounds[0] = p.bounds[2] = p.points[0].x;
    p.bounds[1] = p.bounds[3] = p.points[0].y;
    for (const SvgPoint& pt : p.points)
    {
      p.bounds[0] = std::min(p.bounds[0], pt.x);
      p.bounds[1] = std::min(p.bounds[1], pt.y);
      p.bounds[2] = std::max(p.bounds[2], pt.x);
      p.bounds[3] = std::max(p.bounds[3], pt.y);
    }
    if (first)
      std::copy(p.bounds, p.bounds + 4, shape.bounds);
    else
    {
      shape.bounds[0] = std::min(shape.bounds[0], p.bounds[0]);
      shape.bounds[1] = std::min(shape.bounds[1], p.bounds[1]);
      shape.bounds[2] = std::max(shape.bounds[2], p.bounds[2]);
      shape.bounds[3] = std::max(shape.bounds[3], p.bounds[3]);
    }
    first = false;
  }
}

void Parser::_finishImage()
{
  // The image size: the root's width and height, else its viewBox, else the
  // extent of the drawing.
  float w = width_, h = height_;
  if (haveViewBox_)
  {
    // A missing size follows the viewBox aspect: width 200 with a 0 0 100 50 viewBox gives height
    // 100.
    if (w <= 0.f && h <= 0.f)
    {
      w = viewBox_[2];
      h = viewBox_[3];
    }
    else if (w <= 0.f)
      w = h * viewBox_[2] / viewBox_[3];
    else if (h <= 0.f)
      h = w * viewBox_[3] / viewBox_[2];
  }
  Xform view;
  if (haveViewBox_)
  {
    float sx = w / viewBox_[2], sy = h / viewBox_[3];
    float tx = 0.f, ty = 0.f;
    // Uniform fit: the smaller scale wins, and the drawing is centred along the other axis. A 100
    // x 50 viewBox in 200 x 200 scales by 2 and shifts down by 50.
    if (!stretch_)
    {
      const float s = std::min(sx, sy);
      tx = (w - viewBox_[2] * s) / 2.f;
      ty = (h - viewBox_[3] * s) / 2.f;
      sx = sy = s;
    }
    // Scales, then moves the viewBox origin to (tx, ty).
    view = Xform{sx, 0.f, 0.f, sy, tx - viewBox_[0] * sx, ty - viewBox_[1] * sy};
  }
  // Stroke widths take the same average scale as the points.
  const float strokeScale = view.averageScale();
  float maxX = 0.f, maxY = 0.f;
  for (SvgShape& shape : image_->shapes)
  {
    for (SvgPath& p : shape.paths)
      for (SvgPoint& pt : p.points)
        pt = view.apply(pt);
    shape.strokeWidth *= strokeScale;
    computeBounds(shape);
    maxX = std::max(maxX, shape.bounds[2]);
    maxY = std::max(maxY, shape.bounds[3]);
  }
  // Without a size or viewBox, the image reaches to the drawing's largest x and y, measured from
  // 0.
  image_->width = w > 0.f ? w : maxX;
  image_->height = h > 0.f ? h : maxY;
}

}  // namespace

// Null text gives null; dpi sets the conversion of physical units such as pt, in and mm.
std::unique_ptr<SvgImage> parseSvgImage(const char* text, size_t length, float dpi)
{
  if (!text)
    return nullptr;
  Parser parser(dpi);
  return parser.parse(std::string_view(text, length));
}

}  // namespace ko
