#include "PC/Source/Main/main_Startup.h"
#include "PC/Source/Game/game_Menu.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Game/game_RaceScene.h"
#include "PC/Source/Game/game_RaceSound.h"
#include "PC/Source/Main/_Windows_Online.h"
#include "PC/Source/Multi/multi.h"
#include "Source/g_gamelogic_run.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Host/Cd/HostCd.h"
#include "Host/Files/HostDrives.h"
#include "Host/Files/HostFiles.h"
#include "Host/Time/HostTime.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderFont.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Basic/_Sort.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Menu.h"
#include "PC/Source/Draw/gfx_CutScene.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/ControlLayout.h"
#include "PC/Source/Main/_Windows.h"
#include "PC/Source/Main/_Windows_Loader.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "PC/Source/Main/main_Loading.h"
#include "PC/Source/Main/main_Log.h"
#include "PC/Source/Main/main_Settings.h"
#include "PC/Source/Sound/_cd.h"
#include "PC/Source/Sound/sdr.h"
#include "Source/g_CutScenes.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_input.h"
#include "PC/Source/Main/intro.h"
#include "PC/Source/Main/main_CdMusic.h"
#include "Source/g_eventlogic_game.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_units.h"
#include "Source/g_menu.h"

MAIN_ARGS main_Args;

namespace {

constexpr uint32_t kMainPackNodes = MAIN_PACK_NODES;
constexpr uint16_t kDiskWriteFlags = 0x20;
constexpr float kNoModeCloser = 100000.0f;
constexpr DWORD kShutdownWaitMs = 200;
const char kTimerNames[] = "timeGetTime\0QueryPerformanceCounter\0";

char g_rootText[MAIN_DATA_ROOT_SIZE];
int (*g_stepHook)(int) = nullptr;
// What the game's main function returned, once it ran.
bool g_gameRan = false;
int g_gameResult = -1;

// ASCII comparison ignoring case, whole words only.
bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

bool Step(int step) { return !g_stepHook || g_stepHook(step) != 0; }

// The main package of a root: "<root>Kvoll\Data\KvollTrenbok.DTA" for a CD
// mount folder, "<root>Data\KvollTrenbok.DTA" for a data root.
bool PackageUnder(const std::string& root) {
  HOSTFILES_STAT st;
  return hostfiles_Stat((root + MAIN_PACKAGE_NAME).c_str(), &st) && !st.isDirectory;
}

const char* CdRoot(const std::string& mount) {
  const std::string root = mount + "Kvoll\\";
  if (root.size() >= sizeof g_rootText || !PackageUnder(root)) return nullptr;
  std::snprintf(g_rootText, sizeof g_rootText, "%s", root.c_str());
  return g_rootText;
}

// A sound driver list's last entry is always "No sound".
void SoundStart() {
  const char* list = main_DeviceLists.soundDrivers;
  const uint32_t count = main_ListCount(list);
  PREFS& p = game_Globals.prefs;
  if (count && p.soundDevice == count - 1) main_SoundOff = 1;
  if (sdr_CreateSounder(static_cast<int>(p.soundDevice)))
    config_SetEnum("SoundDevice", list, static_cast<int32_t>(p.soundDevice));
  else
    LOG_WARNING("Couldn't create sound driver, going on without sound", nullptr, nullptr);
}

int DisplayStart() {
  PREFS& p = game_Globals.prefs;
  uint16_t* modes = nullptr;
  // The modes of the configured depth: a size of the 16-bit list need not
  // exist among the deeper modes.
  const uint32_t depthFlags = p.renderDepth == 1 ? 0x8 : 0;
  if (drender_GetDisplayModes(&modes, p.gfxDevice, depthFlags) == 1 && modes) {
    main_ChooseDisplaySize(modes, &p.displayWidth, &p.displayHeight);
    char size[40];
    std::snprintf(size, sizeof size, "%ldx%ld", long(p.displayWidth), long(p.displayHeight));
    LOG_INFO("Display size ", size, nullptr);
  }
  if (!Step(13)) return 0;
  win_ShowMainWindow();
  win_SetAppMode(WIN_MODE_GAME);
  if (!Step(14)) return 0;
  uint32_t flags = main_DisplayFlags(p.renderDepth, p.gfxFlags);
  if (!drender_InitDisplayMode(p.displayWidth, p.displayHeight, flags)) {
    drender_ExitDisplayMode();
    flags |= DRENDER_FLAG_DEEP_ZBUFFER;
    if (!drender_InitDisplayMode(p.displayWidth, p.displayHeight, flags)) {
      LOG_ERROR("Couldn't set display mode", nullptr, nullptr);
      return 0;
    }
  }
  if (!Step(15)) return 0;
  DRENDER_SCREEN screen = {};
  drender_GetScreen(&screen);
  if (ge_SetScreenSize(screen.width, screen.height, 1.0f, 0) != 1) {
    LOG_CALLED_BY();
    return 0;
  }
  // The 2D layer's screen is the display: the menus and the race display
  // scale their 640 x 480 layouts by the views' screen scales.
  if (screen.width && screen.height) {
    game_Globals.systemScreenWidth = uint16_t(screen.width);
    game_Globals.systemScreenHeight = uint16_t(screen.height);
  } else if (!game_Globals.systemScreenWidth || !game_Globals.systemScreenHeight) {
    game_Globals.systemScreenWidth = 640;
    game_Globals.systemScreenHeight = 480;
  }
  return 1;
}

}  // namespace

