// What the menu modules share among themselves and nobody else.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

// The installed platform hooks.
const MENU_HOOKS& menu_HooksGet();
// Makes the text handle of (bank, id) or the image of a slot unless the
// screen already made it; 1, or 0 when the 2D layer fails.
int menu_TextMake(uint32_t bank, uint32_t id);
int menu_ImageMake(uint32_t id);
// Whether a stored list is fit to prepare: ended within MENU_LIST_MAX, its
// texts within the string ids and banks, its images within the slots.
// Reports what is wrong.
bool menu_ListValid(const MENU_ELEMENT* list);
// Counts the items, converts both lists and the panel of the current
// screen at the main view's present scales. 1, or 0 after a report.
int menu_ListsPrepare(MENU_SCREEN* screen);
// Whether the main view's scales differ from those of the working copy.
bool menu_ScalesChanged();
// The panel of a screen without one: the pixel point (160, 120).
MENU_SHADE menu_DefaultPanel();
