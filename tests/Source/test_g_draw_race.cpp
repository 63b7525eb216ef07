// The race display on the real 2D layer and fonts with the demo data's
// fonts and pictures: entering a race screen loads the pictures and texts
// it names, leaving gives every one of them back, and a picture the data
// lacks is reported once at entry while the display draws on without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <set>
#include <string>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Internal.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Memory.h"
#include "Source/g_camera.h"
#include "Source/g_car.h"
#include "PC/Source/Game/game.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_race.h"
#include "Source/g_draw_racemenu.h"
#include "Source/g_draw_screens.h"
#include "Source/g_font.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_hiscore.h"
#include "Source/g_input.h"
#include "Source/g_draw_text.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_units.h"
#include "Source/g_view.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

// One view of a normal race, with the main view beside it.
void OneViewRace() {
  view_Init(&view_Main);
  view_Init(&view_Race[0]);
  game_Globals.mainView = &view_Main;
  game_Globals.views[0] = &view_Race[0];
  game_Globals.viewCount = 1;
  game_RaceMode = RACE_MODE_NORMAL;
}

constexpr uint32_t kFirstImage = 209, kLastImage = 256;

class RaceDisplay : public ::testing::Test {
 protected:
  ZPK310_PakFileHandler demo, data;
  std::filesystem::path folder;
  void* strings = nullptr;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", KT_DATA_ROOT);
    ASSERT_EQ(pack_OpenWithRoot(&demo, MAIN_PACKAGE_NAME), 1) << "build the demo data first";
    main_Files.mainPack = &demo;
    uint32_t size = 0;
    ASSERT_TRUE(lang_Enumerate() && lang_Count > 0);
    ASSERT_TRUE(main_SetLanguage(0, &strings, &size) && prefs_StringsSet(strings, size));
    hostdd_TestReset();
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x19), 1u);
    game_Globals.systemScreenWidth = 640;
    game_Globals.systemScreenHeight = 480;
  }
  // The 2D layer over a package of the demo data's fonts and display
  // pictures, less the missing ones.
  void Start(const std::set<uint32_t>& missing = {}) {
    folder = test_MakeTempFolder("kt_race_display_");
    ASSERT_EQ(data.Init((folder / "Display.DTA").string().c_str(), 1, 0, 128), 0u);
    auto copy = [&](const char* name) {
      uint32_t size = 0;
      void* bytes = file_Load(name, &size);
      ASSERT_TRUE(bytes) << name;
      EXPECT_EQ(data.WriteFileEx(name, bytes, size, 0, 0), 0u) << name;
      file_Free(bytes);
    };
    for (uint32_t k = 0; k < LANGUAGE_FONTS; ++k) copy(lang_Table[lang_CurrentIndex()].font[k]);
    char name[128];
    for (uint32_t id = kFirstImage; id <= kLastImage; ++id)
      if (!missing.count(id) && gfx_TextureIDName(id, name, sizeof name)) copy(name);
    main_Files.mainPack = &data;
    ASSERT_EQ(gfx_InitPlatform(), 1);
    ASSERT_EQ(font_InitPlatform(), 1);
    for (uint32_t bank = 0; bank < FONT_BANKS; ++bank) ASSERT_EQ(font_Load(bank), 1);
    ASSERT_EQ(draw_RaceDisplayInit(), 1);
  }
  void TearDown() override {
    draw_RaceDisplayExit();
    for (uint32_t bank = 0; bank < FONT_BANKS; ++bank) font_Free(bank);
    font_ExitPlatform();
    gfx_ExitPlatform();
    EXPECT_EQ(drender_TextureCount(), 0u);
    drender_Exit();
    hostdd_TestReset();
    mem_Free(strings);
    lang_Free();
    delete main_Files.languagePack;
    main_Files.languagePack = nullptr;
    main_Files.mainPack = nullptr;
    main_DataRoot[0] = '\0';
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  static bool Text(uint32_t bank, uint32_t id) { return font_Cache[bank * FONT_CACHE_STRINGS + id] != nullptr; }
  static uint32_t Texts() {
    uint32_t n = 0;
    for (FONT_HANDLE_PC* h : font_Cache) n += h != nullptr;
    return n;
  }
  // One frame of the display of a single view at a tick of the countdown
  // in a camera mode (another than the frame before: its icon shows); the
  // textures its quads use.
  static std::multiset<uint32_t> Frame(uint32_t tick, uint32_t cameraMode) {
    static CAR car{};
    car.physics.gear = 2;
    car.physics.speedKmh = 87.0f;
    car.physics.rpm = 5200.0f;
    OneViewRace();
    game_Globals.prefs.hudFlags = 0xFFFFFFFFu;
    game_Globals.prefs.carMeter = 0;
    game_Globals.prefs.drivingAid = 2;
    game_Globals.tickCounter = tick;
    game_Globals.raceClock = tick * 10000 / 160;
    draw_Fades.slide.level = 0.0f;
    gfx_ResetPrimBufferPlatform();
    EXPECT_EQ(draw_RaceView(&view_Race[0], &car, cameraMode), 1);
    EXPECT_EQ(draw_RaceOverlay(false), 1);
    view_Deactivate();
    uint32_t count = 0;
    const GFX_PRIM_PC* prims = nullptr;
    gfx_GetPrimBufferPlatform(&count, &prims);
    std::multiset<uint32_t> textures;
    for (uint32_t i = 0; i < count; ++i) textures.insert(prims[i].texture);
    gfx_ResetPrimBufferPlatform();
    game_Globals.views[0] = nullptr;
    game_Globals.mainView = nullptr;
    return textures;
  }
  static uint32_t Texture(uint32_t id) { return gfx_State.ids[id] ? gfx_State.ids[id]->texture : 0; }
};

