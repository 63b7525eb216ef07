// The menus' platform side.
#include "PC/Source/Game/game_Menu.h"

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Menu.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Game/game.h"
#include "PC/Source/Game/game_MenuCar.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Main/main_CdMusic.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Log.h"
#include "Source/g_audio.h"
#include "Source/g_camera.h"
#include "Source/g_hiscore.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_audio_node.h"
#include "Source/g_audio_update.h"
#include "Source/g_font.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic.h"
#include "Source/g_menulogic_champ.h"
#include "Source/g_menulogic_options.h"
#include "Source/g_prefs.h"
#include "Source/g_script.h"
#include "Source/g_view.h"
#include "PC/Source/Basic/Timer.h"

namespace {

// Connects the shared menu code to the platform's fonts, images, input, sound and renderer by
// filling tables of hooks. menu_PlatformInit installs the tables before it starts the menus,
// menu_PlatformRun then runs a screen, and the menus call back into the functions here. Texts come
// from the shared font cache and pictures from the image slots below, both filled by the resource
// hooks, while single characters are also made on demand. menu_PlatformRedraw puts a whole frame
// together and empties the primitive and line buffers for the next one.
GFX_HANDLE_PC* g_images[MENU_IMAGE_SLOTS];
int (*g_readInput)(INPUT_STATE*) = nullptr;

// Takes the colour apart from 0xAARRGGBB and puts alpha last: 0x80FF4000 becomes 255, 64, 0, 128.
FONT_COLOUR Colour(uint32_t argb) {
  return FONT_COLOUR{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}
GFX_COLOUR GfxColour(uint32_t argb) {
  return GFX_COLOUR{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}
FONT_DRAW Place(const MENU_TEXT_RECORD* r) {
  return FONT_DRAW{r->layer, r->x, r->y, r->alignment, r->bank, 0};
}
bool BankOk(uint32_t bank) { return bank < FONT_BANKS && font_Banks[bank]; }

// A text that is not available counts as drawn and returns 1, so one gap does not stop the screen;
// 0 means that making or displaying it failed. The cache is one flat array with FONT_CACHE_STRINGS
// slots per bank.
int DrawText(const MENU_TEXT_RECORD* r, const uint32_t* colours, uint32_t count) {
  if (!BankOk(r->bank) || r->id >= FONT_CACHE_STRINGS) return 1;  // the entry reported it
  FONT_HANDLE_PC** h = &font_Cache[r->bank * FONT_CACHE_STRINGS + r->id];
  // Single characters (digits, signs) are made when first drawn; other
  // texts are made by the screen's entry, which reports those it lacks.
  if (!*h && r->id >= 1 && r->id <= PREFS_BUILTIN_STRINGS + 1 && !font_TextRender(r->bank, r->id, h)) return 0;
  if (!*h) return 1;
  const FONT_DRAW d = Place(r);
  // Four colours select the shaded drawing with a colour each; with any other count only the first
  // colour is read.
  if (count == 4) {
    const FONT_COLOUR c[4] = {Colour(colours[0]), Colour(colours[1]), Colour(colours[2]), Colour(colours[3])};
    return font_TextDisplayGouraud(h, &d, c);
  }
  const FONT_COLOUR c = Colour(colours[0]);
  return font_TextDisplay(h, &d, &c);
}

// The single characters a string needs, made when first drawn.
int CharacterMake(uint32_t bank, uint16_t c) {
  const uint32_t id = font_CharacterId(c, 0);
  // A character without an id, or with one past the cache, is passed over as success, so it does
  // not keep the rest of the string from being drawn.
  if (!id || id >= FONT_CACHE_STRINGS) return 1;
  FONT_HANDLE_PC** slot = &font_Cache[bank * FONT_CACHE_STRINGS + id];
  return *slot || font_TextRender(bank, id, slot);
}

int CharactersMake(uint32_t bank, const char* text) {
  // The bytes are read as unsigned because, where plain char is signed, a code such as 0xE9 would
  // reach the lookup as -23 instead of 233.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const uint32_t id = font_CharacterId(*p, 0);
    if (!id || id >= FONT_CACHE_STRINGS) continue;
    FONT_HANDLE_PC** slot = &font_Cache[bank * FONT_CACHE_STRINGS + id];
    if (!*slot && !font_TextRender(bank, id, slot)) return 0;
  }
  return 1;
}

int DrawString(const MENU_TEXT_RECORD* r, const char* text, const uint32_t* colours, uint32_t count) {
  if (!BankOk(r->bank) || !text) return 1;
  // Every character is made before the first is drawn, so a failure here returns without a
  // half-drawn string.
  if (!CharactersMake(r->bank, text)) return 0;
  FONT_DRAW d = Place(r);
  if (count == 4) {
    const FONT_COLOUR c[4] = {Colour(colours[0]), Colour(colours[1]), Colour(colours[2]), Colour(colours[3])};
    return font_StringDraw8Gouraud(&d, text, c);
  }
  const FONT_COLOUR c = Colour(colours[0]);
  return font_StringDraw8(&d, text, &c);
}

int DrawStringWide(const MENU_TEXT_RECORD* r, const uint16_t* text, uint32_t colour) {
  if (!BankOk(r->bank) || !text) return 1;
  for (const uint16_t* c = text; *c; ++c)
    if (!CharacterMake(r->bank, *c)) return 0;
  FONT_DRAW d = Place(r);
  const FONT_COLOUR c = Colour(colour);
  return font_StringDrawWide(&d, text, &c);
}

// Limits the value before narrowing: 40000 becomes 32767, where a bare cast would wrap to -25536
// and throw the shape to the other side of the screen.
int16_t Clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// A negative size becomes 0, where a bare cast would turn -5 into 65531.
uint16_t ClampU16(int32_t v) { return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v); }

int DrawRectangle(uint32_t layer, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t colours[4], bool translucent) {
  const GFX_RECT r{Clamp16(x), Clamp16(y), ClampU16(w), ClampU16(h)};
  const GFX_COLOUR c[4] = {GfxColour(colours[0]), GfxColour(colours[1]), GfxColour(colours[2]), GfxColour(colours[3])};
  return translucent ? gfx_PolygonTransGouraudDisplayPlatform(&r, c, layer)
                     : gfx_PolygonGouraudDisplayPlatform(&r, c, layer);
}

int DrawImage(uint32_t id, uint32_t layer, int32_t x, int32_t y, uint32_t w, uint32_t h, uint32_t tint, uint32_t flags) {
  if (id >= MENU_IMAGE_SLOTS || !g_images[id]) return 1;  // not loaded: reported on entry
  // The two centring flags are added to whatever the caller passes, so every menu image is placed
  // with them.
  const GFX_TEXTURED_PARAMS p{uint16_t(layer), 0, Clamp16(x), Clamp16(y), ClampU16(int32_t(w)), ClampU16(int32_t(h)),
                              uint16_t(flags | GFX_TEX_CENTRE_X | GFX_TEX_CENTRE_Y)};
  const GFX_COLOUR c = GfxColour(tint);
  return gfx_PolygonTexturedDisplayPlatform(&g_images[id], &p, &c);
}

int DrawLineStrip(const float* points, const uint32_t* colours, uint32_t n) {
  GFX_COLOUR c[128];
  // The colours are converted into a fixed array on the stack, so a strip of 200 points is cut to
  // its first 128. Both inputs need at least as many entries as are kept.
  if (n > 128) n = 128;
  for (uint32_t k = 0; k < n; ++k) c[k] = GfxColour(colours[k]);
  return gfx_LineGouraudDisplayPlatform(points, c, n);
}

// ---- resources ----
int TextPrepare(uint32_t bank, uint32_t id, bool* made) {
  *made = false;
  // Unlike the drawing functions, this reports an unavailable bank or an id out of range as a
  // failure.
  if (!BankOk(bank) || id >= FONT_CACHE_STRINGS) return 0;
  FONT_HANDLE_PC** slot = &font_Cache[bank * FONT_CACHE_STRINGS + id];
  // A text already in the cache succeeds with made left false, which tells the caller that this
  // call did not create it.
  if (*slot) return 1;
  const int ok = font_TextRender(bank, id, slot);
  *made = *slot != nullptr;
  return ok;
}
void TextRelease(uint32_t bank, uint32_t id) {
  if (bank < FONT_BANKS && id < FONT_CACHE_STRINGS) font_TextFreePlatform(&font_Cache[bank * FONT_CACHE_STRINGS + id]);
}
int ImageLoad(uint32_t id) { return id < MENU_IMAGE_SLOTS && gfx_TextureLoadIDPlatform(&g_images[id], id); }
void ImageFree(uint32_t id) {
  if (id < MENU_IMAGE_SLOTS) gfx_TextureFreePlatform(&g_images[id]);
}

// ---- the menus' own resources ----
int FontLoad(uint32_t bank) { return font_Load(bank) && font_Fixup(bank); }
void FontFree(uint32_t bank) {
  if (bank >= FONT_BANKS) return;
  // The range covers the ids DrawText makes on demand, and ids without a text are passed along
  // too. The texts go before the bank they were made from.
  for (uint32_t id = 1; id <= PREFS_BUILTIN_STRINGS + 1; ++id)
    font_TextFreePlatform(&font_Cache[bank * FONT_CACHE_STRINGS + id]);
  font_Free(bank);
}

// ---- frames ----
// Extents in the virtual screen: the fonts are made at twice its resolution.
int TextExtent(uint32_t bank, uint32_t id, uint16_t* w, uint16_t* h) {
  // The division drops the remainder: a text 25 font pixels wide is reported as 12. The outputs
  // are halved only after the lookup succeeds.
  if (!BankOk(bank) || !font_StringExtent(bank, id, w, h)) return 0;
  *w = uint16_t(*w / 2);
  *h = uint16_t(*h / 2);
  return 1;
}

int FrameStep(double* seconds, uint32_t* units) { return time_FrameStepGet(seconds, units); }

int ReadInput(INPUT_STATE* input) {
  // An installed reader replaces the device input completely. Otherwise menuInput must point at
  // the caller's record before input_ReadAll runs, and it keeps pointing there after the return.
  if (g_readInput) return g_readInput(input);
  game_Globals.menuInput = input;
  input_ReadAll(0);
  return 1;
}

void Sfx(uint32_t sample) {
  // Menu sounds play at half the preference, so a setting of 0.8 gives 0.4.
  audio_SfxPlay(0, uint16_t(sample), game_Globals.prefs.volumeMenu * 0.5f, 1.0f, nullptr);
}

// The menus' sounds: the front-end clock, no listener and no cars.
int AudioUpdate(uint32_t clock, float step) {
  AUDIO_VIEW_INPUT view{};
  // Index 0 would name a real car, so the zeroed view needs -1 here to say that none is watched.
  view.watchedCar = -1;
  view.progressPrevious = -1;
  audio_Update(clock, step, &view, 1, nullptr, nullptr);
  return 1;
}

void TrackWorldFree() {
  if (!game_Globals.trackWorld) return;
  // The unloading clears the handle it is given, which is this copy, so the global is cleared
  // separately; a second call then returns at once.
  GE_HANDLE world = game_Globals.trackWorld;
  gfx_TrackFreePlatform(&world);
  game_Globals.trackWorld = 0;
}

void CameraDestroy() {
  // No camera means nothing to do, and clearing the field afterwards makes a repeated call
  // harmless.
  if (!view_Main.camera.camera) return;
  GE_HANDLE camera = view_Main.camera.camera;
  gfx_CameraDestroyPlatform(&camera);
  view_Main.camera.camera = 0;
}

// Light slot 0, which the menu car is lit from, made white: the front end
// has no light map.
void Lighting() {
  camera_LightSlotSet(0);
  camera_CarLightUpdate(nullptr, nullptr, main_CarGet(0), nullptr);
}

int BackgroundLoad(uint32_t id) {
  // Id 2 stands for the picture of the event's location: location 3 loads number 4. Other ids are
  // used as they are.
  const uint32_t number = id == 2 ? uint32_t(event_State.location + 1) : id;
  return menu_BackgroundLoadPlatform(number);
}

}  // namespace

