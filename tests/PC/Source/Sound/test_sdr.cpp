// The driver list and factory, the shared voice algorithms on a recording
// driver, the sample paths and the Doppler factor.
#include "PC/Source/Sound/sdr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Host/Audio/HostAL.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/Sound/sdr_Voices.h"
#include "PC/Source/Sound/sdr_ds3d.h"
#include "Source/g_audio_node.h"
#include "tests/support/LogCapture.h"

namespace {

// Walks a list of names that each end in a zero, with an empty name closing the list. "A", "B" and
// the final zero become "A|B|". The step of strlen + 1 passes over each name's own zero.
std::string listText(const char* list) {
  std::string s;
  for (const char* p = list; *p; p += std::strlen(p) + 1) s += std::string(p) + "|";
  return s;
}

TEST(SoundDrivers, ListAndFactoryFollowTheDevicesPresent) {
  char* list = nullptr;
  hostaudio_NullSetDevice(false, 0);
  ASSERT_EQ(sdr_EnumDrivers(&list), 1);
  EXPECT_EQ(listText(list), "No sound|");
  // The index table maps a driver to its position in the list last built, with -1 for a driver
  // that is not in it.
  EXPECT_EQ(sdr_DriverIndex[SDR_DRIVER_NONE], 0);
  EXPECT_EQ(sdr_DriverIndex[SDR_DRIVER_DS], -1);
  // The list has one entry, so position 1 is refused and no driver is left in pSounder.
  EXPECT_EQ(sdr_CreateSounder(1), 0);
  EXPECT_EQ(pSounder, nullptr);
  ASSERT_EQ(sdr_CreateSounder(0), 1);
  EXPECT_NE(dynamic_cast<SOUNDER_NONE*>(pSounder), nullptr);
  sdr_DeleteSounder();
  EXPECT_EQ(pSounder, nullptr);

  hostaudio_NullSetDevice(true, 44100);
  hostal_TestSetMachine(false, 12, true, -1);  // no 3D stage
  ASSERT_EQ(sdr_EnumDrivers(&list), 1);
  // The full machine is back before the list is read, yet the checks below still expect the short
  // one: the list and the index table keep what the enumeration found.
  hostal_TestSetMachine(true, 12, true, -1);
  EXPECT_EQ(listText(list), "Direct Sound|No sound|");
  // The names are 12 and 8 characters long and each has its zero, so offset 22 holds the zero that
  // ends the list.
  EXPECT_EQ(list[std::strlen("Direct Sound") + 1 + std::strlen("No sound") + 1], 0);  // the second zero
  EXPECT_EQ(sdr_DriverIndex[SDR_DRIVER_DS], 0);
  EXPECT_EQ(sdr_DriverIndex[SDR_DRIVER_NONE], 1);
  EXPECT_EQ(sdr_DriverIndex[SDR_DRIVER_DS3D], -1);
  ASSERT_EQ(sdr_CreateSounder(0), 1);
  // Position 0 gave the silent driver earlier. A position has a meaning only together with the
  // list it was taken from.
  EXPECT_EQ(dynamic_cast<SOUNDER_NONE*>(pSounder), nullptr);
  sdr_DeleteSounder();
  // Refused because the last list had two entries, although the machine now has the 3D stage; the
  // new enumeration below is what makes more positions valid.
  EXPECT_EQ(sdr_CreateSounder(2), 0);

  ASSERT_EQ(sdr_EnumDrivers(&list), 1);
  EXPECT_EQ(listText(list), "Direct Sound|Direct Sound 3D|Aureal 3D 1.2|Aureal 3D 2.0|Creative Labs EAX|No sound|");
  EXPECT_EQ(sdr_DriverIndex[SDR_DRIVER_EAX], 4);
  ASSERT_EQ(sdr_CreateSounder(1), 1);
  EXPECT_NE(dynamic_cast<SOUNDER_DS3D*>(pSounder), nullptr);
  sdr_DeleteSounder();
}

TEST(SoundDrivers, TheSilentDriverSucceedsAtEverything) {
  SOUNDER_NONE none;
  AUDIO_NODE node{};
  // The single & does not short-circuit, so all the calls are made, and one 0 among them spoils
  // the result. The order of the calls is not fixed by the language, so the driver has to succeed
  // in whatever order they come.
  EXPECT_EQ(none.SoundInit(nullptr) & none.SampleLoad(&node, 0, 0, 0) & none.Play(nullptr, nullptr) &
                none.IsPlaying(&node) & none.Stop(&node) & none.SetVolume(&node, 2) & none.SetPan(&node, 0) &
                none.SetPitch(&node, 0) & none.SoundUpdate(nullptr, 0, 0, 0, nullptr) & none.Load(nullptr) &
                none.Duplicate(nullptr, nullptr) & none.SampleUnload(nullptr) & none.SoundClose(),
            1);
}

TEST(SoundDrivers, SamplePaths) {
  struct Case {
    uint32_t id;
    const char* path;
  };
  // Car sounds go five to a car: 36 is 35 past the first, 35 / 5 = 7 full cars, so it is file 1 of
  // car 8. Identifiers 203 and 223 give one path, which the voice tests rely on. Those without a
  // file, and 0 and 1001 outside the range, give an empty string, not a null pointer.
  const Case cases[] = {
      {1, "data\\car\\car01\\1.wav"},          {125, "data\\car\\car25\\5.wav"},
      {36, "data\\car\\car08\\1.wav"},         {136, "data\\audio\\envsounds\\12.wav"},
      {143, "data\\audio\\envsounds\\1.wav"},  {159, "data\\car\\car99\\16.wav"},
      {174, "data\\car\\car99\\mouth\\18.wav"}, {203, "data\\audio\\menu\\3.wav"},
      {223, "data\\audio\\menu\\3.wav"},       {229, "data\\audio\\menu\\9.wav"},
      {218, "data\\audio\\collision\\14.wav"}, {284, "audio\\directions\\54.wav"},
      {316, "audio\\countdown\\6.wav"},        {330, "audio\\drivers\\001.ktspeech"},
      {361, "audio\\drivers\\112.ktspeech"},   {392, "audio\\races\\KT_CCUP_A_WRC.ktspeech"},
      {404, "audio\\races\\KT_CCUP_E_WRC.ktspeech"}, {405, "audio\\races\\KT_CCUP_I.ktspeech"},
      {413, "audio\\races\\KT_DVL_I.ktspeech"}, {437, "audio\\races\\KT_CHMP_F3.ktspeech"},
      {438, "audio\\races\\KT_CHMP_I.ktspeech"}, {126, ""}, {320, ""}, {1000, ""}, {0, ""}, {1001, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(sdr_SamplePath(c.id), c.path) << c.id;
}

TEST(SoundDrivers, DopplerFactor) {
  // The arguments are the listener's position and velocity, then the source's. The expected values
  // fit 1 + closing speed / 340: 34 / 340 = 0.1 gives 1.1 when closing and 0.9 when parting.
  const float origin[3] = {0, 0, 0}, ahead[3] = {0, 0, 1}, still[3] = {0, 0, 0};
  const float approaching[3] = {0, 0, 34}, leaving[3] = {0, 0, -34};
  EXPECT_NEAR(sdr_DopplerFactor(origin, approaching, ahead, still), 1.1f, 1e-6);
  EXPECT_NEAR(sdr_DopplerFactor(origin, leaving, ahead, still), 0.9f, 1e-6);
  // A moving source follows the same linear rule as a moving listener. Dividing by 1 - 0.1 would
  // give 1.111, well outside the tolerance.
  EXPECT_NEAR(sdr_DopplerFactor(origin, still, ahead, leaving), 1.1f, 1e-6);  // the source comes closer
  // With both at one point there is no direction to measure along, so the factor stays 1 whatever
  // the speed.
  EXPECT_EQ(sdr_DopplerFactor(origin, approaching, origin, still), 1.0f);
  // Speeds near that of sound are held to 0.5..2.
  const float rushIn[3] = {0, 0, 300}, rushOut[3] = {0, 0, -300};
  // Both move towards each other, 600 in all: 1 + 600 / 340 is about 2.76 and is cut to 2. The
  // next line has 1 - 300 / 340, about 0.12, which is raised to 0.5.
  EXPECT_EQ(sdr_DopplerFactor(origin, rushIn, ahead, rushOut), 2.0f);
  EXPECT_EQ(sdr_DopplerFactor(origin, rushOut, ahead, still), 0.5f);
}

// A driver that records its device calls; its "buffers" are flags.
class Recorder final : public SOUNDER_VOICES {
 public:
  int loads = 0, duplicates = 0;
  bool failDuplicate = false;
  // Filled by the tests; Play does not touch it, so a voice counts as playing only once a test has
  // put it here.
  std::vector<VOICE*> playing;
  int SoundInit(HWND) override { return 1; }
  int SoundClose() override {
    FreeAllVoices();
    return 1;
  }
  int SoundUpdate(const GE_MATRIX*, float, float, float, const float*) override { return 1; }
  int Load(VOICE* v) override {
    ++loads;
    // The voice's own address serves as a mark and is not used as a buffer. Each loaded voice gets
    // a different one, so two voices with equal marks share data.
    v->buffer = reinterpret_cast<IDirectSoundBuffer*>(v);
    return 1;
  }
  int Duplicate(VOICE* d, VOICE* s) override {
    if (failDuplicate) return 0;
    ++duplicates;
    std::strcpy(d->fileName, s->fileName);
    d->buffer = s->buffer;
    return 1;
  }
  // The voices must be freed here, while the overrides of this class still exist; in the base
  // class destructor a virtual call would no longer reach them. The voice table is global, so this
  // also clears up after a test that ends early.
  ~Recorder() override { FreeAllVoices(); }

 protected:
  bool VoiceHasDevice(const VOICE* v) override { return v->buffer != nullptr; }
  bool VoicePlaying(const VOICE* v) override {
    for (VOICE* p : playing)
      if (p == v) return true;
    return false;
  }
  bool VoiceStopDevice(VOICE*) override { return true; }
  void VoiceRelease(VOICE* v) override { v->buffer = nullptr; }
};

// The volume, pitch and pan differ from one another and from zero, so a value that was not copied,
// or was copied to the wrong field, shows up.
AUDIO_NODE nodeFor(uint32_t id, uint32_t flags = 0) {
  AUDIO_NODE n{};
  n.sample = uint16_t(id);
  n.flags = flags;
  n.volume = 0.75f;
  n.pitch = 1.25f;
  n.pan = -0.5f;
  return n;
}

// Length of the voice list of one identifier; 0 when nothing is loaded for it.
int voices(uint32_t id) {
  int n = 0;
  for (VOICE* v = sdr_VoiceTable[id]; v; v = v->next) ++n;
  return n;
}

TEST(SoundVoices, SampleLoadBuildsAndExtendsTheListSharingData) {
  LogCapture log;
  Recorder r;
  AUDIO_NODE a = nodeFor(203, AUDIO_NODE_POSITIONAL), b = nodeFor(223);
  // The first voice loads the file and the second is duplicated from it.
  ASSERT_EQ(r.SampleLoad(&a, 2, 5.0f, 50.0f), 1);
  EXPECT_EQ(r.loads, 1);
  EXPECT_EQ(r.duplicates, 1);
  EXPECT_EQ(voices(203), 2);
  EXPECT_TRUE(sdr_VoiceTable[203]->flags & VOICE_3D);
  EXPECT_EQ(sdr_VoiceTable[203]->minDistance, 5.0f);
  // The count is the total wanted, not a number to add: with two voices present, 3 makes one more.
  // Asking for 1 afterwards removes none.
  ASSERT_EQ(r.SampleLoad(&a, 3, 9.0f, 90.0f), 1);
  EXPECT_EQ(voices(203), 3);
  EXPECT_EQ(sdr_VoiceTable[203]->minDistance, 5.0f);  // existing voices keep theirs
  ASSERT_EQ(r.SampleLoad(&a, 1, 0, 0), 1);
  EXPECT_EQ(voices(203), 3);

  ASSERT_EQ(r.SampleLoad(&b, 1, 0, 0), 1);  // the same file: 203's data
  EXPECT_EQ(r.loads, 1);
  EXPECT_EQ(sdr_VoiceTable[223]->buffer, sdr_VoiceTable[203]->buffer);
  EXPECT_EQ(sdr_VoiceTable[223]->owner, nullptr);

  // When duplicating fails the voice loads the file itself, so the call still succeeds and loads
  // goes from 1 to 2.
  r.failDuplicate = true;
  ASSERT_EQ(r.SampleLoad(&b, 2, 0, 0), 1);
  EXPECT_TRUE(log.contains("Duplicate failed!"));
  EXPECT_EQ(r.loads, 2);

  EXPECT_EQ(r.SampleLoad(nullptr, 1, 0, 0), 0);
  EXPECT_TRUE(log.contains("pSound == NULL"));
  AUDIO_NODE zero = nodeFor(0), high = nodeFor(1001);
  EXPECT_EQ(r.SampleLoad(&zero, 1, 0, 0), 0);
  EXPECT_EQ(r.SampleLoad(&high, 1, 0, 0), 0);
  EXPECT_TRUE(log.contains("Sound ID out of range!"));
  EXPECT_EQ(r.SampleLoad(&a, 0, 0, 0), 0);
  EXPECT_TRUE(log.contains("Sound buffer count == 0"));

  // Voice lists are unloaded per identifier: 223 stays although its first voice took its data from
  // 203.
  ASSERT_EQ(r.SampleUnload(&a), 1);
  EXPECT_EQ(sdr_VoiceTable[203], nullptr);
  EXPECT_NE(sdr_VoiceTable[223], nullptr);
  ASSERT_EQ(r.SampleUnload(&b), 1);
}

TEST(SoundVoices, PlayClaimsAFreeOrOwnVoice) {
  LogCapture log;
  Recorder r;
  AUDIO_NODE a = nodeFor(205, AUDIO_NODE_LOOP | AUDIO_NODE_NO_DOPPLER), b = nodeFor(205), c = nodeFor(205);
  // Nothing is loaded for 205 yet, so there is no voice list to search.
  EXPECT_EQ(r.Play(&a, nullptr), 0);
  EXPECT_TRUE(log.contains("pS == NULL"));
  ASSERT_EQ(r.SampleLoad(&a, 2, 0, 0), 1);
  VOICE* first = sdr_VoiceTable[205];
  VOICE* second = first->next;
  first->owner = nullptr;  // loaded voices start free for play

  const float point[3] = {1, 2, 3};
  // Play claims the voice and copies the node's settings, but marks it as pending and does not
  // start the device.
  ASSERT_EQ(r.Play(&a, point), 1);
  EXPECT_EQ(first->owner, &a);
  EXPECT_EQ(first->flags & (VOICE_PENDING | VOICE_LOOP | VOICE_NO_DOPPLER),
            uint32_t(VOICE_PENDING | VOICE_LOOP | VOICE_NO_DOPPLER));
  EXPECT_EQ(first->volume, 0.75f);
  EXPECT_EQ(first->pitch, 1.25f);
  EXPECT_EQ(first->pan, -0.5f);
  // The voice keeps the pointer to the position and not its values, so the caller's array has to
  // live as long as the voice uses it.
  EXPECT_EQ(first->position, point);
  ASSERT_EQ(r.Play(&a, nullptr), 1);  // its own voice again
  EXPECT_EQ(second->owner, nullptr);
  ASSERT_EQ(r.Play(&b, nullptr), 1);
  EXPECT_EQ(second->owner, &b);
  EXPECT_EQ(r.Play(&c, nullptr), 0);  // every voice pending for another node

  EXPECT_EQ(r.IsPlaying(&b), 0);  // pending is not playing yet
  // Sets by hand the state of a voice that has started: the device reports it as playing and the
  // pending flag is gone.
  r.playing = {second};
  second->flags &= ~VOICE_PENDING;
  EXPECT_EQ(r.IsPlaying(&b), 1);
  EXPECT_EQ(r.SetVolume(&b, 0.5f), 1);
  EXPECT_EQ(second->volume, 0.5f);
  EXPECT_EQ(r.SetPitch(&b, 2.0f), 1);
  EXPECT_EQ(r.SetPan(&b, 1.0f), 1);
  // Node c holds no voice, so there is nothing to set, even though it names the same sample as b.
  EXPECT_EQ(r.SetVolume(&c, 0.5f), 0);
  EXPECT_EQ(r.Stop(&a), 1);
  EXPECT_EQ(first->owner, nullptr);
  EXPECT_EQ(first->position, nullptr);
  EXPECT_EQ(first->flags & (VOICE_PENDING | VOICE_LOOP), 0u);
  // The first stop cleared the owner, so a no longer has a voice to stop.
  EXPECT_EQ(r.Stop(&a), 0);
  ASSERT_EQ(r.Play(&c, nullptr), 1);  // the stopped voice is free again
  EXPECT_EQ(first->owner, &c);
}

}  // namespace