TEST_F(RaceDisplay, EnteringLoadsTheScreensPicturesAndTextsAndLeavingGivesThemBack) {
  Start();
  const uint32_t textures = drender_TextureCount(), texts = Texts();
  LogCapture log;
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE), 1);
  EXPECT_FALSE(log.contains("not all there"));
  for (uint32_t id = kFirstImage; id <= kLastImage; ++id) {
    const bool replayOnly = id == 211 || (id >= 225 && id <= 231) || id == 236;
    EXPECT_EQ(gfx_State.ids[id] != nullptr, !replayOnly) << id;
  }
  EXPECT_TRUE(Text(DRAW_FONT_SMALL, 21) && Text(DRAW_FONT_SMALL, 383) && Text(DRAW_FONT_DIGITS, 1));
  EXPECT_FALSE(Text(DRAW_FONT_DIGITS, 21));  // the large font's letters are not the race's
  EXPECT_GT(drender_TextureCount(), textures);
  // The display draws from them: the dial and, at "two", the start lights
  // with two red lamps (count_2) twice.
  const std::multiset<uint32_t> frame = Frame(700, CAMERA_MODE_FAR);
  EXPECT_EQ(frame.count(Texture(209)), 1u);
  EXPECT_EQ(frame.count(Texture(252)), 2u);
  EXPECT_EQ(frame.count(Texture(240)), 1u);  // the far chase camera's icon
  // The replay's screen adds its buttons and the arrow; leaving gives everything back.
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_REPLAY), 1);
  for (uint32_t id = kFirstImage; id <= kLastImage; ++id) EXPECT_TRUE(gfx_State.ids[id]) << id;
  EXPECT_EQ(menu_LeaveScreen(), 1);
  for (uint32_t id = kFirstImage; id <= kLastImage; ++id) EXPECT_FALSE(gfx_State.ids[id]) << id;
  EXPECT_EQ(Texts(), texts);
  EXPECT_EQ(drender_TextureCount(), textures);
}

TEST_F(RaceDisplay, AMissingPictureIsReportedOnceAndTheDisplayDrawsWithoutIt) {
  Start({209, 250, 251, 252, 253, 254});
  LogCapture log;
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE), 1);
  EXPECT_TRUE(log.contains("multimeter.tga"));
  EXPECT_TRUE(log.contains("count_2.tga"));
  EXPECT_TRUE(log.contains("goes on without"));
  EXPECT_FALSE(gfx_State.ids[209]);
  ASSERT_TRUE(gfx_State.ids[210]);
  log.clear();
  // The speed and gear as text, the countdown written out, the rest as before.
  const struct {
    uint32_t tick, mode, icon;
  } frames[] = {{300, CAMERA_MODE_COCKPIT, 239}, {700, CAMERA_MODE_INSIDE, 237}, {1000, CAMERA_MODE_SPECTATE, 242}};
  for (const auto& f : frames) {
    const std::multiset<uint32_t> frame = Frame(f.tick, f.mode);
    EXPECT_EQ(frame.count(Texture(f.icon)), 1u) << f.tick;
    EXPECT_GT(frame.size(), 10u) << f.tick;  // the texts' quads
  }
  EXPECT_TRUE(log.all().empty()) << log.all().front();
}

