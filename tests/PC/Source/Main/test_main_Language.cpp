// Language packs: which packs the enumeration keeps and why, loading the
// texts of a language, and message boxes that a pack's "menu.txt" may
// replace with the built-in texts as the fall-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "Host/Window/HostWindowTest.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/_Windows_Localise.h"
#include "PC/Source/Main/_Windows_MessageBox.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Memory.h"
#include "Source/g_prefs.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/pack/PackTool.h"

namespace fs = std::filesystem;

namespace {

// Three of these lines are required. Font4 is optional, as the NoFont4 pack below shows.
const char kFonts[] = "Font1 a.fnt\nFont2 b.fnt\nFont3 c.fnt\nFont4 d.fnt\n";

// Builds the content of Language.BIN: little-endian UTF-16 strings, each closed by a zero unit,
// with the first one numbered 139. bin(443) therefore runs from "S139" to "S581", since 139 + 442
// = 581.
std::string bin(uint32_t strings) {
  std::string out;
  for (uint32_t i = 0; i < strings; ++i) {
    const std::string text = "S" + std::to_string(139 + i);
    // The braces give a string of two bytes, the character and a zero. With parentheses, c would
    // be taken as a count of zero bytes.
    for (char c : text) out += std::string{c, '\0'};
    out += std::string(2, '\0');
  }
  return out;
}

// Creates an empty pack, opens it again for writing and adds the members in one call. A failed
// ASSERT leaves only this function, not the test that called it.
void writePack(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& members) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(pack_Create(path.string().c_str(), 64, stderr), PACK_OK);
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_Open(&pack, path.string().c_str(), false, stderr), PACK_OK);
  std::vector<PACK_ITEM> items;
  // The items only point into the strings of members, so those must stay alive and unchanged until
  // pack_AddItems returns.
  for (const auto& m : members)
    items.push_back({m.first.c_str(), m.second.data(), static_cast<uint32_t>(m.second.size()), 0});
  ASSERT_EQ(pack_AddItems(&pack, items.data(), static_cast<uint32_t>(items.size()), stderr), PACK_OK);
}

// The name list is a run of zero-terminated strings closed by an empty one, such as
// "Good\0NoFont4\0\0". A null list gives an empty vector.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const char* p = lang_NameList; p && *p; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

// Gives each test an empty temporary folder as its working folder, where the enumeration looks for
// "Languages" first. The data root starts empty, so packs installed elsewhere cannot slip into the
// results.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test_MakeTempFolder("kt_lang_");
    previous = fs::current_path();
    fs::current_path(folder);
    main_DataRoot[0] = '\0';
  }
  void TearDown() override {
    // The language table and the open pack go before the folder that holds their files. The pack
    // pointer is global and stays set after main_SetLanguage, so it is deleted and cleared here to
    // keep the next test from seeing it.
    lang_Free();
    delete main_Files.languagePack;
    main_Files.languagePack = nullptr;
    hostwin_SetMessageBoxProvider(nullptr);
    main_DataRoot[0] = '\0';
    // The working folder must be left before it can be removed, and later tests need a current
    // folder that exists.
    fs::current_path(previous);
    fs::remove_all(folder);
  }
  // withBin = false leaves Language.BIN out altogether, while an empty binText stores a member of
  // zero length. These are two different reasons to reject a pack. An empty menu adds no
  // "menu.txt".
  void pack(const std::string& file, const std::string& txt, const std::string& binText,
            const std::string& menu = "", bool withBin = true) {
    std::vector<std::pair<std::string, std::string>> m{{"Language.TXT", txt}};
    if (withBin) m.push_back({"Language.BIN", binText});
    if (!menu.empty()) m.push_back({"menu.txt", menu});
    writePack(folder / "Languages" / file, m);
  }
  fs::path folder, previous;
  LogCapture log;
};

