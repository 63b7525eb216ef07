/*
 * Builds the sound descriptions of the surface materials, of a car and of a track as byte vectors,
 * and picks the places for a track's ambience. Each builder fills an AUT_WRITER of its own and
 * returns what it writes, so calls share nothing but constant tables. A node has to be added
 * first, because the index it returns is what its children and its curve, envelope and variant
 * records attach to; parent -1 puts it at the top. The places found along a road are meant as
 * input for the track's builder.
 */
#include "tools/databuild/AudioTweaks.h"

#include <string>

#include "Source/g_audio_node.h"
#include "tools/databuild/AutWrite.h"
#include "tools/databuild/TrackGen.h"

namespace {

constexpr uint32_t kPaceNoteVariants = 0x10000000;  // the node carries variant records

// Curve bits: input rpm (or road speed), target volume or pitch.
constexpr uint32_t kCurve0RpmPitch = 0x10000 | 0x80000, kCurve1RpmVolume = 0x100000 | 0x400000,
                   kCurve0SpeedVolume = 0x20000 | 0x40000, kCurve1SpeedPitch = 0x200000 | 0x800000;
constexpr uint32_t kLoop = AUDIO_NODE_LOOP, kPositional = AUDIO_NODE_POSITIONAL, kEnvelope = AUDIO_NODE_ENVELOPE,
                   kVariants = 0x10000000;

// The parameter ids of curve 1 are those of curve 0 shifted left by one bit, so c is 0 or 1.
// Points pair up by index, inputs rising, with zeros after the last one used.
void curve(AUT_WRITER& w, int node, int c, const float xs[5], const float ys[5]) {
  w.AddValues(node, uint16_t(AUDIO_PARAM_CURVE_X0 << c), xs);
  w.AddValues(node, uint16_t(AUDIO_PARAM_CURVE_Y0 << c), ys);
}

void envelope(AUT_WRITER& w, int node, float in, float out, float third, float pan, float insideFactor) {
  const float v[5] = {in, out, third, pan, insideFactor};
  w.AddValues(node, AUDIO_PARAM_ENVELOPE, v);
}

// Material sounds: the rolling loop and slide loop of each surface (samples
// of "data\audio\materials", 1 low hum .. 20 bright hiss), by group mark R
// (road), S (side), W (world objects).
struct SURFACE {
  const char* name;
  uint8_t roll, slide;
};
// The game names a surface's sounds by its number; the demo's collision
// maps put cobbles on 6, ice on 8, grass on 10 and kerbs on 13, so those
// rows carry the sounds of what lies there (cobbles, ice, grass, kerb).
const SURFACE kRoad[] = {{"GRASS", 4, 9},    {"ASPHALT", 2, 16},  {"GRAVEL", 8, 12},      {"WATER", 6, 10},
                         {"MUD", 3, 7},      {"SAND", 5, 11},     {"WOOD", 8, 15},        {"SNOW", 5, 10},
                         {"SNOWCHUNKY", 2, 18}, {"SNOWDEEP", 4, 9}, {"SNOWWET", 4, 9},    {"SNOWDITCH", 4, 9},
                         {"GRAVELDEEP", 9, 13}, {"COBBLES", 6, 14}, {"LEAF", 5, 9},      {"ASPHALTGRASS", 3, 14},
                         {"GRAVELGRASS", 7, 12}, {"MUDGRASS", 3, 8}, {"MUDDITCH", 3, 7}, {"SANDDEEP", 5, 11},
                         {"ICEASPHALT", 2, 17}, {"SANDDARK", 5, 11}, {"SANDDARKDEEP", 5, 11}};
// The first five rows repeat the road's sample numbers, so a change there needs repeating here to
// keep both alike. Side surfaces get no friction or impulse nodes.
const SURFACE kSide[] = {{"GRASS", 4, 9}, {"GRAVEL", 8, 12}, {"SAND", 5, 11}, {"SNOW", 5, 10}, {"MUD", 3, 7},
                         {"CONCRETE", 2, 15}};
// The position in this list picks the friction and impact samples below, so inserting a name
// changes the sounds of those after it.
const char* const kWorld[] = {"SNOW", "ICE", "WOOD", "BUSH", "TREE", "CONCRETE", "STEEL", "GRASS", "GRAVEL",
                              "MUD", "WOODX", "CONCRETEX", "STEELX", "MUDX", "HALMBAL", "CARBODY", "SPRINGS"};

// Adds two loops for one surface, such as RGRAVEL and RGRAVELSLIDE. The curve flags on each node
// must agree with the curves attached to it: for the rolling loop curve 0 is volume and curve 1 is
// pitch, both over speed.
void rolling(AUT_WRITER& w, int group, char mark, const SURFACE& s, bool inside) {
  const std::string name = std::string(1, mark) + s.name;
  const int roll = w.AddNode(group, name, kLoop | kPositional | kEnvelope | kCurve0SpeedVolume | kCurve1SpeedPitch,
                             s.roll, inside ? 0.5f : 0.7f);
  const float speed[5] = {0.5f, 10.0f, 40.0f, 0, 0}, level[5] = {0.0f, 0.6f, 1.0f, 0, 0};
  const float pitch[5] = {0.5f, 40.0f, 0, 0, 0}, up[5] = {0.8f, 1.3f, 0, 0, 0};
  curve(w, roll, 0, speed, level);
  curve(w, roll, 1, pitch, up);
  envelope(w, roll, 0.1f, 0.2f, 0.5f, 0.0f, 1.0f);
  // Sliding has no volume curve over speed, so slot 0 stays empty and the pitch keeps slot 1, as
  // its flag says.
  const int slide = w.AddNode(group, name + "SLIDE", kLoop | kPositional | kEnvelope | kCurve1SpeedPitch, s.slide,
                              inside ? 0.6f : 0.8f);
  const float slidePitch[5] = {0.5f, 30.0f, 0, 0, 0}, slideUp[5] = {0.9f, 1.2f, 0, 0, 0};
  curve(w, slide, 1, slidePitch, slideUp);
  envelope(w, slide, 0.05f, 0.15f, 0.5f, 0.0f, 1.0f);
}

}  // namespace

