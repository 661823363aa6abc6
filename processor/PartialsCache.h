// Partials sets loaded from files, shared read-only by every processor of the
// process that plays the same file.
#pragma once

#include <filesystem>
#include <memory>

#include "core/Path.h"

struct ZiruPartials;

namespace ko
{

// The set in the file, ready to play: statistics, mean frequencies and (for
// a playable set) the engine's partial flags worked out. While any holder
// keeps the set of a file that has not changed since (same size and
// modification time), the same set is given again without reading the file.
// Null when the file cannot be read or holds no valid set. Main threads of
// any instance; takes a lock, reads files, allocates. Nobody may change a
// set it gives.
std::shared_ptr<const ZiruPartials> loadSharedPartials(Path file);
// The same for a file-system path (names from outside input stay text).
std::shared_ptr<const ZiruPartials> loadSharedPartials(const std::filesystem::path& file);

}  // namespace ko