GFX_HANDLE_PC* menu_PlatformImage(uint32_t id) { return id < MENU_IMAGE_SLOTS ? g_images[id] : nullptr; }

// The line buffer is reset only if the primitive buffer's reset succeeded.
int menu_PlatformReset() { return gfx_ResetPrimBufferPlatform() && gfx_ResetLineBufferPlatform(); }

int menu_PlatformRedraw() {
  // The whole display is the front end's view, whatever the race before
  // split it into; the 3D pass projects in display pixels.
  uint32_t displayW, displayH;
  view_DisplaySizePlatform(&displayW, &displayH);
  ge_SetScreenSize(displayW, displayH, 1.0f, 0x10);
  drender_ClearBackBuffer(nullptr, 0);
  if (!gd_BeginDraw()) {
    LOG_ERROR("menu_PlatformRedraw: the frame could not be begun", nullptr, nullptr);
    return 0;
  }
  menu_DrawBackgroundPlatform();  // a missing picture is reported once and leaves black
  // The car is brought to the current step before the 3D pass draws it, and the 2D pass comes last
  // so that texts and panels lie over the car.
  menu_CarFramePlatform(menu_Globals.current, menu_Globals.step);
  gd_Draw3DFrontEnd();
  gd_Draw2D();
  gd_EndDraw();
  gd_Flip();
  // The buffers are emptied only after the frame has been shown; without this the next frame would
  // draw this one's shapes again.
  menu_PlatformReset();
  return 1;
}

