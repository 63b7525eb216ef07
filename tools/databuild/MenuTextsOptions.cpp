// The strings of the options and control-layout screens.
#include "tools/databuild/MenuTexts.h"

namespace {

// Holds the English and German strings of the options and control screens and looks them up by id.
// databuild_MenuText comes here last, after the championship table and its own, so a row here
// shows only if neither of those has the id. The control actions form an unbroken run from 520 to
// 551, in which the id is 520 plus the action number, so a row moved within it would label the
// wrong action. Action 12, for example, is id 532, "Replay key 5". The run is full: a further
// action would land on 552, which is "Edit".
const DATABUILD_MENU_TEXT kTexts[] = {
    // The options menu and its screens.
    {189, "Game options", "Spieloptionen"},
    {190, "Sound", "Ton"},
    {191, "Controls", "Steuerung"},
    // Sound options: the volumes, the two-value row and its labels.
    {209, "Surroundings", "Umgebung"},
    {210, "Co-driver", "Beifahrer"},
    {211, "Music", "Musik"},
    {212, "Cars", "Wagen"},
    {213, "Menus", "Men\xfc" "s"},
    {214, "Defaults", "Standardwerte"},
    {215, "Speakers", "Lautsprecher"},
    {216, "Stereo", "Stereo"},
    {217, "Headphones", "Kopfh\xf6" "rer"},
    // Game options: difficulty and units.
    {146, "Difficulty", "Schwierigkeit"},
    {220, "Beginner", "Anf\xe4" "nger"},
    {221, "Easy", "Leicht"},
    {222, "Normal", "Normal"},
    {223, "Hard", "Schwer"},
    {224, "Expert", "Experte"},
    {386, "Units", "Einheiten"},
    {387, "Metric", "Metrisch"},
    {388, "Imperial", "Imperial"},
    // The layout list, the key-binding screen and their messages.
    {389, "New layout", "Neue Belegung"},
    {390, "Key bindings", "Tastenbelegung"},
    {391, "Force feedback", "Force Feedback"},
    {392, "Use letters, digits, blanks, - and _", "Nur Buchstaben, Ziffern, Leerzeichen, - und _"},
    {393, "A layout of that name exists", "Dieser Name ist schon vergeben"},
    {394, "The built-in layout stays as it is", "Die eingebaute Belegung bleibt unver\xe4" "ndert"},
    {395, "The layout could not be saved", "Die Belegung wurde nicht gespeichert"},
    {396, "A device of this layout is not attached", "Ein Ger\xe4" "t dieser Belegung fehlt"},
    {397, "Type a name, then press select", "Namen eingeben, dann Auswahl dr\xfc" "cken"},
    {398, "Press the inputs, then let go", "Eingaben dr\xfc" "cken, dann loslassen"},
    {399, "Response", "Kennlinie"},
    {552, "Edit", "\xc4" "ndern"},
    {553, "Copy", "Kopieren"},
    {560, "Rename", "Umbenennen"},
    {561, "Delete", "L\xf6" "schen"},
    // The axis-response screen.
    {562, "Response curve", "Kennlinie"},
    {563, "Dead zone", "Totzone"},
    {564, "Full range", "Vollausschlag"},
    {565, "Linearity", "Linearit\xe4" "t"},
    {566, "Gain", "Verst\xe4" "rkung"},
    // The actions of a control layout, 520 + action.
    {520, "Steer left", "Links lenken"},
    {521, "Steer right", "Rechts lenken"},
    {522, "Throttle", "Gas"},
    {523, "Brake", "Bremse"},
    {524, "Handbrake", "Handbremse"},
    {525, "Shift up", "Hochschalten"},
    {526, "Shift down", "Runterschalten"},
    {527, "Replay key", "Replaytaste"},
    {528, "Replay key 1", "Replaytaste 1"},
    {529, "Replay key 2", "Replaytaste 2"},
    {530, "Replay key 3", "Replaytaste 3"},
    {531, "Replay key 4", "Replaytaste 4"},
    {532, "Replay key 5", "Replaytaste 5"},
    {533, "Replay key 6", "Replaytaste 6"},
    {534, "Replay key 7", "Replaytaste 7"},
    {535, "Previous camera", "Vorige Kamera"},
    {536, "Next camera", "N\xe4" "chste Kamera"},
    {537, "Look around", "Umschauen"},
    {538, "Next driver", "N\xe4" "chster Fahrer"},
    {539, "Spare", "Frei"},
    {540, "Chat", "Chat"},
    {541, "Statistics", "Statistik"},
    {542, "Standings", "Wertung"},
    {543, "Race menu", "Rennmen\xfc"},
    {544, "Menu left", "Men\xfc" " links"},
    {545, "Menu right", "Men\xfc" " rechts"},
    {546, "Menu up", "Men\xfc" " hoch"},
    {547, "Menu down", "Men\xfc" " runter"},
    {548, "Menu select", "Men\xfc" " Auswahl"},
    {549, "Menu back", "Men\xfc" " zur\xfc" "ck"},
    {550, "Snapshot", "Bildschirmfoto"},
    {551, "Quit", "Beenden"},
};

}  // namespace

// Id 522 in German passes the two earlier tables without a match and gives "Gas" here; in English
// it gives "Throttle". The text is Latin-1, so a caller that needs another encoding has to convert
// it.
const char* databuild_OptionsText(uint32_t id, bool german) {
  // The first match wins, so a second row with the same id would never be reached. The table is
  // short and its ids jump between groups (217 is followed by 146), which rules out a binary
  // search unless the rows are sorted first.
  for (const DATABUILD_MENU_TEXT& t : kTexts)
    if (t.id == id) return german ? t.german : t.english;
  // This is the end of the chain: databuild_MenuText hands this null straight to its caller, which
  // must be ready for an id without text.
  return nullptr;
}
