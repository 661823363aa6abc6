// Small geometric value types: a vector of four floats and its 2-D, 3-D and
// 4-D vectors and rectangles (x, y, width, height; y grows downward).
// Value types: any thread, one thread per object; nothing allocates.
#pragma once

#include "core/Numeric.h"  // floatToIntTowardZero, for the users of these types

#include <iosfwd>

namespace ko
{
class KOVec
{
 public:
  KOVec() : x(0.f), y(0.f), z(0.f), w(0.f) {}
  KOVec(float a, float b, float c, float d) : x(a), y(b), z(c), w(d) {}
  KOVec(const KOVec&) = default;
  KOVec& operator=(const KOVec&) = default;
  virtual ~KOVec() = default;

  // Component i (0 to 3); any other index reads the last one.
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

  // In place: each float truncated toward zero to an integer i and moved toward
  // zero to a multiple of n. n = 0 only truncates.
  void truncateToMultiple(int n);

  // Rect calls the third and fourth floats width and height.
  float x;
  float y;
  union
  {
    float z;
    float width;
  };
  union
  {
    float w;
    float height;
  };
};

class Vec2 : public KOVec
{
 public:
  Vec2() = default;
  Vec2(float xx, float yy) : KOVec(xx, yy, 0.f, 0.f) {}
  explicit Vec2(const KOVec& v) : KOVec(v.x, v.y, 0.f, 0.f) {}
  ~Vec2() override = default;
};

class Vec3 : public KOVec
{
 public:
  Vec3() = default;
  Vec3(float xx, float yy, float zz) : KOVec(xx, yy, zz, 0.f) {}
  explicit Vec3(const KOVec& v) : KOVec(v.x, v.y, v.z, 0.f) {}
  ~Vec3() override = default;
};

class Vec4 : public KOVec
{
 public:
  Vec4() = default;
  Vec4(float a, float b, float c, float d) : KOVec(a, b, c, d) {}
  explicit Vec4(const KOVec& v) : KOVec(v) {}
  ~Vec4() override = default;
};

class Rect : public KOVec
{
 public:
  Rect() = default;
  Rect(float xx, float yy, float ww, float hh) : KOVec(xx, yy, ww, hh) {}
  explicit Rect(const KOVec& v) : KOVec(v) {}
  // The rectangle spanned by two corners given in any order.
  Rect(Vec2 a, Vec2 b);
  ~Rect() override = default;

  Rect withTopLeft(Vec2 p) const { return Rect(p.x, p.y, width, height); }
  Rect withTopLeft(float xx, float yy) const { return Rect(xx, yy, width, height); }
  void setCenter(Vec2 c);
  void centerInRect(const Rect& r);

  Vec2 center() const { return Vec2(x + width * 0.5f, y + height * 0.5f); }
  Vec2 topLeft() const { return Vec2(x, y); }
  Vec2 topCenter() const { return Vec2(x + width * 0.5f, y); }
  Vec2 topRight() const { return Vec2(x + width, y); }
  Vec2 leftCenter() const { return Vec2(x, y + height * 0.5f); }
  Vec2 rightCenter() const { return Vec2(x + width, y + height * 0.5f); }
  Vec2 bottomLeft() const { return Vec2(x, y + height); }
  Vec2 bottomCenter() const { return Vec2(x + width * 0.5f, y + height); }
  Vec2 bottomRight() const { return Vec2(x + width, y + height); }
  Vec2 getSize() const { return Vec2(width, height); }

  // True when width x height is greater than 0.
  bool hasArea() const { return width * height > 0.f; }
  bool contains(Vec2 p) const
  {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }

  void intersectWith(const Rect& other);
  bool intersects(const Rect& other) const;
  void unionWith(const Rect& other);

