/*
 * Holds the state the sound drivers share and turns sample identifiers into file paths.
 * sdr_EnumDrivers must run before sdr_CreateSounder: it gives each present driver a list index in
 * sdr_DriverIndex, and creation searches for that index. Until then every entry is -1 and creation
 * returns 0. The path table is built on the first sdr_SamplePath call and then only read.
 * sdr_SampleSource sorts identifiers by the same number ranges the path table uses, so the two
 * must change together.
 */
#include "PC/Source/Sound/sdr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "PC/Source/Sound/sdr_a20.h"
#include "PC/Source/Sound/sdr_ds.h"
#include "PC/Source/Sound/sdr_ds3d.h"
#include "Source/g_Log.h"
#include "Source/g_audio_node.h"

VOICE* sdr_VoiceTable[SDR_SAMPLE_IDS + 1];
SOUNDER* pSounder = nullptr;
float sdr_CarVolumeLevel = 0.0f;
int32_t sdr_DriverIndex[SDR_DRIVER_COUNT] = {-1, -1, -1, -1, -1, -1};

namespace {

// Row 0 is unused. Static storage starts as zeros, so an identifier that buildPaths skips, such as
// 201, reads as an empty path.
char gPaths[SDR_SAMPLE_IDS + 1][SDR_PATH_SIZE];
bool gPathsBuilt = false;

// The identifier is not checked here, so callers must stay within the table. A path that is too
// long is cut but still ends in a zero byte.
void setPath(uint32_t id, const char* folder, const char* name, const char* ext) {
  std::snprintf(gPaths[id], SDR_PATH_SIZE, "%s\\%s.%s", folder, name, ext);
}

// The order of the list is the mapping: entry i names the file of identifier first + i. With first
// 136 and a list starting 12, 13, identifier 137 becomes "data\audio\envsounds\13.wav".
void setNumbered(uint32_t first, const char* folder, const int* numbers, int count, const char* ext = "wav") {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", numbers[i]);
    setPath(first + i, folder, name, ext);
  }
}

// Both ends are included, so the range takes to - from + 1 identifiers. The format allows leading
// zeros: 330 with "%03d" becomes "audio\drivers\001.ktspeech".
void setRange(uint32_t first, const char* folder, int from, int to, const char* format = "%d",
              const char* ext = "wav") {
  for (int n = from; n <= to; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, format, n);
    setPath(first + (n - from), folder, name, ext);
  }
}

void buildPaths() {
  // Five identifiers per car: car 1 takes 1..5 and car 25 takes 121..125.
  for (uint32_t car = 1; car <= 25; ++car) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "data\\car\\car%02u", car);
    setRange(5 * (car - 1) + 1, folder, 1, 5);
  }
  static const int kEnv[] = {12, 13, 14, 15, 11, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8};
  setNumbered(136, "data\\audio\\envsounds", kEnv, 15);
  static const int kCar99[] = {1, 2, 3, 4, 5, 10, 11, 8, 16, 7, 18, 6, 9};
  setNumbered(151, "data\\car\\car99", kCar99, 13);
  // Uses only the first 11 of the 13 numbers, so identifiers 164..174 end with file 18.
  setNumbered(164, "data\\car\\car99\\mouth", kCar99, 11);
  setRange(181, "data\\audio\\materials", 1, 20);
  static const int kMenuA[] = {3, 9};
  setNumbered(203, "data\\audio\\menu", kMenuA, 2);
  setRange(205, "data\\audio\\collision", 1, 14);
  static const int kMenuB[] = {12, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  setNumbered(219, "data\\audio\\menu", kMenuB, 12);
  // This range and the next two fill 231..316 without a gap, the span sdr_SampleSource reads as
  // WAVs of the language package.
  setRange(231, "audio\\directions", 1, 54);
  setRange(285, "audio\\comments", 1, 26);
  setRange(311, "audio\\countdown", 1, 6);
  // Twenty drivers' samples per hundred of driver ids.
  setRange(330, "audio\\drivers", 1, 20, "%03d", "ktspeech");
  setRange(350, "audio\\drivers", 101, 120, "%03d", "ktspeech");
  setRange(370, "audio\\drivers", 201, 220, "%03d", "ktspeech");
  static const char* const kCup[] = {"F2", "HIST", "WRC"};
  // The letter is the outer loop, so each letter takes three identifiers in a row: 390 is A_F2,
  // 392 is A_WRC, 393 is B_F2 and 404 is E_WRC.
  uint32_t id = 390;
  for (char letter = 'A'; letter <= 'E'; ++letter)
    for (const char* kind : kCup) {
      char name[32];
      std::snprintf(name, sizeof name, "KT_CCUP_%c_%s", letter, kind);
      setPath(id++, "audio\\races", name, "ktspeech");
    }
  setPath(405, "audio\\races", "KT_CCUP_I", "ktspeech");
  static const char* const kDvl[] = {"KT_DVL_A", "KT_DVL_B", "KT_DVL_C", "KT_DVL_I"};
  for (int i = 0; i < 4; ++i) setPath(410 + i, "audio\\races", kDvl[i], "ktspeech");
  // Six letters of three numbers take 420..437, which leaves 438 for the single entry after the
  // loop.
  id = 420;
  for (char letter = 'A'; letter <= 'F'; ++letter)
    for (int n = 1; n <= 3; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "KT_CHMP_%c%d", letter, n);
      setPath(id++, "audio\\races", name, "ktspeech");
    }
  setPath(438, "audio\\races", "KT_CHMP_I", "ktspeech");
  gPathsBuilt = true;
}

