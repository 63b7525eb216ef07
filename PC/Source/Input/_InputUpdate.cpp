// The input update: the window's messages, then the devices, and the
// recorder that writes every frame's changed input objects to a file or
// plays such a file back in place of the devices.
#include <cstdio>
#include <cstring>

#include "Host/Files/HostFiles.h"
#include "Host/Time/HostTime.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Main/_Windows.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Runs one input step per call: window messages first, then a device read, a reset of the input
// objects or a frame of playback. Recording walks the objects, compares each with a table of the
// states last noted and appends the differing ones to the file behind a header of time, step and
// count. Playback loads the file once, then applies one such frame per call to the objects and the
// frame clock. The same table serves playback as a store for the objects while the control keys
// are read. Resetting the recording first makes the next file start afresh with a full set of
// states.
constexpr uint32_t kKeyEscape = 0x01, kKeyPadEnter = 0x9C, kKeyPadPlus = 0x4E, kKeyPadMinus = 0x4A;
constexpr uint32_t kDelayStepMs = 5;
constexpr DWORD kWaitSleepMs = 10;
// Waits for a control key are bounded: a key that reads as held for ever
// (an unfocused window keeps its last state) must not hang the program.
constexpr int kReleaseWaitLoops = 500;     // 5 s
constexpr int kPauseWaitLoops = 60000;     // 10 min
constexpr uint32_t kMaxRecordingSize = 512u << 20;

struct Recorder {
  int mode = INPUT_REC_OFF;
  bool firstFrame = true;
  INPUT_REC_ENTRY table[INPUT_REC_MAX_ENTRIES];
  struct {
    double time;
    double step;
    uint32_t count;
    INPUT_REC_ENTRY entries[INPUT_REC_MAX_ENTRIES];
  } frame;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  uint32_t position = 0;
  bool paused = false;
  bool singleStep = false;
  uint32_t delayMs = 0;
  char path[260] = "Kvoll.Input";
};
Recorder g_rec;

INPUT_REC_ENTRY EntryOf(const INPUT_OBJECT* o) {
  return INPUT_REC_ENTRY{o->id, o->value, o->analog, o->character, o->flags, o->kind};
}

void Apply(INPUT_OBJECT* o, const INPUT_REC_ENTRY& e) {
  o->value = e.value;
  o->analog = e.analog;
  o->character = e.character;
  o->flags = e.flags;
  o->kind = e.kind;
}

struct Walk {
  uint32_t index;
};

int RecordObject(void* context, INPUT_OBJECT* o) {
  // The position in the walk is the table slot, so the walks must visit the objects in the same
  // order each time. The bound also keeps the frame's entries within their array, as an object
  // adds at most one.
  const uint32_t k = static_cast<Walk*>(context)->index++;
  if (k >= INPUT_REC_MAX_ENTRIES) return 1;
  const INPUT_REC_ENTRY e = EntryOf(o);
  // The packed entry has no padding, so comparing bytes is exact; a change of flags alone is
  // enough to record the object.
  if (std::memcmp(&e, &g_rec.table[k], sizeof e) != 0) {
    g_rec.table[k] = e;
    g_rec.frame.entries[g_rec.frame.count++] = e;
  }
  return 1;
}

int SaveObject(void* context, INPUT_OBJECT* o) {
  const uint32_t k = static_cast<Walk*>(context)->index++;
  if (k < INPUT_REC_MAX_ENTRIES) g_rec.table[k] = EntryOf(o);
  return 1;
}

int RestoreObject(void* context, INPUT_OBJECT* o) {
  const uint32_t k = static_cast<Walk*>(context)->index++;
  if (k < INPUT_REC_MAX_ENTRIES) Apply(o, g_rec.table[k]);
  return 1;
}

