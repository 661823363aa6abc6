/*
 * Builds the instrument's ordered parameter description list in three stages. A written-out table
 * of 122 descriptions comes first. Two scans of that table then append five LFO descriptions for
 * each entry flagged "lfoable" and three learn descriptions for each entry flagged "learnable", in
 * table order. Seven controller settings and the final marker close the list. Each description is
 * a PropertyTree made from a brace list of name and Value pairs through append. Because positions
 * follow list order, inserting, removing or reordering any entry shifts every later position.
 */
#include "params/ParameterList.h"

#include <cstdint>

namespace ko
{

namespace
{
using Keys = std::initializer_list<NamedValue>;

// Each call adds one owned description at the end, so call order alone decides its position. The
// descriptions sit behind unique_ptr, so when the vector grows it moves only the pointers, and a
// description already built stays at its address.
void append(ParameterDescriptionList& list, Keys keys)
{
  list.push_back(std::make_unique<ParameterDescription>(keys));
}

// The name of a per-parameter description: the parameter's name joined
// with a suffix path, "env/attack" + "lfo/rate" -> "env/attack/lfo/rate".
Value joinedName(const TextFragment& parameterName, const char* suffix)
{
  // Both parts are parsed as paths and joined, and pathToText writes the result back with '/'
  // between segments, so a two-segment suffix adds two segments: "space/x" + "learn/amount" gives
  // "space/x/learn/amount".
  return Value(pathToText(Path(Path(parameterName), Path(suffix)), '/'));
}

// The names of the descriptions from position start on whose flag is on.
std::vector<TextFragment> namesWithFlag(const ParameterDescriptionList& list, size_t start,
                                        const char* flag)
{
  // Names are pushed in list order, so the LFO and learn blocks appended from them follow the
  // order of their parameters in the fixed table.
  std::vector<TextFragment> names;
  // Both keys are made once, before the loop, not once per description.
  const Path key(flag);
  const Path nameKey("name");
  // Scanning from start on leaves out any description that was already in the list before
  // buildParameterDescriptions ran, so those get no LFO or learn entries.
  for (size_t i = start; i < list.size(); ++i)
  {
    // A description that lacks the flag counts as off; in the table the flags are set with
    // Value(1.f).
    if (list[i]->getBoolPropertyWithDefault(key, false))
      names.push_back(list[i]->getTextProperty(nameKey));
  }
  return names;
}

// Positions 0 to 121: the written-out sections, "bypass" to "out".
void appendFixedDescriptions(ParameterDescriptionList& list)
{
  // Kept as one static constant and passed whole as the "default" of "patcher_matrix" at position
  // 59.
  static const char* const kPatcherMatrixDefault =
      "!BLOB!"
      "BAAEEBgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIAAAAAAAEAAAACAAAICAAAAAAAAAAQIAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

  // Each inner brace list becomes one description, in order, so its place here is its position. In
  // the "host id" comments the id rises by one per entry except the three with "automatable" set
  // to 0, at positions 1, 10 and 59, so after each of those the id falls one further behind the
  // position. The "lfoable" and "learnable" flags set here decide the blocks appended later: 41
  // entries are lfoable, and 42 are learnable, the same 41 plus "partials/loop" at 12.
  const std::initializer_list<Keys> fixed = {
      // 0 host id 0
      {{"name", Value("bypass")},
       {"range", Value{0.f, 1.f}},
       {"default", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("off/on")}},
      // 1
      {{"name", Value("scale_file")},
       {"default", Value("12-equal.scl")},
       {"automatable", Value(0.f)}},
      // 2 host id 1
      {{"name", Value("input/voices")},
       {"plaindefault", Value(4.f)},
       {"units", Value("list")},
       {"listitems", Value("1/2/3/4/5/6/8")},
       {"use_list_values_as_int", Value(1.f)}},
      // 3 host id 2
      {{"name", Value("input/unison")},
       {"default", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("off/on")}},
      // 4 host id 3
      {{"name", Value("input/bend")},
       {"range", Value{0.f, 24.f}},
       {"plaindefault", Value(7.f)},
       {"integer_values", Value(1.f)}},
      // 5 host id 4
      {{"name", Value("input/glide")},
       {"range", Value{5.f, 505.f}},
       {"plaindefault", Value(0.f)},
       {"units", Value("ms")},
       {"log", Value(1.f)},
       {"offset", Value(-5.f)},
       {"integer_values", Value(1.f)}},
      // 6 host id 5
      {{"name", Value("input/drift")}, {"range", Value{0.f, 2.f}}, {"plaindefault", Value(0.5f)}},
      // 7 host id 6
      {{"name", Value("input/mod_num")},
       {"range", Value{1.f, 95.f}},
       {"plaindefault", Value(1.f)},
       {"integer_values", Value(1.f)}},
      // 8 host id 7
      {{"name", Value("input/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 9 host id 8
      {{"name", Value("input/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 10
      {{"name", Value("partials_file")},
       {"default", Value("synthetic/tones/saw.ziru")},
       {"automatable", Value(0.f)}},
      // 11 host id 9
      {{"name", Value("partials/time")},
       {"range", Value{0.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 12 host id 10
      {{"name", Value("partials/loop")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("off/gate/on")},
       {"learnable", Value(1.f)}},
      // 13 host id 11
      {{"name", Value("partials/loop_start")}, {"range", Value{0.f, 1.f}}, {"default", Value(0.f)}},
      // 14 host id 12
      {{"name", Value("partials/loop_end")}, {"range", Value{0.f, 1.f}}, {"default", Value(1.f)}},
      // 15 host id 13
      {{"name", Value("partials/slew")},
       {"range", Value{0.001f, 1.f}},
       {"plaindefault", Value(0.05f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 16 host id 14
      {{"name", Value("partials/tilt")},
       {"range", Value{-1.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 17 host id 15
      {{"name", Value("partials/shape")},
       {"range", Value{-1.f, 1.f}},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 18 host id 16
      {{"name", Value("partials/time_p")},
       {"range", Value{-1.4142135f, 1.4142135f}},
       {"plaindefault", Value(1.f)},
       {"bisquare", Value(1.f)}},
      // 19 host id 17
      {{"name", Value("partials/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 20 host id 18
      {{"name", Value("partials/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 21 host id 19
      {{"name", Value("env/delay")},
       {"range", Value{0.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"log", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 22 host id 20
      {{"name", Value("env/attack")},
       {"range", Value{0.001f, 16.f}},
       {"default", Value(0.f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 23 host id 21
      {{"name", Value("env/to_zero")}, {"range", Value{0.f, 1.f}}, {"default", Value(0.f)}},
      // 24 host id 22
      {{"name", Value("env/scale")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("off/vel/pitch/both")}},
      // 25 host id 23
      {{"name", Value("env/decay")},
       {"range", Value{0.01f, 16.f}},
       {"default", Value(0.5f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 26 host id 24
      {{"name", Value("env/sustain")},
       {"range", Value{0.f, 1.f}},
       {"default", Value(0.75f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 27 host id 25
      {{"name", Value("env/release")},
       {"range", Value{0.01f, 16.f}},
       {"default", Value(0.5f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 28 host id 26
      {{"name", Value("env/hi_scale")},
       {"range", Value{0.25f, 4.f}},
       {"plaindefault", Value(1.f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 29 host id 27
      {{"name", Value("env/x_vel")}, {"range", Value{0.f, 1.f}}, {"plaindefault", Value(1.f)}},
      // 30 host id 28
      {{"name", Value("env/curve")},
       {"plaindefault", Value(1.f)},
       {"units", Value("list")},
       {"listitems", Value("lin/exp")}},
      // 31 host id 29
      {{"name", Value("env/level")},
       {"range", Value{0.f, 2.f}},
       {"plaindefault", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 32 host id 30
      {{"name", Value("env/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 33 host id 31
      {{"name", Value("env/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 34 host id 32
      {{"name", Value("pulses/hi_scale")},
       {"range", Value{0.125f, 8.f}},
       {"plaindefault", Value(1.f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 35 host id 33
      {{"name", Value("pulses/quant")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("off/32/16/8/4")},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 36 host id 34
      {{"name", Value("pulses/noise")},
       {"range", Value{0.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 37 host id 35
      {{"name", Value("pulses/shape")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("img_gauss/img_rectangle2/img_ramp_up/img_ramp_down/img_gauss_inv")}},
      // 38 host id 36
      {{"name", Value("pulses/sync")},
       {"default", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("free/sync")}},
      // 39 host id 37
      {{"name", Value("pulses/rate")},
       {"range", Value{0.f, 480.f}},
       {"plaindefault", Value(120.f)},
       {"units", Value("bpm")},
       {"log", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 40 host id 38
      {{"name", Value("pulses/ratio")},
       {"range", Value{0.125f, 8.f}},
       {"plaindefault", Value(1.f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 41 host id 39
      {{"name", Value("pulses/center")},
       {"range", Value{0.f, 1.f}},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 42 host id 40
      {{"name", Value("pulses/width")},
       {"range", Value{0.015625f, 1.f}},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 43 host id 41
      {{"name", Value("pulses/prob")},
       {"range", Value{0.f, 2.f}},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 44 host id 42
      {{"name", Value("pulses/shape1")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("img_gauss/img_rectangle2/img_ramp_up/img_exp_up/img_ramp_down/"
                           "img_exp_down/img_seq_ab")}},
      // 45 host id 43
      {{"name", Value("pulses/rhythm1")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("•/••/•-/•••/••-/•--/••••/•••-/••--/•-•-/•---")}},
      // 46 host id 44
      {{"name", Value("pulses/amp1")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("full/× prob./+ rand./prob.")}},
      // 47 host id 45
      {{"name", Value("pulses/level1")},
       {"range", Value{-2.f, 2.f}},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)},
       {"bipolar", Value(1.f)}},
      // 48 host id 46
      {{"name", Value("pulses/shape2")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("img_gauss/img_rectangle2/img_ramp_up/img_exp_up/img_ramp_down/"
                           "img_exp_down/img_seq_ab")}},
      // 49 host id 47
      {{"name", Value("pulses/rhythm2")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("•/••/•-/•••/••-/•--/••••/•••-/••--/•-•-/•---")}},
      // 50 host id 48
      {{"name", Value("pulses/amp2")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("full/× prob./+ rand./prob.")}},
      // 51 host id 49
      {{"name", Value("pulses/level2")},
       {"range", Value{-2.f, 2.f}},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)},
       {"bipolar", Value(1.f)}},
      // 52 host id 50
      {{"name", Value("pulses/noise_p")}, {"range", Value{-1.f, 1.f}}},
      // 53 host id 51
      {{"name", Value("pulses/rate_p")}, {"range", Value{-4.f, 4.f}}},
      // 54 host id 52
      {{"name", Value("pulses/prob_p")}, {"range", Value{-1.f, 1.f}}},
      // 55 host id 53
      {{"name", Value("pulses/level1_p")}, {"range", Value{-2.f, 2.f}}},
      // 56 host id 54
      {{"name", Value("pulses/level2_p")}, {"range", Value{-2.f, 2.f}}},
      // 57 host id 55
      {{"name", Value("pulses/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 58 host id 56
      {{"name", Value("pulses/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 59
      {{"name", Value("patcher_matrix")},
       {"default", Value(kPatcherMatrixDefault)},
       {"automatable", Value(0.f)}},
      // 60 host id 57
      {{"name", Value("scope/level_p")}, {"range", Value{0.125f, 1.f}}},
      // 61 host id 58
      {{"name", Value("scope/mode")},
       {"default", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("waves/bar chart")}},
      // 62 host id 59
      {{"name", Value("scope/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 63 host id 60
      {{"name", Value("scope/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 64 host id 61
      {{"name", Value("osc/offset")},
       {"range", Value{-200.f, 200.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 65 host id 62
      {{"name", Value("osc/ratio")},
       {"range", Value{0.125f, 16.f}},
       {"plaindefault", Value(1.f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 66 host id 63
      {{"name", Value("osc/mod_noise")},
       {"range", Value{0.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 67 host id 64
      {{"name", Value("osc/mod_index")},
       {"range", Value{1.f, 6.f}},
       {"plaindefault", Value(0.f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)},
       {"offset", Value(-1.f)}},
      // 68 host id 65
      {{"name", Value("osc/amp")},
       {"range", Value{0.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 69 host id 66
      {{"name", Value("osc/pitch")},
       {"range", Value{27.5f, 1760.f}},
       {"plaindefault", Value(220.f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 70 host id 67
      {{"name", Value("osc/carrier_noise")},
       {"range", Value{0.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 71 host id 68
      {{"name", Value("osc/offset_p")}, {"range", Value{-200.f, 200.f}}},
      // 72 host id 69
      {{"name", Value("osc/ratio_p")}, {"range", Value{-1.f, 1.f}}, {"bisquare", Value(1.f)}},
      // 73 host id 70
      {{"name", Value("osc/mod_noise_p")}, {"range", Value{-1.f, 1.f}}},
      // 74 host id 71
      {{"name", Value("osc/mod_index_p")}, {"range", Value{-0.5f, 0.5f}}},
      // 75 host id 72
      {{"name", Value("osc/amp_p")}, {"range", Value{0.f, 2.f}}, {"plaindefault", Value(1.f)}},
      // 76 host id 73
      {{"name", Value("osc/pitch_p")}, {"range", Value{0.f, 2.f}}, {"plaindefault", Value(1.f)}},
      // 77 host id 74
      {{"name", Value("osc/carrier_noise_p")},
       {"range", Value{0.f, 2.f}},
       {"plaindefault", Value(1.f)}},
      // 78 host id 75
      {{"name", Value("osc/amfm")},
       {"default", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("AM/FM")}},
      // 79 host id 76
      {{"name", Value("osc/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 80 host id 77
      {{"name", Value("osc/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 81 host id 78
      {{"name", Value("gates/level")},
       {"range", Value{0.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 82 host id 79
      {{"name", Value("gates/decay")},
       {"range", Value{0.f, 2.f}},
       {"plaindefault", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 83 host id 80
      {{"name", Value("gates/mod_osc_in")},
       {"range", Value{0.f, 2.f}},
       {"plaindefault", Value(1.f)}},
      // 84 host id 81
      {{"name", Value("gates/carrier_osc_in")},
       {"range", Value{0.f, 2.f}},
       {"plaindefault", Value(1.f)}},
      // 85 host id 82
      {{"name", Value("gates/lopass")}, {"range", Value{0.f, 1.f}}, {"plaindefault", Value(0.f)}},
      // 86 host id 83
      {{"name", Value("gates/level_p")}, {"range", Value{0.f, 4.f}}},
      // 87 host id 84
      {{"name", Value("gates/level2_p")}, {"range", Value{0.f, 4.f}}},
      // 88 host id 85
      {{"name", Value("gates/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 89 host id 86
      {{"name", Value("gates/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 90 host id 87
      {{"name", Value("space/speed")},
       {"range", Value{-3.1622777f, 3.1622777f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)},
       {"bisquare", Value(1.f)}},
      // 91 host id 88
      {{"name", Value("space/noise")},
       {"range", Value{0.f, 1.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 92 host id 89
      {{"name", Value("space/theta")},
       {"range", Value{-180.f, 180.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 93 host id 90
      {{"name", Value("space/x")},
       {"range", Value{-2.f, 2.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 94 host id 91
      {{"name", Value("space/y")},
       {"range", Value{-2.f, 2.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 95 host id 92
      {{"name", Value("space/z")},
       {"range", Value{-2.f, 2.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 96 host id 93
      {{"name", Value("space/home_scale")},
       {"range", Value{-2.f, 2.f}},
       {"plaindefault", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 97 host id 94
      {{"name", Value("space/field_theta")},
       {"range", Value{-180.f, 180.f}},
       {"plaindefault", Value(0.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 98 host id 95
      {{"name", Value("space/x_p")}, {"range", Value{-4.f, 4.f}}},
      // 99 host id 96
      {{"name", Value("space/y_p")}, {"range", Value{-4.f, 4.f}}},
      // 100 host id 97
      {{"name", Value("space/z_p")}, {"range", Value{-4.f, 4.f}}},
      // 101 host id 98
      {{"name", Value("space/speed_p")}, {"range", Value{-8.f, 8.f}}},
      // 102 host id 99
      {{"name", Value("space/noise_p")}, {"range", Value{-2.f, 2.f}}},
      // 103 host id 100
      {{"name", Value("space/home")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("origin/line/ring/grid/arc/nebula")}},
      // 104 host id 101
      {{"name", Value("space/plane")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("xz/xy/yz")}},
      // 105 host id 102
      {{"name", Value("space/field")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("translate/rotate/scale/wave/halvorsen")}},
      // 106 host id 103
      {{"name", Value("space/reverb")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("anechoic/small room/medium room/large room")}},
      // 107 host id 104
      {{"name", Value("space/far")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("bye/home/flip/rand")}},
      // 108 host id 105
      {{"name", Value("space/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 109 host id 106
      {{"name", Value("space/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 110 host id 107
      {{"name", Value("res/freq")},
       {"range", Value{22.f, 8800.f}},
       {"default", Value(0.5f)},
       {"log", Value(1.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 111 host id 108
      {{"name", Value("res/gain")}, {"range", Value{-1.f, 1.f}}, {"plaindefault", Value(0.f)}},
      // 112 host id 109
      {{"name", Value("res/q")},
       {"range", Value{0.f, 1.f}},
       {"default", Value(0.5f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 113 host id 110
      {{"name", Value("res/mode")},
       {"plaindefault", Value(0.f)},
       {"units", Value("list")},
       {"listitems", Value("lopass/bandpass/hipass/thru")}},
      // 114 host id 111
      {{"name", Value("res/freq_p")}, {"range", Value{-2.f, 2.f}}, {"plaindefault", Value(0.25f)}},
      // 115 host id 112
      {{"name", Value("res/q_p")}, {"range", Value{-2.f, 2.f}}},
      // 116 host id 113
      {{"name", Value("res/reserved1")}, {"range", Value{0.f, 1.f}}},
      // 117 host id 114
      {{"name", Value("res/reserved2")}, {"range", Value{0.f, 1.f}}},
      // 118 host id 115
      {{"name", Value("out/level")},
       {"range", Value{0.f, 10.f}},
       {"plaindefault", Value(5.f)},
       {"lfoable", Value(1.f)},
       {"learnable", Value(1.f)}},
      // 119 host id 116
      {{"name", Value("out/clip")}, {"range", Value{0.f, 1.f}}, {"plaindefault", Value(0.f)}},
      // 120 host id 117
      {{"name", Value("out/amp_p")}, {"range", Value{0.f, 2.f}}, {"plaindefault", Value(0.f)}},
      // 121 host id 118
      {{"name", Value("out/reserved1")}, {"range", Value{0.f, 1.f}}},
  };
  // Appended in table order, so the first brace list lands at start and the last at start + 121.
  for (const Keys& keys : fixed)
    append(list, keys);
}

// Five LFO descriptions for one lfoable parameter.
void appendLfoDescriptions(ParameterDescriptionList& list, const TextFragment& n)
{
  // The five appends always run in this order, so with an empty starting list the first lfoable
  // parameter, "partials/time" at 11, gets shape, sync, rate, ratio and amount at positions 122 to
  // 126, and the 41st, "out/level", ends at 326.
  append(list, {{"name", joinedName(n, "lfo/shape")},
                {"plaindefault", Value(0.f)},
                {"units", Value("list")},
                {"listitems", Value("sine/saw/square/tri/noise")}});
  // Same two list items as "pulses/sync" in the table.
  append(list, {{"name", joinedName(n, "lfo/sync")},
                {"plaindefault", Value(0.f)},
                {"units", Value("list")},
                {"listitems", Value("free/sync")}});
  // The range runs from 1/64 to 16 with "log" set, so the lower bound is above zero.
  append(list, {{"name", joinedName(n, "lfo/rate")},
                {"range", Value{0.015625f, 16.f}},
                {"log", Value(1.f)},
                {"units", Value("Hz")}});
  // Same bounds and "log" setting as "pulses/ratio" in the table.
  append(list, {{"name", joinedName(n, "lfo/ratio")},
                {"range", Value{0.125f, 8.f}},
                {"log", Value(1.f)},
                {"units", Value("Hz")}});
  // Only a name and a range of -1 to 1 are given, like "learn/amount" below.
  append(list, {{"name", joinedName(n, "lfo/amount")}, {"range", Value{-1.f, 1.f}}});
}

// Three MIDI-learn descriptions for one learnable parameter.
void appendLearnDescriptions(ParameterDescriptionList& list, const TextFragment& n)
{
  // The default is a uint32_t Value, the only integer-typed default in the list; the other numeric
  // defaults are floats.
  append(list, {{"name", joinedName(n, "learn/source")},
                {"plaindefault", Value(uint32_t(0))},
                {"controller_param", Value(1.f)}});
  // Carries "controller_param" like learn/source, but has no default of its own.
  append(list, {{"name", joinedName(n, "learn/amount")},
                {"range", Value{-1.f, 1.f}},
                {"controller_param", Value(1.f)}});
  // Unlike source and amount, this one carries "persistent" set to 0 instead of
  // "controller_param". With an empty starting list the first learnable parameter's three entries
  // take 327 to 329, and "partials/loop", the second, takes 330 to 332.
  append(list, {{"name", joinedName(n, "learn/input")},
                {"plaindefault", Value(0.f)},
                {"num_items", Value(0.f)},
                {"persistent", Value(0.f)}});
}

// Positions 453 to 460: the controller settings and the closing marker.
void appendSettingsAndMarker(ParameterDescriptionList& list)
{
  // Its default is a Value of two floats rather than one.
  append(list, {{"name", Value("view_size")},
                {"controller_param", Value(1.f)},
                {"default", Value{1040.f, 560.f}}});
  // Its default is text rather than a number.
  append(list, {{"name", Value("current_patch")},
                {"controller_param", Value(1.f)},
                {"default", Value("default")}});
  append(list, {{"name", Value("unsaved_changes")},
                {"controller_param", Value(1.f)},
                {"default", Value(0.f)}});
  // This and the next four settings each carry a "units" of "list" with their items, as the
  // table's list entries do.
  append(list, {{"name", Value("gui/numbers")},
                {"controller_param", Value(1.f)},
                {"default", Value(1.f)},
                {"units", Value("list")},
                {"listitems", Value("off/on")}});
  append(list, {{"name", Value("gui/scroll")},
                {"controller_param", Value(1.f)},
                {"default", Value(0.f)},
                {"units", Value("list")},
                {"listitems", Value("normal/reverse")}});
  append(list, {{"name", Value("input_protocol")},
                {"controller_param", Value(1.f)},
                {"default", Value(0.f)},
                {"units", Value("list")},
                {"listitems", Value("MIDI/MPE")}});
  // Carries "use_list_values_as_int" like "input/voices" at position 2.
  append(list, {{"name", Value("input/mpe_bend_range")},
                {"controller_param", Value(1.f)},
                {"default", Value(0.5f)},
                {"units", Value("list")},
                {"use_list_values_as_int", Value(1.f)},
                {"listitems", Value("0/12/24/48/96")}});
  // The 461st entry when the list starts empty.
  append(list,
         {{"name", Value("final_param")}, {"range", Value{0.f, 1.f}}, {"default", Value(0.f)}});
}
}  // namespace

// From an empty list the result has 461 descriptions: 0 to 121 from the table, 122 to 326 for the
// LFO blocks (41 × 5 = 205), 327 to 452 for the learn blocks (42 × 3 = 126), and 453 to 460 for
// the settings and marker.
void buildParameterDescriptions(ParameterDescriptionList& list)
{
  // start lets the function append to a list that already holds descriptions; the positions noted
  // in the comments here assume it is 0.
  const size_t start = list.size();
  appendFixedDescriptions(list);

  // Each walk collects its names before appending, so it never sees the
  // descriptions that it adds itself.
  const std::vector<TextFragment> lfoable = namesWithFlag(list, start, "lfoable");
  for (const auto& n : lfoable)
    appendLfoDescriptions(list, n);

  // This walk also passes over the 205 LFO descriptions just appended, but none of them carries
  // "learnable", so only table entries contribute.
  const std::vector<TextFragment> learnable = namesWithFlag(list, start, "learnable");
  for (const auto& n : learnable)
    appendLearnDescriptions(list, n);

  // Appended last, after every LFO and learn block, so the settings' positions depend on how many
  // lfoable and learnable entries the table holds.
  appendSettingsAndMarker(list);
}

}  // namespace ko