void menu_PlatformInstall(int (*readInput)(INPUT_STATE* input), int (*frameStep)(double*, uint32_t*)) {
  g_readInput = readInput;
  const MENUDRAW_HOOKS draw{DrawText, DrawString, DrawStringWide, DrawRectangle, DrawImage, DrawLineStrip};
  menudraw_HooksSet(&draw);
  MENU_HOOKS hooks{};
  // A caller may supply its own clock, for which the built-in timer is the fallback. The input
  // hook is the same in both cases, since ReadInput tests for a supplied reader at each call.
  hooks.frameStep = frameStep ? frameStep : FrameStep;
  hooks.readInput = ReadInput;
  hooks.sfxPlay = Sfx;
  hooks.redraw = menu_PlatformRedraw;
  hooks.backgroundLoad = BackgroundLoad;
  hooks.backgroundDraw = nullptr;  // drawn behind the 2D layers by the redraw
  hooks.lighting = Lighting;
  hooks.textExtent = TextExtent;
  hooks.audioUpdate = AudioUpdate;
  // This gets the table before menu_HooksSet does, so that the entries it adds are installed with
  // the others.
  menudraw_InstallInto(&hooks);
  menu_HooksSet(&hooks);
  const MENU_RESOURCE_HOOKS resources{TextPrepare, TextRelease, ImageLoad, ImageFree};
  menu_ResourceHooksSet(&resources);
  MENU_SYSTEM_HOOKS system{};
  system.soundsLoad = audio_MenuSoundsLoad;
  system.soundsFree = audio_MenuSoundsFree;
  system.fontLoad = FontLoad;
  system.fontFree = FontFree;
  // The lambdas capture nothing and so convert to plain function pointers; they fit the platform
  // calls to the hook signatures, for example by dropping the argument of carFree.
  system.fontLayerStart = [] { return font_InitPlatform(); };
  system.fontLayerStop = [] { font_ExitPlatform(); };
  system.backgroundFree = [] { menu_PictureFreePlatform(); };
  system.carFree = [](uint32_t) { menu_CarFreePlatform(); };
  system.trackWorldFree = TrackWorldFree;
  system.cameraDestroy = CameraDestroy;
  menu_SystemHooksSet(&system);
}