void WriteFrame() {
  std::FILE* f = hostfiles_fopen(g_rec.path, g_rec.firstFrame ? "wb" : "ab");
  if (!f) return;  // the frame is lost, the recording goes on
  uint8_t header[INPUT_REC_HEADER_SIZE];
  std::memcpy(header, &g_rec.frame.time, 8);
  std::memcpy(header + 8, &g_rec.frame.step, 8);
  std::memcpy(header + 16, &g_rec.frame.count, 4);
  const bool ok = std::fwrite(header, sizeof header, 1, f) == 1 &&
                  (g_rec.frame.count == 0 ||
                   std::fwrite(g_rec.frame.entries, sizeof(INPUT_REC_ENTRY), g_rec.frame.count, f) ==
                       g_rec.frame.count);
  // The flag clears only after a complete write, so a first frame that failed is overwritten by
  // the next one instead of being appended to.
  if (std::fclose(f) == 0 && ok) g_rec.firstFrame = false;
}

void EndPlayback() {
  if (g_rec.image) mem_Free(g_rec.image);
  g_rec.image = nullptr;
  g_rec.size = g_rec.position = 0;
  g_rec.paused = g_rec.singleStep = false;
  g_rec.mode = INPUT_REC_OFF;
}

// Reads the devices again; false when the program must quit.
bool ReadControls() {
  if (!win_ProcessMessagesThunk()) return false;
  di_Update();
  return true;
}

// False means quit only; when the key is still down after the last loop the wait gives up and
// returns true.
bool WaitRelease(uint32_t key) {
  for (int i = 0; i < kReleaseWaitLoops && di_IsDown(key); ++i) {
    Sleep(kWaitSleepMs);
    if (!ReadControls()) return false;
  }
  return true;
}

// The playback's control keys; false ends the playback.
bool ControlKeys() {
  if (!ReadControls()) return false;
  if (di_IsDown(kKeyEscape)) {
    WaitRelease(kKeyEscape);
    return false;
  }
  if (di_IsNewPress(kKeyPadEnter)) {
    if (!WaitRelease(kKeyPadEnter)) return false;
    g_rec.paused = !g_rec.paused;
  }
  if (g_rec.paused) {
    for (int i = 0; i < kPauseWaitLoops; ++i) {
      Sleep(kWaitSleepMs);
      if (!ReadControls()) return false;
      if (di_IsNewPress(kKeyPadEnter) || di_IsNewPress(kKeyPadPlus)) {
        const uint32_t key = di_IsNewPress(kKeyPadEnter) ? kKeyPadEnter : kKeyPadPlus;
        // The single step lets this frame play; the next call of PlaybackFrame turns it back into
        // a pause.
        if (key == kKeyPadPlus) g_rec.singleStep = true;
        g_rec.paused = false;
        return WaitRelease(key);
      }
    }
    g_rec.paused = false;
  } else if (di_IsDown(kKeyPadMinus)) {
    // The delay grows by 5 ms for each played frame while the key is held, so 20 frames add 100
    // ms.
    g_rec.delayMs += kDelayStepMs;
  } else if (di_IsDown(kKeyPadPlus) && g_rec.delayMs > 0) {
    g_rec.delayMs = g_rec.delayMs > kDelayStepMs ? g_rec.delayMs - kDelayStepMs : 0;
  }
  return true;
}

bool LoadRecording() {
  std::FILE* f = hostfiles_fopen(g_rec.path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && static_cast<unsigned long>(size) <= kMaxRecordingSize &&
       std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    g_rec.size = static_cast<uint32_t>(size);
    // An empty file still gets a byte, so the image is not null and playback ends at the header
    // check. After a failed read the image stays allocated until EndPlayback frees it.
    g_rec.image = static_cast<uint8_t*>(mem_Alloc(nullptr, g_rec.size ? g_rec.size : 1, 16));
    ok = g_rec.image && std::fread(g_rec.image, 1, g_rec.size, f) == g_rec.size;
  }
  std::fclose(f);
  g_rec.position = 0;
  return ok;
}

