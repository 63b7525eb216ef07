// The language packs: "Languages\English.KTLanguage" and
// "Languages\Deutsch.KTLanguage" beside the data folder, each with
// "Language.TXT", "Language.BIN" (the 443 game texts, ids 139..581) and
// "menu.txt", so that the choice of language is exercised.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Log.h"
#include "Source/g_prefs.h"
#include "tools/databuild/BuildFile.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/MenuTexts.h"
#include "tools/pack/PackTool.h"

namespace {

// One text in both languages. The table below is searched by id from the top, so its entries need
// not be in id order (424 stands after 425, 474 after 516), and with a duplicate id the first
// entry would win.
struct TEXT_ENTRY {
  uint32_t id;
  const char* english;
  // Latin-1, like the English text. A hex escape takes in every hex digit that follows it, so a
  // literal is split where the next letter is one: "Zur\xfc" "ck" would otherwise read the c as
  // part of the number. "Lautst\xe4rke" needs no split, as r is not a hex digit.
  const char* german;
};

// The texts whose use on screen is known; the others are named after their
// id until their screens are built.
const TEXT_ENTRY kTexts[] = {
    {139, "#", "#"},
    {141, "Laps", "Runden"},
    {154, "Back", "Zur\xfc" "ck"},
    {198, "All cars", "Alle Wagen"},
    {209, "Sound volume", "Lautst\xe4rke"},
    {210, "Music volume", "Musik"},
    {211, "Co-driver", "Beifahrer"},
    {212, "Engine", "Motor"},
    {213, "Effects", "Effekte"},
    {214, "Defaults", "Standardwerte"},
    {215, "Speed units", "Einheiten"},
    {238, "Locked", "Gesperrt"},
    {239, "Complete", "Abgeschlossen"},
    {240, "Press select to start", "Auswahl dr\xfc" "cken zum Starten"},
    {242, "Rally championship", "Rallye-Meisterschaft"},
    {324, "Save to slot ", "Speichern in Platz "},
    {325, "Load from slot ", "Laden aus Platz "},
    {327, "Retired", "Ausgeschieden"},
    {332, "Race", "Rennen"},
    {333, "Car", "Wagen"},
    {340, "Pos", "Pos"},
    {345, "Driver", "Fahrer"},
    {383, "Wrong way", "Falsche Richtung"},
    {425, "--:--:--", "--:--:--"},
    {424, "Back", "Zur\xfc" "ck"},
    {426, "On", "Ein"},
    {427, "Off", "Aus"},
    {433, "Time is up", "Zeit abgelaufen"},
    {434, "Save replay", "Wiederholung speichern"},
    {435, "Save", "Speichern"},
    {436, "Saved", "Gespeichert"},
    {437, "Paused", "Pause"},
    {438, "Continue", "Weiter"},
    {439, "Restart", "Neustart"},
    {440, "Quit race", "Rennen beenden"},
    {441, "Options", "Optionen"},
    {442, "Leave", "Verlassen"},
    {443, "Leave race", "Rennen verlassen"},
    {444, "Continue replay", "Wiederholung weiter"},
    {445, "Options", "Optionen"},
    {446, "Graphics", "Grafik"},
    {447, "Sound", "Ton"},
    {448, "Display", "Anzeige"},
    {449, "Graphics", "Grafik"},
    {450, "View distance", "Sichtweite"},
    {451, "Field of view", "Blickwinkel"},
    {452, "Sky", "Himmel"},
    {453, "Shadows", "Schatten"},
    {454, "Effects", "Effekte"},
    {455, "Simple", "Einfach"},
    {456, "Detailed", "Detailliert"},
    {457, "Sound", "Ton"},
    {458, "Cars", "Wagen"},
    {459, "Co-driver", "Beifahrer"},
    {460, "Surroundings", "Umgebung"},
    {461, "Music", "Musik"},
    {462, "Menus", "Men\xfc" "s"},
    {463, "Display", "Anzeige"},
    {464, "Times", "Zeiten"},
    {465, "Meter", "Anzeigeinstrument"},
    {466, "Driving aid", "Fahrhilfe"},
    {467, "Progress bar", "Fortschritt"},
    {468, "Lap box", "Runde"},
    {469, "Position box", "Position"},
    {470, "Border left", "Rand links"},
    {471, "Border right", "Rand rechts"},
    {472, "Border top", "Rand oben"},
    {473, "Border bottom", "Rand unten"},
    {490, "Analog", "Analog"},
    {491, "Digital", "Digital"},
    {492, "None", "Keine"},
    {493, "Arrows", "Pfeile"},
    {494, "Map", "Karte"},
    {495, "Damage", "Schaden"},
    {496, "Names", "Namen"},
    {497, "Car detail", "Wagendetails"},
    {498, "High", "Hoch"},
    {499, "Medium", "Mittel"},
    {500, "Low", "Niedrig"},
    {501, "Very low", "Sehr niedrig"},
    {509, "Cameras", "Kameras"},
    {510, "Cameras", "Kameras"},
    {511, "Inside", "Innen"},
    {512, "Cockpit", "Cockpit"},
    {513, "Hood", "Haube"},
    {514, "Near chase", "Nah"},
    {515, "Far chase", "Fern"},
    {516, "Television", "Fernsehen"},
    {474, "left", "links"},
    {475, "right", "rechts"},
    {476, "Right lane", "Rechte Spur"},
    {477, "Left lane", "Linke Spur"},
    {478, "row", "Reihe"},
    {479, "First", "Erste"},
    {480, "Second", "Zweite"},
    {481, "Third", "Dritte"},
    {482, "Fourth", "Vierte"},
    {483, "Best time", "Bestzeit"},
    {484, "Last time", "Letzte Zeit"},
    {485, "Lap", "Runde"},
    {486, "Pos", "Pos"},
    {517, "Demo", "Demo"},  // the caption of the built-in demo race
    {554, "Standings", "Wertung"},
    {555, "Waiting for players", "Warte auf Spieler"},
    {556, "All players ready", "Alle Spieler bereit"},
    {557, "New record", "Neuer Rekord"},
    {558, "Quit game", "Spiel beenden"},
    {559, "Chat", "Chat"},
    {563, "Easy", "Leicht"},
    {564, "Normal", "Normal"},
    {565, "Hard", "Schwer"},
    {566, "Expert", "Experte"},
};

}  // namespace

