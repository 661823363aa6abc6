#pragma once
// Texts between our UTF-8 and the host's UTF-16 String128 fields.
// Any thread; writes into the caller's buffer and allocates only a result
// text longer than 63 bytes.

#include "core/TextFragment.h"

#include "pluginterfaces/base/ftypes.h"

#include <cstddef>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

// Writes the text as UTF-16 into dest, at most maxUnits units including the
// terminating zero; a character that does not fit whole is left out.
void textToUTF16(const ko::TextFragment& text, char16* dest, std::size_t maxUnits = 128);

// The UTF-8 text of a zero-terminated UTF-16 text of at most maxUnits units;
// unpaired surrogates become U+FFFD.
ko::TextFragment utf16ToText(const char16* source, std::size_t maxUnits = 128);

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
