// Which views show each car and which draw its shadow, every frame, with
// the car's light from the light map and its shadow polygon.
#pragma once

#include <cstdint>

// Whether a view draws a car's shadow: never for a car with any of the
// display bits 0..2; for the view's own watched car not in the cockpit,
// inside, hood and rear views, nor in the spectator mode with a sub-mode of
// 0, 1 or 12 (a sub-mode below 0 shows it).
bool game_ShadowDrawn(uint32_t carFlags, bool watched, uint32_t effectiveMode, int32_t subMode);

// For every car: its two view masks (CAR::viewsShowing, viewsWithShadow),
// its light slot updated from the track's light map when a view shows it,
// and its shadow polygon built into its slot of the shadow queue when a
// view draws it (the slot's count stays 0 otherwise). Returns 1.
int game_ViewVisibility();

// Queues the shadow of every car that view v draws (built by
// game_ViewVisibility), for the view's 3D pass.
void game_ShadowsQueue(uint32_t v);
