#pragma once
// The user's data folders: patches, partials and scales below the Music folder.
// Any thread; reads the environment and the file system and allocates.

#include "core/Path.h"
#include "core/Symbol.h"
#include "core/TextFragment.h"

#include <filesystem>
#include <map>

// The Music folder: XDG_MUSIC_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config) with $HOME expanded, else $HOME/Music; the empty Path when
// neither can be found.
ko::Path getUserMusicFolder();

// The folder of one kind of data ("patches", "partials", "scales",
// "mappings") for a maker and an application; the empty Path for an unknown
// kind or without a Music folder.
ko::Path getApplicationDataFolder(const ko::TextFragment& makerName,
                                  const ko::TextFragment& applicationName, Symbol kind);

// The extension of each kind's files, by kind ("patches" -> "kopreset", ...).
const std::map<Symbol, Symbol>& fileKindExtensions();

// The full path of a data file: the kind's folder, then the file name with
// "." and the kind's extension added to its last element. The file name may
// come from outside input: a name with an empty, ".", ".." or absolute
// element, or one that would make the path too deep, gives the empty Path.
ko::Path getDataFilePath(const ko::TextFragment& makerName, const ko::TextFragment& applicationName,
                         Symbol kind, ko::Path fileName);

// The same file as a file-system path, from the file name as text (its
// extension, if any, replaced by the kind's): nothing is interned, so names
// from outside input leave the symbol table alone. The same names are
// refused (an empty path).
std::filesystem::path getDataFileSystemPath(const ko::TextFragment& makerName,
                                            const ko::TextFragment& applicationName, Symbol kind,
                                            const ko::TextFragment& fileName);
