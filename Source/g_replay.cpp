// Replay codec, header and the temporary replay file.
#include "Source/g_replay.h"

#include <cstdio>
#include <cstring>

#include "Host/Files/HostFiles.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

// Turns each human's input per tick into a small packed record and back, and keeps the header that
// lets the race be set up again. replay_Begin picks recording or playback and resets the shared
// g_replay; the per-tick calls then add to its stream or read from its file, and replay_End writes
// a recording or drops the playback data. Encoding takes differences against the previous tick and
// then packs bytes; decoding undoes these steps in reverse. The stream holds no player or tick
// marks, so playback must ask for records in the order they were recorded. replay_LoadHeader
// restores the event on its own, without touching g_replay.
std::string replay_FilePath = "$Temp$.KC";

namespace {

// Marks a change word as belonging to the second axis of a pair, which leaves bits 0 to 30 for the
// change itself.
constexpr uint32_t kSignBit = 0x80000000u;
// The order is part of the file format: entry k is kept in bit k + 2 of the header's flags byte.
constexpr uint32_t kHeaderOptions[6] = {RACE_OPTION_REVERSE, RACE_OPTION_WEATHER, RACE_OPTION_GHOST,
                                        RACE_OPTION_SIDE, RACE_OPTION_DAMAGE_CARRY, RACE_OPTION_DAMAGE};
// Indexed by the two-bit size code. There is no code for three bytes, so such a change is written
// as four.
constexpr uint32_t kSizes[4] = {0, 1, 2, 4};
// Gear codes 1..6 and, after code 7, the extra byte 0..3: the action each names.
constexpr uint32_t kGearActions[6] = {5, 6, 8, 9, 10, 11};
constexpr uint32_t kGearExtra[4] = {12, 13, 14, 7};

// Size code of a change: only its high bytes are written.
uint32_t SizeCode(uint32_t change) {
  // 0x40000000 gets code 1, 0x3F800000 code 2 (bytes 3F 80) and 0x00123400 code 3. The dropped low
  // bytes are zero, so nothing is lost.
  if (change == 0) return 0;
  if ((change & 0xFFFFFFu) == 0) return 1;
  if ((change & 0xFFFFu) == 0) return 2;
  return 3;
}

// The change of an axis pair: the first axis's, else the second's with bit 31.
uint32_t PairChange(const INPUT_STATE* s, int a) {
  // XOR gives 0 for an unchanged axis, and applying the same word to the previous value brings the
  // new one back.
  const uint32_t first = s->value[a] ^ s->previous[a];
  if (first) return first & ~kSignBit;
  const uint32_t second = s->value[a + 1] ^ s->previous[a + 1];
  return second ? (second | kSignBit) : 0;
}

uint32_t PutChange(uint32_t change, uint32_t code, uint8_t* out) {
  // The high byte goes first, so the bytes left out are the low ones that SizeCode found to be
  // zero.
  for (uint32_t k = 0; k < kSizes[code]; ++k) out[k] = static_cast<uint8_t>(change >> (24 - 8 * k));
  return kSizes[code];
}

void ApplyChange(INPUT_STATE* s, int a, uint32_t change) {
  // Both axes are set from the previous tick, so the one without a change can't keep a stale
  // value.
  if (change & kSignBit) {
    s->value[a] = s->previous[a];
    s->value[a + 1] = s->previous[a + 1] ^ (change & ~kSignBit);
  } else {
    s->value[a] = s->previous[a] ^ change;
    s->value[a + 1] = s->previous[a + 1];
  }
}

struct REPLAY_MODULE {
  REPLAY_HEADER header;
  std::string stream;   // recording: the packed stream so far
  // The unpacker points into this string, so it must not change while a replay is being played.
  std::string file;     // playback: the whole file
  // Backs the reference that replay_Recording returns.
  std::string recording;
  REPLAY_PACKER packer;
  REPLAY_UNPACKER unpacker;
  bool playing;
};
REPLAY_MODULE g_replay;

const TRACK_INFO* FindTrack(uint32_t location, uint32_t track, uint32_t* index) {
  for (uint32_t i = 0; i < main_Databases.trackCount; ++i) {
    const TRACK_INFO* t = &main_Databases.tracks[i];
    if (track_Location(t) == location && track_Number(t) == track) {
      // Without a match *index is left as it was.
      if (index) *index = i;
      return t;
    }
  }
  return nullptr;
}

bool ReadFile(const std::string& path, std::string* out) {
  FILE* f = hostfiles_fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart. After an error
  // out may hold part of the file.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Written beside the replay and renamed over it: a failure leaves the old one.
bool WriteFileAtomic(const std::string& path, const std::string& a, const std::string& b) {
  const std::string whole = a + b;
  return hostfiles_WriteAtomic(path.c_str(), whole.data(), whole.size(), FALSE) == HOSTFILES_WRITE_OK;
}

}  // namespace

uint32_t replay_EncodeRecord(const INPUT_STATE* s, uint8_t* record) {
  const uint32_t steer = PairChange(s, INPUT_ACTION_LEFT);
  const uint32_t pedal = PairChange(s, INPUT_ACTION_THROTTLE);
  const uint32_t steerCode = SizeCode(steer), pedalCode = SizeCode(pedal);
  uint32_t gear = 0, extra = 0;
  bool hasExtra = false;
  // A record names one gear action at most: the first one set in table order wins, and 0 means
  // none.
  for (uint32_t code = 0; code < 6 && !gear; ++code)
    if (s->value[kGearActions[code]]) gear = code + 1;
  for (uint32_t k = 0; k < 4 && !gear; ++k)
    if (s->value[kGearExtra[k]]) {
      gear = 7;
      extra = k;
      hasExtra = true;
    }
  // Bits 6-7 hold the steering size code, 4-5 the pedal size code, 3 the handbrake and 0-2 the
  // gear. Steering code 2, no pedal change and gear code 1 give 0x81.
  uint8_t control = static_cast<uint8_t>(steerCode << 6 | pedalCode << 4 | gear);
  // The handbrake shrinks to one bit here, and decoding gives back INPUT_ACTION_FULL or 0.
  if (s->value[INPUT_ACTION_HANDBRAKE] > INPUT_ACTION_ON) control |= 0x08;
  record[0] = control;
  uint32_t n = 1;
  // The decoder relies on this order: steering, pedals, extra gear byte. The longest record is 1 +
  // 4 + 4 + 1 = 10 bytes, which is REPLAY_RECORD_MAX.
  n += PutChange(steer, steerCode, record + n);
  n += PutChange(pedal, pedalCode, record + n);
  if (hasExtra) record[n++] = static_cast<uint8_t>(extra);
  return n;
}

void replay_PackerReset(REPLAY_PACKER* p) { *p = REPLAY_PACKER{}; }

void replay_PackByte(REPLAY_PACKER* p, uint8_t byte, std::string* out) {
  // last is 0 at the start of a group, so leading zeros are repeats too. The bytes 00 00 81 81 set
  // bits 0, 1 and 3 and store one byte: 0B 81 after a flush.
  if (byte == p->last) {
    p->flags = static_cast<uint8_t>(p->flags | 1u << p->count);
  } else {
    p->store[p->fill++] = byte;
    p->last = byte;
  }
  if (++p->count == 8) replay_PackFlush(p, out);
}

void replay_PackFlush(REPLAY_PACKER* p, std::string* out) {
  // Nothing pending means no output; a stray flags byte would be read as the start of a group.
  if (p->count == 0) return;
  out->push_back(static_cast<char>(p->flags));
  out->append(reinterpret_cast<const char*>(p->store), p->fill);
  // Clearing last as well makes each group stand alone, which the unpacker matches by zeroing its
  // own last when a group begins.
  replay_PackerReset(p);
}

// The data is not copied and must outlive the unpacker's use of it. The count of 8 makes the first
// read fetch a flags byte.
void replay_UnpackerReset(REPLAY_UNPACKER* u, const uint8_t* data, size_t size) {
  *u = REPLAY_UNPACKER{data, size, 0, 0, 8, 0};
}

int replay_UnpackByte(REPLAY_UNPACKER* u, uint8_t* byte) {
  if (u->count == 8) {
    if (u->pos >= u->size) return 0;
    u->flags = u->data[u->pos++];
    u->count = 0;
    u->last = 0;
  }
  if (!((u->flags >> u->count) & 1u)) {
    // A short final group has clear bits above its last byte and no stored bytes left, so the end
    // of the stream shows up here.
    if (u->pos >= u->size) return 0;
    u->last = u->data[u->pos++];
  }
  ++u->count;
  *byte = u->last;
  return 1;
}

int replay_DecodeRecord(REPLAY_UNPACKER* u, INPUT_STATE* s) {
  uint8_t control;
  if (!replay_UnpackByte(u, &control)) return 0;
  const uint32_t steerSize = kSizes[control >> 6], pedalSize = kSizes[(control >> 4) & 3];
  const uint32_t gear = control & 7u;
  uint8_t data[REPLAY_RECORD_MAX];
  // At most 4 + 4 + 1 = 9 bytes. All of them are read before the state is touched, so a record cut
  // short changes nothing in it, though the unpacker has moved on.
  const uint32_t n = steerSize + pedalSize + (gear == 7 ? 1 : 0);
  for (uint32_t k = 0; k < n; ++k)
    if (!replay_UnpackByte(u, &data[k])) return 0;
  if (gear == 7 && data[n - 1] > 3) return 0;  // names no action: a broken stream
  // Undoes PutChange: bytes fill the word from the top and those not written stay 0.
  auto change = [&](uint32_t at, uint32_t size) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < size; ++k) v |= uint32_t(data[at + k]) << (24 - 8 * k);
    return v;
  };
  ApplyChange(s, INPUT_ACTION_LEFT, change(0, steerSize));
  ApplyChange(s, INPUT_ACTION_THROTTLE, change(steerSize, pedalSize));
  s->value[INPUT_ACTION_HANDBRAKE] = (control & 0x08) ? uint32_t(INPUT_ACTION_FULL) : 0u;
  // Actions 5 to 14 are exactly those in the two gear tables, so after this at most one of them is
  // set.
  for (uint32_t a = 5; a <= 14; ++a) s->value[a] = 0;
  if (gear >= 1 && gear <= 6) s->value[kGearActions[gear - 1]] = INPUT_ACTION_FULL;
  if (gear == 7) s->value[kGearExtra[data[n - 1]]] = INPUT_ACTION_FULL;
  return 1;
}

