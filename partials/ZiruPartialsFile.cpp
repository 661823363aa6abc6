/*
 * Turns a set into the value-tree binary form of a partials file, turns such bytes back into a
 * set, and checks a set before it is played. The writer checks track lengths and size bounds
 * before it builds the tree, so the file it returns can be loaded back. The reader limits the
 * stored count with partialsPresent and copies each blob with readPartialTrack. It cuts each
 * partial's tracks to equal length with frameCount and then computes the statistics.
 * loadZiruPartialsFromFile inflates the file, converts it, and refuses any set that
 * partialsSetFault rejects.
 */
#include "partials/ZiruPartialsFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Files.h"
#include "core/Log.h"
#include "core/TextUtils.h"
#include "core/ValueTreeBinary.h"

namespace
{

// A record's length field holds 24 bits.
constexpr size_t kMaxRecordBytes = 0xffffff;

// Same order as the tracks array the writer builds, so kTrackNames[t] names tracks[t].
const char* const kTrackNames[5] = {"time", "amp", "freq", "bw", "phase"};

Symbol partialKey(size_t index)
{
  // Index 12 gives the key "p12"; partialsPresent parses exactly this form back.
  return Symbol(ko::TextFragment(ko::TextFragment("p"), ko::textUtils::unsignedToText(index)));
}

float floatAt(const Tree<Value>& tree, const char* path)
{
  const Value* v = tree.getValuePtr(ko::Path(path));
  // A missing record, or one that is not a float, reads as 0.
  return (v && v->getType() == Value::kFloat) ? v->getFloatValue() : 0.f;
}

int truncatedVersion(float f)
{
  // Values outside int's range are refused before the cast, because converting them is undefined.
  // 2147483647.f rounds up to 2^31, so >= excludes it. A finite value in range is truncated, e.g.
  // 1.9 gives 1.
  if (!std::isfinite(f) || f >= 2147483647.f || f <= -2147483648.f)
    return 0;
  return static_cast<int>(f);
}

// The number of partials a tree holds records for: one more than the highest
// index i below limit of a root key "p<i>" (decimal, no leading zeros) that
// has a record under it. A damaged "n_partials" is bounded by it.
size_t partialsPresent(const Tree<Value>& tree, size_t limit)
{
  size_t present = 0;
  for (const auto& [key, child] : tree.getChildren())
  {
    const ko::TextFragment& text = key.getTextFragment();
    const char* s = text.getText();
    const size_t n = text.byteLength();
    // Rejects "p" alone, keys not starting with 'p', and leading zeros such as "p07"; "p0" passes.
    if (n < 2 || s[0] != 'p' || (s[1] == '0' && n > 2))
      continue;
    size_t index = 0;
    bool valid = true;
    for (size_t i = 1; i < n && valid; ++i)
    {
      // Stopping once index reaches limit keeps index * 10 from overflowing on long digit runs.
      // With limit 3, "p12" reaches 12 and is then skipped below.
      if (s[i] < '0' || s[i] > '9' || index >= limit)
        valid = false;
      else
        index = index * 10 + static_cast<size_t>(s[i] - '0');
    }
    if (!valid || index >= limit)
      continue;
    bool hasRecord = false;
    // A child counts as a partial record when at least one of its entries holds a defined value.
    for (const auto& entry : child.getChildren())
    {
      if (entry.second.getValue().getType() != Value::kUndefined)
        hasRecord = true;
    }
    if (hasRecord)
      present = std::max(present, index + 1);
  }
  return present;
}

}  // namespace

