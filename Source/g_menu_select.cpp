// Selectors, menu input and menu sounds.
#include "Source/g_menu_select.h"

#include "Source/g_Log.h"
#include "Source/g_menu_internal.h"

namespace {

// Turns the frame's menu input into a selection index, marks the selected element and plays the
// matching sound. menu_Selector ties this together: it steps with menu_StepUpDown, passes over
// dummies, then calls menu_SetShade. Input and leaving state come from menu_Globals, and sounds go
// out through the menu hooks.
constexpr uint32_t kCueSamples[MENU_CUES] = {225, 222, 229, 223, 227, 229, 226};

bool Leaving() { return (menu_Globals.state & MENU_STATE_LEAVING) != 0; }

// With first 2 and end 5, a step down from 4 gives 5 and wraps to 2, and a step up from 2 gives 1
// and wraps to 4. A range of one item keeps its index but still sounds the cue.
int16_t Wrap(int16_t index, int16_t first, int16_t end, int delta, uint32_t cue) {
  int v = index + delta;
  if (v < first) v = end - 1;
  if (v > end - 1) v = first;
  menu_Sound(cue);
  return int16_t(v);
}

bool IsDummy(const MENU_ELEMENT* list, int32_t i) {
  const MENU_ELEMENT& e = list[i];
  // The type is tested first because the text fields mean something only for the two text types.
  return (e.type == MENU_ELEMENT_TEXT || e.type == MENU_ELEMENT_GRADIENT_TEXT) && (e.text.flags & MENU_FLAG_DUMMY);
}

}  // namespace

uint32_t menu_CueSample(uint32_t cue) { return cue < MENU_CUES ? kCueSamples[cue] : 0; }

void menu_SamplePlay(uint32_t sample) {
  const MENU_HOOKS& h = menu_HooksGet();
  if (h.sfxPlay) h.sfxPlay(sample);
}

void menu_Sound(uint32_t cue) {
  // Sample 0 stands for no sound, so an unknown cue is silent.
  if (const uint32_t s = menu_CueSample(cue)) menu_SamplePlay(s);
}

const INPUT_STATE& menu_InputGet() { return menu_Globals.input; }

int16_t menu_StepUpDown(int16_t index, int16_t first, int16_t end, uint32_t cue) {
  if (end <= first) return first;
  if (Leaving()) return index;
  const uint32_t repeat = menu_Globals.input.repeat;
  if (repeat & MENU_INPUT_UP) return Wrap(index, first, end, -1, cue);
  if (repeat & MENU_INPUT_DOWN) return Wrap(index, first, end, 1, cue);
  return index;
}

int16_t menu_StepLeftRight(int16_t index, int16_t first, int16_t end, uint32_t cue, int usePressed) {
  if (end <= first) return first;
  if (Leaving()) return index;
  // The repeat mask lets a held key keep stepping; the pressed mask is for callers wanting one
  // step per press.
  const uint32_t mask = usePressed ? menu_Globals.input.pressed : menu_Globals.input.repeat;
  if (mask & MENU_INPUT_LEFT) return Wrap(index, first, end, -1, cue);
  if (mask & MENU_INPUT_RIGHT) return Wrap(index, first, end, 1, cue);
  return index;
}

int16_t menu_StepLeftRightClamp(int16_t index, int16_t first, int16_t end, uint32_t cue) {
  if (end <= first) return first;
  if (Leaving()) return index;
  const uint32_t repeat = menu_Globals.input.repeat;
  int delta = 0;
  if (repeat & MENU_INPUT_LEFT)
    delta = -1;
  else if (repeat & MENU_INPUT_RIGHT)
    delta = 1;
  else
    return index;
  const int v = index + delta;
  // With first 0 and end 3, a step right from 2 gives 3, which is past 2, so the index stays at 2.
  if (v < first || v > end - 1) {
    menu_Sound(MENU_CUE_REFUSED);
    return index;
  }
  menu_Sound(cue);
  return int16_t(v);
}

// Elements before a failing one have already been changed when this returns 0.
int menu_SetShade(MENU_ELEMENT* list, uint32_t first, uint32_t count, uint32_t selected) {
  if (!list) return 1;
  for (uint32_t k = 0; k < count; ++k) {
    MENU_ELEMENT& e = list[k];
    if (e.type == MENU_ELEMENT_END) {
      LOG_ERROR("Shade index beyond end", nullptr, nullptr);
      return 0;
    }
    if (e.type != MENU_ELEMENT_TEXT && e.type != MENU_ELEMENT_GRADIENT_TEXT) {
      LOG_ERROR("Shade index mached invalid item. Remove from selector, or set as dummy.", nullptr, nullptr);
      return 0;
    }
    if (e.text.flags & MENU_FLAG_DUMMY) continue;
    // Element k has number first + k: with first 2 and selected 4, list[2] is marked.
    if (first + k == selected)
      e.text.flags |= MENU_FLAG_SELECTED;
    else
      e.text.flags &= uint16_t(~MENU_FLAG_SELECTED);
  }
  return 1;
}

int menu_Selector(MENU_SCREEN* screen, MENU_ELEMENT* listB, uint16_t* selection, uint32_t cue) {
  const int16_t first = int16_t(screen->firstSelectable);
  // The stored item count leaves out dummies while the indexes count every
  // element; the selector walks the elements so that none is out of reach.
  int16_t end = 0;
  if (listB)
    while (end < int16_t(MENU_LIST_MAX) && listB[end].type != MENU_ELEMENT_END) ++end;
  int16_t s = int16_t(*selection);
  // A selection left over from a longer list, or below the first selectable item, restarts at
  // first.
  if (s < first || s >= end) s = first;
  int16_t next = menu_StepUpDown(s, first, end, cue);
  if (next != s && listB) {
    // Move on past dummies in the same direction, at most once round.
    for (int16_t k = 0; k < end && IsDummy(listB, next); ++k) {
      // The repeat mask is unchanged within the frame, so calling again steps the same way: from 0
      // past a dummy at 1 to 2.
      const int16_t again = menu_StepUpDown(next, first, end, cue);
      if (again == next) break;
      next = again;
    }
    // Still on a dummy after a full round, so the old selection is kept.
    if (IsDummy(listB, next)) next = s;
  }
  *selection = uint16_t(next);
  if (!listB) return 1;
  if (!menu_SetShade(listB + first, uint32_t(first), uint32_t(end - first), *selection)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

bool menu_SelectPressed() {
  const MENU_GLOBALS& m = menu_Globals;
  // Select is ignored during fades too, whereas the step functions stop only for leaving.
  return !(m.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | MENU_STATE_LEAVING)) &&
         (m.input.pressed & MENU_INPUT_SELECT);
}
