// Partials files (extension "ziru"): one zlib stream holding the value-tree
// binary form of a set.
//
// Records: "version" 'F' 1.0, "type" 'T' "ZiruPartials", "source" 'T',
// "resolution", "window_width", "amp_floor", "freq_drift", "lo_cut", "hi_cut",
// "fundamental" 'F', "n_partials" 'L', then for each partial i the blobs
// "p<i>/time", "p<i>/amp", "p<i>/freq", "p<i>/bw", "p<i>/phase" of
// little-endian 32-bit floats.
// Any thread; reading and writing do file I/O and allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Files.h"
#include "core/Path.h"

#include <filesystem>
#include "core/Tree.h"
#include "core/Value.h"
#include "partials/ZiruPartials.h"

// Room for every record of a partials file but the track floats: the
// header, the settings and the paths of several hundred partials.
constexpr size_t kPartialsFileRecordAllowance = size_t(1) << 16;
// The most frames, summed over all partials, that a set may hold and still
// be written into a partials file that loads back (each frame takes 4 bytes
// in each of its five tracks).
constexpr size_t kMaxPartialsFileFrames =
    (kMaxInflatedFileSize - kPartialsFileRecordAllowance) / (5 * sizeof(float));

// The uncompressed value-tree binary form of a set; the caller compresses it
// into the file. Empty when the set cannot be written as it stands (a partial
// whose tracks differ in length, a record too long for its length field, or
// more bytes than a partials file may inflate to, kMaxInflatedFileSize); a
// line on standard output says why.
std::vector<uint8_t> ziruPartialsToBinary(const ZiruPartials& set);

// A new set from the uncompressed bytes of a partials file; never null. Bytes
// that are not a partials file give an empty set. The statistics and mean
// frequencies are computed. Tracks of unequal length are cut to the shortest;
// "n_partials" counts only up to the highest partial with records.
std::unique_ptr<ZiruPartials> binaryToZiruPartials(const std::vector<uint8_t>& bytes);

// One track ("time", "amp", "freq", "bw" or "phase") of partial index; empty
// when the record is missing or not a blob.
std::vector<float> readPartialTrack(const Tree<Value>& tree, int index, ko::Path track);

// Amplitudes above this are refused: the conversion scales the summed
// amplitude of a set to 1.
constexpr float kMaxPartialAmplitude = 4.f;
// Frequencies more than this many octaves from the played pitch are beyond
// any audible use, for any key.
constexpr float kMaxPartialOctaves = 16.f;

// Why a set cannot be played safely, or null when it can: a number that is
// not finite, an amplitude below 0 or above kMaxPartialAmplitude, a frequency
// beyond kMaxPartialOctaves either way, or a time track that goes backwards.
const char* partialsSetFault(const ZiruPartials& set);

// Reads and inflates a partials file; null when the file cannot be read or
// holds a set partialsSetFault refuses (one line on standard output says why).
std::unique_ptr<ZiruPartials> loadZiruPartialsFromFile(ko::Path file);
std::unique_ptr<ZiruPartials> loadZiruPartialsFromFile(const std::filesystem::path& file);