std::vector<uint8_t> ziruPartialsToBinary(const ZiruPartials& set)
{
  // The source name is a single text record, so its length must fit the 24-bit field.
  if (set.source.byteLength() > kMaxRecordBytes)
  {
    ko::logLine("ziruPartialsToBinary: source name too long!");
    return {};
  }
  for (size_t i = 0; i < set.partials.size(); ++i)
  {
    const ZiruPartial& p = set.partials[i];
    const size_t frames = p.time.size();
    if (p.amp.size() != frames || p.freq.size() != frames || p.bw.size() != frames ||
        p.phase.size() != frames)
    {
      ko::logLine("ziruPartialsToBinary: tracks of partial ", i, " differ in length!");
      return {};
    }
    // Each track is one blob record, so frames * 4 bytes must fit 24 bits: at most 4194303 frames.
    if (frames > kMaxRecordBytes / sizeof(float))
    {
      ko::logLine("ziruPartialsToBinary: partial ", i, " has too many frames!");
      return {};
    }
  }

  size_t frames = 0;
  for (const ZiruPartial& p : set.partials)
    frames += p.time.size();
  // A cheap bound before the tree is built: every frame takes 20 bytes over its five tracks.
  if (frames > kMaxInflatedFileSize / (5 * sizeof(float)))
  {
    ko::logLine("ziruPartialsToBinary: the set is too large to load back (", frames, " frames)!");
    return {};
  }

  Tree<Value> tree;
  // Written as a float; the reader gets the integer version back through truncatedVersion.
  tree.add(ko::Path("version"), Value(1.0f));
  tree.add(ko::Path("type"), Value("ZiruPartials"));
  tree.add(ko::Path("source"), Value(set.source));
  tree.add(ko::Path("resolution"), Value(set.resolution));
  tree.add(ko::Path("window_width"), Value(set.windowWidth));
  tree.add(ko::Path("amp_floor"), Value(set.ampFloor));
  tree.add(ko::Path("freq_drift"), Value(set.freqDrift));
  tree.add(ko::Path("lo_cut"), Value(set.loCut));
  tree.add(ko::Path("hi_cut"), Value(set.hiCut));
  tree.add(ko::Path("fundamental"), Value(set.fundamental));
  // The reader accepts this count only when it comes back as an unsigned value, and reads nothing
  // otherwise.
  tree.add(ko::Path("n_partials"), Value(static_cast<unsigned long>(set.partials.size())));

  for (size_t i = 0; i < set.partials.size(); ++i)
  {
    const ZiruPartial& p = set.partials[i];
    const ko::Path partialPath(partialKey(i));
    const std::vector<float>* tracks[5] = {&p.time, &p.amp, &p.freq, &p.bw, &p.phase};
    // All five tracks were checked to be this long, so one byte count serves each blob.
    const size_t bytes = p.time.size() * sizeof(float);
    for (int t = 0; t < 5; ++t)
    {
      tree.add(ko::Path(partialPath, ko::Path(kTrackNames[t])), Value(tracks[t]->data(), bytes));
    }
  }

  std::vector<uint8_t> out = valueTreeToBinary(tree);
  // An empty result is passed on as is, so the caller sees the same empty vector as for the checks
  // above.
  if (out.empty())
    ko::logLine("ziruPartialsToBinary: could not write the tree!");
  else if (out.size() > kMaxInflatedFileSize)
  {
    // The loader would refuse the file.
    ko::logLine("ziruPartialsToBinary: the set is too large to load back (", out.size(),
                " bytes, at most ", kMaxInflatedFileSize, ")!");
    return {};
  }
  return out;
}

std::vector<float> readPartialTrack(const Tree<Value>& tree, int index, ko::Path track)
{
  // A negative index gives an empty track, like a missing record.
  if (index < 0)
    return {};
  const Value* v =
      tree.getValuePtr(ko::Path(ko::Path(partialKey(static_cast<size_t>(index))), track));
  if (!v || v->getType() != Value::kBlob)
    return {};
  // Bytes past a multiple of 4 are dropped, e.g. a 10-byte blob gives 2 floats. memcpy makes no
  // assumption about the blob's alignment.
  const size_t n = v->getBlobSize() / sizeof(float);
  std::vector<float> out(n);
  if (n > 0)
    std::memcpy(out.data(), v->getBlobData(), n * sizeof(float));
  return out;
}