std::vector<uint8_t> databuild_MaterialsAut() {
  AUT_WRITER w;
  for (const char* side : {"INSIDE", "OUTSIDE"}) {
    const int group = w.AddNode(-1, side, AUDIO_NODE_GROUP, 0);
    const bool inside = side[0] == 'I';
    for (const SURFACE& s : kRoad) rolling(w, group, 'R', s, inside);
    for (const SURFACE& s : kSide) rolling(w, group, 'S', s, inside);
  }
  // Scraping along things: the bright loops; impacts: the collision
  // samples (collision 1..14 are material samples 25..38), light to heavy.
  const int friction = w.AddNode(-1, "FRICTION", AUDIO_NODE_GROUP, 0);
  const int impulse = w.AddNode(-1, "IMPULSE", AUDIO_NODE_GROUP, 0);
  for (const SURFACE& s : kRoad) {
    const int f = w.AddNode(friction, std::string("R") + s.name, kLoop | kPositional | kEnvelope, s.slide, 0.7f);
    envelope(w, f, 0.05f, 0.2f, 0.5f, 0.0f, 1.0f);
  }
  for (size_t k = 0; k < sizeof kWorld / sizeof kWorld[0]; ++k) {
    const std::string name = std::string("W") + kWorld[k];
    // Cycles through the four brightest loops, 17 to 20.
    const int f = w.AddNode(friction, name, kLoop | kPositional | kEnvelope, uint16_t(17 + k % 4), 0.8f);
    envelope(w, f, 0.05f, 0.2f, 0.5f, 0.0f, 1.0f);
    const int i = w.AddNode(impulse, name, kPositional | kEnvelope | kVariants, 25, 1.0f);
    envelope(w, i, 0.05f, 0.3f, 0.5f, 0.0f, 1.0f);
    // Light, medium and heavy hits of this material.
    const uint8_t light = uint8_t(25 + k % 5);
    // The offsets keep all three within the collision samples 25 to 38. CONCRETE, at k = 5, gets
    // 25, 29 and 34; TREE, at k = 4, gets 29, 33 and 38, the last one, so neither the modulus nor
    // the offsets can grow.
    w.AddBytes(i, AUDIO_PARAM_VARIANTS, {light, uint8_t(light + 4), uint8_t(light + 9)});
  }
  for (const SURFACE& s : kRoad) {
    const int i = w.AddNode(impulse, std::string("R") + s.name, kPositional | kEnvelope | kVariants, 25, 0.9f);
    envelope(w, i, 0.05f, 0.3f, 0.5f, 0.0f, 1.0f);
    w.AddBytes(i, AUDIO_PARAM_VARIANTS, {25, 27, 30});
  }
  return w.Write();
}