// Each view of a split screen carries its own display: the dial (one view
// only), the damage panel, the camera icon and the start lights sit at their
// places in that view's display frame.
TEST_F(RaceDisplay, EveryViewDrawsItsOwnDisplayAtItsPlaces) {
  Start();
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE), 1);
  const PREFS saved = game_Globals.prefs;
  game_Globals.prefs.hudFlags = 0xFFFFFFFFu;
  game_Globals.prefs.carMeter = 0;
  game_Globals.prefs.drivingAid = 0;  // the pace-note arrows
  uint32_t round = 0;
  for (uint32_t views : {1u, 2u, 4u}) {
    SCOPED_TRACE(views);
    ++round;
    view_Init(&view_Main);
    game_Globals.mainView = &view_Main;
    for (uint32_t v = 0; v < 4; ++v) view_Init(&view_Race[v]);
    if (views == 2) {
      ASSERT_EQ(view_SetupTwoPlatform(view_Race), 1);
    }
    if (views == 4) {
      ASSERT_EQ(view_SetupFourPlatform(view_Race), 1);
    }
    game_Globals.viewCount = views;
    for (uint32_t v = 0; v < 4; ++v) game_Globals.views[v] = v < views ? &view_Race[v] : nullptr;
    draw_HudLayout = 0xFF;
    game_RaceMode = RACE_MODE_NORMAL;
    game_Globals.tickCounter = 700;
    game_Globals.raceClock = 700 * 10000 / 160 + views;  // a new camera change time per round
    draw_Fades.slide.level = 0.0f;
    static CAR car{};
    car.physics.gear = 3;
    car.physics.speedKmh = 123.0f;
    car.progress.laps = 3;
    car.progress.lap = 2;
    gfx_ResetPrimBufferPlatform();
    struct PLACE {
      float damageX, damageY, iconX, iconY, dialX, dialY;
    } expected[4];
    for (uint32_t v = 0; v < views; ++v) {
      // An arrow spoken a second ago: shown with one view; queued, not shown, with several.
      draw_PaceNoteArrowsClear(&view_Race[v]);
      draw_PaceNoteArrowAdd(&view_Race[v], 3, game_Globals.raceClock - 10000);
      // A mode with an icon, other than the view's mode of the round before.
      static const uint32_t kModes[5] = {CAMERA_MODE_INSIDE, CAMERA_MODE_NEAR, CAMERA_MODE_FAR, CAMERA_MODE_SPECTATE,
                                         CAMERA_MODE_HOOD};
      EXPECT_EQ(draw_RaceView(&view_Race[v], &car, kModes[(round + v + 1) % 5]), 1);
      view_Activate(&view_Race[v]);
      const GAME_VIEW& g = view_Race[v];
      auto px = [&](float vx) { return float(g.x) + std::trunc(vx * g.scaleX); };
      auto py = [&](float vy) { return float(g.y) + std::trunc(vy * g.scaleY); };
      const float right = float(view_Frame.left + view_Frame.width), bottom = float(view_Frame.top + view_Frame.height);
      expected[v] = {px(right - 16), py(bottom - (views == 1 ? 97 : 51)), px(float(view_Frame.left)),
                     py(float(view_Frame.top + 16)), px(right - 64), py(bottom - 64)};
    }
    view_Deactivate();
    uint32_t count = 0;
    const GFX_PRIM_PC* prims = nullptr;
    gfx_GetPrimBufferPlatform(&count, &prims);
    auto corners = [&](uint32_t id) {
      std::vector<std::pair<float, float>> at;
      for (uint32_t i = 0; i < count; ++i)
        if (prims[i].texture == Texture(id)) at.emplace_back(prims[i].vertex[0].x, prims[i].vertex[0].y);
      return at;
    };
    auto near = [](const std::vector<std::pair<float, float>>& at, float x, float y) {
      for (const auto& p : at)
        if (std::fabs(p.first - x) <= 1.0f && std::fabs(p.second - y) <= 1.0f) return true;
      return false;
    };
    const auto damage = corners(243), dial = corners(209), lights = corners(252);
    EXPECT_EQ(damage.size(), views);
    EXPECT_EQ(dial.size(), views == 1 ? 1u : 0u);
    EXPECT_EQ(lights.size(), 2 * views);
    size_t arrows = 0;
    for (uint32_t id = 212; id <= 219; ++id) arrows += corners(id).size();
    EXPECT_EQ(arrows, views == 1 ? 1u : 0u);
    EXPECT_NE(view_Race[views - 1].paceNotes.arrows[2].expiry, 0u);
    size_t icons = 0;
    for (uint32_t id = 237; id <= 242; ++id) icons += corners(id).size();
    EXPECT_EQ(icons, views);
    for (uint32_t v = 0; v < views; ++v) {
      EXPECT_TRUE(near(damage, expected[v].damageX, expected[v].damageY)) << v;
      if (views == 1) {
        EXPECT_TRUE(near(dial, expected[v].dialX, expected[v].dialY));
      }
      bool icon = false;
      for (uint32_t id = 237; id <= 242; ++id) icon |= near(corners(id), expected[v].iconX, expected[v].iconY);
      EXPECT_TRUE(icon) << v;
    }
    gfx_ResetPrimBufferPlatform();
  }
  game_Globals.prefs = saved;
  for (GAME_VIEW*& v : game_Globals.views) v = nullptr;
  game_Globals.mainView = nullptr;
  game_Globals.viewCount = 1;
}