void replay_HeaderBuild(REPLAY_HEADER* h) {
  // The flags are ORed in below, and cars beyond the count must read as zero. Lap and race times
  // also stay 0 until replay_End.
  std::memset(h, 0, sizeof *h);
  h->id = REPLAY_ID;
  if (game_Globals.flags & GAME_FLAG_LOBBY_OPTION1) h->flags |= REPLAY_FLAG_LOBBY;
  if (game_Globals.flags & GAME_FLAG_NETWORK) h->flags |= REPLAY_FLAG_CLIENT;
  // Option 0 lands on 0x04 and option 5 on 0x80, above the lobby and client bits.
  for (uint32_t k = 0; k < 6; ++k)
    if (event_State.raceOptions & kHeaderOptions[k]) h->flags = static_cast<uint8_t>(h->flags | 4u << k);
  if (event_State.raceOptions & RACE_OPTION_NO_AI) h->extra |= REPLAY_EXTRA_NO_AI;
  h->cars = static_cast<uint8_t>(game_CarCount < REPLAY_CARS ? game_CarCount : uint16_t(REPLAY_CARS));
  h->laps = static_cast<uint8_t>(event_State.laps);
  h->location = static_cast<uint8_t>(event_State.location);
  h->track = static_cast<uint8_t>(event_State.track);
  h->light = static_cast<uint8_t>(event_State.light);
  h->level = static_cast<uint8_t>(event_State.level);
  // Any nonzero mode becomes 1, the highest direction that replay_HeaderCheck lets through.
  h->direction = static_cast<uint8_t>(game_Globals.prefs.trackMode ? 1 : 0);
  for (uint32_t i = 0; i < h->cars; ++i) {
    REPLAY_CAR& r = h->car[i];
    const CAR& car = game_Globals.players[i];
    // Without a driver these fields keep their zeros.
    if (const EVENT_DRIVER* d = event_RaceDriverGet(i)) {
      r.driverId = d->driverId;
      r.car = static_cast<uint8_t>(d->car);
      r.colour = d->colour;
      r.setup = d->setup;
      std::memcpy(r.damage, &d->damage[EVENT_DAMAGE_CARRIED], sizeof r.damage);
    }
    if (car.controller == CAR_HUMAN) {
      r.flags |= REPLAY_CAR_HUMAN;
      if (car.physics.transmission) r.flags |= REPLAY_CAR_TRANSMISSION;
      std::memcpy(r.calibration, car.input.calibration, sizeof r.calibration);
    } else {
      r.simulatedTime = car.stageTime;
    }
    if (car.flags & 1u) r.flags |= REPLAY_CAR_FLAG0;
  }
}

