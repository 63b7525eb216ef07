// The strings of the line-up, standings and ladder screens, the
// championship set-up, the best-times viewer, the trophy grid and the
// driver roster.
#include "tools/databuild/MenuTexts.h"

namespace {

// Pairs an English and a German string with each id and finds one by a plain scan. Because
// databuild_MenuText asks here before it looks in its own table, an id listed here hides a row
// with the same id there or among the options texts. Rows are grouped by screen, not sorted, so
// the lookup must not assume an order. A literal is split after a hex escape because the escape
// would swallow a following hex digit, as the c in "R\xfc" "ckw\xe4" "rts".
const DATABUILD_MENU_TEXT kTexts[] = {
    // Championship set-up.
    {166, "Races and series", "Rennen und Serien"},
    {167, "Time attack", "Zeitfahren"},
    {168, "Time attack for 2 to 4", "Zeitfahren f\xfc" "r 2 bis 4"},
    {171, "Club championship", "Klubmeisterschaft"},
    {172, "Trophy", "Troph\xe4" "e"},
    {173, "Challenge cup", "Herausforderungspokal"},
    {225, "Novice", "Anf\xe4" "nger"},
    {226, "Club", "Klub"},
    {227, "Expert", "Experte"},
    {229, "Single race", "Einzelrennen"},
    {230, "Series", "Serie"},
    {271, "Proving ground", "Testgel\xe4" "nde"},
    {571, "Players", "Spieler"},
    {572, "Choose a location", "Ort w\xe4" "hlen"},
    {573, "Choose a level", "Stufe w\xe4" "hlen"},
    // Best times and trophies.
    {197, "Trophies", "Troph\xe4" "en"},
    {237, "Reward", "Belohnung"},
    {381, "Reverse", "R\xfc" "ckw\xe4" "rts"},
    {382, "Forward", "Vorw\xe4" "rts"},
    {574, "Best times", "Bestzeiten"},
    {575, "Location", "Ort"},
    {576, "Direction", "Richtung"},
    // Line-up, standings and ladder.
    {327, "Winner", "Sieger"},
    {339, "Car", "Wagen"},
    {567, "Points", "Punkte"},
    {568, "Wins", "Siege"},
    {569, "Total time", "Gesamtzeit"},
    {570, "Best lap", "Beste Runde"},
    // The driver roster.
    {346, "Name", "Name"},
    {347, "Home rally", "Heimrallye"},
    {348, "Home town", "Heimatort"},
    {349, "Born", "Geboren"},
    {350, "Starts", "Starts"},
    {351, "Wins", "Siege"},
    {352, "Favourite stage", "Lieblingsetappe"},
    {353, "Team", "Team"},
    {354, "Co-driver", "Beifahrer"},
    {577, "Drivers", "Fahrer"},
    {578, "Hear the driver", "Fahrer anh\xf6" "ren"},
};

}  // namespace

// The pointer returned is to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* databuild_ChampMenuText(uint32_t id, bool german) {
  for (const DATABUILD_MENU_TEXT& t : kTexts)
    if (t.id == id) return german ? t.german : t.english;
  // Null makes databuild_MenuText go on to its own table; an empty string would count as found and
  // end the search.
  return nullptr;
}