// The in-race menu panel: a range's digits and suffix end at the value
// margin, a selected text field gets no selection bar, and a choice value
// past its choices draws the last one instead of reading past the item.
TEST_F(RaceDisplay, InfoPanelPlacesValuesAndStaysInsideItsItems) {
  Start();
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE_MENU), 1);
  const PREFS saved = game_Globals.prefs;
  game_Globals.prefs.borderLeft = game_Globals.prefs.borderRight = 0;
  game_Globals.prefs.borderTop = game_Globals.prefs.borderBottom = 0;
  view_Init(&view_Main);
  game_Globals.viewCount = 1;
  draw_Fades.slide.level = 1.0f;  // the display slid out: the panel centred
  racemenu_State.clock = 2000;    // the selection bar lit
  auto draw = [](const RACE_MENU& page) {
    gfx_ResetPrimBufferPlatform();
    EXPECT_EQ(draw_InfoPanel(&view_Main, &page), 1);
    view_Deactivate();
    uint32_t count = 0;
    const GFX_PRIM_PC* prims = nullptr;
    gfx_GetPrimBufferPlatform(&count, &prims);
    return std::vector<GFX_PRIM_PC>(prims, prims + count);
  };
  RACE_MENU page{};
  page.title = 437;
  page.selected = -1;
  page.count = 1;
  page.items[0] = RACE_MENU_ITEM{450, 1, RACE_MENU_RANGE, 100, {0, 100, 13, 5}, nullptr, 0};
  std::vector<GFX_PRIM_PC> prims = draw(page);
  // The box; the title, the label, then "%", "0", "0", "1" from the right.
  ASSERT_EQ(prims.size(), 7u);
  const float valueX = 320.0f + 2 * 100 - 2 * 4;
  float right = prims[3].vertex[1].x;
  EXPECT_NEAR(right, valueX, 1.0f);
  for (size_t i = 4; i < prims.size(); ++i) {
    EXPECT_LT(prims[i].vertex[1].x, right) << i;
    right = prims[i].vertex[1].x;
  }
  // Selected: the bar under it and the value moved in.
  page.selected = 0;
  prims = draw(page);
  ASSERT_EQ(prims.size(), 8u);
  EXPECT_NEAR(prims[4].vertex[1].x, valueX - 8, 1.0f);
  // A selected text field: no bar.
  static const char kName[] = "Replay1";
  page.items[0] = RACE_MENU_ITEM{0, 1, RACE_MENU_TEXT, 0, {}, kName, 3};
  racemenu_State.clock = 2000;  // a bar would be lit
  prims = draw(page);
  size_t boxes = 0;
  for (const GFX_PRIM_PC& p : prims) boxes += p.layer == 2;
  EXPECT_EQ(boxes, 1u) << "the panel's box and no selection bar";
  // A choice value of 7 among 3 choices.
  page.items[0] = RACE_MENU_ITEM{465, 1, 3, 7, {490, 491, 492, 0}, nullptr, 0};
  page.selected = -1;
  prims = draw(page);
  EXPECT_EQ(prims.size(), 4u);
  game_Globals.prefs = saved;
}

// The chat entry: a scripted editor stands for the typed keys. Enter sends
// the line unless the chat command handled it, Enter and Esc close and
// empty it, and a keystroke that makes it wider than 400 pixels is undone
// with the cursor kept inside the text.
struct ChatScript {
  const char* typed;  // appended at the cursor's end
  uint32_t bits;      // the editor's result
  int32_t cursor;     // where the editor leaves the cursor (-1: the end)
};
ChatScript g_chat{};
std::vector<std::string> g_sent, g_commands;
int32_t g_commandHandles = 0;

uint32_t ScriptedEdit(char* text, int32_t capacity, int32_t* cursor) {
  const size_t n = std::strlen(text);
  std::snprintf(text + n, size_t(capacity) - n, "%s", g_chat.typed);
  *cursor = g_chat.cursor < 0 ? int32_t(std::strlen(text)) : g_chat.cursor;
  return g_chat.bits;
}

