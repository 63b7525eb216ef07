// The "audiotweaks" step: its files load into the game's sound tree, every
// sample they name is there, and the engines sound like engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_Wave.h"
#include "Source/g_audio.h"
#include "Source/g_audio_material.h"
#include "Source/g_audio_tweak.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SounderStub.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/AudioTweaks.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGen.h"
#include "tools/pack/PackTool.h"

int databuild_StepAudioTweaks(DATABUILD_CONTEXT* ctx);

namespace {

namespace fs = std::filesystem;

// Every load is checked against the package.
class Checker final : public SOUNDER_STUB {
 public:
  ZPK310_PakFileHandler* pack;
  std::vector<std::string> missing;
  int loads = 0;
  int SampleLoad(AUDIO_NODE* node, uint8_t, float, float) override {
    const uint32_t id = audio_NodeSampleId(node);
    ++loads;
    // Surface loops (181..200) and collisions (205..218) come from the
    // "sounds" step.
    if ((id >= 181 && id <= 200) || (id >= 205 && id <= 218)) return 1;
    const char* path = sdr_SamplePath(id);
    uint32_t size = 0;
    void* image = pack->LoadFile(path, &size);
    SDR_WAVE wave{};
    if (!image || !sdr_WaveParse(image, size, &wave)) missing.push_back(path);
    if (image) pack->FreeFile(image);
    return 1;
  }
};

// Normalised autocorrelation of a WAV's samples at a lag.
float correlation(ZPK310_PakFileHandler* pack, const char* path, size_t lag) {
  uint32_t size = 0;
  void* image = pack->LoadFile(path, &size);
  SDR_WAVE wave{};
  EXPECT_TRUE(image && sdr_WaveParse(image, size, &wave)) << path;
  const int16_t* s = reinterpret_cast<const int16_t*>(wave.data);
  const size_t n = wave.size / 2;
  double num = 0, den = 0;
  for (size_t i = 0; i + lag < n; ++i) {
    num += double(s[i]) * s[i + lag];
    den += double(s[i]) * s[i];
  }
  pack->FreeFile(image);
  return float(num / den);
}

TEST(StepAudioTweaks, FilesLoadIntoTheTreeAndEnginesFire) {
  LogCapture log;
  const fs::path root = test_MakeTempFolder("kt_stepaut_");
  const fs::path package = root / "aut.DTA";
  ASSERT_EQ(pack_Create(package.c_str(), 1024, stderr), PACK_OK);
  {
    ZPK310_PakFileHandler pack;
    ASSERT_EQ(pack_Open(&pack, package.c_str(), false, stderr), PACK_OK);
    DATABUILD_CONTEXT ctx{};
    ctx.package = &pack;
    ctx.dataRoot = root.string();
    ctx.stepName = "audiotweaks";
    ASSERT_EQ(databuild_StepAudioTweaks(&ctx), 1);
  }
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_Open(&pack, package.c_str(), true, stderr), PACK_OK);
  const MAIN_FILE_OBJECTS saved = main_Files;
  main_Files.mainPack = &pack;
  Checker* driver = new Checker();
  driver->pack = &pack;
  pSounder = driver;
  ASSERT_EQ(audio_Init(), 1);
  for (const char* path : {"CAR_MATERIAL_INSIDE_RASPHALT", "CAR_MATERIAL_OUTSIDE_RGRAVELSLIDE",
                           "CAR_MATERIAL_OUTSIDE_SCONCRETE", "CAR_MATERIAL_IMPULSE_WCARBODY",
                           "CAR_MATERIAL_FRICTION_WSTEEL", "CAR_MATERIAL_INSIDE_RSANDDARKDEEPSLIDE"})
    EXPECT_NE(audio_NodeFind(audio_Root->child, path), nullptr) << path;
  // The demo's road surfaces sound as what they are: each surface number
  // of the collision maps names (through the game's material names) the
  // rolling loop of that kind of ground (1 low hum .. 20 bright hiss).
  struct Ground {
    int32_t surface;
    uint16_t roll;
  };
  for (const Ground g : {Ground{TRACKGEN_TARMAC, 2}, Ground{TRACKGEN_GRAVEL, 8}, Ground{TRACKGEN_COBBLES, 8},
                         Ground{TRACKGEN_SNOW, 5}, Ground{TRACKGEN_ICE, 2}, Ground{TRACKGEN_GRASS, 4},
                         Ground{TRACKGEN_KERB, 6}}) {
    char name[64];
    ASSERT_TRUE(audio_MaterialNodeName(g.surface, AUDIO_MATERIAL_OUTSIDE, false, name, sizeof name)) << g.surface;
    const AUDIO_NODE* n = audio_NodeFind(audio_Root->child, name);
    ASSERT_NE(n, nullptr) << name;
    EXPECT_EQ(n->sample, g.roll) << "surface " << g.surface << " " << name;
  }
  // Every material sample is there.
  std::vector<AUDIO_NODE*> stack{audio_NodeFind(audio_Root->child, "CAR_MATERIAL")->child};
  while (!stack.empty()) {
    AUDIO_NODE* n = stack.back();
    stack.pop_back();
    for (; n; n = n->next) {
      if (n->child) stack.push_back(n->child);
      else audio_NodeSamplesLoad(n, 0, 1), audio_NodeSamplesLoad(n, 2, 1);
    }
  }
  for (uint32_t car = 0; car < 8; ++car) ASSERT_EQ(audio_CarInit(car, car), 1) << car;
  EXPECT_EQ(audio_Cars[3].engineSlotCount, 8);  // the turbo car: five layers, turbo, two built-ins
  EXPECT_EQ(audio_Cars[0].engineSlotCount, 7);
  EXPECT_GT(driver->loads, 100);
  EXPECT_TRUE(driver->missing.empty()) << driver->missing.front();
  audio_CarsFree();
  // A track file with its groups and step table.
  uint32_t size = 0;
  void* image = pack.LoadFile("data\\location\\sweden\\st1\\track.aut", &size);
  ASSERT_NE(image, nullptr);
  AUDIO_NODE* first = nullptr;
  ASSERT_TRUE(audio_TweakFileParse(image, size, &first));
  const AUDIO_STEP_ENTRY* steps;
  EXPECT_EQ(audio_TweakStepTable(image, &steps), 8u);
  EXPECT_STREQ(first->name, "ENV");
  {
    // The environment sounds stand beside the road, all along it, and none
    // is the podium's champagne.
    TRACK_INFO track{};
    for (const TRACK_INFO& t : databuild_DemoTracks())
      if (t.trackId == ((5u << 16) | 4u)) track = t;
    const TRACKGEN_ROAD road = trackgen_Road(track);
    ASSERT_FALSE(road.points.empty());
    int count = 0;
    float spread = 0;
    std::vector<std::array<float, 3>> seen;
    for (AUDIO_NODE* n = first->child; n; n = n->next, ++count) {
      float p[3] = {0, 0, 0};
      audio_NodeVectorGet(n, p);
      double nearest = 1e9;
      for (const TRACKGEN_POINT& q : road.points)
        nearest = std::min(nearest, std::hypot(q.pos[0] - p[0], q.pos[2] - p[2]));
      EXPECT_LT(nearest, 30.0) << n->name;
      EXPECT_NE(n->sample, 2) << n->name;
      for (const auto& o : seen) spread = std::max(spread, float(std::hypot(o[0] - p[0], o[2] - p[2])));
      seen.push_back({p[0], p[1], p[2]});
    }
    EXPECT_GE(count, 8);
    EXPECT_GT(spread, 400.0f);
  }
  EXPECT_STREQ(first->next->child->next->name, "REVERSE");
  audio_TweakFileFree(image);
  pack.FreeFile(image);
  // Engines fire at their cylinder rate: a six at 3000 rpm every 147
  // samples, a four every 220.5 (and not at the six's rate).
  EXPECT_GT(correlation(&pack, "data\\car\\car01\\1.wav", 147), 0.5f);
  EXPECT_GT(correlation(&pack, "data\\car\\car02\\1.wav", 441), 0.5f);
  EXPECT_LT(correlation(&pack, "data\\car\\car02\\1.wav", 147), 0.3f);
  audio_Exit();
  sdr_DeleteSounder();
  main_Files = saved;
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