int replay_HeaderCheck(const REPLAY_HEADER* h, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = what;
    return 0;
  };
  if (h->id != REPLAY_ID) return fail("Illegal replay header");
  // Tested before the loop below, which uses the count to index the header's car array.
  if (h->cars == 0 || h->cars > REPLAY_CARS) return fail("Number of race players too high !!!");
  if (h->laps == 0 || h->laps > REPLAY_LAPS_MAX) return fail("Replay laps out of range");
  if (h->light >= REPLAY_LIGHTS) return fail("Replay light variant out of range");
  if (h->level >= REPLAY_LEVELS) return fail("Replay level out of range");
  if (h->direction > 1) return fail("Replay track direction out of range");
  if (!FindTrack(h->location, h->track, nullptr)) return fail("Replay track not found!");
  uint32_t humans = 0;
  for (uint32_t i = 0; i < h->cars; ++i) {
    const REPLAY_CAR& r = h->car[i];
    if (r.car >= main_Databases.carCount) return fail("Replay car not in the car catalogue");
    if (r.colour >= REPLAY_COLOURS) return fail("Replay car colour out of range");
    if (r.driverId >= EVENT_DRIVER_HUMAN + 4 && r.driverId != EVENT_DRIVER_NONE)
      return fail("Replay driver identifier out of range");
    if (r.flags & REPLAY_CAR_HUMAN) ++humans;
  }
  if (humans > 4) return fail("Replay has more than four human drivers");
  return 1;
}

