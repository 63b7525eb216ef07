// Pace notes derived from a road, and the co-driver's spoken words in the
// language packs.
#include "tools/databuild/PaceNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Sound/sdr_Wave.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/CoDriverCalls.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/PaceWords.h"
#include "tools/pack/PackTool.h"

namespace {

constexpr double kPi = 3.14159265358979;

struct ROAD_BUILDER {
  TRACKGEN_ROAD road;
  double height = 0;
  // n segments of 4 m with this curvature (positive left) and grade.
  size_t add(size_t n, double curvature, double grade = 0) {
    const size_t start = road.points.size();
    for (size_t i = 0; i < n; ++i) {
      TRACKGEN_POINT p{};
      p.curvature = curvature;
      height += grade * 4.0;
      p.pos[1] = height;
      road.points.push_back(p);
    }
    return start;
  }
  // A bend turning by this many degrees at radius r.
  size_t bend(double degrees, double r, double side) {
    return add(size_t(std::lrint(degrees * kPi / 180 * r / 4.0)), side / r);
  }
};

TEST(PaceNotes, HairpinFastRightAndCrestAreReadAheadInBothDirections) {
  ROAD_BUILDER b;
  b.add(60, 0);
  const size_t hairpin = b.bend(180, 15, +1);  // 12 segments
  b.add(50, 0);
  const size_t right = b.bend(40, 150, -1);  // 26 segments
  b.add(50, 0);
  const size_t crest = b.add(15, 0, 0.06) + 14;  // the top of a 6 % climb and fall
  b.add(15, 0, -0.06);
  b.add(60, 0);
  b.road.closed = true;
  b.road.length = 4.0 * double(b.road.points.size());
  const size_t n = b.road.points.size();

  const std::vector<PACE_NOTE> forward = databuild_PaceNotes(b.road, false);
  ASSERT_EQ(forward.size(), 3u);
  EXPECT_EQ(forward[0].trigger, hairpin - PACENOTE_LEAD_SEGMENTS);
  EXPECT_EQ(forward[0].words, (std::vector<uint8_t>{PACE_LEFT, PACE_HAIRPIN}));
  EXPECT_EQ(forward[1].trigger, right - PACENOTE_LEAD_SEGMENTS);
  EXPECT_EQ(forward[1].words, (std::vector<uint8_t>{PACE_RIGHT, PACE_FIVE}));
  EXPECT_EQ(forward[2].trigger, crest - PACENOTE_LEAD_SEGMENTS);
  EXPECT_EQ(forward[2].words, (std::vector<uint8_t>{PACE_CREST}));

  // Driven the other way the crest comes first and the bends turn the
  // other way.
  const std::vector<PACE_NOTE> back = databuild_PaceNotes(b.road, true);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].words, (std::vector<uint8_t>{PACE_CREST}));
  EXPECT_EQ(back[0].trigger, n - 1 - crest - PACENOTE_LEAD_SEGMENTS);
  EXPECT_EQ(back[1].words, (std::vector<uint8_t>{PACE_LEFT, PACE_FIVE}));
  EXPECT_EQ(back[2].words, (std::vector<uint8_t>{PACE_RIGHT, PACE_HAIRPIN}));
  EXPECT_EQ(back[2].trigger, n - 1 - (hairpin + 11) - PACENOTE_LEAD_SEGMENTS);
}