void main_SetInitStepHook(int (*hook)(int step)) { g_stepHook = hook; }

uint32_t main_SetArgs(int32_t count, const char* const* words) {
  std::memset(&main_Args, 0, sizeof main_Args);
  loader_SetupSwitch = 0;
  for (int32_t i = 0; i < count && words; ++i) {
    const char* word = words[i] ? words[i] : "";
    if (main_Args.count == MAIN_ARG_SLOTS) {
      LOG_WARNING("Too many command line arguments, dropped: ", word, nullptr);
      continue;
    }
    if (std::strlen(word) >= MAIN_ARG_SIZE) {
      LOG_WARNING("Command line argument too long, dropped", nullptr, nullptr);
      continue;
    }
    char* slot = main_Args.words[main_Args.count];
    std::snprintf(slot, MAIN_ARG_SIZE, "%s", word);
    main_Args.pointers[main_Args.count++] = slot;
    if (SameWord(word, "-setup")) {
      loader_SetupSwitch = 1;
      LOG_INFO("Arg -setup: Displaying setup screen", nullptr, nullptr);
    }
  }
  return main_Args.count;
}

const char* main_FindDataRoot() {
  config_Open();
  const char* stored = config_GetString("CD_Path", "");
  const std::string wanted = stored ? stored : "";
  const char* root = nullptr;
  if (!wanted.empty() && host_IsCdRoot(wanted)) {
    std::string mount = wanted;
    if (mount.back() != '/' && mount.back() != '\\') mount += '/';
    root = CdRoot(mount);
  }
  if (!root) {
    for (const std::string& mount : host_ListCdRoots()) {
      if ((root = CdRoot(mount))) {
        config_SetString("CD_Path", mount.c_str());
        break;
      }
    }
  }
  config_Close();
  if (root) return root;
  if (PackageUnder(".\\")) {
    std::snprintf(g_rootText, sizeof g_rootText, ".\\");
    return g_rootText;
  }
  return nullptr;
}

int main_RootIsCd(const char* root) { return root && std::strcmp(root, ".\\") != 0; }

void main_CutScenePlatformSet(EVENT_PLATFORM* platform) {
  platform->cutSceneDataLoad = [] { return gfx_ChampagneInitPlatform() ? 1 : 0; };
  platform->cutSceneDataFree = [] { return gfx_ChampagneExitPlatform() ? 1 : 0; };
  platform->cutScenePlay = [](uint32_t scene, uint32_t mode) {
    // The scene reads the menus' input record (its layout is the player's
    // front-end layout); the current input comes back afterwards.
    INPUT_STATE* previous = game_Globals.menuInput;
    game_Globals.menuInput = &menu_Globals.input;
    const int32_t result = cutscene_Play(scene, mode);
    game_Globals.menuInput = previous;
    return int(result);
  };
}

int main_StringsLoad() {
  PREFS& p = game_Globals.prefs;
  // The progress file under the settings' name, over the defaults the
  // preference start-up set.
  if (main_Files.disk) progress_Load(main_Files.disk, p.fileSavedProgress);
  if (!main_SetLanguage(p.language, &game_Globals.languageStrings, &game_Globals.languageStringsSize) ||
      !prefs_StringsSet(game_Globals.languageStrings, game_Globals.languageStringsSize)) {
    LOG_CALLED_BY();
    return 0;
  }
  prefs_Clamp();
  prefs_UnitsInit();
  main_SetCdMusicVolume(p.volumeMusic);
  return 1;
}

