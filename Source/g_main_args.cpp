// The game's command-line switches and the unlock check.
#include "Source/g_main.h"

#include <cmath>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_String.h"

// Services of the sound layer, the replay files and the menu system.
int cd_PlayTrack(uint32_t track, uint32_t loop);
int record_LoadAsTemporary(const char* name);
int menu_RunList(uint32_t count, const uint8_t* cars);

namespace {

// Limits of the numeric switch values.
constexpr double kCdTrackMin = 1, kCdTrackMax = 99;  // audio CD track numbers
// IntegerValue uses this bound for both frame switches, and it keeps the result well inside
// uint32_t.
constexpr double kFrameCountMax = 65535;             // mix count and scale factor

// Next argument, or null when arg is the last one.
const char* ValueAfter(int32_t i) {
  // A null entry in the array is returned as it is, so HasValue reports it just like a switch that
  // stands last.
  return i + 1 < game_Globals.argCount ? game_Globals.args[i + 1] : nullptr;
}

void IllegalValue(const char* sw) { LOG_ERROR("Illegal value follows '", sw, "' argument!"); }

// false, after the switch's error line, when a switch that needs a value is
// the last argument.
bool HasValue(const char* sw, const char* value, const char* missing) {
  if (value) return true;
  LOG_ERROR(missing, sw, "' argument!");
  return false;
}

// Reads an integer switch value in [low, high] (truncated). 0 after an
// error line.
int IntegerValue(const char* sw, const char* value, double low, double high, uint32_t* out) {
  // Truncation comes before the range test: "99.9" passes as track 99, while "0.5" becomes 0 and
  // fails a lower bound of 1.
  double v = std::trunc(string_ToFloat(value));
  // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
  // Only a value that passes reaches the cast, and *out stays untouched on failure.
  if (!(v >= low && v <= high)) {
    IllegalValue(sw);
    return 0;
  }
  *out = static_cast<uint32_t>(v);
  return 1;
}

bool EndsWithPercent(const char* text) {
  // The length test keeps an empty value from being read before its start.
  size_t n = std::strlen(text);
  return n > 0 && text[n - 1] == '%';
}

// Takes car id's colour variant lock bit and adds its notice.
void Unlock(uint32_t carId, uint32_t variant) {
  // A set bit means locked. The early return on a clear bit lets the check run again and again
  // without a second notice for the same colour.
  uint32_t locks = progress_Get(carId);
  if (!(locks & (1u << variant))) return;
  progress_Set(carId, locks & ~(1u << variant));
  // With a full list the colour is still unlocked, only its notice is dropped. The byte holds the
  // id in bits 0 to 5 and the variant above them: car 8, variant 1 gives 8 | 64 = 72, so ids must
  // stay below 64 and variants below 4.
  if (game_UnlockNotices.count < GAME_UNLOCK_NOTICE_MAX)
    game_UnlockNotices.cars[game_UnlockNotices.count++] =
        static_cast<uint8_t>(carId | variant << 6);
}

}  // namespace

