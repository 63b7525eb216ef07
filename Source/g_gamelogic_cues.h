// The finishing comments of the cars the views watch, every frame.
#pragma once

// For every car some view watches: its finishing comment once it is due
// (game_RaceCue), played at the speech volume target. The run steps the
// cars' progress for the frame before. Returns 1.
int game_RaceCues();