TEST_F(RaceDisplay, ChatEntrySendsCommandsAndKeepsItsWidth) {
  Start();
  DRAW_NETWORK_HOOKS net{};
  net.editLine = ScriptedEdit;
  net.chatCommand = [](const char* t) {
    g_commands.push_back(t);
    return g_commandHandles;
  };
  net.sendChat = [](const char* t) {
    g_sent.push_back(t);
    return 1u;
  };
  draw_NetworkHooksSet(&net);
  const std::string wide(40, 'W');  // far wider than 400 pixels at 2 pixels a unit
  const struct {
    const char* what;
    const char* before;
    ChatScript edit;
    int32_t handled;
    const char* line;  // after the step
    bool open;
    std::vector<std::string> sent, commands;
  } cases[] = {
      {"typing", "", {"hi", 0x1, -1}, 0, "hi", true, {}, {}},
      {"enter sends", "hi", {"", 0x5, -1}, 0, "", false, {"hi"}, {"hi"}},
      {"a handled command sends nothing", "/rate 20", {"", 0x5, -1}, 1, "", false, {}, {"/rate 20"}},
      {"esc empties", "abc", {"", 0x9, -1}, 0, "", false, {}, {}},
      {"too wide: undone", "ab", {wide.c_str(), 0x1, 42}, 0, "ab", true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    g_commands.clear();
    g_commandHandles = c.handled;
    g_chat = c.edit;
    draw_MessagesInit();
    draw_ChatEntryFlag = 1;
    std::snprintf(draw_ChatEntry.buffer, sizeof draw_ChatEntry.buffer, "%s", c.before);
    draw_ChatEntry.cursor = uint32_t(std::strlen(c.before));
    draw_ChatEntryStep(2.0f);
    EXPECT_STREQ(draw_ChatEntry.buffer, c.line);
    EXPECT_LE(draw_ChatEntry.cursor, std::strlen(draw_ChatEntry.buffer));
    EXPECT_EQ(draw_ChatEntryFlag != 0, c.open);
    EXPECT_EQ(g_sent, c.sent);
    EXPECT_EQ(g_commands, c.commands);
  }
  draw_NetworkHooksSet(nullptr);
  draw_MessagesInit();
}

// The statistics rows: thresholds, the prediction label and the place of
// "bytes/s" after the bandwidths.
TEST(RaceDisplayNetwork, StatisticsRowsColourTheirValues) {
  const struct {
    DRAW_NET_STATS stats;
    uint32_t row;
    const char* value;
    uint32_t colour;
    int32_t unitX;
  } cases[] = {
      {{0, 0, 199, 0, 0, 0, 0, 0, 0}, 0, "199", DRAW_NET_GREEN, 0},
      {{0, 0, 200, 0, 0, 0, 0, 0, 0}, 0, "200", DRAW_NET_ORANGE, 0},
      {{0, 0, 300, 0, 0, 0, 0, 0, 0}, 0, "300", DRAW_NET_RED, 0},
      {{0, 0, 0, 14, 0, 0, 0, 0, 0}, 1, "14", DRAW_NET_ORANGE, 0},
      {{0, 0, 0, 0, 0, 1, 0, 0, 0}, 2, "1", DRAW_NET_ORANGE, 0},
      {{0, 0, 0, 0, 5, 0, 0, 0, 0}, 3, "5", DRAW_NET_RED, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 4, "Normal", DRAW_NET_GREEN, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 3}, 4, "Normal", DRAW_NET_ORANGE, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 5}, 4, "Correction", DRAW_NET_RED, 0},
      {{0, 0, 0, 0, 0, 0, 20, 0, 0}, 5, "20", DRAW_NET_WHITE, 0},
      {{600, 500, 0, 0, 0, 0, 0, 0, 0}, 9, "1100", DRAW_NET_WHITE, 276},
      {{600, 500, 0, 0, 0, 0, 0, 0, 0}, 7, "600", DRAW_NET_WHITE, 270},
      {{10000, 0, 0, 0, 0, 0, 0, 0, 0}, 7, "10000", DRAW_NET_WHITE, 282},
  };
  for (const auto& c : cases) {
    DRAW_NET_ROW rows[DRAW_NET_ROWS];
    draw_NetworkRows(c.stats, rows);
    SCOPED_TRACE(rows[c.row].label);
    EXPECT_STREQ(rows[c.row].value, c.value);
    EXPECT_EQ(rows[c.row].colour, c.colour);
    EXPECT_EQ(rows[c.row].unitX, c.unitX);
  }
  DRAW_NET_ROW rows[DRAW_NET_ROWS];
  draw_NetworkRows(DRAW_NET_STATS{}, rows);
  EXPECT_EQ(rows[4].y, 74);
  EXPECT_EQ(rows[5].y, 92);  // 18 before the rate
  EXPECT_STREQ(rows[9].label, "Total bandwidth:");
}

