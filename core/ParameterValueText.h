// Display text of parameter values.
// Any thread; pure functions whose texts allocate only beyond 63 bytes.
#pragma once

#include "core/Symbol.h"
#include "core/TextFragment.h"

namespace ko
{
namespace textUtils
{
// The short text under which a parameter value is shown: a number in a field
// of at least `digits` characters whose fractional digits shrink as the
// integer part grows, optionally signed. Modes: "default", "db" (appends
// "dB"), "ratio" (small fractions such as "3/2"), "pitch1" (octaves of A, e.g.
// "440\nA4") and "pitch2" (note names, e.g. "440\nA3"). Any other mode gives
// the empty text. Texts are cut to 15 characters. Never depends on the C
// locale.
TextFragment formatParameterValue(float value, int digits, int precision, bool showSign,
                                  Symbol mode);
}  // namespace textUtils
}  // namespace ko