std::vector<uint8_t> databuild_CarAut(uint32_t model, bool turbo) {
  AUT_WRITER w;
  // Each model owns five samples in a row, so model 3 starts at 15. The variant records below
  // store sample numbers as bytes, so base + AUDIO_CAR_POP must stay under 256.
  const uint16_t base = uint16_t(5 * model);
  const float rpm[5] = {500.0f, 9000.0f, 0, 0, 0};
  // Pitch is the rpm divided by the rpm of the recording, so the sample plays unchanged at its
  // recorded speed. NOTHROTTLE uses this curve too, which gives both loops the same pitch factor
  // at any rpm.
  const float pitch[5] = {500.0f / kAudioEngineRecordedRpm, 9000.0f / kAudioEngineRecordedRpm, 0, 0, 0};
  const int engine = w.AddNode(-1, "ENGINE", kLoop | kEnvelope | kCurve0RpmPitch | kCurve1RpmVolume,
                               uint16_t(base + AUDIO_CAR_ENGINE), 0.9f);
  const float onRpm[5] = {800, 4000, 7500, 0, 0}, onLevel[5] = {0.55f, 0.85f, 1.0f, 0, 0};
  curve(w, engine, 0, rpm, pitch);
  curve(w, engine, 1, onRpm, onLevel);
  envelope(w, engine, 0.06f, 0.12f, 0.5f, 0.0f, 0.8f);
  const int off = w.AddNode(-1, "NOTHROTTLE", kLoop | kEnvelope | kCurve0RpmPitch | kCurve1RpmVolume,
                            uint16_t(base + AUDIO_CAR_NOTHROTTLE), 0.7f);
  const float offLevel[5] = {0.35f, 0.55f, 0.7f, 0, 0};
  curve(w, off, 0, rpm, pitch);
  curve(w, off, 1, onRpm, offLevel);
  envelope(w, off, 0.08f, 0.15f, 0.5f, 0.0f, 0.8f);
  const int idle = w.AddNode(-1, "IDLING", kLoop | kEnvelope | kCurve0RpmPitch, uint16_t(base + AUDIO_CAR_IDLE), 0.6f);
  const float idleRpm[5] = {500, 2500, 0, 0, 0};
  // The idle sample has a recorded rpm of its own, so its curve cannot reuse the engine's.
  const float idlePitch[5] = {500 / kAudioIdleRecordedRpm, 2500 / kAudioIdleRecordedRpm, 0, 0, 0};
  curve(w, idle, 0, idleRpm, idlePitch);
  envelope(w, idle, 0.15f, 0.25f, 0.5f, 0.0f, 0.8f);
  if (turbo) w.AddNode(-1, "TURBO", kEnvelope, uint16_t(base + AUDIO_CAR_TURBO), 0.6f);
  const int boom = w.AddNode(-1, "BOOM", kVariants, uint16_t(base + AUDIO_CAR_POP), 0.5f);
  w.AddBytes(boom, AUDIO_PARAM_VARIANTS, {uint8_t(base + AUDIO_CAR_POP)});
  const int big = w.AddNode(-1, "BIGBOOM", kEnvelope | kVariants, uint16_t(base + AUDIO_CAR_POP), 0.9f, 0.0f, 0.8f);
  w.AddBytes(big, AUDIO_PARAM_VARIANTS, {uint8_t(base + AUDIO_CAR_POP)});
  envelope(w, big, 0.01f, 0.1f, turbo ? 35.0f : 15.0f, 0.0f, 1.0f);
  return w.Write();
}