// Eight files are laid out and two survive. Six are real packs, four of them lacking one required
// thing each: the texts, any content in the texts, the name or the third font.
TEST_F(LanguageTest, EnumerationKeepsOnlyUsablePacks) {
  pack("good.KTLanguage", std::string("Name Good\n") + kFonts, bin(443));
  pack("nobin.KTLanguage", std::string("Name NoBin\n") + kFonts, "", "", false);
  pack("emptybin.KTLanguage", std::string("Name EmptyBin\n") + kFonts, "");
  pack("noname.KTLanguage", kFonts, bin(443));
  pack("nofont3.KTLanguage", "Name NoFont3\nFont1 a.fnt\nFont2 b.fnt\nFont4 d.fnt\n", bin(443));
  pack("nofont4.KTLanguage", "Name NoFont4\nFont1 a.fnt\nFont2 b.fnt\nFont3 c.fnt\n", bin(443));
  // Not packages at all: garbage, and a good pack cut short.
  {
    std::FILE* f = std::fopen((folder / "Languages" / "garbage.KTLanguage").string().c_str(), "wb");
    std::fputs("PKX1 this is not a package", f);
    std::fclose(f);
    const std::string whole = (folder / "Languages" / "good.KTLanguage").string();
    const auto size = fs::file_size(whole);
    fs::copy_file(whole, folder / "Languages" / "cut.KTLanguage");
    // The first half of a valid pack still begins correctly, so looking at its opening bytes alone
    // would not reject it.
    fs::resize_file(folder / "Languages" / "cut.KTLanguage", size / 2);
  }
  ASSERT_EQ(lang_Enumerate(), 1);
  EXPECT_EQ(lang_Count, 2u);
  std::vector<std::string> got = names();
  // The order in which a folder lists its files is not fixed, so the names are sorted before the
  // comparison.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Good", "NoFont4"}));
  EXPECT_TRUE(log.contains("Language file without name skipped"));
  EXPECT_TRUE(log.contains("Language file without font3 skipped"));
  EXPECT_TRUE(log.contains("Added language 'Good'"));
  for (uint32_t i = 0; i < lang_Count; ++i) {
    // Neither pack has a Readme line, so the default name applies. Font names get the
    // "Data\\Fonts\\" prefix when the description is read.
    EXPECT_STREQ(lang_Table[i].readme, "readme.txt");
    EXPECT_STREQ(lang_Table[i].font[0], "Data\\Fonts\\a.fnt");
  }
}

// A quoted text counts as one word, so the long name still makes a two-word line. Names are cut to
// 31 characters and font files to 20, which leaves "a_font_file_name_lon" before the prefix is
// added.
TEST_F(LanguageTest, DescriptionWordsAreBoundedAndOnlyTwoWordLinesCount) {
  pack("long.KTLanguage",
       "Name \"A name that is much longer than thirty-one characters\"\n"
       "Readme read.txt extra\n"
       "Font1 \"a_font_file_name_longer_than_twenty.fnt\"\nFont2 b\nFont3 c\n// a comment\n",
       bin(443));
  ASSERT_EQ(lang_Enumerate(), 1);
  ASSERT_EQ(lang_Count, 1u);
  EXPECT_EQ(std::strlen(lang_Table[0].name), 31u);
  EXPECT_STREQ(lang_Table[0].readme, "readme.txt");  // a three-word line is ignored
  EXPECT_STREQ(lang_Table[0].font[0], "Data\\Fonts\\a_font_file_name_lon");
}

TEST_F(LanguageTest, DataRootFolderIsTriedWhenTheWorkingFolderHasNone) {
  // The pack is written below "root" only, so the search in the working folder finds no
  // "Languages" and has to go on to the data root.
  writePack(folder / "root" / "Languages" / "r.KTLanguage",
            {{"Language.TXT", std::string("Name Root\n") + kFonts}, {"Language.BIN", bin(443)}});
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/root/", folder.string().c_str());
  ASSERT_EQ(lang_Enumerate(), 1);
  EXPECT_EQ(names(), std::vector<std::string>{"Root"});
}