// Needs the preferences loaded first, since some switches read or change them. The index does not
// skip a switch's value: the "30" of "-fps 30" is looked at in the next pass, matches nothing and
// is ignored, as is any unknown word. A repeated switch overwrites the earlier setting, and an
// error stops the scan with the earlier switches already applied.
int game_ParseArgs() {
  for (int32_t i = 0; i < game_Globals.argCount; ++i) {
    const char* arg = game_Globals.args[i];
    if (!arg) continue;
    const char* value = ValueAfter(i);

    if (string_EqualNoCase(arg, "-fps")) {
      if (!HasValue(arg, value, "Value must follow '")) return 0;
      const float rate = static_cast<float>(string_ToFloat(value));
      // Zero must be refused because gameSpeed 0 means normal speed; the negated test also catches
      // NaN.
      if (!(rate > 0.0f) || !std::isfinite(rate)) {
        IllegalValue(arg);
        return 0;
      }
      if (EndsWithPercent(value)) {
        // The sign picks the mode: "50%" is stored as -0.5, half of real time, while a plain "50"
        // is stored as 50 frames per second.
        game_Globals.gameSpeed = -(rate * 0.01f);
        LOG_INFO("Arg -fps: Modified FPS enabled", nullptr, nullptr);
      } else {
        game_Globals.gameSpeed = rate;
        LOG_INFO("Arg -fps: Fixed FPS enabled", nullptr, nullptr);
      }
    } else if (string_EqualNoCase(arg, "-saveframes")) {
      if (!HasValue(arg, value, "Filename must follow '")) return 0;
      size_t n = std::strlen(value);
      // Longer names are cut to 127 characters, leaving room for the terminator.
      if (n > GAME_FRAME_NAME_SIZE - 1) n = GAME_FRAME_NAME_SIZE - 1;
      std::memcpy(game_Globals.frameSaveName, value, n);
      game_Globals.frameSaveName[n] = 0;
      LOG_INFO("Arg -saveframes: Frame saving enabled, First file '", game_Globals.frameSaveName,
               "'");
    } else if (string_EqualNoCase(arg, "-nohud")) {
      game_Globals.prefs.hudFlags = 0;
      LOG_INFO("Arg -nohud: HUD is initially turned off", nullptr, nullptr);
    } else if (string_EqualNoCase(arg, "-cdtrack")) {
      if (!HasValue(arg, value, "Track number must follow '")) return 0;
      uint32_t track;
      if (!IntegerValue(arg, value, kCdTrackMin, kCdTrackMax, &track)) return 0;
      // With CD music off in the preferences the number is still checked, but nothing is played.
      if (game_Globals.prefs.soundFlags & PREFS_SOUND_CD_MUSIC) cd_PlayTrack(track, 1);
      LOG_INFO("Arg -cdtrack: CD Track will be played", nullptr, nullptr);
    } else if (string_EqualNoCase(arg, "-mixframes")) {
      if (!HasValue(arg, value, "Number of frames must follow '")) return 0;
      if (!IntegerValue(arg, value, 0, kFrameCountMax, &game_Globals.frameMixCount)) return 0;
      LOG_INFO("Arg -mixframes: Animation frames will be mixed", nullptr, nullptr);
    } else if (string_EqualNoCase(arg, "-scaleframes")) {
      if (!HasValue(arg, value, "Scale factor must follow '")) return 0;
      if (!IntegerValue(arg, value, 0, kFrameCountMax, &game_Globals.frameScale)) return 0;
      LOG_INFO("Arg -scaleframes: Animation frames will be scaled before saving", nullptr,
               nullptr);
    } else if (string_EqualNoCase(arg, "-nointro")) {
      game_RunSettings.logoMovies = 0;
      LOG_INFO("Arg -nointro: No intro will be executed", nullptr, nullptr);
    } else if (string_EqualNoCase(arg, "-nologos")) {
      game_RunSettings.watermark = 0;
      LOG_INFO("Arg -nologos: Screenshot logos initially turned off", nullptr, nullptr);
    } else if (string_EqualNoCase(arg, "-replay")) {
      // The name is optional: a following switch is not taken as one.
      if (value && value[0] != '-' && !record_LoadAsTemporary(value)) {
        LOG_CALLED_BY();
        return 0;
      }
      // Set with or without a name; a name that fails to load has already returned.
      game_Globals.flags |= GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ORDERED;
      LOG_INFO("Arg -replay: Replay enabled", nullptr, nullptr);
    } else if (string_EqualNoCase(arg, "-script")) {
      if (!HasValue(arg, value, "Filename must follow '")) return 0;
      // Refused rather than cut, as a shortened name would point to a different script.
      if (std::strlen(value) > GAME_SCRIPT_NAME_MAX) {
        IllegalValue(arg);
        return 0;
      }
      game_Globals.flags |= GAME_FLAG_SCRIPT;
      // Only the pointer is kept, so the argument strings must outlive the script loop. A name
      // here also makes game_RunScript set the quit flag after one pass.
      game_Globals.scriptName = value;
      LOG_INFO("Arg -script: Script set: ", value, nullptr);
    }
  }
  return 1;
}

int game_UnlockNoticesCheck(int32_t show) {
  const uint8_t* done = game_Globals.prefs.progress.classDone;
  // Comparing with the whole mask demands every bit of it; a plain non-zero test would unlock
  // after the first one.
  if ((done[PROGRESS_CLASS_KTC] & PROGRESS_DONE_ALL) == PROGRESS_DONE_ALL) Unlock(8, 1);
  if ((done[PROGRESS_CLASS_KTCC] & PROGRESS_DONE_ALL) == PROGRESS_DONE_ALL) Unlock(12, 1);
  if ((done[PROGRESS_CLASS_KTT] & PROGRESS_DONE_ALL) == PROGRESS_DONE_ALL) Unlock(13, 1);
  // A level bit survives the AND only when all three classes have it, so one unfinished class
  // keeps that level's car locked.
  const uint8_t all = done[0] & done[1] & done[2];
  if (all & PROGRESS_DONE_LEVEL3) Unlock(7, 0);
  if (all & PROGRESS_DONE_LEVEL2) Unlock(3, 0);
  if (all & PROGRESS_DONE_LEVEL1) Unlock(11, 1);

  if (!show || game_UnlockNotices.count == 0) return 1;
  const uint32_t count = game_UnlockNotices.count;
  // The list is emptied before the screen runs, so a failing screen does not leave its notices
  // waiting. The car bytes stay in place for the call, which gets the saved count.
  game_UnlockNotices.count = 0;
  if (!menu_RunList(count, game_UnlockNotices.cars)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