namespace {

// A script's picture, named by its path "Data\Menu\Backgrounds\<name>.TGA":
// the platform shows a background by its name.
void ScriptPictureDisplay(const char* path) {
  const char* name = std::strrchr(path, '\\');
  name = name ? name + 1 : path;
  char bare[64];
  std::snprintf(bare, sizeof bare, "%s", name);
  if (char* dot = std::strrchr(bare, '.')) *dot = 0;
  menu_PictureDisplayPlatform(bare);
}

}  // namespace

int main_CallGameMain(void*) {
  // The platform start-up comes first, inside the window's lifetime; the
  // game's main function ends with the platform shut-down.
  g_gameRan = true;
  setup_SetOnlineServices(win_BugReportDialog, win_HighscoreUploadDialog);
  if (!main_GlobalInit()) {
    LOG_CALLED_BY();
    main_GlobalShutdown();
    g_gameResult = -1;
    return g_gameResult;
  }
  game_Globals.databases = &main_Databases;
  EVENT_PLATFORM platform = event_PlatformGame();
  platform.stringsLoad = main_StringsLoad;
  platform.logoMovies = intro_PlayLogoMovies;
  platform.extro = intro_PlayExtro;
  platform.globalShutdown = [] { main_GlobalShutdown(); };
  // The menus draw through the platform's font and 2D layers.
  platform.menuInit = [] { return menu_PlatformInit(); };
  platform.lobbyLoop = multi_LobbyLoop;
  // Cut scenes with their champagne, the CD music, the scripts' pictures
  // and the clocks of the screen waits and "randomize".
  main_CutScenePlatformSet(&platform);
  platform.musicStatus = [] { return int(main_GetCdMusicStatus()); };
  platform.musicPlay = [](int32_t track) { main_PlayCdMusic(track); };
  platform.musicVolume = [](float volume) { main_SetCdMusicVolume(volume); };
  platform.pictureDisplay = ScriptPictureDisplay;
  platform.frameStepUnits = [] {
    double seconds = 0.0;
    uint32_t ticks = 0;
    return time_FrameStepGet(&seconds, &ticks) ? ticks : 0u;
  };
  platform.timeSeconds = [] { return uint32_t(std::time(nullptr)); };
  // A client that joined its lobby at start-up stays in network play.
  platform.shellFlags = [] { return game_Globals.flags & GAME_FLAG_NETWORK; };
  event_PlatformSet(&platform);
  // The race in the game's window: its loader's display and sound, and
  // the race run's hooks; a network client's race keeps the connection to
  // the lobby served.
  const GAME_RACE_LOADER loader = game_RaceLoaderGame();
  game_RaceLoaderSet(&loader);
  game_RaceSoundInstall(true);
  const INPUT_GAME_HOOKS inputHooks = input_GameHooks();
  game_RaceInputHooksInstall();
  GAME_RACE_HOOKS raceHooks = game_RaceHooksGame();
  raceHooks.netUpdate = multi_Update;
  game_RaceHooksSet(&raceHooks);
  // Every input read, in the menus and in the race, sees the snapshot key,
  // unless the caller reads the input itself (a scripted player).
  INPUT_GAME_HOOKS withSnapshot = input_GameHooks();
  if (!withSnapshot.snapshotKey) withSnapshot.snapshotKey = game_SnapshotKeyPlatform;
  input_SetGameHooks(&withSnapshot);
  // The frame step follows the game speed that "-fps" sets.
  time_SetGameSpeed(&game_Globals.gameSpeed);
  g_gameResult = game_Main(static_cast<int32_t>(main_Args.count), main_Args.pointers);
  time_SetGameSpeed(nullptr);
  game_RaceHooksSet(nullptr);
  game_RaceLoaderSet(nullptr);
  game_RaceSoundInstall(false);
  input_SetGameHooks(&inputHooks);
  event_PlatformSet(nullptr);
  return g_gameResult;
}

void main_ChooseDisplaySize(const uint16_t* modes, uint16_t* width, uint16_t* height) {
  if (*width < 640) *width = 640;
  if (*height < 480) *height = 480;
  const float target = float(*width) * float(*height);
  float best = kNoModeCloser;
  uint16_t w = *width, h = *height;
  for (uint32_t i = 0; modes && modes[2 * i] != 0 && i < 4096; ++i) {
    const float area = float(modes[2 * i]) * float(modes[2 * i + 1]);
    const float diff = area > target ? area - target : target - area;
    if (diff < best) {
      best = diff;
      w = modes[2 * i];
      h = modes[2 * i + 1];
    }
  }
  *width = w;
  *height = h;
}

