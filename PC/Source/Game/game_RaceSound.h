// The race as the game audio hears it: the track's sounds with the
// materials of its collision map, each car's sounds, and every frame the
// cars' sound states with each view's camera as that view's listener (its
// camera mode deciding what is heard), the weather and the pace notes.
#pragma once

#include <cstdint>

// The race loader's sound entries: the track's sounds (its direction from
// the preferences) and the audio mode of the race, car i's sounds, and both
// freed again. A track or car whose sounds do not load is
// reported and raced silent (1).
int game_RaceSoundTrackInit(uint32_t trackId, uint32_t cars);
int game_RaceSoundCarInit(uint32_t carId, uint32_t i);
void game_RaceSoundFree();

// The game audio's frame of the race (the sound frame's update hook): the
// cars' sound states as the vehicle code filled them, each race view's
// camera as its listener; without a view camera (a race with no display),
// a chase camera behind the car heard. The backfire bits and the
// acknowledgements go back to the cars.
void game_RaceSoundFrame(double dt);

// The car heard when no view has a camera: -1 (the default) the leader of
// each moment.
void game_RaceSoundListenerCarSet(int32_t car);

// The game audio's platform hooks (the main window, the listener of the
// first view) and the race sound frame installed, or cleared.
void game_RaceSoundInstall(bool on);