// Undoes menu_PlatformInstall: the car is freed, the hook tables are detached, and images still
// held in their slots are released. The supplied reader is forgotten, so a later ReadInput would
// use the devices.
void menu_PlatformUninstall() {
  menu_CarFreePlatform();
  menu_SystemHooksSet(nullptr);
  menu_ResourceHooksSet(nullptr);
  menu_HooksSet(nullptr);
  menudraw_HooksSet(nullptr);
  for (GFX_HANDLE_PC*& h : g_images)
    if (h) gfx_TextureFreePlatform(&h);
  g_readInput = nullptr;
}

namespace {

// Game music track n at the music volume, unless it plays already.
void MusicPlay(uint32_t track) {
  const float volume = game_Globals.prefs.volumeMusic;
  // Music switched off by a volume of 0 is never started here, but a track already playing is not
  // stopped either.
  if (volume == 0.0f) return;
  // Starting the same track again would take it back to its beginning each time a screen asks for
  // it.
  if (main_GetCdMusicStatus() == track) return;
  main_SetCdMusicVolume(volume);
  main_PlayCdMusic(int32_t(track));
}

// Row 0 of a stage's best-times table for the direction (1/100 s).
uint32_t BestTime(uint32_t trackIndex, uint32_t reversed) {
  // 240000 hundredths are 2400 seconds, or 40 minutes; this is the answer when there is no track
  // table, the index is past its end or the entry cannot be read.
  if (!main_Databases.tracks || trackIndex >= main_Databases.trackCount) return 240000;
  uint32_t time = 240000;
  if (!hiscore_GetEntry(0, main_Databases.tracks[trackIndex].trackId, reversed ? 1 : 0, &time, nullptr, nullptr,
                        nullptr, nullptr, nullptr))
    return 240000;
  return time;
}

// The roster's speech: one sample at a time, loaded while it plays.
uint32_t g_speechSample = 0;
// The player counts in percent and the roster in fractions: 70 becomes 0.7.
float CdVolumeGet() { return float(main_CdMusicVolume()) / 100.0f; }
void CdVolumeSet(float volume) {
  // With music switched off in the preferences the call is ignored, so restoring a volume after
  // speech cannot make it audible.
  if (game_Globals.prefs.volumeMusic != 0.0f) main_SetCdMusicVolume(volume);
}
void* SpeechPlay(uint32_t sample, float volume) {
  if (!audio_SampleLoadById(sample)) return nullptr;  // reported
  // The sample is remembered before playing, so SpeechStop can unload it even when no sound was
  // started and the handle is null.
  g_speechSample = sample;
  return audio_SfxPlay(0, uint16_t(sample), volume, 1.0f, nullptr);
}
void SpeechStop(void* handle) {
  auto* node = static_cast<AUDIO_NODE*>(handle);
  // The slot may have gone on to another sound once the speech ended.
  if (node && node->sample == g_speechSample) audio_NodeSoundStop(node);
  // The sound is stopped before its sample is unloaded, as the node would otherwise play from
  // released data. Clearing the number keeps a second stop from unloading it again.
  if (g_speechSample) audio_SampleUnloadById(g_speechSample);
  g_speechSample = 0;
}

}  // namespace

