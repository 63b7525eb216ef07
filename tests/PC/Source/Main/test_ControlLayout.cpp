// Control layouts: loading, sorting, saving, creating and evaluating.
#include "PC/Source/Main/ControlLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PC/Source/Input/InputState.h"
#include "Source/g_main.h"
#include "Source/g_String.h"
#include "tests/PC/Source/Input/InputFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Builds the bytes of a layout file: the default layout as a raw record, with its own name and one
// optional change. The edit runs last, so it can also undo the termination that the name copy
// leaves in place.
std::vector<uint8_t> Image(const char* name, void (*edit)(CONTROL_LAYOUT*) = nullptr) {
  CONTROL_LAYOUT l = *ctrl_DefaultLayout();
  std::memset(l.name, 0, sizeof l.name);
  std::memcpy(l.name, name, std::min(std::strlen(name), sizeof l.name - 1));
  if (edit) edit(&l);
  const auto* p = reinterpret_cast<const uint8_t*>(&l);
  return std::vector<uint8_t>(p, p + sizeof l);
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the loader looks at it.
void Put(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Get(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Keeps the low byte of each 16-bit character, which is enough for plain ASCII texts. Null and
// empty text both give an empty string, so tests that expect null compare the pointer itself.
std::string Narrow(const uint16_t* w) {
  std::string s;
  while (w && *w) s += static_cast<char>(*w++);
  return s;
}

class Layouts : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    dir = test_MakeTempFolder("kt_layouts_");
    // The layout code looks for its files in this preference, so it must be set before a test
    // calls ctrl_LoadAll.
    std::snprintf(game_Globals.prefs.pathControlLayouts, sizeof game_Globals.prefs.pathControlLayouts,
                  "%s", dir.string().c_str());
  }
  void TearDown() override {
    // Runs before the folder goes, because layouts still marked as modified are written into it
    // here.
    ctrl_SaveAllAndFree();
    fs::remove_all(dir);
    InputFixture::TearDown();
  }
  // Lists the names in index order, so one comparison checks both which layouts loaded and how
  // they are sorted.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < ctrl_GetCount(); ++i) names.push_back(ctrl_Get(i)->name);
    return names;
  }
  fs::path dir;
};

// Nine files go in. Four are refused for their size, version or name, and five load; with the
// built-in layout that makes the six names expected below.
TEST_F(Layouts, LoadSortsAndRefusesBadFiles) {
  Put(dir / "b.KCL", Image("beta"));
  // The flag is stored in the file on purpose: a freshly loaded layout must come out unmodified,
  // whatever the file says.
  Put(dir / "a.kcl", Image("Alpha", [](CONTROL_LAYOUT* l) { l->options |= CONTROL_OPT_MODIFIED; }));
  std::vector<uint8_t> shortFile = Image("short");
  // One byte less here and one byte more below: a plain record must have exactly the right size,
  // and trailing data is refused as well.
  shortFile.pop_back();
  Put(dir / "short.KCL", shortFile);
  std::vector<uint8_t> longFile = Image("long");
  longFile.push_back(0);
  Put(dir / "long.KCL", longFile);
  Put(dir / "id.KCL", Image("id", [](CONTROL_LAYOUT* l) { l->version[0] = '2'; }));
  // Two equal values in one calibration row count as out of range, as does the 200 in the next
  // file. Neither costs the player the layout.
  Put(dir / "flat.KCL", Image("flat", [](CONTROL_LAYOUT* l) { l->calibration[1][1] = l->calibration[1][0]; }));
  Put(dir / "heavy.KCL", Image("heavy", [](CONTROL_LAYOUT* l) { l->calibration[0][2] = 200; }));
  Put(dir / "path.KCL", Image("../x"));
  // Overwrites all 32 bytes of the name, terminator included. The loader keeps 31 characters and
  // ends the string itself.
  Put(dir / "long name.KCL", Image("Unterminated", [](CONTROL_LAYOUT* l) { std::memset(l->name, 'U', 32); }));
  LogCapture log;
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  // A response out of range is reset, the layout kept.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Default keyboard", std::string(31, 'U'), "beta", "flat",
                                               "heavy"}));
  for (const char* reason : {"short.KCL' (Illegal size)", "long.KCL' (Illegal size)",
                             "id.KCL' (Illegal version ID)", "path.KCL' (Illegal name)"})
    EXPECT_TRUE(log.contains(reason)) << reason;
  EXPECT_TRUE(log.contains("Control layout calibration out of range, reset"));
  for (const char* name : {"flat", "heavy"})
    EXPECT_EQ(std::memcmp(ctrl_Find(name)->calibration, ctrl_DefaultLayout()->calibration, 12), 0) << name;
  // The order goes by character code, capitals before small letters: Alpha 0, Default keyboard 1,
  // the U name 2, beta 3. Lookups by name ignore case.
  const CONTROL_LAYOUT* alpha = ctrl_Get(0);
  // The stored path is joined with a backslash even where the host uses another separator.
  EXPECT_EQ(std::string(alpha->path), dir.string() + "\\a.kcl");
  EXPECT_EQ(alpha->options & CONTROL_OPT_MODIFIED, 0u);
  EXPECT_EQ(ctrl_LoadAll(), 1u);
  EXPECT_TRUE(log.contains("ControlLayouts already loaded"));
  // A missing name gives index 0, the same as the first layout, so the index alone can't tell the
  // two apart. ctrl_Find can, as it returns null.
  EXPECT_EQ(ctrl_FindIndex("missing"), 0u);
  EXPECT_EQ(ctrl_FindIndex("ALPHA"), 0u);
  EXPECT_EQ(ctrl_Find("missing"), nullptr);
  EXPECT_EQ(ctrl_Find("BETA"), ctrl_Get(3));
}

