// The standard tunings installed beside the default scale, written as Scala
// scale files (".scl") from their definitions: equal divisions of the
// octave in cents, just and Pythagorean intervals as exact ratios, and
// quarter-comma meantone from its tempered fifth.
//
// Pure functions but the install: any thread; they allocate only the texts
// they return. The install writes files (main thread of a tool or bench).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// One pitch of a scale: an exact ratio when den > 0, else cents.
struct ScalePitch
{
  long long num{0};
  long long den{0};
  double cents{0.0};
};

struct StandardScale
{
  std::string fileName;             // e.g. "19-equal.scl"
  std::string description;          // the file's description line
  std::vector<ScalePitch> pitches;  // ascending, the octave last
};

// n equal steps to the octave: n - 1 pitches in cents, then 2/1.
StandardScale makeEqualTemperament(int divisions);
// Twelve pitches from a chain of fifths from fifth^first to fifth^last,
// each brought into the octave, in ascending order, then 2/1. With
// fifthCents 0 the fifth is the exact 3/2 and the pitches exact ratios.
StandardScale makeChainOfFifths(const char* fileName, const char* description, int first, int last,
                                double fifthCents);

// Every standard tuning, "12-equal.scl" (the default) first.
std::vector<StandardScale> makeStandardScales();

// The file's text: the name and a blank comment, the description, the
// count, a blank comment and one pitch per line ("100.00000" or "3/2"),
// each line ending in a newline. Independent of the locale.
std::string scaleFileText(const StandardScale& scale);

// Writes every standard tuning into the user's Scales data folder
// (Music/Orvane/Scales under the current HOME), keeping files that already
// exist; each file gets a line on out ("installed" or "kept"), each failure
// one on err. True when every file is there.
bool installStandardScales(std::ostream& out, std::ostream& err);