// The overlay of a network game: the open chat line and a recent message
// at the frame's left, an old message not at all, and the standings board
// with the statistics of a fake source, the ping in orange.
TEST_F(RaceDisplay, NetworkOverlayDrawsChatMessagesAndStatistics) {
  Start();
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE), 1);
  const PREFS saved = game_Globals.prefs;
  const uint32_t flags = game_Globals.flags;
  game_Globals.prefs.borderLeft = game_Globals.prefs.borderRight = 0;
  game_Globals.prefs.borderTop = game_Globals.prefs.borderBottom = 0;
  static CAR cars[2]{};
  for (CAR& c : cars) {
    c = CAR{};
    c.progress.displayedCheckpoint = -1;  // no checkpoint shown: the lines sit at their lowest
  }
  cars[1].position = 1;
  CAR* players = game_Globals.players;
  const uint32_t count = game_CarCount;
  game_Globals.players = cars;
  game_CarCount = 2;
  view_Init(&view_Main);
  game_Globals.viewCount = 1;
  game_Globals.flags = GAME_FLAG_NETWORK;
  draw_Fades.slide.level = 0.0f;
  draw_Fades.resultsPanel.level = 1.0f;
  DRAW_NETWORK_HOOKS net{};
  net.editLine = [](char*, int32_t, int32_t*) { return 0u; };
  net.statistics = [](DRAW_NET_STATS* out) { *out = DRAW_NET_STATS{600, 500, 250, 0, 0, 0, 20, 2, 0}; };
  draw_NetworkHooksSet(&net);
  draw_MessagesInit();
  game_Globals.runningClock = 100000;
  draw_MessageAdd("old");  // stamped now, shown for 5 s
  game_Globals.runningClock = 200000;
  draw_MessageAdd("new");
  draw_ChatEntryFlag = 1;
  std::snprintf(draw_ChatEntry.buffer, sizeof draw_ChatEntry.buffer, "hello");
  draw_ChatEntry.cursor = 5;
  game_Globals.runningClock = 201000;  // the cursor lit
  gfx_ResetPrimBufferPlatform();
  DRAW_DEBUG_STATE st{};
  st.standings = true;
  EXPECT_EQ(draw_DebugOverlay(&view_Main, st), 1);
  view_Deactivate();
  uint32_t n = 0;
  const GFX_PRIM_PC* prims = nullptr;
  gfx_GetPrimBufferPlatform(&n, &prims);
  // Characters by row (their top at y): white ones at the left edge.
  auto charactersAt = [&](float y0, float y1, float x0, float x1, uint32_t colour) {
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const TL_VERTEX& v = prims[i].vertex[0];
      if (prims[i].texture && v.y >= y0 && v.y < y1 && v.x >= x0 && v.x < x1 && (v.diffuse & 0xFFFFFFu) == colour) ++k;
    }
    return k;
  };
  const float sy = 2.0f;
  // "Chat: hello" and the cursor at 480 - 35 units; "new" at 480 - 50; "old" gone.
  EXPECT_GE(charactersAt((240 - 35) * sy - 4, (240 - 35) * sy + 20, 0, 200, 0xFFFFFF), 11u);
  EXPECT_EQ(charactersAt((240 - 50) * sy - 4, (240 - 50) * sy + 16, 0, 100, 0xFFFFFF), 3u);
  EXPECT_EQ(charactersAt((240 - 59) * sy - 4, (240 - 59) * sy + 16, 0, 100, 0xFFFFFF), 0u);
  // The ping (row at top + 38) in orange in the values' column, at x 250
  // or past the longest label, and "1100" in that column on the total
  // bandwidth row (at top + 128), all on the screen.
  float valueX = 640.0f;
  for (uint32_t i = 0; i < n; ++i)
    if ((prims[i].vertex[0].diffuse & 0xFFFFFFu) == 0xFFA000u) valueX = std::min(valueX, prims[i].vertex[0].x);
  EXPECT_GE(valueX, 200.0f);
  EXPECT_EQ(charactersAt(38 * sy - 4, 38 * sy + 16, valueX - 2, valueX + 50, 0xFFA000), 3u);
  EXPECT_EQ(charactersAt(128 * sy - 4, 128 * sy + 16, valueX - 2, valueX + 50, 0xFFFFFF), 4u);
  for (uint32_t i = 0; i < n; ++i) EXPECT_LE(prims[i].vertex[1].x, 640.0f) << i;
  // Outside network play: no chat line, and the chat key's request is dropped.
  game_Globals.flags = 0;
  input_ChatStarted = 1;
  gfx_ResetPrimBufferPlatform();
  EXPECT_EQ(draw_DebugOverlay(&view_Main, DRAW_DEBUG_STATE{}), 1);
  view_Deactivate();
  gfx_GetPrimBufferPlatform(&n, &prims);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(input_ChatStarted, 0u);
  gfx_ResetPrimBufferPlatform();
  draw_NetworkHooksSet(nullptr);
  draw_MessagesInit();
  game_Globals.players = players;
  game_CarCount = count;
  game_Globals.flags = flags;
  game_Globals.prefs = saved;
}