uint32_t main_DisplayFlags(uint32_t renderDepth, uint32_t gfxFlags) {
  uint32_t flags = DRENDER_FLAG_ZBUFFER;
  flags |= renderDepth == 1 ? DRENDER_FLAG_TRUECOLOUR : DRENDER_FLAG_16BIT;
  flags |= (gfxFlags & (1u << 13)) ? DRENDER_FLAG_TWO_BACKBUFFERS : DRENDER_FLAG_ONE_BACKBUFFER;
  if (gfxFlags & (1u << 12)) flags |= DRENDER_FLAG_NONLOCAL_TEXTURES;
  return flags;
}

uint32_t main_FilterMode(uint32_t gfxFlags) {
  if (gfxFlags & (1u << 11)) return 5;
  if (gfxFlags & (1u << 10)) return 4;
  return 3;
}

int main_GlobalInit() {
  PREFS& p = game_Globals.prefs;
  if (!Step(1)) return 0;
  config_Open();
  if (!Step(2)) return 0;
  // The network switches; a lobby's client joins its server before anything
  // else starts.
  game_Globals.argCount = static_cast<int32_t>(main_Args.count);
  game_Globals.args = main_Args.pointers;
  multi_ParseCommandLine();
  if ((game_Globals.flags & GAME_FLAG_NETWORK) && !multi_Update()) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!Step(4) || !main_EnumerateDevices()) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!Step(5) || !main_LoadDatabases()) return 0;
  if (!Step(6) || loader_Run(nullptr, win_GetMainWindow(), nullptr, 0, setup_ShowDeviceDialog) != 1) return 0;
  if (!Step(7)) return 0;
  ge_SetRenderFlag2((p.gfxFlags >> 7) & 1);
  ge_SetHighDetailTextures(((p.gfxFlags >> 8) & 1) ? 0 : 1);
  ge_SetPalettedTextures((p.gfxFlags >> 9) & 1);
  ge_SetObjectTextureScale(p.textureScaleObject);
  ge_SetWorldTextureScale(p.textureScaleWorld);
  gd_SetFilterMode(main_FilterMode(p.gfxFlags));
  if (!Step(8)) return 0;
  if (!di_Init(nullptr, nullptr, win_GetMainWindow(), INPUT_MASK_KEYBOARDS | INPUT_MASK_MICE | INPUT_MASK_JOYSTICKS)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!Step(9)) return 0;
  const int32_t timer = config_GetEnum("Timer", kTimerNames, 1);
  config_SetEnum("Timer", kTimerNames, timer);
  if (timer == 1) {
    timer_UsePerformanceCounter();
    LOG_INFO("Timers are using QueryPerformanceCounter", nullptr, nullptr);
  } else {
    timer_UseTimeGetTime();
    LOG_INFO("Timers are using timeGetTime", nullptr, nullptr);
  }
  if (!Step(10)) return 0;
  SoundStart();
  if (!Step(11) || drender_Init(win_GetMainWindow(), p.gfxDevice) != 1) {
    LOG_CALLED_BY();
    return 0;
  }
  config_SetEnum("GfxDevice", main_DeviceLists.devices3D, static_cast<int32_t>(p.gfxDevice));
  if (!Step(12) || !DisplayStart()) return 0;
  if (!Step(16) || !gfx_InitPlatform()) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!Step(17)) return 0;
  // The disc's music tracks are the "Music" folder beside the data.
  char music[MAIN_DATA_ROOT_SIZE + 8];
  std::snprintf(music, sizeof music, "%sMusic", main_DataRoot[0] ? main_DataRoot : ".\\");
  char musicFolder[sizeof music + 64];
  hostcd_SetDiscFolder(hostfiles_MapPath(music, musicFolder, sizeof musicFolder) ? musicFolder : "Music");
  if (cd_Open() == 1)
    p.soundFlags |= PREFS_SOUND_CD_MUSIC;
  else
    p.soundFlags &= ~PREFS_SOUND_CD_MUSIC;
  if (!Step(18)) return 0;
  if ((game_Globals.flags & GAME_FLAG_NETWORK) && !menu_PictureDisplayPlatform("general")) return 0;
  return 1;
}