TEST(PaceNotes, CloseFeaturesAreReadTogetherAndAStageEndsWithTheFinish) {
  ROAD_BUILDER b;
  b.add(TRACKGEN_RUNOFF_POINTS + 40, 0);
  const size_t first = b.bend(90, 60, +1);
  b.add(5, 0);
  b.bend(90, 40, -1);
  b.add(TRACKGEN_RUNOFF_POINTS + 40, 0);
  b.road.length = 4.0 * double(b.road.points.size());
  const std::vector<PACE_NOTE> notes = databuild_PaceNotes(b.road, false);
  ASSERT_EQ(notes.size(), 2u);
  // Race progress counts from the road's first segment, run-off included.
  EXPECT_EQ(notes[0].trigger, first - PACENOTE_LEAD_SEGMENTS);
  EXPECT_EQ(notes[0].words, (std::vector<uint8_t>{PACE_LEFT, PACE_THREE, PACE_INTO, PACE_RIGHT, PACE_TWO}));
  EXPECT_EQ(notes[1].words, (std::vector<uint8_t>{PACE_FINISH}));
  const std::vector<uint8_t> record = databuild_PaceNoteWordsRecord(notes[0]);
  ASSERT_EQ(record.size(), 20u);
  EXPECT_EQ(record[4], PACE_TWO);
  EXPECT_EQ(record[5], 0);
}

// On a circuit a bend just past the line is read at the end of the lap.
TEST(PaceNotes, ACircuitReadsTheFirstBendOnTheLapBefore) {
  ROAD_BUILDER b;
  b.add(10, 0);
  b.bend(90, 60, -1);
  b.add(200, 0);
  b.road.closed = true;
  b.road.length = 4.0 * double(b.road.points.size());
  const std::vector<PACE_NOTE> notes = databuild_PaceNotes(b.road, false);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].trigger, b.road.points.size() + 10 - PACENOTE_LEAD_SEGMENTS);
  EXPECT_EQ(notes[0].words, (std::vector<uint8_t>{PACE_RIGHT, PACE_THREE}));
}

// Every demo road gets notes in both directions, in firing order, inside
// the lap, each a few words long, and a stage's last note is its finish.
TEST(PaceNotes, DemoRoadsAreNotedInBothDirections) {
  for (const TRACK_INFO& t : databuild_DemoTracks()) {
    const TRACKGEN_ROAD road = trackgen_Road(t);
    ASSERT_TRUE(road.error.empty()) << road.error;
    for (bool reverse : {false, true}) {
      const std::vector<PACE_NOTE> notes = databuild_PaceNotes(road, reverse);
      ASSERT_GE(notes.size(), 5u) << t.trackId;
      int bends = 0;
      for (size_t k = 0; k < notes.size(); ++k) {
        if (k) {
          EXPECT_GT(notes[k].trigger, notes[k - 1].trigger);
        }
        EXPECT_LT(notes[k].trigger, road.points.size());
        ASSERT_FALSE(notes[k].words.empty());
        EXPECT_LE(notes[k].words.size(), size_t(PACENOTE_MAX_WORDS));
        bends += notes[k].words[0] == PACE_LEFT || notes[k].words[0] == PACE_RIGHT;
        if (std::getenv("KT_PRINT_NOTES")) {
          std::printf("%08x %d %5u:", t.trackId, int(reverse), notes[k].trigger);
          for (uint8_t w : notes[k].words) std::printf(" %s", databuild_PaceWords()[w - 1].english);
          std::printf("\n");
        }
      }
      EXPECT_GE(bends, 3) << t.trackId;
      if (!road.closed) {
        EXPECT_EQ(notes.back().words.back(), PACE_FINISH) << t.trackId;
      }
    }
  }
}