TEST_F(LanguageTest, EnglishIsTakenWhileNoLanguageIsChosen) {
  // Enumerated in folder order, German comes first: a first start must not
  // greet an English-speaking player in German.
  pack("Deutsch.KTLanguage", std::string("Name Deutsch\n") + kFonts, bin(443));
  pack("English.KTLanguage", std::string("Name English\n") + kFonts, bin(443));
  ASSERT_EQ(lang_Enumerate(), 1);
  ASSERT_EQ(lang_Count, 2u);
  EXPECT_STREQ(lang_Table[lang_DefaultIndex()].name, "English");
  EXPECT_STREQ(lang_Table[lang_CurrentIndex()].name, "English");
  // Drops the first table before the folder changes, so the second enumeration starts from
  // nothing.
  lang_Free();
  fs::remove(folder / "Languages" / "English.KTLanguage");
  pack("Other.KTLanguage", std::string("Name Other\n") + kFonts, bin(443));
  ASSERT_EQ(lang_Enumerate(), 1);
  EXPECT_EQ(lang_DefaultIndex(), 0u);  // no English pack: the first one
}

TEST_F(LanguageTest, SetLanguageLoadsTheTextsAndKeepsThePackOpen) {
  pack("good.KTLanguage", std::string("Name Good\n") + kFonts, bin(443));
  ASSERT_EQ(lang_Enumerate(), 1);
  void* slot = nullptr;
  uint32_t size = 0;
  // With one pack the only valid index is 0. Index 1 is refused with a return of 0 and a log line.
  EXPECT_EQ(main_SetLanguage(1, &slot, &size), 0);
  EXPECT_TRUE(log.contains("Invalid language ID"));
  ASSERT_EQ(main_SetLanguage(0, &slot, &size), 1);
  ASSERT_EQ(prefs_StringsSet(slot, size), 1);
  // 581 is the last string that bin(443) holds, so finding "S581" shows that the texts were read
  // to their end and that string numbers start at 139.
  const uint16_t* s = prefs_StringGet(581);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s)), u"S581");
  ASSERT_NE(main_Files.languagePack, nullptr);
  EXPECT_TRUE(main_Files.languagePack->IsInitialised());
  // The text block belongs to the caller, who frees it with mem_Free. The string pointer s is not
  // used after this point.
  mem_Free(slot);
}

struct Box {
  std::string text, caption;
  UINT type;
};
// Boxes recorded by the provider below. The tests clear it before each call, so a size of 1 means
// that this call showed exactly one box.
std::vector<Box> g_boxes;
// Stands in for the real message box. It records null texts as empty strings and answers IDOK at
// once, so no test waits for a click and the returned answer can be checked too.
int record(HWND, const char* text, const char* caption, UINT type) {
  g_boxes.push_back({text ? text : "", caption ? caption : "", type});
  return IDOK;
}

// The key counts as a word, so a line needs two or three words to be used. A bar in the text
// becomes a line break: "first|second" is shown as two lines.
TEST_F(LanguageTest, MessageBoxTextsFromMenuTxtWithBuiltInFallBack) {
  pack("good.KTLanguage", std::string("Name Good\n") + kFonts, bin(443),
       "MESSAGE_BOX_21 \"first|second\"\n"
       "MESSAGE_BOX_19 \"Sprachfehler\" \"Fehler\"\n"
       "MESSAGE_BOX_17 a b c\n");
  ASSERT_EQ(lang_Enumerate(), 1);
  hostwin_SetMessageBoxProvider(record);
  struct Row {
    uint32_t id;
    const char* text;
    const char* caption;
  } rows[] = {
      {21, "first\nsecond", "Not yet implemented"},   // two words: the built-in caption
      {19, "Sprachfehler", "Fehler"},                  // three words: caption replaced
      {17, win_BuiltinBox(17)->text, win_BuiltinBox(17)->caption},  // four words: built-in
      {18, win_BuiltinBox(18)->text, win_BuiltinBox(18)->caption},  // key absent
  };
  for (const Row& row : rows) {
    g_boxes.clear();
    const WIN_BUILTIN_BOX* b = win_BuiltinBox(row.id);
    EXPECT_EQ(win_MessageBoxId(nullptr, b->text, b->caption, b->flags, row.id), IDOK) << row.id;
    ASSERT_EQ(g_boxes.size(), 1u) << row.id;
    EXPECT_EQ(g_boxes[0].text, row.text) << row.id;
    EXPECT_EQ(g_boxes[0].caption, row.caption) << row.id;
    // A pack can replace the text and the caption, but the flags still come from the caller.
    EXPECT_EQ(g_boxes[0].type, b->flags) << row.id;
  }
  // No language installed at all: still the built-in box.
  lang_Free();
  g_boxes.clear();
  // Box 19 showed "Sprachfehler" while the pack was listed. With the table freed, the caption
  // passed in by the caller is shown.
  EXPECT_EQ(win_MessageBoxId(nullptr, "Error reading languagefile", "Language error", 0x40, 19), IDOK);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Language error");
}