int main_GlobalShutdown() {
  PREFS& p = game_Globals.prefs;
  if (p.soundFlags & PREFS_SOUND_CD_MUSIC) {
    if (cd_IsPlaying() == 1) cd_Stop();
    cd_Close();
  }
  // The CD is found afresh at every start: the stored flags never claim it.
  p.soundFlags &= ~PREFS_SOUND_CD_MUSIC;
  gfx_ExitPlatform();
  drender_DebugFontDestroy();
  drender_ExitDisplayMode();
  if (win_GetMainWindow()) win_SetAppMode(WIN_MODE_DESKTOP);
  sort_Free();
  sdr_DeleteSounder();
  ge_Shutdown();
  if (!g_stepHook) Sleep(kShutdownWaitMs);
  if (di_Handler) di_Shutdown(di_Handler);
  ctrl_SaveAllAndFree();
  // The name the lobby gave becomes the local player's, saved with the settings.
  if (game_Globals.flags & GAME_FLAG_NETWORK) multi_Shutdown();
  main_SaveSettings();
  main_FreeDatabases();
  return 1;
}

int main_WinMain(HINSTANCE instance, int32_t count, const char* const* words) {
  main_Log(nullptr);
  LOG_INFO("Program logging started", nullptr, nullptr);
  std::memset(&game_Globals, 0, sizeof game_Globals);
  std::memset(&menu_Globals, 0, sizeof menu_Globals);
  game_GlobalsReset();
  main_SoundOff = 0;
  main_UseSecondPack = 0;
  main_DataRoot[0] = 0;
  int exitCode = 1;
  main_Files.disk = new (std::nothrow) ZPK310_FileHandler;
  main_Files.mainPack = new (std::nothrow) ZPK310_PakFileHandler;
  main_Files.secondPack = new (std::nothrow) ZPK310_PakFileHandler;
  main_Files.imageFiles = nullptr;
  if (!main_Files.disk || !main_Files.mainPack || !main_Files.secondPack) {
    LOG_ERROR("Fatal error allocating fileobject handler", nullptr, nullptr);
  } else {
    LOG_INFO("Initiating packed file", nullptr, nullptr);
    const char* root = main_FindDataRoot();
    game_Globals.flags &= ~GAME_FLAG_DATA_FROM_CD;
    bool opened = false;
    if (root) {
      std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s", root);
      if (main_Files.mainPack->Init(MAIN_PACKAGE_NAME, 0, 1, kMainPackNodes) == 0) {
        opened = true;
      } else {
        LOG_INFO("No local data file found, trying CD (THIS TAKES CARE OF THE ERROR ABOVE)", nullptr, nullptr);
        const std::string path = std::string(root) + MAIN_PACKAGE_NAME;
        if (main_Files.mainPack->Init(path.c_str(), 0, 1, kMainPackNodes) == 0) {
          opened = true;
          // Only data read from the CD keeps the CD busy: CD music is off then.
          if (main_RootIsCd(root)) game_Globals.flags |= GAME_FLAG_DATA_FROM_CD;
        } else {
          LOG_ERROR("Couldn't find 'KvollTrenbok.DTA'", nullptr, nullptr);
        }
      }
    } else {
      LOG_ERROR("Couldn't find KvollTrenbok game CD.", nullptr, nullptr);
    }
    main_Files.disk->SetWriteFlags(kDiskWriteFlags);
    main_SetArgs(count, words);
    if (!opened) {
      MessageBoxA(nullptr,
                  "The game data \"Data\\KvollTrenbok.DTA\" was not found. Start the game from its "
                  "installation folder.",
                  "KvollTrenbok Error!", MB_OK | MB_ICONHAND);
    } else {
      LOG_INFO("Open window", nullptr, nullptr);
      win_SetAppMode(WIN_MODE_DESKTOP);
      g_gameRan = false;
      g_gameResult = -1;
      win_Run(instance, main_CallGameMain, nullptr);
      // The window has gone with its quit request: a later run starts afresh.
      win_ClearQuit();
      // Only a game that ran and ended normally is a success: a window that
      // could not be made and a failed game both end with 1.
      if (g_gameRan && g_gameResult == 0) exitCode = 0;
      else LOG_CALLED_BY();
    }
  }
  drender_Exit();
  lang_Free();
  delete main_Files.mainPack;
  delete main_Files.secondPack;
  delete main_Files.disk;
  delete main_Files.languagePack;
  main_Files = MAIN_FILE_OBJECTS{};
  game_Globals.languageStrings = nullptr;
  mem_FreeAll();
  LOG_INFO("Program closed. Logging ended", nullptr, nullptr);
  return exitCode;
}