std::vector<uint8_t> databuild_TrackAut(uint32_t location, uint32_t track, const std::vector<PACE_NOTE>& normal,
                                       const std::vector<PACE_NOTE>& reverse,
                                       const std::vector<AUDIO_AMBIENCE_PLACE>& places) {
  AUT_WRITER w;
  // Environment sounds (samples of the ENV category: the crowd, wind,
  // water and bird loops 1 and 3..8 of "data\audio\envsounds"; 2 is the
  // podium's champagne) at the places given beside the road, or without
  // places on the first stretch around the world's origin.
  static const uint16_t kAmbience[7] = {1, 3, 4, 5, 6, 7, 8};
  const int env = w.AddNode(-1, "ENV", AUDIO_NODE_GROUP, 0);
  const uint32_t count = places.empty() ? 4u : uint32_t(places.size());
  for (uint32_t k = 0; k < count; ++k) {
    // A step of 2 through seven loops repeats none before the eighth place. Location 1, track 0
    // takes entries 3, 5, 0 and 2, which are samples 5, 7, 1 and 4.
    const uint16_t sample = kAmbience[(location * 3 + track + k * 2) % 7];
    const int n = w.AddNode(env, "E" + std::to_string(k), kLoop | kPositional, sample, 0.6f);
    // Without given places the four nodes stand at x -120, -30, 60 and 150, with z alternating
    // between -30 and 30. A given place replaces only the first three values; 15 and 70 stay.
    float vector[5] = {float(k) * 90.0f - 120.0f, 2.0f, float(k % 2) * 60.0f - 30.0f, 15.0f, 70.0f};
    if (!places.empty())
      for (int a = 0; a < 3; ++a) vector[a] = places[k].position[a];
    w.AddValues(n, AUDIO_PARAM_VECTOR, vector);
  }
  const int speech = w.AddNode(-1, "SPEECH", AUDIO_NODE_GROUP, 0);
  // Pace notes: one node per note, its first word as its sample, the words
  // record and the arrows record (the bends the display draws as it speaks).
  const std::vector<PACE_NOTE>* sets[2] = {&normal, &reverse};
  const char* const setNames[2] = {"NORMAL", "REVERSE"};
  for (int s = 0; s < 2; ++s) {
    const int set = w.AddNode(speech, setNames[s], AUDIO_NODE_GROUP, 0);
    for (size_t k = 0; k < sets[s]->size(); ++k) {
      const PACE_NOTE& note = (*sets[s])[k];
      // The node takes its sample from the first word, so a note without words must be skipped.
      // Names keep the list's index, leaving a gap.
      if (note.words.empty()) continue;
      const int n = w.AddNode(set, "P" + std::to_string(k), kPaceNoteVariants, note.words[0]);
      w.SetTrigger(n, note.trigger);
      w.AddBytes(n, AUDIO_PARAM_VARIANTS, databuild_PaceNoteWordsRecord(note));
      w.AddBytes(n, AUDIO_PARAM_VARIANTS, databuild_PaceNoteArrowsRecord(note));
    }
  }
  // Eight steps, at keys 0 to 350, with values from 0.2 to 0.7 that the track number rotates:
  // track 4 starts 0.6, 0.7, 0.2.
  for (uint16_t key = 0; key < 400; key += 50) w.AddStep(key, 0.2f + 0.1f * float((key / 50 + track) % 6));
  return w.Write();
}

std::vector<AUDIO_AMBIENCE_PLACE> databuild_AmbiencePlaces(const TRACKGEN_ROAD& road, uint32_t count) {
  std::vector<AUDIO_AMBIENCE_PLACE> places;
  const size_t n = road.points.size();
  // A road without points gives an empty list, for which the track's builder uses its four
  // built-in places.
  for (uint32_t k = 0; k < count && n; ++k) {
    // Takes the middle of each of count equal stretches: 100 points and 4 places give points 12,
    // 37, 62 and 87.
    const TRACKGEN_POINT& p = road.points[size_t((double(k) + 0.5) * double(n) / double(count)) % n];
    // Places alternate sides, 8 beyond the road's edge: a half width of 5 gives 13, then -13,
    // along (ux, uz).
    const double side = (k % 2 ? -1.0 : 1.0) * (double(p.halfWidth) + 8.0);
    places.push_back({{float(p.pos[0] + side * p.ux), float(p.pos[1] + 2.0), float(p.pos[2] + side * p.uz)}});
  }
  return places;
}
