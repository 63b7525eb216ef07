// The cut-scene player: scene n's world with its objects, the first event
// driver's car and the scene's lights, played with its camera path until
// its length has run out, the player skips it or the program is asked to
// quit; then everything it made is released.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

struct SCENE_ANIM;

enum : uint32_t { CUTSCENE_SKIPPABLE = 0x4u, CUTSCENE_LOOP = 0x8u };  // loop implies skippable
enum : uint32_t { CUTSCENE_CAR = 952u };  // the scene object that is the car

// What the player works with; the defaults are the game's own (the scene
// file from the main package, the frame clock, the menu input's skip
// action and the quit flag, the cut-scene frame of the 2D layer). Tests put
// their own in.
struct CUTSCENE_HOOKS {
  void* (*load)(uint32_t n, uint32_t* size);   // the scene file, freed with release
  void (*release)(void* image);
  int (*frameStep)(double* seconds, uint32_t* ticks);  // 0: the clock cannot be read
  int (*skip)();                               // the skip action is pressed
  int (*quit)();                               // the program is asked to quit
  void (*draw)(GE_HANDLE world, GE_HANDLE camera, float step);
};
void cutscene_SetHooks(const CUTSCENE_HOOKS* hooks);  // none, or a hook not given: the game's own

// A skippable scene ends on a press of the skip action; one already held
// when the scene starts counts only once it has been let go.
// 0 ran to its end; 1 skipped or quit; -1 the scene file could not be
// loaded or checked, the world not made, or the clock not read; -2 the
// camera, the car, an object or a light could not be set up. Nothing the
// play made outlives it.
int32_t cutscene_Play(uint32_t n, uint32_t flags);
// The scene being played; none outside a play.
const SCENE_ANIM* cutscene_SceneGet();

// Stands a loaded car's wheels at rest under its body: each wheel child at
// its mount of the car data lowered by 0.8 of its axle's suspension length
// (the first and fourth turned round to face outward), the body raised to
// the first mount's height + 0.17 at the origin. 1, or 0 for a car without
// its four wheels.
struct CAR_HANDLE_PC;
struct CAR_DATA;
int cutscene_CarWheelsPlace(CAR_HANDLE_PC** car, const CAR_DATA* data);
