// Demo data: the default control layouts beside the data, in the folder the
// game looks in ("ControlLayouts"): the keyboard, a generic gamepad (SDL's
// controller layout: sticks, triggers, face buttons, shoulders, d-pad), a
// generic wheel with separate throttle and brake pedals on its second and
// third axes, and a wheel whose pedals share its second axis.  Written
// through the game's own layout writer.
#include <cstdio>
#include <cstring>
#include <string>

#include "PC/Source/Main/ControlLayout.h"
#include "tools/databuild/DataBuild.h"

namespace {

constexpr INPUT_ID kStick = 0x20000000u;  // the first joystick
constexpr INPUT_ID Axis(uint32_t n, bool negative) { return kStick | (negative ? n + 256 : n); }
constexpr INPUT_ID Button(uint32_t k) { return kStick | (128 + k); }

// Binds input as the action's first free combination (the keys stay).
void Bind(CONTROL_LAYOUT* l, uint32_t action, INPUT_ID input) {
  for (CONTROL_COMBO& c : l->action[action].combo)
    if (!c.input[0]) {
      c.input[0] = input;
      return;
    }
}

CONTROL_LAYOUT Named(const char* name) {
  CONTROL_LAYOUT l = *ctrl_DefaultLayout();
  std::memset(l.name, 0, sizeof l.name);
  std::snprintf(l.name, sizeof l.name, "%s", name);
  return l;
}

CONTROL_LAYOUT Gamepad() {
  CONTROL_LAYOUT l = Named("Gamepad");
  Bind(&l, 0, Axis(0, true));    // left stick left
  Bind(&l, 1, Axis(0, false));   // left stick right
  Bind(&l, 2, Axis(5, false));   // right trigger
  Bind(&l, 3, Axis(4, false));   // left trigger
  Bind(&l, 4, Button(0));        // A
  Bind(&l, 5, Button(10));       // right shoulder
  Bind(&l, 6, Button(9));        // left shoulder
  Bind(&l, 23, Button(6));       // start: race menu
  Bind(&l, 28, Button(0));       // A: select
  Bind(&l, 29, Button(1));       // B: back
  Bind(&l, 24, Button(13));      // d-pad
  Bind(&l, 25, Button(14));
  Bind(&l, 26, Button(11));
  Bind(&l, 27, Button(12));
  // A little S-curve on the stick for fine steering.
  l.calibration[0][2] = 96;
  return l;
}

// The wheel's steering, gear and menu buttons; pedals as the caller binds.
CONTROL_LAYOUT WheelBase(const char* name) {
  CONTROL_LAYOUT l = Named(name);
  l.options |= CONTROL_OPT_FORCE_FEEDBACK;
  Bind(&l, 0, Axis(0, true));
  Bind(&l, 1, Axis(0, false));
  Bind(&l, 4, Button(0));
  Bind(&l, 5, Button(5));        // right paddle
  Bind(&l, 6, Button(4));        // left paddle
  Bind(&l, 23, Button(9));
  Bind(&l, 28, Button(0));
  Bind(&l, 29, Button(1));
  return l;
}

// Separate pedals: throttle on axis 1, brake on axis 2.  A pedal reads its
// travel from its resting end on the half pointing away from it, whichever
// end that is, so both halves of each pedal axis are bound.
CONTROL_LAYOUT Wheel() {
  CONTROL_LAYOUT l = WheelBase("Wheel");
  Bind(&l, 2, Axis(1, false));
  Bind(&l, 2, Axis(1, true));
  Bind(&l, 3, Axis(2, false));
  Bind(&l, 3, Axis(2, true));
  return l;
}

// Pedals on one axis that rests in the middle: up throttle, down brake.
CONTROL_LAYOUT WheelOneAxis() {
  CONTROL_LAYOUT l = WheelBase("Wheel, pedals on one axis");
  Bind(&l, 2, Axis(1, true));
  Bind(&l, 3, Axis(1, false));
  return l;
}

}  // namespace

int databuild_StepControlLayouts(DATABUILD_CONTEXT* ctx) {
  CONTROL_LAYOUT layouts[4] = {Named("Keyboard"), Gamepad(), Wheel(), WheelOneAxis()};
  const char* const files[4] = {"Keyboard_0.KCL", "Gamepad_0.KCL", "Wheel_0.KCL", "WheelOneAxis_0.KCL"};
  for (int i = 0; i < 4; ++i) {
    const std::string path = ctx->dataRoot + "/ControlLayouts/" + files[i];
    if (path.size() >= CONTROL_PATH_SIZE) return 0;
    std::snprintf(layouts[i].path, sizeof layouts[i].path, "%s", path.c_str());
    if (!ctrl_SaveFile(&layouts[i])) return 0;
  }
  return 1;
}
