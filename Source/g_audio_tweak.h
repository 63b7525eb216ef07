// Audio tweak files (".aut", magic "AUT3"): a node array, a parameter
// array and, in track files, a step-table trailer.  Parsing checks every
// count, link and name against the bytes of the image and reads the records
// into in-memory nodes and parameters with real links; the image itself is
// left as it is.
#pragma once

#include <cstdint>

struct AUDIO_NODE;

// One entry of a track file's step table.
struct AUDIO_STEP_ENTRY {
  uint16_t key;
  float value;
};

// Parses a file; first becomes its first top-level node (top-level nodes
// are chained by next; none for a file without nodes).  False after a
// report: wrong magic ("Wrong version of audio
// tweekdata file. Not version 3."), a count or link outside the image, a
// link off a record boundary, a loop in the tree or a parameter list, or a
// trailer that runs past the end.  The records live until
// audio_TweakFileFree of the same image.
bool audio_TweakFileParse(const void* image, uint32_t size, AUDIO_NODE** first);
// Forgets the records parsed from that image (none: nothing).
void audio_TweakFileFree(const void* image);
// The step table of the file parsed from that image: entries (in-use
// word non-zero) up to the terminator or the stored count; 0 without one.
uint32_t audio_TweakStepTable(const void* image, const AUDIO_STEP_ENTRY** entries);