TEST_F(Layouts, CreateSaveAndReload) {
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  CONTROL_LAYOUT* builtIn = ctrl_Find("Default keyboard");
  ASSERT_EQ(ctrl_Create("My Wheel #2", 99), 1u);  // template past the count: the default
  ASSERT_EQ(ctrl_Create("My Wheel #2", 0), 1u);
  // Characters that don't suit a file name are dropped: "My Wheel #2" becomes "MyWheel2", and this
  // one leaves nothing before "_0". The layout still keeps its typed name. The number rises until
  // the file name is free, which lets two layouts share a name.
  ASSERT_EQ(ctrl_Create("#!?", 0), 1u);
  EXPECT_TRUE(fs::exists(dir / "MyWheel2_0.KCL"));
  EXPECT_TRUE(fs::exists(dir / "MyWheel2_1.KCL"));
  EXPECT_TRUE(fs::exists(dir / "_0.KCL"));
  EXPECT_EQ(ctrl_Find("Default keyboard"), builtIn);  // pointers survive creates

  CONTROL_LAYOUT* wheel = ctrl_Find("My Wheel #2");
  ASSERT_NE(wheel, nullptr);
  // Creating has already written the file, so there is nothing left to save.
  EXPECT_EQ(wheel->options & CONTROL_OPT_MODIFIED, 0u);
  // The edit goes straight into the record, so the modified flag is set by hand along with it.
  wheel->options |= CONTROL_OPT_FORCE_FEEDBACK | CONTROL_OPT_MODIFIED;
  wheel->action[0].combo[0].input[0] = 0x20001100;
  // Path and record are copied now because the pointer is dead after ctrl_SaveAllAndFree. The
  // expected copy has the modified flag cleared, as a saved layout is no longer modified.
  const std::string path = wheel->path;
  CONTROL_LAYOUT before = *wheel;
  before.options &= ~CONTROL_OPT_MODIFIED;
  ctrl_SaveAllAndFree();

  // The file holds a container or the plain record; its path field is zero.
  CONTROL_LAYOUT reread;
  ASSERT_EQ(ctrl_LoadFile(path.c_str(), &reread), 1u);
  // Compares the whole record, path included: the loader fills the path in again from the file
  // name it was given.
  EXPECT_EQ(std::memcmp(&reread, &before, sizeof reread), 0);
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  EXPECT_EQ(ctrl_GetCount(), 4);
  EXPECT_EQ(std::memcmp(ctrl_Find("My Wheel #2"), &before, sizeof before), 0);
  const uint32_t index = ctrl_FindIndex("#!?");
  ASSERT_EQ(ctrl_Delete(index), 1u);
  EXPECT_FALSE(fs::exists(dir / "_0.KCL"));
  // Deleting the built-in layout reports success but leaves it in the list: the count went from 4
  // to 3 with "#!?" and stays at 3.
  EXPECT_EQ(ctrl_Delete(ctrl_FindIndex("Default keyboard")), 1u);
  EXPECT_EQ(ctrl_GetCount(), 3);
  EXPECT_EQ(ctrl_Delete(7), 0u);
}