// Every word, comment and countdown call of both language packs loads as a
// WAV and holds speech: loud enough, between a tenth of a second and two
// seconds long (three for a comment).
TEST(PaceWords, EveryWordIsSpokenInBothLanguages) {
  LogCapture log;
  const std::filesystem::path root = test_MakeTempFolder("kt_pacewords_");
  const char* const steps[] = {"languages", "pacewords", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  ASSERT_EQ(databuild_PaceWords().size(), 54u);
  for (const char* file : {"English.KTLanguage", "Deutsch.KTLanguage"}) {
    ZPK310_PakFileHandler pack;
    ASSERT_EQ(pack_Open(&pack, (root / "Languages" / file).c_str(), true, stderr), PACK_OK);
    std::vector<std::pair<std::string, double>> files;  // name, longest
    for (const PACE_WORD_TEXT& w : databuild_PaceWords()) files.push_back({databuild_PaceWordFile(w.sample), 2.0});
    for (const SPOKEN_TEXT& t : databuild_CommentTexts()) files.push_back({t.file, 3.0});
    for (const SPOKEN_TEXT& t : databuild_CountdownTexts()) files.push_back({t.file, 2.0});
    ASSERT_EQ(files.size(), 54u + 26u + 6u);
    EXPECT_EQ(files[54].first, "audio\\comments\\1.wav");
    EXPECT_EQ(files.back().first, "audio\\countdown\\6.wav");
    for (const auto& [name, longest] : files) {
      uint32_t size = 0;
      void* bytes = pack.LoadFile(name.c_str(), &size);
      ASSERT_NE(bytes, nullptr) << file << " " << name;
      SDR_WAVE wave{};
      ASSERT_TRUE(sdr_WaveParse(bytes, size, &wave)) << name;
      const double seconds = double(wave.size / 2) / wave.format.nSamplesPerSec;
      EXPECT_GT(seconds, 0.1) << name;
      EXPECT_LT(seconds, longest) << name;
      const int16_t* s = reinterpret_cast<const int16_t*>(wave.data);
      double energy = 0;
      for (uint32_t i = 0; i < wave.size / 2; ++i) energy += double(s[i]) * s[i];
      EXPECT_GT(std::sqrt(energy / (wave.size / 2)), 1500.0) << name;
      pack.FreeFile(bytes);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// Without the synthesiser the step fails, says what is missing, and leaves
// the language packs as they were.
TEST(PaceWords, AMissingSynthesiserGivesToneSignals) {
  LogCapture log;
  const std::filesystem::path root = test_MakeTempFolder("kt_pacewords_missing_");
  const char* const languages[] = {"languages", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), languages), 1);
  const std::filesystem::path english = root / "Languages" / "English.KTLanguage";
  const auto size = std::filesystem::file_size(english);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (root / "nothing-here").c_str(), 1);
  const char* const words[] = {"pacewords", nullptr};
  const int built = databuild_Run(root.c_str(), words);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(log.contains("\"espeak-ng\" is not installed"));
  EXPECT_GT(std::filesystem::file_size(english), size);
  EXPECT_FALSE(std::filesystem::exists(english.string() + ".words"));
  // Every word is there, as a signal the game can play.
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_Open(&pack, english.c_str(), true, stderr), PACK_OK);
  for (const PACE_WORD_TEXT& w : databuild_PaceWords()) {
    uint32_t bytes = 0;
    void* wave = pack.LoadFile(databuild_PaceWordFile(w.sample).c_str(), &bytes);
    EXPECT_NE(wave, nullptr) << int(w.sample);
    EXPECT_GT(bytes, 44u) << int(w.sample);
    if (wave) pack.FreeFile(wave);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// The arrows a note shows: one per bend, mirrored for the left ones, at most three.
TEST(PaceNoteArrows, OnePerBendMirroredToTheLeft) {
  const struct {
    std::vector<uint8_t> words;
    std::vector<uint8_t> arrows;
  } cases[] = {
      {{PACE_LEFT, PACE_THREE, PACE_INTO, PACE_RIGHT, PACE_HAIRPIN}, {12, 8}},
      {{PACE_RIGHT, PACE_SIX, PACE_LONG}, {1}},
      {{PACE_LEFT, PACE_SQUARE}, {15}},
      {{PACE_CREST}, {}},
      {{PACE_RIGHT, PACE_ONE, PACE_INTO, PACE_LEFT, PACE_TWO, PACE_INTO, PACE_RIGHT, PACE_FOUR, PACE_INTO, PACE_LEFT,
        PACE_FIVE},
       {6, 13, 3}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> record = databuild_PaceNoteArrowsRecord(PACE_NOTE{1, c.words});
    ASSERT_EQ(record.size(), 20u);
    for (size_t k = 0; k < record.size(); ++k) EXPECT_EQ(record[k], k < c.arrows.size() ? c.arrows[k] : 0) << k;
  }
}

}  // namespace