SOUNDER* createNone() { return new (std::nothrow) SOUNDER_NONE(); }
int probeNone() { return 1; }

// sdr_EnumDrivers hands out the address of this buffer, so the next enumeration overwrites the
// list a caller still holds.
char gList[256];

}  // namespace

// The drivers in probe order.
const SDR_DRIVER_ROW sdr_DriverTable[] = {
    {SDR_DRIVER_DS, "Direct Sound", "software mixing with 3D worked out by the game", sdr_ProbeDS, sdr_CreateDS},
    {SDR_DRIVER_DS3D, "Direct Sound 3D", "3D buffers rendered by the device", sdr_ProbeDS3D, sdr_CreateDS3D},
    {SDR_DRIVER_A12, "Aureal 3D 1.2", "3D buffers of the A3D 1.2 runtime, head-related", sdr_ProbeA12,
     sdr_CreateA12},
    {SDR_DRIVER_A20, "Aureal 3D 2.0", "sources of the A3D 2.0 runtime, head-related", sdr_ProbeA20, sdr_CreateA20},
    {SDR_DRIVER_EAX, "Creative Labs EAX", "3D buffers with the listener's reverb", sdr_ProbeEAX, sdr_CreateEAX},
    {SDR_DRIVER_NONE, "No sound", "plays nothing", probeNone, createNone},
};
const uint32_t sdr_DriverTableCount = sizeof sdr_DriverTable / sizeof sdr_DriverTable[0];

const char* sdr_SamplePath(uint32_t id) {
  if (!gPathsBuilt) buildPaths();
  return id >= 1 && id <= SDR_SAMPLE_IDS ? gPaths[id] : "";
}

// The identifier is read from the owner, so a voice whose sample lies in the language package
// needs its owner set before it is loaded.
SDR_SAMPLE_SOURCE sdr_SampleSource(const VOICE* voice) {
  if (!voice->owner) return SDR_SOURCE_DISK_WAV;
  const uint32_t id = audio_NodeSampleId(voice->owner);
  if (id >= 231 && id <= 316) return SDR_SOURCE_PACK_WAV;
  if (id >= 325) return SDR_SOURCE_PACK_SPEECH;
  return SDR_SOURCE_DISK_WAV;
}

int sdr_EnumDrivers(char** list) {
  for (int32_t& i : sdr_DriverIndex) i = -1;
  size_t at = 0;
  int32_t next = 0;
  for (uint32_t r = 0; r < sdr_DriverTableCount; ++r) {
    const SDR_DRIVER_ROW& row = sdr_DriverTable[r];
    if (row.driver != SDR_DRIVER_NONE && !row.probe()) continue;
    const size_t n = std::strlen(row.name) + 1;
    // The extra byte is kept for the zero that ends the list. A name that does not fit ends the
    // enumeration, and its driver stays at -1.
    if (at + n + 1 > sizeof gList) break;
    std::memcpy(gList + at, row.name, n);
    at += n;
    sdr_DriverIndex[row.driver] = next++;
  }
  gList[at] = 0;
  if (list) *list = gList;
  return 1;
}

int sdr_CreateSounder(int index) {
  for (uint32_t r = 0; r < sdr_DriverTableCount; ++r) {
    const SDR_DRIVER_ROW& row = sdr_DriverTable[r];
    // The test for a negative entry keeps a request for index -1 from matching an absent driver.
    if (sdr_DriverIndex[row.driver] < 0 || sdr_DriverIndex[row.driver] != index) continue;
    // The old driver goes only once a row matches, so an unknown index leaves it in place. If
    // creation then fails, pSounder is null.
    sdr_DeleteSounder();
    pSounder = row.create();
    if (!pSounder) {
      LOG_ERROR("Could not allocate memory!", nullptr, nullptr);
      return 0;
    }
    return 1;
  }
  return 0;
}

void sdr_DeleteSounder() {
  delete pSounder;
  pSounder = nullptr;
}

float sdr_DopplerFactor(const float* listenerPosition, const float* listenerVelocity, const float* sourcePosition,
                        const float* sourceVelocity) {
  float d[3], length = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // The vector runs from the source to the listener, so towardsListener is positive when the
    // listener moves away, and towardsSource is positive when the source comes closer.
    d[i] = listenerPosition[i] - sourcePosition[i];
    length += d[i] * d[i];
  }
  length = std::sqrt(length);
  // Without a distance there is no direction, and the division below would give NaN.
  if (!(length > 0.0f)) return 1.0f;
  float towardsListener = 0.0f, towardsSource = 0.0f;
  for (int i = 0; i < 3; ++i) {
    towardsListener += d[i] / length * listenerVelocity[i];
    towardsSource += d[i] / length * sourceVelocity[i];
  }
  // A listener closing in at 34 gives 1 + 0.1 = 1.1; a source closing in at 34 as well gives 1.1 ×
  // 1.1 = 1.21.
  const float factor = (1.0f - towardsListener / 340.0f) * (1.0f + towardsSource / 340.0f);
  if (!(factor >= 0.5f)) return 0.5f;  // NaN too
  return factor > 2.0f ? 2.0f : factor;
}
