// The race display's resource screens and what each prepares.
#include "Source/g_draw_screens.h"


#include "PC/Source/Draw/Font.h"
#include "Source/g_Log.h"
#include "Source/g_draw_race.h"

namespace {

// Describes which texts and images each race display screen needs and hands that to the menu code
// when a screen is entered. The needs are written as inclusive id ranges, which are expanded on
// first use into lists closed by end markers, kept in static storage and reused afterwards. Both
// entering a screen and asking for its description go through that one-time build. Compile-time
// checks tie the text ranges to the list capacity, because the expansion itself silently stops
// when a list is full.
struct IdRange {
  uint16_t first, last;
};

// Strings 1..126 cover the digits, signs, capitals, accented capitals and
// lower-case letters that the names need.
constexpr IdRange kPreRaceSmall[] = {{1, 58},    {65, 69},   {78, 115},  {122, 126}, {135, 138},
                                     {340, 340}, {345, 345}, {437, 438}, {440, 440}, {442, 442},
                                     {474, 484}, {554, 556}, {558, 559}, {DRAW_STRING_PRESS_START, DRAW_STRING_PRESS_START}};
constexpr IdRange kRaceSmall[] = {{1, 58},    {65, 69},   {78, 115},  {122, 126}, {135, 136},
                                  {340, 340}, {345, 345}, {383, 383}, {425, 425}, {437, 438},
                                  {440, 440}, {442, 442}, {485, 489}, {554, 554}, {558, 559},
                                  {DRAW_STRING_GO, DRAW_STRING_GO}};
constexpr IdRange kReplaySmall[] = {{1, 58},    {65, 69},   {78, 115},  {122, 126}, {135, 136},
                                    {340, 340}, {345, 345}, {383, 383}, {425, 425}, {434, 437},
                                    {442, 444}, {485, 489}, {554, 554}, {557, 559}};
// Loaded from the digits font, in addition to the same ids in the small font; a text is prepared
// per font bank.
constexpr IdRange kDigits[] = {{1, 12}};
constexpr IdRange kDemoSmall[] = {{517, 517}};
// Covers the titles, labels, choices and suffixes used by the pages in g_draw_racemenu.cpp. An id
// newly used there has to fall in one of these ranges to be prepared with this screen.
constexpr IdRange kRaceMenuSmall[] = {{1, 10},    {13, 13},   {16, 16},   {374, 374}, {376, 380},
                                      {424, 424}, {426, 427}, {433, 433}, {437, 473}, {490, 501},
                                      {509, 516}};
constexpr IdRange kRaceImages[] = {{209, 210}, {212, 224}, {232, 235}, {237, 256}};
constexpr IdRange kReplayImages[] = {{209, 256}};

template <size_t N>
constexpr uint32_t Count(const IdRange (&ranges)[N]) {
  // Both ends count, so {65, 69} adds 5.
  uint32_t n = 0;
  for (const IdRange& r : ranges) n += r.last - r.first + 1u;
  return n;
}
// Equality, not a bound: the replay screen is the largest, with 128 small texts and 12 digits, and
// sets the constant. Changing its ranges means changing DRAW_SCREEN_TEXTS_MOST as well.
static_assert(Count(kReplaySmall) + Count(kDigits) == DRAW_SCREEN_TEXTS_MOST);
static_assert(Count(kPreRaceSmall) <= DRAW_SCREEN_TEXTS_MOST && Count(kRaceSmall) + Count(kDigits) <= DRAW_SCREEN_TEXTS_MOST &&
              Count(kRaceMenuSmall) <= DRAW_SCREEN_TEXTS_MOST);
static_assert(uint32_t(DRAW_SCREEN_TEXTS_MOST) <= uint32_t(FONT_PRERENDERED_TEXTS), "the font layer's pool must hold a whole screen's texts");

// The extra preload entry holds the end marker. The image capacity already includes its marker:
// the replay screen uses 48 images plus one.
constexpr uint32_t kMaxPreload = DRAW_SCREEN_TEXTS_MOST + 1, kMaxImages = 64;

// The screen member points into the arrays beside it, so an object must stay where it was filled;
// a copy would still point to the original's lists.
struct ScreenData {
  MENU_PRELOAD preload[kMaxPreload];
  uint16_t images[kMaxImages];
  MENU_SCREEN screen;
};

// Appends from index n and returns the new count, so calls can be chained for several fonts. The
// last slot stays free for the marker that End writes.
template <size_t N>
uint32_t AddTexts(MENU_PRELOAD* out, uint32_t n, const IdRange (&ranges)[N], uint16_t bank) {
  for (const IdRange& r : ranges)
    for (uint32_t id = r.first; id <= r.last && n + 1 < kMaxPreload; ++id) out[n++] = {uint16_t(id), bank};
  return n;
}
// Unlike AddTexts, this starts at the beginning and writes its own end marker.
template <size_t N>
void SetImages(uint16_t* out, const IdRange (&ranges)[N]) {
  uint32_t n = 0;
  for (const IdRange& r : ranges)
    for (uint32_t id = r.first; id <= r.last && n + 1 < kMaxImages; ++id) out[n++] = uint16_t(id);
  out[n] = MENU_IMAGE_END;
}
// Closes the text list at n and links the lists into the screen. Without images the screen gets a
// null list, and the images array is not used.
void End(ScreenData& d, uint32_t n, bool images) {
  d.preload[n] = {MENU_PRELOAD_END, 0};
  d.screen = MENU_SCREEN{0, nullptr, nullptr, 0, d.preload, images ? d.images : nullptr};
}

ScreenData* Build() {
  // Static storage keeps the pointers handed out by draw_ScreenGet valid for the rest of the
  // program.
  static ScreenData screens[DRAW_SCREEN_COUNT];
  static bool built = false;
  if (built) return screens;
  built = true;
  ScreenData& pre = screens[DRAW_SCREEN_PRERACE];
  End(pre, AddTexts(pre.preload, 0, kPreRaceSmall, DRAW_FONT_SMALL), false);
  ScreenData& race = screens[DRAW_SCREEN_RACE];
  SetImages(race.images, kRaceImages);
  End(race, AddTexts(race.preload, AddTexts(race.preload, 0, kRaceSmall, DRAW_FONT_SMALL), kDigits, DRAW_FONT_DIGITS),
      true);
  ScreenData& replay = screens[DRAW_SCREEN_REPLAY];
  SetImages(replay.images, kReplayImages);
  // The inner call runs first and its result, 128, is where the digits start. They end at 139,
  // leaving index 140, the last one, for the marker.
  End(replay,
      AddTexts(replay.preload, AddTexts(replay.preload, 0, kReplaySmall, DRAW_FONT_SMALL), kDigits, DRAW_FONT_DIGITS),
      true);
  ScreenData& demo = screens[DRAW_SCREEN_DEMO];
  End(demo, AddTexts(demo.preload, 0, kDemoSmall, DRAW_FONT_SMALL), false);
  ScreenData& menu = screens[DRAW_SCREEN_RACE_MENU];
  End(menu, AddTexts(menu.preload, 0, kRaceMenuSmall, DRAW_FONT_SMALL), false);
  return screens;
}

// Indexes without a check, so the caller must pass a valid screen. A failed preparation is logged
// as a warning and still returns 1, so the race display continues.
int Enter(uint32_t screen) {
  if (!menu_EnterScreen(&Build()[screen].screen))
    LOG_WARNING("The race display goes on without some of its texts or images", nullptr, nullptr);
  return 1;
}

}  // namespace

// An unknown screen gives null, without a log entry.
MENU_SCREEN* draw_ScreenGet(uint32_t screen) {
  return screen < DRAW_SCREEN_COUNT ? &Build()[screen].screen : nullptr;
}

int draw_PreRaceScreenEnter() { return Enter(DRAW_SCREEN_PRERACE); }
int draw_RaceScreenEnter() { return Enter(DRAW_SCREEN_RACE); }
int draw_ReplayScreenEnter() { return Enter(DRAW_SCREEN_REPLAY); }
// Enters the demo entry, whose text list consists of string 517 alone.
int draw_RavaScreenEnter() { return Enter(DRAW_SCREEN_DEMO); }
int draw_RaceMenuScreenEnter() { return Enter(DRAW_SCREEN_RACE_MENU); }

// Returns 0 for an unknown screen number, not for texts or images that could not be prepared.
int draw_ScreenEnter(uint32_t screen) {
  if (screen >= DRAW_SCREEN_COUNT) {
    LOG_ERROR("draw_ScreenEnter: no such race display screen", nullptr, nullptr);
    return 0;
  }
  return Enter(screen);
}