void replay_HeaderApply(const REPLAY_HEADER* h) {
  uint32_t index = 0;
  // The header must have passed replay_HeaderCheck, which has already found this track; no failure
  // is reported from here.
  FindTrack(h->location, h->track, &index);
  game_Globals.flags &= ~(GAME_FLAG_LOBBY_OPTION1 | GAME_FLAG_NETWORK);
  if (h->flags & REPLAY_FLAG_LOBBY) game_Globals.flags |= GAME_FLAG_LOBBY_OPTION1;
  if (h->flags & REPLAY_FLAG_CLIENT) game_Globals.flags |= GAME_FLAG_NETWORK;
  for (uint32_t k = 0; k < 6; ++k) {
    // Cleared first, so an option left from an earlier race doesn't leak into the replay.
    event_State.raceOptions &= ~kHeaderOptions[k];
    if (h->flags & (4u << k)) event_State.raceOptions |= kHeaderOptions[k];
  }
  event_State.raceOptions &= ~RACE_OPTION_NO_AI;
  if (h->extra & REPLAY_EXTRA_NO_AI) event_State.raceOptions |= RACE_OPTION_NO_AI;
  event_State.laps = h->laps;
  event_State.location = h->location;
  event_State.track = h->track;
  event_State.light = h->light;
  event_State.level = h->level;
  game_Globals.prefs.trackIndex = index;
  game_Globals.prefs.trackMode = h->direction;
  event_State.drivers = event_State.raceCars = h->cars;
  event_State.raceFirstSlot = 0;
  event_State.raceSlot = &event_State.slots[0];
  uint32_t humans = 0;
  for (uint32_t i = 0; i < h->cars; ++i) {
    const REPLAY_CAR& r = h->car[i];
    EVENT_DRIVER& d = event_Drivers[i];
    // Slot i takes driver i, so the drivers stand in the order in which replay_HeaderBuild read
    // them.
    event_State.slots[i] = &d;
    d.driverId = r.driverId;
    d.computer = (r.flags & REPLAY_CAR_HUMAN) ? 0 : 1;
    if (!d.computer) ++humans;
    d.recordedTime = d.computer ? r.simulatedTime : 0;
    if (r.flags & REPLAY_CAR_FLAG0) d.flags |= EVENT_DRIVER_FLAG_ENTRY;
    d.lastTime = r.raceTime;
    d.bestLap = r.bestLap;
    d.car = r.car;
    d.colour = r.colour;
    d.setup = r.setup;
    std::memcpy(d.calibration, r.calibration, sizeof d.calibration);
    // The race start copies the race-start damage over the carried one:
    // both places take the recorded state.
    std::memcpy(&d.damage[EVENT_DAMAGE_CARRIED], r.damage, sizeof r.damage);
    std::memcpy(&d.damage[EVENT_DAMAGE_RACE_START], r.damage, sizeof r.damage);
  }
  event_State.humans = static_cast<uint16_t>(humans);
  std::memcpy(event_State.savedSlots, event_State.slots, sizeof event_State.slots);
}