// Gives a text for every id, so the caller never has to handle a gap. The menu texts come first:
// an id they cover hides an entry for the same id in kTexts.
std::string databuild_LanguageText(uint32_t id, bool german) {
  if (const char* menu = databuild_MenuText(id, german)) return menu;
  for (const TEXT_ENTRY& e : kTexts)
    if (e.id == id) return german ? e.german : e.english;
  // The id itself becomes the text, so an id found in neither table, say 140, would give "Text
  // 140" in both languages.
  return "Text " + std::to_string(id);
}

namespace {

// Latin-1 to UTF-16LE with a terminator.
void appendWide(std::vector<uint8_t>& out, const std::string& text) {
  // The first 256 UTF-16 code units equal Latin-1, so a character's byte is the low half and the
  // high half is zero. "On" becomes 4F 00 6E 00 and, with the terminator, 00 00: six bytes. UTF-8
  // input would come out as two wrong characters for each umlaut.
  for (unsigned char c : text) {
    out.push_back(c);
    out.push_back(0);
  }
  // The terminator is a whole 16-bit unit. An empty text still adds these two bytes and so keeps
  // its place in the sequence.
  out.push_back(0);
  out.push_back(0);
}

// Writes the texts back to back with neither ids nor offsets, so only its position tells which
// text is which. Leaving one out would shift all later ones by one; the fallback in
// databuild_LanguageText prevents that.
std::vector<uint8_t> languageBin(bool german) {
  std::vector<uint8_t> out;
  // The built-in strings up to PREFS_BUILTIN_STRINGS are left out, and the upper bound is
  // inclusive: ids 139 to 581 make 581 - 139 + 1 = 443 texts.
  for (uint32_t id = PREFS_BUILTIN_STRINGS + 1; id <= PREFS_STRING_COUNT; ++id)
    appendWide(out, databuild_LanguageText(id, german));
  return out;
}

// Each line is a keyword and a quoted value. Both packs name the same four fonts and differ in the
// Name and Readme values.
const char kEnglishTxt[] =
    "// Language description\n"
    "Name \"English\"\n"
    "Readme \"readme.txt\"\n"
    "Font1 \"small.fnt\"\n"
    "Font2 \"medium.fnt\"\n"
    "Font3 \"large.fnt\"\n"
    "Font4 \"digits.fnt\"\n";
const char kGermanTxt[] =
    "// Sprachbeschreibung\n"
    "Name \"Deutsch\"\n"
    "Readme \"liesmich.txt\"\n"
    "Font1 \"small.fnt\"\n"
    "Font2 \"medium.fnt\"\n"
    "Font3 \"large.fnt\"\n"
    "Font4 \"digits.fnt\"\n";

// Each line is an identifier followed by one or more quoted strings.
const char kEnglishMenu[] =
    "IDD_DEVICE_SETUP \"Kvoll Trenbok Rava setup\"\n"
    "IDC_OK \"&Start game\"\n"
    "IDC_QUIT \"&Quit\"\n"
    "IDC_STATIC1 \"Render (display) device\"\n"
    "IDC_STATIC2 \"Sound device\"\n"
    "IDC_STATIC3 \"Language\"\n"
    "MESSAGE_BOX_21 \"Not yet implemented|Coming in a later version\"\n";
// Goes into the pack as plain Latin-1 bytes, not widened as the texts in Language.BIN are. It has
// an entry, MESSAGE_BOX_19, that the English menu lacks, and its message boxes carry a second
// string.
const char kGermanMenu[] =
    "IDD_DEVICE_SETUP \"Kvoll Trenbok Rava Einstellungen\"\n"
    "IDC_OK \"&Spiel starten\"\n"
    "IDC_QUIT \"&Beenden\"\n"
    "IDC_STATIC1 \"Grafikkarte\"\n"
    "IDC_STATIC2 \"Soundkarte\"\n"
    "IDC_STATIC3 \"Sprache\"\n"
    "MESSAGE_BOX_19 \"Fehler beim Lesen der Sprachdatei||Datei fehlt oder ist besch\xe4" "digt\" \"Sprachfehler\"\n"
    "MESSAGE_BOX_21 \"Noch nicht eingebaut\" \"Noch nicht eingebaut\"\n";

// Builds one complete pack and returns 1, or logs the path and returns 0. The flag german selects
// only the texts of Language.BIN; txt and menu must be passed in the same language.
int writePack(DATABUILD_CONTEXT* ctx, const char* file, const char* txt, const char* menu, bool german) {
  const std::filesystem::path folder = std::filesystem::path(ctx->dataRoot) / "Languages";
  std::error_code error;
  // A folder that already exists is no error. The error_code form doesn't throw, and its result
  // isn't looked at: what counts is whether the pack can be written below.
  std::filesystem::create_directories(folder, error);
  const std::string path = (folder / file).string();
  // Made before the lambda and kept until the end of the function, since the pack items only point
  // into this buffer.
  const std::vector<uint8_t> bin = languageBin(german);
  // The pack is put together under the temporary name handed to the lambda, not under path itself,
  // and the lambda's result tells databuild_ReplaceFile whether that worked.
  const bool ok = databuild_ReplaceFile(path, [&](const char* temporary) {
    // Room for the texts and the co-driver's speech the "pacewords" step adds.
    if (pack_Create(temporary, 256, stderr) != PACK_OK) return false;
    // Local to the lambda, so the handler is destroyed before databuild_ReplaceFile goes on with
    // the temporary file.
    ZPK310_PakFileHandler pack;
    // The two text files are measured with strlen, so their closing zero byte is not stored,
    // whereas Language.BIN contains its terminators as data.
    const PACK_ITEM items[] = {
        {"Language.TXT", txt, static_cast<uint32_t>(std::strlen(txt)), 0, ctx->fileTime},
        {"Language.BIN", bin.data(), static_cast<uint32_t>(bin.size()), 0, ctx->fileTime},
        {"menu.txt", menu, static_cast<uint32_t>(std::strlen(menu)), 0, ctx->fileTime},
    };
    // Opening must succeed before anything is added. The count 3 has to match the number of items
    // above.
    return pack_Open(&pack, temporary, false, stderr) == PACK_OK && pack_AddItems(&pack, items, 3, stderr) == PACK_OK;
  });
  if (!ok) {
    LOG_ERROR("databuild: couldn't write the language pack ", path.c_str(), nullptr);
    return 0;
  }
  return 1;
}

}  // namespace

// Stops at the first failure: if the English pack can't be written, the German one isn't tried.
int databuild_StepLanguages(DATABUILD_CONTEXT* ctx) {
  return writePack(ctx, "English.KTLanguage", kEnglishTxt, kEnglishMenu, false) &&
         writePack(ctx, "Deutsch.KTLanguage", kGermanTxt, kGermanMenu, true);
}