// Null before the language table is loaded or when the current index lies past its end.
const char* menu_PlatformLanguageName() {
  const uint32_t index = lang_CurrentIndex();
  return lang_Table && index < lang_Count ? lang_Table[index].name : nullptr;
}

int menu_PlatformInit(int (*readInput)(INPUT_STATE* input), int (*frameStep)(double* seconds, uint32_t* units)) {
  // All hooks go in before menu_Init, so that the menus can load their fonts, sounds and images
  // through them while starting.
  menu_PlatformInstall(readInput, frameStep);
  MENULOGIC_HOOKS logic{};
  logic.music = MusicPlay;
  logic.charPop = input_PopCharPlatform;
  logic.charsClear = input_ClearCharsPlatform;
  logic.bestTime = BestTime;
  logic.languageName = menu_PlatformLanguageName;
  menulogic_HooksSet(&logic);
  const MENULOGIC_ROSTER_HOOKS roster{CdVolumeGet, CdVolumeSet, SpeechPlay, SpeechStop};
  menulogic_RosterHooksSet(&roster);
  menulogic_Install();
  // The volume set from the options screen goes straight to the player, without the test for a
  // zero preference that CdVolumeSet makes.
  const MENULOGIC_OPTIONS_HOOKS options{main_GetCdMusicStatus, [](float volume) { main_SetCdMusicVolume(volume); },
                                        [] { main_StopCdMusic(); }};
  menulogic_OptionsHooksSet(&options);
  menulogic_OptionsInstall();
  // The menus read the player's layout (the start-up has loaded the list).
  menulogic_MenuLayoutSet();
  if (!menu_Init()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int menu_PlatformRun(uint32_t screen, uint32_t* modeWord) {
  if (modeWord) menu_Globals.mode = *modeWord;
  const int ok = menu_Run(screen);
  // The mode word travels both ways: it seeds the menus before the run and takes their final value
  // afterwards, even when the run fails. A null pointer leaves the current mode in use.
  if (modeWord) *modeWord = menu_Globals.mode;
  if (!ok) LOG_CALLED_BY();
  return ok;
}