// One frame of the playback; false when the playback ended.
bool PlaybackFrame() {
  // The mode reads as off while the control keys are handled and goes back to play only once a
  // frame has been applied.
  g_rec.mode = INPUT_REC_OFF;
  if (g_rec.singleStep) {
    g_rec.singleStep = false;
    g_rec.paused = true;
  }
  // Reading the control keys overwrites the objects with live device states. The played states are
  // put back afterwards because a frame holds only changes: an object without an entry must keep
  // what earlier frames gave it.
  Walk save{0};
  di_ForEachObject(SaveObject, &save);
  const bool go = ControlKeys();
  Walk restore{0};
  di_ForEachObject(RestoreObject, &restore);
  if (!go || (!g_rec.image && !LoadRecording())) {
    EndPlayback();
    return false;
  }
  const uint64_t at = g_rec.position;
  if (at + INPUT_REC_HEADER_SIZE > g_rec.size) {
    EndPlayback();
    return false;
  }
  uint32_t count;
  std::memcpy(&count, g_rec.image + at + 16, 4);
  // In 64 bits: a huge count must not wrap past the check.
  const uint64_t end = at + INPUT_REC_HEADER_SIZE + uint64_t(count) * sizeof(INPUT_REC_ENTRY);
  // A frame with 3 entries takes 20 + 3 * 16 = 68 bytes; a frame cut short at the end of the file
  // is not applied at all.
  if (end > g_rec.size) {
    EndPlayback();
    return false;
  }
  // The recorded time and step replace those of the clock, so code that reads the clock after this
  // call sees the timing of the recording.
  std::memcpy(&input_FrameClock.time, g_rec.image + at, 8);
  std::memcpy(&input_FrameClock.step, g_rec.image + at + 8, 8);
  for (uint32_t i = 0; i < count; ++i) {
    INPUT_REC_ENTRY e;
    std::memcpy(&e, g_rec.image + at + INPUT_REC_HEADER_SIZE + uint64_t(i) * sizeof e, sizeof e);
    if (INPUT_OBJECT* o = di_GetObject(e.id)) Apply(o, e);
  }
  g_rec.position = static_cast<uint32_t>(end);
  if (g_rec.delayMs > 0) Sleep(g_rec.delayMs);
  g_rec.mode = INPUT_REC_PLAY;
  return true;
}

}  // namespace

int input_UpdatePlatform(int readDevices) {
  if (!win_ProcessMessagesThunk()) {
    LOG_CALLED_BY();
    return 0;
  }
  if (g_rec.mode == INPUT_REC_PLAY) return PlaybackFrame() ? 1 : 2;
  if (readDevices == 1) di_Update();
  else di_ResetObjects();
  if (g_rec.mode == INPUT_REC_RECORD) {
    g_rec.frame.time = input_FrameClock.time;
    g_rec.frame.step = input_FrameClock.step;
    g_rec.frame.count = 0;
    Walk walk{0};
    di_ForEachObject(RecordObject, &walk);
    WriteFrame();
  }
  return 1;
}

int input_ResetRecordingPlatform() {
  g_rec.firstFrame = true;
  // No table slot then matches a real object, so the first recorded frame writes every object the
  // table has room for.
  std::memset(g_rec.table, 0xFF, sizeof g_rec.table);
  input_ResetFrameClock();
  return 1;
}

void input_SetRecordModePlatform(int mode) {
  // Leaving playback frees the image and rewinds, so the next playback loads the file again from
  // the start.
  if (g_rec.mode == INPUT_REC_PLAY && mode != INPUT_REC_PLAY) EndPlayback();
  g_rec.mode = mode;
}

int input_GetRecordModePlatform() { return g_rec.mode; }

void input_SetRecordFilePlatform(const char* path) {
  std::snprintf(g_rec.path, sizeof g_rec.path, "%s", path ? path : "Kvoll.Input");
}