// The times panel's lap reference row at the lap line: with the track's
// best time the row and its best-time icon show; a track the best-times
// tables do not hold has no reference row.
TEST_F(RaceDisplay, TimesPanelComparesWithTheTracksBestLap) {
  Start();
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE), 1);
  const PREFS saved = game_Globals.prefs;
  const GAME_DATABASES databases = main_Databases;
  const double step = game_Globals.frameStep;
  static TRACK_INFO tracks[2]{};
  tracks[0].trackId = 2u << 16 | 1u;  // a stage of location 2 in the tables
  tracks[1].trackId = 0;              // no location: no table
  main_Databases.tracks = tracks;
  main_Databases.trackCount = 2;
  hiscore_Reset();
  uint32_t best = 0;
  ASSERT_EQ(hiscore_GetEntry(0, tracks[0].trackId, 0, &best, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  for (uint32_t track : {0u, 1u}) {
    SCOPED_TRACE(track);
    game_Globals.prefs.trackIndex = track;
    OneViewRace();
    game_Globals.prefs.hudFlags = DRAW_HUD_TIMES;
    game_Globals.tickCounter = 2000;
    game_Globals.raceClock = 0;
    draw_Fades.slide.level = 0.0f;
    static CAR car{};
    car = CAR{};
    car.progress.laps = 3;
    car.progress.lap = 2;
    car.progress.displayedCheckpoint = 0;
    car.progress.lastLap = (best + 500) * 100;  // 5 s slower than the record: the icon steady
    // The panel grows to its rows in 0.1 s.
    game_Globals.frameStep = 0.05;
    for (int frame = 0; frame < 4; ++frame) {
      gfx_ResetPrimBufferPlatform();
      EXPECT_EQ(draw_RaceView(&view_Race[0], &car, CAMERA_MODE_NEAR), 1);
    }
    view_Deactivate();
    uint32_t n = 0;
    const GFX_PRIM_PC* prims = nullptr;
    gfx_GetPrimBufferPlatform(&n, &prims);
    uint32_t icons = 0;
    for (uint32_t i = 0; i < n; ++i) icons += prims[i].texture == Texture(255);
    EXPECT_EQ(icons, track == 0 ? 1u : 0u);
    gfx_ResetPrimBufferPlatform();
  }
  game_Globals.views[0] = nullptr;
  game_Globals.mainView = nullptr;
  main_Databases = databases;
  game_Globals.frameStep = step;
  game_Globals.prefs = saved;
  hiscore_Reset();
}

// The texture of a prepared text of the race's screens, 0 when none.
uint32_t TextTexture(uint32_t bank, uint32_t id) {
  const FONT_HANDLE_PC* h = font_Cache[bank * FONT_CACHE_STRINGS + id];
  return h ? h->texture : 0u;
}

std::multiset<uint32_t> Drawn() {
  uint32_t count = 0;
  const GFX_PRIM_PC* prims = nullptr;
  gfx_GetPrimBufferPlatform(&count, &prims);
  std::multiset<uint32_t> textures;
  for (uint32_t i = 0; i < count; ++i) textures.insert(prims[i].texture);
  gfx_ResetPrimBufferPlatform();
  return textures;
}

std::string Latin1(const uint16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += char(*text);
  return out;
}

// The prompt before the start and the countdown's last call are the
// language pack's texts, in each language the data carries.
TEST_F(RaceDisplay, PromptAndStartCallInEveryLanguage) {
  struct Case {
    const char* language;
    const char* prompt;
    const char* go;
  } cases[] = {{"English", "Press Enter to start", "Go!"},
               {"Deutsch", "Zum Start Enter dr\xfc" "cken", "Los!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    uint32_t index = lang_Count;
    for (uint32_t k = 0; k < lang_Count; ++k)
      if (std::string(lang_Table[k].name) == c.language) index = k;
    ASSERT_LT(index, lang_Count) << "the demo data has no such language pack";
    mem_Free(strings);
    strings = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(main_SetLanguage(index, &strings, &size) && prefs_StringsSet(strings, size));
    EXPECT_EQ(Latin1(prefs_StringGet(DRAW_STRING_PRESS_START)), c.prompt);
    EXPECT_EQ(Latin1(prefs_StringGet(DRAW_STRING_GO)), c.go);
    // Without the start-light pictures the countdown is written out.
    if (folder.empty()) Start({250, 251, 252, 253, 254});
    view_Init(&view_Main);
    game_Globals.mainView = &view_Main;
    game_Globals.viewCount = 1;
    draw_Fades.slide.level = 0.0f;

    ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_PRERACE), 1);
    gfx_ResetPrimBufferPlatform();
    EXPECT_EQ(draw_RaceOverlay(true), 1);
    ASSERT_NE(TextTexture(DRAW_FONT_SMALL, DRAW_STRING_PRESS_START), 0u);
    EXPECT_EQ(Drawn().count(TextTexture(DRAW_FONT_SMALL, DRAW_STRING_PRESS_START)), 1u);

    // The call shows for the first second of the race, not before.
    ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE), 1);
    const uint32_t go = TextTexture(DRAW_FONT_SMALL, DRAW_STRING_GO);
    ASSERT_NE(go, 0u);
    for (uint32_t tick : {RACE_COUNTDOWN_TICKS - 1u, uint32_t(RACE_COUNTDOWN_TICKS),
                          RACE_COUNTDOWN_TICKS + RACE_TICKS_PER_SECOND - 1u,
                          RACE_COUNTDOWN_TICKS + RACE_TICKS_PER_SECOND + 0u}) {
      game_Globals.tickCounter = tick;
      game_Globals.raceClock = tick * 10000 / 160;
      EXPECT_EQ(draw_RaceOverlay(false), 1);
      const bool shown = tick >= RACE_COUNTDOWN_TICKS && tick < RACE_COUNTDOWN_TICKS + RACE_TICKS_PER_SECOND;
      EXPECT_EQ(Drawn().count(go), shown ? 1u : 0u) << tick;
    }
    EXPECT_EQ(menu_LeaveScreen(), 1);
    view_Deactivate();
    game_Globals.mainView = nullptr;
  }
}

