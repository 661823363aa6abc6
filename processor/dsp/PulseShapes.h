#pragma once
// Pulse tables: one to four equal steps, each step either one copy of a
// shape or silence.
// Any thread; filling a table writes into the caller's and allocates nothing.

#include <vector>

namespace ko
{

constexpr int kPulseShapeCount = 7;    // "img_gauss" ... "img_seq_ab"
constexpr int kPulseRhythmCount = 11;  // "•" ... "•---"
constexpr int kPulseTableSize = 768;

// Step count and pattern (bit steps-1 is the first step) of each rhythm.
extern const int kPulseRhythmSteps[kPulseRhythmCount];
extern const int kPulseRhythmPatterns[kPulseRhythmCount];

// The shape function at phase x in [0, 1); shape indices outside 0 ... 6 give 0.
float pulseShapeValue(int shape, float x);

// Overwrites every entry of table with the shape played in the rhythm; the
// first and last entries are 0. The table keeps its size. Shape and rhythm
// outside their ranges give a silent table. The last argument is not used.
void makeShapeTable(std::vector<float>& table, int shape, int rhythm, int unused = 0);

}  // namespace ko
