#pragma once
// A NanoVG context whose back end draws nothing and records nothing: what is
// left to measure or count is the caller's own work and NanoVG's tessellation.
// Allocates only when made.

#include "nanovg.h"

namespace ko
{
namespace test
{
class SilentNanoVG
{
 public:
  // antiAlias: whether NanoVG builds the fringe vertices as a GL back end
  // with antialiasing would ask.
  explicit SilentNanoVG(bool antiAlias = false);
  ~SilentNanoVG();
  SilentNanoVG(const SilentNanoVG&) = delete;
  SilentNanoVG& operator=(const SilentNanoVG&) = delete;

  NVGcontext* vg{nullptr};
};
}  // namespace test
}  // namespace ko