  Rect grow(float m) const { return Rect(x - m, y - m, width + 2 * m, height + 2 * m); }
  Rect growWidth(float m) const { return Rect(x - m, y, width + 2 * m, height); }
  Rect growHeight(float m) const { return Rect(x, y - m, width, height + 2 * m); }
  Rect shrink(float m) const { return Rect(x + m, y + m, width - 2 * m, height - 2 * m); }
  Rect shrinkWidth(float m) const { return Rect(x + m, y, width - 2 * m, height); }
  Rect shrinkHeight(float m) const { return Rect(x, y + m, width, height - 2 * m); }
  // Same size, moved back over the right and bottom edges and never left of or
  // above the bounds' corner.
  Rect moveInside(const Rect& bounds) const;
};

// Truncation toward zero of all four floats (NaN gives 0, out-of-range values the int limits).
KOVec truncateToInt(const KOVec& v);
KOVec fractionalPart(const KOVec& v);
void splitIntegerAndFraction(const KOVec& v, KOVec& whole, KOVec& fraction);

bool operator==(const KOVec& a, const KOVec& b);
bool operator!=(const KOVec& a, const KOVec& b);

Rect intersectRects(const Rect& a, const Rect& b);
Rect unionRects(const Rect& a, const Rect& b);

// Alignments: 0 top left, 1 top centre, 2 top right, 3 left centre, 4 centre,
// 5 right centre, 6 bottom left, 7 bottom centre, 8 bottom right. Any other
// alignment returns r unchanged.
Rect alignRect(const Rect& r, const Rect& bounds, unsigned alignment);

// The crossing point of the segments a1-a2 and b1-b2. Segments that share an
// end point, are parallel or collinear, or cross outside [a1, a2) do not cross;
// then the result is (0, 0). When crosses is given it receives whether they cross,
// which tells a crossing at the origin from none.
Vec2 intersectSegments(Vec2 a1, Vec2 a2, Vec2 b1, Vec2 b2, bool* crosses = nullptr);

std::ostream& operator<<(std::ostream& out, const Rect& r);

// Element-wise arithmetic. Vec2 results keep 0 in their third and fourth floats.
#define KO_VEC_ARITHMETIC(T)                                                                       \
  inline T operator+(const T& a, const T& b)                                                       \
  {                                                                                                \
    T r(a);                                                                                        \
    for (int i = 0; i < 4; ++i)                                                                    \
      r[i] = a[i] + b[i];                                                                          \
    return r;                                                                                      \
  }                                                                                                \
  inline T operator-(const T& a, const T& b)                                                       \
  {                                                                                                \
    T r(a);                                                                                        \
    for (int i = 0; i < 4; ++i)                                                                    \
      r[i] = a[i] - b[i];                                                                          \
    return r;                                                                                      \
  }                                                                                                \
  inline T operator*(const T& a, const T& b)                                                       \
  {                                                                                                \
    T r(a);                                                                                        \
    for (int i = 0; i < 4; ++i)                                                                    \
      r[i] = a[i] * b[i];                                                                          \
    return r;                                                                                      \
  }                                                                                                \
  inline T operator*(const T& a, float s)                                                          \
  {                                                                                                \
    T r(a);                                                                                        \
    for (int i = 0; i < 4; ++i)                                                                    \
      r[i] = a[i] * s;                                                                             \
    return r;                                                                                      \
  }                                                                                                \
  inline T operator*(float s, const T& a)                                                          \
  {                                                                                                \
    return a * s;                                                                                  \
  }                                                                                                \
  inline T operator/(const T& a, float s)                                                          \
  {                                                                                                \
    T r(a);                                                                                        \
    for (int i = 0; i < 4; ++i)                                                                    \
      r[i] = a[i] / s;                                                                             \
    return r;                                                                                      \
  }                                                                                                \
  inline T& operator+=(T& a, const T& b)                                                           \
  {                                                                                                \
    return a = a + b;                                                                              \
  }                                                                                                \
  inline T& operator-=(T& a, const T& b)                                                           \
  {                                                                                                \
    return a = a - b;                                                                              \
  }                                                                                                \
  inline T& operator*=(T& a, float s)                                                              \
  {                                                                                                \
    return a = a * s;                                                                              \
  }                                                                                                \
  inline T operator-(const T& a)                                                                   \
  {                                                                                                \
    return a * -1.f;                                                                               \
  }

KO_VEC_ARITHMETIC(KOVec)
KO_VEC_ARITHMETIC(Vec3)
KO_VEC_ARITHMETIC(Vec4)
KO_VEC_ARITHMETIC(Rect)
#undef KO_VEC_ARITHMETIC

inline Vec2 operator+(const Vec2& a, const Vec2& b)
{
  return Vec2(a.x + b.x, a.y + b.y);
}
inline Vec2 operator-(const Vec2& a, const Vec2& b)
{
  return Vec2(a.x - b.x, a.y - b.y);
}
inline Vec2 operator*(const Vec2& a, const Vec2& b)
{
  return Vec2(a.x * b.x, a.y * b.y);
}
inline Vec2 operator*(const Vec2& a, float s)
{
  return Vec2(a.x * s, a.y * s);
}
inline Vec2 operator*(float s, const Vec2& a)
{
  return a * s;
}
inline Vec2 operator/(const Vec2& a, float s)
{
  return Vec2(a.x / s, a.y / s);
}
inline Vec2& operator+=(Vec2& a, const Vec2& b)
{
  return a = a + b;
}
inline Vec2& operator-=(Vec2& a, const Vec2& b)
{
  return a = a - b;
}
inline Vec2& operator*=(Vec2& a, float s)
{
  return a = a * s;
}
inline Vec2 operator-(const Vec2& a)
{
  return Vec2(-a.x, -a.y);
}

}  // namespace ko
