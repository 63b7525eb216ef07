// The render setup dialog: display size and depth among the chosen 3D
// device's modes, the texture scaling and the graphics switches.
#include <cstdio>
#include <vector>

#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/Main/_Windows_Loader.h"
#include "PC/Source/Main/_Windows_Localise.h"
#include "PC/Source/Main/_Windows_MessageBox.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Settings.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"

namespace {

constexpr uint32_t kMaxModes = 256;  // a device list is read no further
// Passed to ReadModes to pick a list: the first fills the entries shown as Highcolour, the second
// those shown as Truecolour.
constexpr uint32_t kModes16 = 0x4, kModesDeep = 0x8;

constexpr HOSTDLG_CONTROL kRenderControls[] = {
    {1081, HOSTDLG_GROUP, "Resolution", 7, 4, 126, 32},
    {1040, HOSTDLG_COMBO, nullptr, 12, 16, 116, 14},
    {1087, HOSTDLG_GROUP, "Texture scaling", 7, 40, 126, 32},
    {1079, HOSTDLG_TRACKBAR, nullptr, 12, 52, 92, 14},
    {1080, HOSTDLG_TEXT, "0", 106, 54, 24, 10},
    {1086, HOSTDLG_GROUP, "Flags", 139, 4, 121, 110},
    {1082, HOSTDLG_CHECK, "Truecolour textures", 145, 16, 110, 12},
    {1083, HOSTDLG_CHECK, "Use PAL8 Textures", 145, 32, 110, 12},
    {1084, HOSTDLG_CHECK, "Mipmap", 145, 48, 110, 12},
    {1085, HOSTDLG_CHECK, "Trilinear filtering", 145, 64, 110, 12},
    {1097, HOSTDLG_CHECK, "Use AGP memory", 145, 80, 110, 12},
    {1098, HOSTDLG_CHECK, "Tripple buffering", 145, 96, 110, 12},
    {1076, HOSTDLG_DEFAULT_BUTTON, "&Ok", 7, 122, 60, 14},
    {1110, HOSTDLG_BUTTON, "&Default", 103, 122, 60, 14},
    {1078, HOSTDLG_BUTTON, "&Cancel", 200, 122, 60, 14},
};

// The combo's items carry indexes into these two lists, low first and deep after it, so neither
// may change while the dialog is open.
struct Modes {
  std::vector<uint16_t> low, deep;  // (width, height) pairs
};

// Copies the chosen device's modes into a flat list of pairs. A failed query gives an empty list,
// and the combo then has no entries of that depth.
std::vector<uint16_t> ReadModes(uint32_t flags) {
  std::vector<uint16_t> out;
  uint16_t* list = nullptr;
  if (drender_GetDisplayModes(&list, game_Globals.prefs.gfxDevice, flags) != 1 || !list) return out;
  // A width of 0 ends the device's list, and kMaxModes bounds the loop if none comes.
  for (uint32_t i = 0; i < kMaxModes && list[2 * i] != 0; ++i) {
    out.push_back(list[2 * i]);
    out.push_back(list[2 * i + 1]);
  }
  return out;
}

// Shows the mode held in the preferences, even when the device's lists do not contain it.
void SetComboText(HOSTDLG dialog) {
  const PREFS& p = game_Globals.prefs;
  char text[64];
  std::snprintf(text, sizeof text, p.renderDepth == 1 ? "%ix%i Truecolour" : "%ix%i Highcolour",
                int(p.displayWidth), int(p.displayHeight));
  hostdlg_SetText(dialog, 1040, text);
}

// Gives each item its place in the joined lists as data. With low 512x384 and 640x480 and deep
// 640x480, the first is left out, and the other two get 1 and 2; on Ok, 2 minus the low count 2
// finds deep entry 0.
void FillModes(HOSTDLG dialog, const Modes& m) {
  hostdlg_ListReset(dialog, 1040);
  const uint32_t lowCount = static_cast<uint32_t>(m.low.size() / 2);
  char text[64];
  for (uint32_t i = 0; i < lowCount; ++i) {
    if (m.low[2 * i] < 640 || m.low[2 * i + 1] < 480) continue;  // not offered, still counted
    std::snprintf(text, sizeof text, "%ix%i Highcolour", int(m.low[2 * i]), int(m.low[2 * i + 1]));
    hostdlg_ListAdd(dialog, 1040, text, intptr_t(i));
  }
  for (uint32_t i = 0; i < m.deep.size() / 2; ++i) {
    if (m.deep[2 * i] < 640 || m.deep[2 * i + 1] < 480) continue;
    std::snprintf(text, sizeof text, "%ix%i Truecolour", int(m.deep[2 * i]), int(m.deep[2 * i + 1]));
    hostdlg_ListAdd(dialog, 1040, text, intptr_t(lowCount + i));
  }
}

// Sets the check boxes from bits 8 to 13 of the graphics flags. fromDefault is true only for the
// Default button, where the mipmap box may still be disabled by an earlier trilinear tick.
void SetBoxes(HOSTDLG dialog, bool fromDefault) {
  PREFS& p = game_Globals.prefs;
  const uint32_t f = p.gfxFlags;
  // Bit 8 is stored inverted: set means no truecolour textures, so the box shows its opposite. The
  // Ok branch inverts it again.
  hostdlg_SetCheck(dialog, 1082, !(f & (1u << 8)));
  hostdlg_SetCheck(dialog, 1083, (f >> 9) & 1);
  hostdlg_SetCheck(dialog, 1084, (f >> 10) & 1);
  hostdlg_SetCheck(dialog, 1097, (f >> 12) & 1);
  hostdlg_SetCheck(dialog, 1098, (f >> 13) & 1);
  if (f & (1u << 11)) {
    // Trilinear filtering needs the mipmaps.
    p.gfxFlags |= 1u << 10;
    hostdlg_Enable(dialog, 1084, 0);
    hostdlg_SetCheck(dialog, 1084, 1);
    hostdlg_SetCheck(dialog, 1085, 1);
  } else if (fromDefault) {
    hostdlg_Enable(dialog, 1084, 1);
    hostdlg_SetCheck(dialog, 1084, 0);
    hostdlg_SetCheck(dialog, 1085, 0);
  }
}

void ShowPos(HOSTDLG dialog) {
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", int(hostdlg_GetPos(dialog, 1079)));
  hostdlg_SetText(dialog, 1080, text);
}

// Loads the controls from the preferences at HOSTDLG_INIT and writes them back on Ok. user is the
// Modes of setup_ShowRenderDialog.
void RenderProc(HOSTDLG dialog, HOSTDLG_EVENT event, uint32_t id, void* user) {
  Modes& m = *static_cast<Modes*>(user);
  PREFS& p = game_Globals.prefs;
  if (event == HOSTDLG_INIT) {
    // The range comes first, so that the position set below falls inside it.
    hostdlg_SetRange(dialog, 1079, 0, 100);
    setup_LocaliseDialog(dialog, WIN_BOX_LANGUAGE_RENDER);
    FillModes(dialog, m);
    // Must follow FillModes, which resets the combo.
    SetComboText(dialog);
    // Rounded as the setting is written, so opening and accepting keeps it.
    hostdlg_SetPos(dialog, 1079, main_ToPercent(p.textureScaleWorld));
    SetBoxes(dialog, false);
    return;
  }
  if (event == HOSTDLG_CHANGE && id == 1079) {
    if (!hostdlg_HasControl(dialog, 1079)) {
      LOG_ERROR("Couldn't find IDC_SLIDER1 resource", nullptr, nullptr);
      hostdlg_End(dialog, 0);
      return;
    }
    ShowPos(dialog);
    return;
  }
  if (event != HOSTDLG_COMMAND) return;
  switch (id) {
    // The same rule as in SetBoxes: ticking trilinear ticks the mipmap box and locks it, unticking
    // clears and frees it.
    case 1085: {
      const int on = hostdlg_GetCheck(dialog, 1085);
      hostdlg_Enable(dialog, 1084, !on);
      hostdlg_SetCheck(dialog, 1084, on);
      break;
    }
    case 1110:
      // The defaults go into the preferences before the controls, because SetComboText and
      // SetBoxes read them from there.
      p.gfxFlags = MAIN_GFX_FLAGS_DEFAULT;
      p.textureScaleWorld = 1.0f;
      p.displayWidth = 640;
      p.displayHeight = 480;
      p.renderDepth = 0;
      SetComboText(dialog);
      SetBoxes(dialog, true);
      hostdlg_SetPos(dialog, 1079, 100);
      break;
    case 1076: {
      // The mask 0x3F00 clears bits 8 to 13, which the six boxes then rebuild; the other flags are
      // kept. For example 0x4500 becomes 0x4000 before the boxes are read.
      uint32_t f = p.gfxFlags & ~(0x3Fu << 8);
      if (!hostdlg_GetCheck(dialog, 1082)) f |= 1u << 8;
      if (hostdlg_GetCheck(dialog, 1083)) f |= 1u << 9;
      if (hostdlg_GetCheck(dialog, 1084)) f |= 1u << 10;
      if (hostdlg_GetCheck(dialog, 1085)) f |= 1u << 11;
      if (hostdlg_GetCheck(dialog, 1097)) f |= 1u << 12;
      if (hostdlg_GetCheck(dialog, 1098)) f |= 1u << 13;
      p.gfxFlags = f;
      const float scale = main_FromPercent(hostdlg_GetPos(dialog, 1079));
      p.textureScaleWorld = scale;
      // The one slider sets both the world and the object scale.
      p.textureScaleObject = scale;
      const int32_t selected = hostdlg_ListSelection(dialog, 1040);
      int ok = 0;
      const intptr_t data = hostdlg_ListData(dialog, 1040, selected, &ok);
      const uint32_t lowCount = static_cast<uint32_t>(m.low.size() / 2);
      // Without a usable item the display size and depth in the preferences stay as they were.
      if (ok && data >= 0) {
        const uint32_t d = static_cast<uint32_t>(data);
        // The low count separates the lists: below it the index is a Highcolour mode, from there
        // on it is reduced by the count to index deep. The list also decides renderDepth, 0 or 1.
        if (d < lowCount) {
          p.displayWidth = m.low[2 * d];
          p.displayHeight = m.low[2 * d + 1];
          p.renderDepth = 0;
        } else if (d - lowCount < m.deep.size() / 2) {
          p.displayWidth = m.deep[2 * (d - lowCount)];
          p.displayHeight = m.deep[2 * (d - lowCount) + 1];
          p.renderDepth = 1;
        }
      }
      hostdlg_End(dialog, 1);
      break;
    }
    case 1078:
      hostdlg_End(dialog, 0);
      break;
    default:
      break;
  }
}

}  // namespace

const HOSTDLG_TEMPLATE setup_RenderDialog = {103, "KvollTrenbok render setup v0.1", 267, 143, kRenderControls,
                                             sizeof kRenderControls / sizeof kRenderControls[0]};

// Reads the modes once, before the dialog opens, and keeps them on the stack for the modal run.
// Only Ok gives 1; Cancel and a dialog that could not be shown both give 0.
int setup_ShowRenderDialog(HWND) {
  Modes modes;
  modes.low = ReadModes(kModes16);
  modes.deep = ReadModes(kModesDeep);
  return hostdlg_RunModal(&setup_RenderDialog, RenderProc, &modes) == 1 ? 1 : 0;
}