int replay_LoadHeader() {
  std::string file;
  if (!ReadFile(replay_FilePath, &file)) {
    LOG_ERROR("Cannot read the replay", replay_FilePath.c_str(), nullptr);
    return 0;
  }
  if (file.size() < sizeof(REPLAY_HEADER)) {
    LOG_ERROR("Illegal replay header", "the file is shorter than its header", nullptr);
    return 0;
  }
  REPLAY_HEADER h;
  // Nothing in the event changes until this copy has passed the check.
  std::memcpy(&h, file.data(), sizeof h);
  std::string why;
  if (!replay_HeaderCheck(&h, &why)) {
    LOG_ERROR(why.c_str(), replay_FilePath.c_str(), nullptr);
    return 0;
  }
  replay_HeaderApply(&h);
  return 1;
}

int replay_Begin() {
  // Kept for the whole run: replay_End goes by this value and not by the game flag.
  g_replay.playing = (game_Globals.flags & GAME_FLAG_REPLAY) != 0;
  replay_PackerReset(&g_replay.packer);
  g_replay.stream.clear();
  if (!g_replay.playing) {
    // Built before the race runs, so it holds the damage and set-up at the start.
    replay_HeaderBuild(&g_replay.header);
    g_replay.stream.reserve(1u << 20);
    return 1;
  }
  if (!ReadFile(replay_FilePath, &g_replay.file)) {
    LOG_ERROR("Cannot read the replay", replay_FilePath.c_str(), nullptr);
    return 0;
  }
  // This text serves for a file that is too short; a failed check puts its own reason in its
  // place. The header is copied only once the size is known to suffice.
  std::string why = "Illegal replay header";
  if (g_replay.file.size() < sizeof(REPLAY_HEADER) ||
      (std::memcpy(&g_replay.header, g_replay.file.data(), sizeof(REPLAY_HEADER)),
       !replay_HeaderCheck(&g_replay.header, &why))) {
    LOG_ERROR(why.c_str(), replay_FilePath.c_str(), nullptr);
    g_replay.file.clear();
    // With an empty stream replay_PlayInput returns 0 from the first call.
    replay_UnpackerReset(&g_replay.unpacker, nullptr, 0);
    return 0;
  }
  replay_UnpackerReset(&g_replay.unpacker,
                       reinterpret_cast<const uint8_t*>(g_replay.file.data()) + sizeof(REPLAY_HEADER),
                       g_replay.file.size() - sizeof(REPLAY_HEADER));
  return 1;
}

int replay_End() {
  if (g_replay.playing) {
    g_replay.file.clear();
    replay_UnpackerReset(&g_replay.unpacker, nullptr, 0);
    return 1;
  }
  // These times are known only after the run. The header goes in front of the stream, so they must
  // be in place before the file is written.
  for (uint32_t i = 0; i < g_replay.header.cars; ++i)
    if (const EVENT_DRIVER* d = event_RaceDriverGet(i)) {
      g_replay.header.car[i].raceTime = d->lastTime;
      g_replay.header.car[i].bestLap = d->bestLap;
    }
  // Up to seven bytes can still wait in the packer; without this the last inputs would be missing
  // from the file.
  replay_PackFlush(&g_replay.packer, &g_replay.stream);
  const std::string header(reinterpret_cast<const char*>(&g_replay.header), sizeof(REPLAY_HEADER));
  if (!WriteFileAtomic(replay_FilePath, header, g_replay.stream)) {
    LOG_WARNING("Cannot write the replay", replay_FilePath.c_str(), nullptr);
    return 0;
  }
  return 1;
}

int replay_RecordInput(INPUT_STATE* state) {
  uint8_t record[REPLAY_RECORD_MAX];
  const uint32_t n = replay_EncodeRecord(state, record);
  // The packer runs on across records, so a group of eight bytes may span several players or
  // ticks.
  for (uint32_t k = 0; k < n; ++k) replay_PackByte(&g_replay.packer, record[k], &g_replay.stream);
  return 1;
}

int replay_PlayInput(INPUT_STATE* state) { return replay_DecodeRecord(&g_replay.unpacker, state); }

const REPLAY_HEADER* replay_Header() { return &g_replay.header; }

const std::string& replay_Recording() {
  // Built afresh on each call, so a later call changes what an earlier reference shows.
  g_replay.recording.assign(reinterpret_cast<const char*>(&g_replay.header), sizeof(REPLAY_HEADER));
  g_replay.recording += g_replay.stream;
  return g_replay.recording;
}