std::unique_ptr<ZiruPartials> binaryToZiruPartials(const std::vector<uint8_t>& bytes)
{
  auto set = std::make_unique<ZiruPartials>();
  const Tree<Value> tree = binaryToValueTree(bytes);

  const Value* count = tree.getValuePtr(ko::Path("n_partials"));
  // Bytes that do not parse into a tree with this record give an empty set, whose statistics are
  // still computed below.
  if (!count)
  {
    ko::logLine("binaryToZiruPartials: bad tree.");
  }
  else
  {
    // A count of any other type counts as 0, so the settings stay at their defaults and the set
    // stays empty.
    size_t n = (count->getType() == Value::kUnsigned) ? count->getUnsignedValue() : 0;
    if (n > 0)
    {
      set->version = truncatedVersion(floatAt(tree, "version"));
      set->resolution = floatAt(tree, "resolution");
      set->windowWidth = floatAt(tree, "window_width");
      set->ampFloor = floatAt(tree, "amp_floor");
      set->freqDrift = floatAt(tree, "freq_drift");
      set->loCut = floatAt(tree, "lo_cut");
      set->hiCut = floatAt(tree, "hi_cut");
      set->fundamental = floatAt(tree, "fundamental");

      // A damaged count cannot make us allocate partials the file holds no
      // records for.
      const size_t present = partialsPresent(tree, n);
      if (n > present)
      {
        ko::logLine("binaryToZiruPartials: n_partials ", n, " exceeds the ", present,
                    " partials present.");
        n = present;
      }

      // An index below present that has no records of its own gets empty tracks, which frameCount
      // keeps at 0 frames.
      set->partials.resize(n);
      for (size_t i = 0; i < n; ++i)
      {
        ZiruPartial& p = set->partials[i];
        const int index = static_cast<int>(i);
        p.time = readPartialTrack(tree, index, ko::Path("time"));
        p.amp = readPartialTrack(tree, index, ko::Path("amp"));
        p.freq = readPartialTrack(tree, index, ko::Path("freq"));
        p.bw = readPartialTrack(tree, index, ko::Path("bw"));
        p.phase = readPartialTrack(tree, index, ko::Path("phase"));
        // every reader may index all five tracks up to the time track's length
        const size_t frames = p.frameCount();
        p.time.resize(frames);
        p.amp.resize(frames);
        p.freq.resize(frames);
        p.bw.resize(frames);
        p.phase.resize(frames);
      }
    }
  }

  calcPartialsStats(*set);
  calcMeanFrequencies(*set);
  return set;
}

const char* partialsSetFault(const ZiruPartials& set)
{
  // The settings are checked before any track, so a bad setting is the fault reported first.
  for (float f : {set.resolution, set.windowWidth, set.ampFloor, set.freqDrift, set.loCut,
                  set.hiCut, set.fundamental})
    if (!std::isfinite(f))
      return "a setting is not a number";
  for (const ZiruPartial& p : set.partials)
  {
    const size_t frames = p.frameCount();
    for (size_t k = 0; k < frames; ++k)
    {
      if (!std::isfinite(p.time[k]) || !std::isfinite(p.amp[k]) || !std::isfinite(p.freq[k]) ||
          !std::isfinite(p.bw[k]) || !std::isfinite(p.phase[k]))
        return "a track holds a value that is not a number";
      // With finiteness already checked, this accepts amplitudes in [0, kMaxPartialAmplitude]
      // inclusive.
      if (!(p.amp[k] >= 0.f && p.amp[k] <= kMaxPartialAmplitude))
        return "an amplitude is out of range";
      if (!(std::fabs(p.freq[k]) <= kMaxPartialOctaves))
        return "a frequency is out of range";
      // Equal neighbouring times pass; only a decrease is refused.
      if (k > 0 && p.time[k] < p.time[k - 1])
        return "a time track goes backwards";
    }
  }
  return nullptr;
}

std::unique_ptr<ZiruPartials> loadZiruPartialsFromFile(ko::Path file)
{
  // A path with nothing in it is refused before it is converted to a filesystem path.
  if (file.getSize() == 0)
  {
    ko::logLine("loadZiruPartialsFromFile FAILED: ");
    return nullptr;
  }
  return loadZiruPartialsFromFile(pathToFilesystemPath(file));
}

std::unique_ptr<ZiruPartials> loadZiruPartialsFromFile(const std::filesystem::path& file)
{
  std::vector<uint8_t> bytes;
  if (file.empty() || !ko::files::loadCompressedFile(file, bytes))
  {
    ko::logLine("loadZiruPartialsFromFile FAILED: ", file.string());
    return nullptr;
  }
  std::unique_ptr<ZiruPartials> set = binaryToZiruPartials(bytes);
  // binaryToZiruPartials never returns null, so the set can be checked directly.
  if (const char* fault = partialsSetFault(*set))
  {
    ko::logLine("loadZiruPartialsFromFile REFUSED: ", file.string(), ": ", fault);
    return nullptr;
  }
  return set;
}
