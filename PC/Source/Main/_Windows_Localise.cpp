// Dialog texts from the language pack's "menu.txt".
#include "PC/Source/Main/_Windows_Localise.h"

#include <cstring>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Log.h"
#include "Source/g_ParseText.h"
#include "Source/g_String.h"

namespace {

// Puts the texts of a language pack on an open dialog. win_LocaliseDialog loads "menu.txt" from
// the chosen language's pack and has text_Parse call win_MenuTextLine with its lines. That
// callback looks the key up in one table shared by several dialogs and makes the change through
// the WIN_LOCALISE_DIALOG interface, so nothing here depends on a particular dialog layer.
constexpr uint32_t kTitle = 0;  // the key sets the dialog's title

struct MENU_KEY {
  const char* key;
  uint32_t control;  // kTitle for a dialog title
  uint32_t marker;   // a title key counts only when the dialog has this control
};

const MENU_KEY kKeys[] = {
    {"IDC_STATIC1", 1067, 0},  {"IDC_STATIC2", 1069, 0},  {"IDC_STATIC3", 1070, 0},
    {"IDC_STATIC4", 1071, 0},  {"IDC_STATIC5", 1072, 0},  {"IDC_STATIC6", 1073, 0},
    {"IDC_STATIC7", 1074, 0},  {"IDC_STATIC8", 1081, 0},  {"IDC_STATIC9", 1086, 0},
    {"IDC_STATIC10", 1087, 0}, {"IDC_STATIC11", 1088, 0}, {"IDC_STATIC12", 1089, 0},
    {"IDC_STATIC13", 1090, 0}, {"IDC_STATIC14", 1091, 0}, {"IDC_STATIC15", 1092, 0},
    {"IDC_STATIC16", 1093, 0}, {"IDC_STATIC17", 1094, 0}, {"IDC_STATIC18", 1077, 0},
    {"IDD_DEVICE_SETUP", kTitle, 1042},
    {"IDC_OK", 1042, 0},       {"IDC_QUIT", 1044, 0},     {"IDC_RELEASE", 1059, 0},
    {"IDC_MANUAL", 1049, 0},   {"IDC_UPLOAD", 1046, 0},   {"IDC_FAQ", 1051, 0},
    {"IDC_UPDATE", 1043, 0},   {"IDC_MAIL", 1050, 0},     {"IDC_RENDER_SETTINGS", 1075, 0},
    {"IDC_SHOW_SCORES", 1048, 0},
    {"IDD_RENDER_SETUP", kTitle, 1076},
    {"IDC_RENDER_OK", 1076, 0}, {"IDC_RENDER_CANCEL", 1078, 0}, {"IDC_RENDER_DEFAULT", 1110, 0},
    {"IDC_CHECK1", 1082, 0},   {"IDC_CHECK2", 1083, 0},   {"IDC_CHECK3", 1084, 0},
    {"IDC_CHECK4", 1085, 0},   {"IDC_CHECK5", 1097, 0},   {"IDC_CHECK6", 1098, 0},
    {"IDD_UPLOAD", kTitle, 1058},
    {"HU_VISIT_WEB", 3, 0},    {"HU_UPLOAD", 1056, 0},    {"HU_CANCEL", 1058, 0},
    {"IDD_BUG_MAIN", kTitle, 1068},
    {"BUG_ATTACH_LOG", 1063, 0}, {"BUG_ATTACH_SYSTEMINFO", 1064, 0}, {"BUG_VIEW_LOG", 1062, 0},
    {"BUG_VIEW_SYSTEMINFO", 1061, 0}, {"BUG_SEND", 1066, 0}, {"BUG_CANCEL", 1068, 0},
};

const uint32_t kOnlineButtons[] = {WIN_BUTTON_MANUAL, WIN_BUTTON_UPLOAD, WIN_BUTTON_FAQ,
                                   WIN_BUTTON_UPDATE, WIN_BUTTON_MAIL,   WIN_BUTTON_SCORES};

// The equal lengths keep "IDC_STATIC1" from matching "IDC_STATIC10", whatever string_EqualNoCase
// does with a shorter word.
bool sameKey(const char* word, const char* key) {
  return string_EqualNoCase(word, key) && std::strlen(word) == std::strlen(key);
}

}  // namespace

int win_MenuTextLine(void* user, uint32_t, uint32_t argc, char** argv) {
  auto* dialog = static_cast<WIN_LOCALISE_DIALOG*>(user);
  if (argc == 2) {
    for (const MENU_KEY& k : kKeys) {
      if (!sameKey(argv[0], k.key)) continue;
      if (k.control == kTitle) {
        // The pack holds titles for several dialogs; "IDD_UPLOAD", for example, may rename only a
        // dialog that has control 1058.
        if (!dialog->HasControl(k.marker)) continue;
        dialog->SetTitle(argv[1]);
      } else {
        // Called without asking HasControl, so an implementation must cope with ids its dialog
        // lacks.
        dialog->SetControlText(k.control, argv[1]);
      }
      return 1;
    }
  }
  for (uint32_t id : kOnlineButtons)
    if (dialog->HasControl(id)) dialog->DisableControl(id);
  return 1;
}

int win_LocaliseDialog(uint32_t index, WIN_LOCALISE_DIALOG* dialog) {
  // The comparison is unsigned, so an unset language (-1) is rejected here too.
  if (!dialog || index >= lang_Count) {
    LOG_ERROR("Invalid language ID", nullptr, nullptr);
    return 0;
  }
  // A package object of its own: the shared language pack object stays with
  // the sound drivers.
  ZPK310_PakFileHandler pack;
  uint32_t size = 0;
  char* menu = nullptr;
  // If Init fails nothing is loaded and menu stays null, so the one test below covers both
  // failures.
  if (pack.Init(lang_Table[index].pack, 0, 1, MAIN_PACK_NODES) == ZPK_OK)
    menu = static_cast<char*>(pack.LoadFile("menu.txt", &size));
  if (!menu) {
    LOG_CALLED_BY();
    return 0;
  }
  const int parsed = text_Parse(menu, size, win_MenuTextLine, dialog);
  // Freed before the result is looked at, so the failure path releases the text too.
  pack.FreeFile(menu);
  // Texts set before the parse failed stay on the dialog; nothing is rolled back.
  if (parsed != 1) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