// The speed meter's digits in the speed unit of the preferences.
TEST_F(RaceDisplay, SpeedInTheUnitOfThePreferences) {
  Start();
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE), 1);
  const PREFS saved = game_Globals.prefs;
  struct Case {
    uint32_t unit;  // "UnitSpeed"
    std::multiset<uint32_t> digits;
  } cases[] = {{0, {1, 0, 0}}, {1, {6, 2}}, {2, {2, 7}}};  // 100 km/h: 100 kph, 62 mph, 27 m/s
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    game_Globals.prefs.units = c.unit;
    prefs_UnitsInit();
    static CAR car{};
    car = CAR{};
    car.physics.gear = 3;
    car.physics.speedKmh = 100.0f;
    OneViewRace();
    game_Globals.prefs.hudFlags = 0;  // the meter alone
    game_Globals.prefs.carMeter = 0;
    game_Globals.tickCounter = 2000;
    draw_Fades.slide.level = 0.0f;
    gfx_ResetPrimBufferPlatform();
    EXPECT_EQ(draw_RaceView(&view_Race[0], &car, CAMERA_MODE_NEAR), 1);
    view_Deactivate();
    const std::multiset<uint32_t> drawn = Drawn();
    std::multiset<uint32_t> digits;
    for (uint32_t d = 0; d <= 9; ++d)
      for (size_t n = drawn.count(TextTexture(DRAW_FONT_DIGITS, 1 + d)); n > 0; --n) digits.insert(d);
    EXPECT_EQ(digits, c.digits);
  }
  game_Globals.views[0] = nullptr;
  game_Globals.mainView = nullptr;
  game_Globals.prefs = saved;
  units_Reset();
}

// The field's split times in the times panel: blanks until the viewed car
// passes a checkpoint, then each car's time there (the viewed car's own,
// the others' as differences), ordered by it.
TEST_F(RaceDisplay, SplitTimesAppearOnceTheViewedCarPassesACheckpoint) {
  Start();
  ASSERT_EQ(draw_ScreenEnter(DRAW_SCREEN_RACE), 1);
  const PREFS saved = game_Globals.prefs;
  static CAR cars[3]{};
  for (CAR& c : cars) c = CAR{};
  const char* initials[3] = {"AB", "CD", "EF"};
  for (uint32_t i = 0; i < 3; ++i) {
    cars[i].controller = i == 0 ? CAR_HUMAN : CAR_COMPUTER;
    cars[i].initials[0] = initials[i][0];
    cars[i].initials[1] = initials[i][1];
    cars[i].progress.laps = 1;
    cars[i].progress.lap = 1;
    cars[i].progress.displayedCheckpoint = -1;
  }
  game_Globals.players = cars;
  game_CarCount = 3;
  OneViewRace();
  game_Globals.prefs.hudFlags = DRAW_HUD_TIMES;
  game_Globals.tickCounter = 2000;
  draw_Fades.slide.level = 0.0f;
  const double step = game_Globals.frameStep;
  game_Globals.frameStep = 0.05;
  // The small font's digit handles, and the rows' y by colour.
  std::set<uint32_t> digits;
  for (char c = '0'; c <= '9'; ++c) digits.insert(TextTexture(DRAW_FONT_SMALL, font_CharacterId(uint8_t(c), 21)));
  constexpr uint32_t kGoldArgb = 0xFFE6C800u, kBlueArgb = 0xFF4080FFu;
  auto rows = [&](uint32_t argb) {
    for (int frame = 0; frame < 4; ++frame) {  // the panel grows to its rows
      gfx_ResetPrimBufferPlatform();
      EXPECT_EQ(draw_RaceView(&view_Race[0], &cars[0], CAMERA_MODE_NEAR), 1);
    }
    view_Deactivate();
    uint32_t n = 0;
    const GFX_PRIM_PC* prims = nullptr;
    gfx_GetPrimBufferPlatform(&n, &prims);
    std::set<int> ys;
    for (uint32_t i = 0; i < n; ++i)
      if (digits.count(prims[i].texture) && prims[i].vertex[0].diffuse == argb) ys.insert(int(prims[i].vertex[0].y));
    gfx_ResetPrimBufferPlatform();
    return ys;
  };
  EXPECT_TRUE(rows(kGoldArgb).empty());  // before the checkpoint: blanks only
  EXPECT_TRUE(rows(kBlueArgb).empty());

  // Checkpoint 1: car 1 passed it first, then the viewed car, then car 2.
  const uint32_t at[3] = {110000, 100000, 120000};
  for (uint32_t i = 0; i < 3; ++i) cars[i].splitTimes[0][1] = at[i];
  cars[0].progress.displayedCheckpoint = 1;
  cars[0].progress.checkpointTime = at[0];
  const std::set<int> gold = rows(kGoldArgb), blue = rows(kBlueArgb);
  ASSERT_EQ(gold.size(), 2u);  // the two computers' differences
  ASSERT_EQ(blue.size(), 1u);  // the viewed car's own time
  EXPECT_LT(*gold.begin(), *blue.begin());
  EXPECT_GT(*gold.rbegin(), *blue.begin());

  game_Globals.players = nullptr;
  game_CarCount = 0;
  game_Globals.views[0] = nullptr;
  game_Globals.mainView = nullptr;
  game_Globals.frameStep = step;
  game_Globals.prefs = saved;
}

// The read-out's "%" follows the width of the value before it.
TEST(RaceDisplayReadout, PercentSignMovesWithTheValuesWidth) {
  const struct {
    int32_t value, x;
  } cases[] = {{-5, -77}, {5, -80}, {10, -74}, {100, -68}, {-10, -71}, {-100, -66}, {0, -80}};
  for (const auto& c : cases) EXPECT_EQ(draw_PercentX(c.value), c.x) << c.value;
}

}  // namespace
