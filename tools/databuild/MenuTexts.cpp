// The front-end screens' strings.
#include "tools/databuild/MenuTexts.h"

namespace {

const DATABUILD_MENU_TEXT kTexts[] = {
    // Title, main menu and the screens it leads to.
    {141, "Press select to start", "Auswahl dr\xfc" "cken zum Starten"},
    {143, "Event", "Veranstaltung"},
    {144, "Enter your name", "Namen eingeben"},
    {151, "New cars", "Neue Wagen"},
    {155, "Continue", "Weiter"},
    {156, "Quick race", "Schnelles Rennen"},
    {157, "Championship", "Meisterschaft"},
    {161, "Options", "Optionen"},
    {164, "Credits", "Mitwirkende"},
    {165, "Quit", "Beenden"},
    // The kinds of event.
    {176, "Club championship", "Klubmeisterschaft"},
    {177, "Trophy", "Troph\xe4" "e"},
    {178, "Challenge cup", "Herausforderungspokal"},
    {179, "Quick race", "Schnelles Rennen"},
    // Location screens.
    {193, "Short stage", "Kurze Etappe"},
    {194, "Medium stage", "Mittlere Etappe"},
    {195, "Long stage", "Lange Etappe"},
    {196, "Special stage", "Sonderpr\xfc" "fung"},
    // The list of newly unlocked cars.
    {240, "You have unlocked", "Freigeschaltet wurden"},
    {242, "Congratulations!", "Herzlichen Gl\xfc" "ckwunsch!"},
    // Track names by track number.
    {243, "Short stage", "Kurze Etappe"},
    {244, "Medium stage", "Mittlere Etappe"},
    {245, "Long stage", "Lange Etappe"},
    {246, "Stage 1", "Etappe 1"},
    {247, "Stage 2", "Etappe 2"},
    {248, "Stage 3", "Etappe 3"},
    {249, "Stage 4", "Etappe 4"},
    {250, "Stage 5", "Etappe 5"},
    {251, "Extra stage 1", "Zusatzetappe 1"},
    {252, "Side by side", "Parallelrennen"},
    {253, "Extra stage 2", "Zusatzetappe 2"},
    {254, "Extra stage 3", "Zusatzetappe 3"},
    {255, "Extra stage 4", "Zusatzetappe 4"},
    {256, "Extra stage 5", "Zusatzetappe 5"},
    // Light and weather.
    {258, "Daylight", "Tageslicht"},
    {259, "Rain", "Regen"},
    {261, "Poor visibility", "Schlechte Sicht"},
    {263, "Night", "Nacht"},
    // Location names.
    {264, "Italy", "Italien"},
    {265, "Sweden", "Schweden"},
    {266, "USA", "USA"},
    {267, "England", "England"},
    {268, "Indonesia", "Indonesien"},
    {269, "Gran Canaria", "Gran Canaria"},
    {270, "Arena", "Arena"},
    // Titles of the car, repair, line-up and ladder screens.
    {275, "Your car", "Dein Wagen"},
    {286, "Repairs", "Reparaturen"},
    {315, "Starting order", "Startreihenfolge"},
    {317, "Ladder", "Rangliste"},
    // Car set-up.
    {277, "Transmission", "Getriebe"},
    {279, "Manual", "Schaltung"},
    {280, "Automatic", "Automatik"},
    // Stage information labels.
    {299, "Stage", "Etappe"},
    {300, "Surface", "Belag"},
    {301, "Conditions", "Bedingungen"},
    {302, "Length", "L\xe4" "nge"},
    {303, "Best time", "Bestzeit"},
    {304, "Car set-up", "Wagenabstimmung"},
    // Surfaces by share index.
    {319, "Tarmac", "Asphalt"},
    {320, "Gravel", "Schotter"},
    {321, "Dirt", "Erde"},
    {322, "Snow", "Schnee"},
    {323, "Ice", "Eis"},
    {324, "Cobbles", "Kopfsteinpflaster"},
    {325, "Sand", "Sand"},
    // Quit confirmation.
    {378, "Quit the game", "Spiel beenden"},
    {379, "Keep playing", "Weiterspielen"},
    // The menus between the races of an event.
    {502, "Next race", "N\xe4" "chstes Rennen"},
    {503, "Save the event", "Veranstaltung speichern"},
    {504, "Trophy standings", "Troph\xe4" "enwertung"},
    {505, "Class standings", "Klassenwertung"},
    {506, "Standings", "Wertung"},
    {507, "Ladder", "Rangliste"},
    {508, "Quit the event", "Veranstaltung beenden"},
    // The race display: the prompt before the start and the countdown's last call.
    {579, "Press Enter to start", "Zum Start Enter dr\xfc" "cken"},
    {580, "Go!", "Los!"},
};

}  // namespace

const DATABUILD_MENU_TEXT* databuild_MenuTexts(uint32_t* count) {
  *count = sizeof kTexts / sizeof kTexts[0];
  return kTexts;
}

const char* databuild_MenuText(uint32_t id, bool german) {
  if (const char* text = databuild_ChampMenuText(id, german)) return text;
  for (const DATABUILD_MENU_TEXT& t : kTexts)
    if (t.id == id) return german ? t.german : t.english;
  return databuild_OptionsText(id, german);
}
