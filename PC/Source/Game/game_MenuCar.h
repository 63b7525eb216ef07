// The chosen car turning on its turntable behind the car and set-up
// screens: a world of its own with the turntable object, the car from the
// game's car loader in its colour variant, a camera looking down at it and
// the lights of a showroom. The front-end pass draws it under the 2D menu.
#pragma once

#include <cstdint>

struct MENU_SCREEN;

enum : uint32_t { MENU_CAR_PLINTH_OBJECT = 911 };  // "Data\Objects\911.PKO"
// Turning speed in radians per second.
constexpr float MENU_CAR_TURN_RATE = 0.6f;

// Whether a screen shows the car: the car screen, the car set-up screen
// and their copies.
bool menu_CarShownOn(const MENU_SCREEN* screen);

// The car to show: the first human driver's car and colour variant in the
// event, else player 1's car choice; 0 when neither names a car of the
// catalogue.
int menu_CarChoice(uint32_t* car, uint32_t* colour);

// One menu frame: on a screen that shows the car, loads it (again, when the
// choice has changed), turns it by step seconds and makes its world and
// camera current for the front-end pass; on any other screen frees it.
// 1 when the car is shown. A car that cannot be loaded is reported once
// and the screen goes on without it.
int menu_CarFramePlatform(const MENU_SCREEN* screen, double step);
// Frees the car, the turntable, the camera and the world (nothing when
// none is loaded).
void menu_CarFreePlatform();
// The turntable's current angle in radians (0 when nothing is shown).
float menu_CarAngle();