// The names a player types are stored as the loader takes them, and the
// typed name finds its layout, before and after the next start.
TEST_F(Layouts, TypedNamesSurviveTheNextStart) {
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  const std::string longName = "A layout name of 31 characters.";
  // 31 characters are the longest name that fits the 32-byte field with its terminator.
  ASSERT_EQ(longName.size(), 31u);
  const char* typed[] = {"Pad 1/2", "Wheel\\Pedals", "Tab\there", longName.c_str()};
  for (const char* name : typed) {
    ASSERT_EQ(ctrl_Create(name, 0), 1u) << name;
    // The lookup has to treat the typed name as the creation did, otherwise "Pad 1/2" would not
    // find the stored "Pad 1-2".
    EXPECT_NE(ctrl_Find(name), nullptr) << name;
  }
  EXPECT_STREQ(ctrl_Find("Pad 1/2")->name, "Pad 1-2");
  EXPECT_STREQ(ctrl_Find(longName.c_str())->name, longName.c_str());
  LogCapture log;
  EXPECT_EQ(ctrl_Create("", 0), 0u);
  EXPECT_EQ(ctrl_Create("   ", 0), 0u);
  EXPECT_TRUE(log.contains("A control layout needs a name"));
  ctrl_SaveAllAndFree();
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  EXPECT_FALSE(log.contains("Skipped control layout"));
  // The four typed names and the built-in layout. A name stored in a form the loader refuses would
  // be missing here.
  EXPECT_EQ(ctrl_GetCount(), 5);
  for (const char* name : typed) EXPECT_NE(ctrl_Find(name), nullptr) << name;
}

TEST_F(Layouts, NothingIsLost) {
  // A file that does not load is left as it is, and a new layout of that
  // name goes to a file of its own.
  std::vector<uint8_t> broken = Image("Wheel");
  // Cut to 100 bytes, the file has an illegal size and stays out of the list. Its name is still
  // taken on disk, so a free number has to be looked for there and not among the loaded layouts.
  broken.resize(100);
  Put(dir / "Wheel_0.KCL", broken);
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  ASSERT_EQ(ctrl_Create("Wheel", 0), 1u);
  EXPECT_EQ(Get(dir / "Wheel_0.KCL"), broken);
  EXPECT_TRUE(fs::exists(dir / "Wheel_1.KCL"));
  // A save that cannot be written keeps the changes marked as unsaved.
  Put(dir / "plain", {1, 2, 3});
  CONTROL_LAYOUT* l = ctrl_Find("Wheel");
  // "plain" is a regular file, so nothing can be created below it and the save has to fail.
  std::snprintf(l->path, sizeof l->path, "%s", (dir / "plain" / "x.KCL").string().c_str());
  l->options |= CONTROL_OPT_MODIFIED;
  LogCapture log;
  EXPECT_EQ(ctrl_SaveFile(l), 0u);
  EXPECT_TRUE(l->options & CONTROL_OPT_MODIFIED);
  // The path is left out of the saved data but must survive in memory, or the next attempt would
  // have no target.
  EXPECT_STREQ(l->path, (dir / "plain" / "x.KCL").string().c_str());
  ctrl_SaveAllAndFree();
  EXPECT_TRUE(log.contains("Couldn't save control layout"));
}

TEST_F(Layouts, LongNamesStayInsideThePathField) {
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  const std::string longName(31, 'n');
  ASSERT_EQ(ctrl_Create(longName.c_str(), 0), 1u);
  EXPECT_TRUE(fs::exists(dir / (longName + "_0.KCL")));
}

