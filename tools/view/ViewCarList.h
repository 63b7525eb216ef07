// kt_view --list --car C [--colour K]: a car of the package as the game's
// car loader assembles it (exterior levels, dented shapes, cockpit, the
// wheels of a tyre type), listed.
#pragma once

#include <cstdint>

// 1 when every part loaded and was listed; 0 when one did not load.
int view_CarList(uint32_t car, uint32_t colour, uint32_t tyreType);