TEST_F(LanguageTest, PackWithoutMenuTxtShowsTheBuiltInBoxAndLeavesTheSharedPackAlone) {
  pack("good.KTLanguage", std::string("Name Good\n") + kFonts, bin(443));
  ASSERT_EQ(lang_Enumerate(), 1);
  void* slot = nullptr;
  ASSERT_EQ(main_SetLanguage(0, &slot), 1);
  // Looking for "menu.txt" must not close or replace the pack that main_SetLanguage left open, so
  // the pointer is compared again after the box.
  ZPK310_PakFileHandler* shared = main_Files.languagePack;
  hostwin_SetMessageBoxProvider(record);
  g_boxes.clear();
  EXPECT_EQ(win_MessageBoxId(nullptr, "Error reading languagefile", "Language error", 0x40, 19), IDOK);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Error reading languagefile");
  EXPECT_EQ(main_Files.languagePack, shared);
  mem_Free(slot);
}

}  // namespace

namespace {

// A dialog that has the controls it is given and records what it is told.
class FakeDialog : public WIN_LOCALISE_DIALOG {
 public:
  // The list of control numbers decides which dialog this poses as: the one with control 1076
  // takes the render title.
  explicit FakeDialog(std::vector<uint32_t> controls) : controls_(std::move(controls)) {}
  bool HasControl(uint32_t id) override {
    return std::find(controls_.begin(), controls_.end(), id) != controls_.end();
  }
  void SetControlText(uint32_t id, const char* text) override { texts[id] = text; }
  void SetTitle(const char* text) override { title = text; }
  void DisableControl(uint32_t id) override { disabled.push_back(id); }
  std::map<uint32_t, std::string> texts;
  std::string title;
  std::vector<uint32_t> disabled;

 private:
  std::vector<uint32_t> controls_;
};

// Keys match in any case and a value without quotes works too, as idc_quit shows. Buttons 1042 and
// 1044 get their texts and stay enabled even when the unknown line disables the other six.
TEST_F(LanguageTest, LocaliseDialogSetsKnownTextsAndAnUnknownLineDisablesTheSixButtons) {
  pack("good.KTLanguage", std::string("Name Good\n") + kFonts, bin(443),
       "IDD_DEVICE_SETUP \"Einstellungen\"\nIDC_OK \"&Spiel starten\"\nidc_quit Beenden\n"
       "IDD_RENDER_SETUP \"Grafik\"\n");
  ASSERT_EQ(lang_Enumerate(), 1);
  FakeDialog device({1042, 1044, 1049, 1046, 1051, 1043, 1050, 1048});
  ASSERT_EQ(win_LocaliseDialog(0, &device), 1);
  EXPECT_EQ(device.title, "Einstellungen");
  EXPECT_EQ(device.texts[1042], "&Spiel starten");
  EXPECT_EQ(device.texts[1044], "Beenden");
  // The render dialog's title on the device dialog (no control 1076) is an
  // unknown line: exactly the six buttons go.
  std::sort(device.disabled.begin(), device.disabled.end());
  EXPECT_EQ(device.disabled, (std::vector<uint32_t>{1043, 1046, 1048, 1049, 1050, 1051}));
  // The same menu.txt has lines for controls that this dialog lacks, yet nothing is disabled here.
  // The penalty for an unknown line falls on the device dialog.
  FakeDialog render({1076, 1078});
  ASSERT_EQ(win_LocaliseDialog(0, &render), 1);
  EXPECT_EQ(render.title, "Grafik");
  EXPECT_TRUE(render.disabled.empty());
  // Index 5 lies past the single pack in the table, so the call returns 0.
  EXPECT_EQ(win_LocaliseDialog(5, &render), 0);
}

}  // namespace
