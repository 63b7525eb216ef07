// Snapshots of the screen and the saving of every displayed frame: the
// presented frame read back, stamped with the logos (unless "-nologos"),
// and written as a 24-bit TGA file; frames optionally averaged over several
// ("-mixframes") and shrunk ("-scaleframes") for smooth video material.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/DRender/DRender.h"

struct Image;

// The image mode of a screen of that description (0: none), as the
// snapshots and the frames read it.
uint32_t snapshot_ScreenMode(const DRENDER_SCREEN& screen);
// logos: stamp the logos (0 after "-nologos").
// Saves the presented frame as name. 1 when the file was written; 0 when
// the screen could not be read or the file not written.
uint32_t snapshot_Save(const char* name, int32_t logos);
// One displayed frame for "-saveframes": scale s and mix count m (0 counts
// as 1). 1 when a file was written (every m-th frame), else 0.
uint32_t snapshot_FrameSave(const char* name, uint32_t scale, uint32_t mix, int32_t logos);
// After a presented race or cut-scene frame: while a frame name is set, the
// frame saved, and the number in the name advanced when a file was written.
uint32_t snapshot_FrameAfterFlip(char* frameName, uint32_t scale, uint32_t mix, int32_t logos);
// Frees the frame accumulator.
void snapshot_Exit();
// The logos stamped into a 24-bit image (B, G, R): the maker's at the
// bottom right, the product's at the top right, every write inside the
// image. Nothing while logos is 0.
void snapshot_Watermark(Image* image, int32_t logos);
