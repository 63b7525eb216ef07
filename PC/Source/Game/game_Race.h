// The race's platform services: the location and track folder names, the
// computer drivers' line, cut-scene and script files from the main
// package, the model handle array, the queue of car shadows for the next
// 3D pass, the game clock, the distance level of detail, and the free
// camera's mouse controls, and the snapshot key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PC/Source/3DEngine/GeoDraw/GD_Neighbours.h"

struct CAMERA_STATE;
struct INPUT_STATE;

// The folder names of location ids 1..6 and track ids 0..14; none outside.
const char* game_LocationName(uint32_t location);
const char* game_TrackName(uint32_t track);
// "Data\Location\<location>\<track>\Track.cpu" (+ "r" in reverse) for a
// track identifier (location << 16 | track). 0 when an id is outside the
// tables or the name does not fit.
int game_CPUDataPath(char* out, size_t size, uint32_t trackId, bool reverse);
// Builds the racing line cpu_Line of track record trackIndex with room for
// n segments. 1 also when the track has no line ("CPU info segments NOT
// loaded": the computer cars then stand); 0 when the line cannot be built.
int game_CPUDataLoadPlatform(uint32_t trackIndex, uint32_t n);
// "Data\Scenes\%03ld.KTS" whole; the caller frees it with file_Free.
void* game_SceneLoadPlatform(uint32_t n, uint32_t* size);
// "Data\Scripts\" + name (at most 242 characters) whole into *buffer.
int game_ScriptLoadPlatform(const char* name, void** buffer, uint32_t* size);
int game_ScriptFreePlatform(void** buffer);
// n zeroed 4-byte slots; 1 or 0.
int game_ArrayAllocPlatform(uint32_t** array, uint32_t n);
int game_ArrayFreePlatform(uint32_t* array);

// The shadow queue: slot i belongs to car i; the view logic writes the
// polygon and its vertex count, then queues the slot for every view that
// draws the shadow. A slot is drawn once per 3D pass however often it was
// queued, and the queue never names more than the 8 slots.
extern QUEUED_POLYGON game_PolygonSlots[QUEUED_POLYGON_SLOTS];
extern uint32_t game_PolygonCounts[QUEUED_POLYGON_SLOTS];
void game_PolygonQueuePlatform(uint32_t slot, uint32_t count);
// What the 3D pass reads: number = the highest queued slot + 1, counts of
// slots not queued read 0.
uint32_t game_GetQueuedPolygonsPlatform(QUEUED_POLYGONS* out);

// A car's display code for view 0 on its exterior and interior objects
// (0: none): 0 and 3 hide both, 1 shows the interior, 2 the exterior, 5
// and 6 the same with flag 2 set on the one shown, 4 and above 6 leave
// both; flag 2 is cleared on every object hidden or shown plain.
void game_DisplayCodeApply(uint32_t code, uint32_t exterior, uint32_t interior);
// The frame end of the race: every car's models by its display code for
// view 0 and its light slot, the engine's screen size, the flip, then the
// next frame's 3D, 2D and debug passes. 1.
int game_FrameEndPlatform();

// The checkpoint flags of the race: object GAME_FLAG_OBJECT ("990.PKO")
// loaded for each road edge of each checkpoint into the race's current
// world (game_CheckpointFlagsCreate), their matrices set by the markers'
// placing and tipping. 1. The free forgets them (the world deletes its
// objects) and ends the hooks.
enum { GAME_FLAG_OBJECT = 990 };
int game_CheckpointFlagsPlatform();
void game_CheckpointFlagsFreePlatform();

// The 2D layer started again after a race (fonts and layer closed first).
// 1, or 0 when it does not start.
int game_RestartPlatform();

// Snapshots of the shown frame on the screenshot action. The name is the
// setting "SnapshotTo" (default "KT_Shot00001.TGA"), read at its first use.
enum : uint32_t { GAME_SNAPSHOT_NAME_SIZE = 260 };
const char* game_SnapshotName();
// The name read from the settings again at its next use.
void game_SnapshotNameReset();
// Saves the shown frame under the snapshot name; after a written file the
// number in the name advances and is stored as "SnapshotTo", and the frame
// step is read once so that the time spent saving is not game time. 1 when
// the file was written, else 0 (the name unchanged).
int game_SnapshotTake();
// For every input record before it is digitised: a record without a layout
// is left alone (1); otherwise the layout is evaluated into it (0 when that
// fails) and a snapshot taken while the screenshot action is on.
int game_SnapshotKeyPlatform(INPUT_STATE* state);

int game_FlagOffPlatform();
int game_FlagOnPlatform();
int game_GetTimePlatform(uint32_t* out);
int game_LODEnablePlatform(uint32_t on);

// The free camera: speeds (right, up, forward) in units per second from
// the mouse buttons, applied with the mouse axes each camera update.
extern float game_LookSpeed[3];
int game_LookKeysPlatform();
void game_LookApplyPlatform(CAMERA_STATE* state);