TEST_F(Layouts, SavedFileHasNoPath) {
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  ASSERT_EQ(ctrl_Create("Pad", 0), 1u);
  const fs::path file = dir / "Pad_0.KCL";  // stored as "<dir>\Pad_0.KCL"
  std::vector<uint8_t> bytes = Get(file);
  ASSERT_FALSE(bytes.empty());
  CONTROL_LAYOUT loaded;
  ASSERT_EQ(ctrl_LoadFile(file.string().c_str(), &loaded), 1u);
  EXPECT_EQ(std::string(loaded.path), file.string());
  const std::string stored = dir.string() + "\\Pad_0.KCL";
  // Only a plain record has the path at bytes 4 and up. A container holds its data in another
  // form, so the check is passed over for it.
  if (bytes.size() == CONTROL_LAYOUT_SIZE) {
    for (int i = 4; i < 4 + CONTROL_PATH_SIZE; ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
  EXPECT_STREQ(ctrl_Find("Pad")->path, stored.c_str());
}

TEST_F(Layouts, EvaluateLevelAndEdgeActions) {
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  ASSERT_EQ(ctrl_Create("Test", 0), 1u);
  CONTROL_LAYOUT* l = ctrl_Find("Test");
  l->action[0].combo[0].input[0] = 0x20000000;  // pad X positive half
  l->action[0].combo[1].input[0] = 0x20000001;  // pad Y positive half
  INPUT_STATE state{};
  // The state refers to the live layout, so changes made to it further down count at the next
  // evaluation.
  state.layout = l;
  struct Row {
    bool alt, f4;
    int32_t x, y;
    uint32_t quit;
  };
  // Quit is an edge action: it fires in the read that completes the key pair and stays 0 while
  // both are held. The fourth row releases the keys so that the fifth is a new press.
  const Row reads[] = {
      {true, false, 16000, 24000, 0},   // Alt alone
      {true, true, 0, 0, INPUT_ACTION_FULL},   // F4 goes down while Alt is held
      {true, true, 0, 0, 0},                   // both stay held
      {false, false, 0, 0, 0},
      {true, true, 0, 0, INPUT_ACTION_FULL},   // both in the same read
  };
  for (const Row& r : reads) {
    Key(0x38, r.alt);
    Key(0x3E, r.f4);
    hostin_TestState(kPad)->axes[0] = r.x;
    hostin_TestState(kPad)->axes[1] = r.y;
    // Inputs are set first, then read, then evaluated. One update per row makes each row exactly
    // one read.
    di_Update();
    ASSERT_EQ(ctrl_Evaluate(&state), 1u);
    EXPECT_EQ(state.value[INPUT_ACTION_QUIT], r.quit);
  }
  // The first read's level action: the larger of the two halves.
  Key(0x38, false);
  hostin_TestState(kPad)->axes[0] = 16000;
  hostin_TestState(kPad)->axes[1] = 24000;
  di_Update();
  ctrl_Evaluate(&state);
  EXPECT_EQ(state.value[0], di_GetValue(0x20000001));
  // Makes sure the two halves differ, as the check above would prove nothing with equal values.
  EXPECT_GT(di_GetValue(0x20000001), di_GetValue(0x20000000));
  // An empty combination has no input that could be up, so it must not pass as "all inputs held".
  l->action[5].combo[0] = CONTROL_COMBO{};
  ctrl_Evaluate(&state);
  EXPECT_EQ(state.value[5], 0u);  // empty combinations never fire
  EXPECT_EQ(std::memcmp(state.calibration, l->calibration, 12), 0);
  INPUT_STATE none{};
  EXPECT_EQ(ctrl_Evaluate(&none), 0u);
}

// Two players on two joysticks: each gets the layout that fits their own
// device, bound to it, without the keyboard's keys; a pad's button drives
// only the car of the player holding it.
TEST_F(Layouts, EachJoystickGetsItsOwnBoundLayout) {
  // Both name the first joystick; the wheel's needs a twelfth button.
  Put(dir / "pad.KCL", Image("Gamepad", [](CONTROL_LAYOUT* l) {
        // Joystick inputs carry the device in steps of 0x1000. 0x20000080 is the first button of
        // joystick 0, and 0x2000008B in the wheel's file is the twelfth, 11 further on.
        l->action[4].combo[3].input[0] = 0x20000080;
        l->action[0].combo[3].input[0] = 0x20000100;
      }));
  Put(dir / "wheel.KCL", Image("Wheel", [](CONTROL_LAYOUT* l) {
        l->action[4].combo[3].input[0] = 0x2000008B;
        l->action[0].combo[3].input[0] = 0x20000100;
      }));
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  CONTROL_LAYOUT pad{}, wheel{}, none{};
  ASSERT_EQ(ctrl_LayoutForJoystick(0, false, &pad), 1u);
  // Binding to joystick 1 moves the ids by 0x1000, so 0x2000008B turns into 0x2000108B.
  ASSERT_EQ(ctrl_LayoutForJoystick(1, false, &wheel), 1u);
  EXPECT_EQ(ctrl_LayoutForJoystick(2, false, &none), 0u);
  EXPECT_STREQ(pad.name, "Gamepad");  // the wheel's layout does not fit the pad
  EXPECT_STREQ(wheel.name, "Wheel");  // the device's name picks it over the first fit
  EXPECT_EQ(pad.path[0], 0);
  EXPECT_EQ(pad.action[4].combo[0].input[0], 0x20000080u);  // moved to the front: the keys went
  EXPECT_EQ(pad.action[4].combo[1].input[0], 0u);
  EXPECT_EQ(wheel.action[4].combo[0].input[0], 0x2000108Bu);
  EXPECT_EQ(wheel.action[0].combo[0].input[0], 0x20001100u);
  for (const CONTROL_LAYOUT* l : {&pad, &wheel})
    for (const CONTROL_ACTION& a : l->action)
      for (const CONTROL_COMBO& c : a.combo)
        for (INPUT_ID id : c.input) EXPECT_TRUE(id == 0 || INPUT_ID_CLASS(id) == INPUT_CLASS_JOYSTICK) << id;
  // Kept for a player alone on the joystick: the keys stay.
  CONTROL_LAYOUT withKeys{};
  // With the keys kept, the combinations stay in their slots and only the joystick ids move, so
  // the button may sit in any slot: 0x20000080 becomes 0x20001080.
  ctrl_BindToJoystick(ctrl_Find("Gamepad"), 1, true, &withKeys);
  bool bound = false;
  for (const CONTROL_COMBO& c : withKeys.action[4].combo) bound |= c.input[0] == 0x20001080u;
  EXPECT_TRUE(bound);
  EXPECT_EQ(withKeys.action[4].combo[0].input[0], ctrl_Find("Gamepad")->action[4].combo[0].input[0]);

  INPUT_STATE first{}, second{};
  first.layout = &pad;
  second.layout = &wheel;
  // Presses the first button of the pad only. The wheel's layout is bound to the other device and
  // must not react.
  hostin_TestState(kPad)->buttons[0] = 0x80;
  di_Update();
  ctrl_Evaluate(&first);
  ctrl_Evaluate(&second);
  EXPECT_GT(first.value[4], 0u);
  EXPECT_EQ(second.value[4], 0u);
}

TEST_F(Layouts, ComboTextsAndDevices) {
  const CONTROL_LAYOUT* d = ctrl_DefaultLayout();
  EXPECT_EQ(Narrow(ctrl_GetComboText(d, 31, 0)), "\"Keyboard Left Alt\"+\"Keyboard F4\"");
  CONTROL_LAYOUT l = *d;
  // Button 31 of the second joystick, which that device lacks. Without a name to show, the text
  // falls back to the id in hexadecimal.
  l.action[2].combo[0].input[0] = 0x2000109F;
  EXPECT_EQ(Narrow(ctrl_GetComboText(&l, 2, 0)), "\"0x2000109f\"");
  EXPECT_EQ(Narrow(ctrl_GetComboText(&l, 2, 3)), "");
  LogCapture log;
  EXPECT_EQ(ctrl_GetComboText(&l, 32, 0), nullptr);
  EXPECT_EQ(ctrl_GetComboText(&l, 0, -1), nullptr);
  EXPECT_TRUE(log.contains("Illegal keyindex"));
  EXPECT_TRUE(log.contains("Illegal combination"));
  EXPECT_EQ(ctrl_InputsPresent(d), 1u);
  EXPECT_EQ(ctrl_InputsPresent(&l), 0u);  // a button the wheel lacks
  // Everything is switched off first, so a device without the ignored flag was enabled by the
  // layout. The wheel counts even though the button asked of it is missing, and the pad, which the
  // layout doesn't use, stays off.
  di_DisableAllDevices();
  ctrl_EnableLayoutDevices(&l);
  EXPECT_FALSE(di_GetDevice(0)->flags & INPUT_DEV_IGNORED);
  EXPECT_FALSE(di_GetDevice(0x20001000)->flags & INPUT_DEV_IGNORED);
  EXPECT_TRUE(di_GetDevice(0x20000000)->flags & INPUT_DEV_IGNORED);
}

}  // namespace
