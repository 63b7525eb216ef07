// Render buckets and work triangles: every triangle of a frame is carved
// from one fixed buffer and filed into a chain by drawing class and texture
// slot, for the 3D pass to drain.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Scene.h"

constexpr uint32_t GP_TRI_UV = 4u;            // vertices carry u, v (near clipping interpolates them)
constexpr uint32_t GP_TRI_ALPHAREF20 = 0x80u;  // world faded table: alpha test with reference 20

struct alignas(32) GP_TRIANGLE {
  uint32_t flags;
  uint32_t texture;          // texture handle, 0 = untextured
  float depth[3];            // depth fractions of the vertices
  GP_TRIANGLE* next;
  alignas(32) TL_VERTEX v[3];
};
static_assert(sizeof(GP_TRIANGLE) == 128, "GP_TRIANGLE is 128 bytes");

struct GP_SLOT_TABLE {
  uint32_t capacity;
  GP_TRIANGLE** chains;
};

enum { GP_WORLD_SLOTS = 250, GP_OBJECT_SLOTS = 150, GP_DEPTH_BINS = 200 };

struct GP_BUCKET_HALF {
  GP_TRIANGLE* fadedFlat;
  GP_TRIANGLE* windowLayer;
  GP_TRIANGLE* crashedWindowLayer;
  GP_TRIANGLE* envLayer;
  GP_TRIANGLE* dirtLayer;
  GP_TRIANGLE* shadow;
  GP_TRIANGLE* flat;
  GP_SLOT_TABLE worldOpaque;
  GP_SLOT_TABLE objectOpaque;
  GP_SLOT_TABLE depthBins;
  GP_SLOT_TABLE worldFaded;
  GP_SLOT_TABLE objectFaded;
  GP_SLOT_TABLE worldAlphaTest;
  GP_SLOT_TABLE objectAlphaTest;
};

struct GP_BUCKETS {
  GP_TRIANGLE* sky;
  GP_TRIANGLE* nearAlpha;
  GP_BUCKET_HALF clipped;
  GP_BUCKET_HALF unclipped;  // only triangles wholly on screen
};

enum { GP_WORK_TRIANGLES = 25000, GP_MAX_LIGHTS = 30 };

extern GP_BUCKETS gp_Buckets;

// The work-triangle buffer, its cursor and its end. A frame that needs more
// records than the buffer holds drops the rest and counts them.
struct GP_WORK {
  GP_TRIANGLE* base;
  GP_TRIANGLE* cursor;
  GP_TRIANGLE* end;
  uint32_t dropped;          // triangles dropped this frame for want of room
  uint32_t vertices;         // vertices transformed this frame
};
extern GP_WORK gp_Work;

// The three light arrays: collected from the reserved list, collected from
// the light list, accepted for the object being drawn.
struct GP_LIGHT_ARRAY {
  uint32_t count;
  GE_LIGHT** lights;
};
extern GP_LIGHT_ARRAY gp_LightsReserved, gp_LightsCollected, gp_LightsAccepted;

uint32_t gp_AllocBuckets();
uint32_t gp_FreeBuckets();
uint32_t gp_AllocLightArrays();
void gp_FreeLightArrays();

// Empties every chain and slot table and resets the cursor.
void gp_EmptyBuckets();

// True when the buffer has room for n more records at the cursor; otherwise
// counts one dropped triangle (warning once per frame) and returns false.
bool gp_Room(uint32_t n);

// Prepends the triangle at the cursor to a chain and advances the cursor.
inline void gp_File(GP_TRIANGLE** chain) {
  GP_TRIANGLE* t = gp_Work.cursor;
  t->next = *chain;
  *chain = t;
  ++gp_Work.cursor;
}

// Chain of a slot in a table; slots outside the table are refused (null).
GP_TRIANGLE** gp_SlotChain(GP_SLOT_TABLE* table, uint32_t slot);
// Depth bin of three depth fractions: 0 farthest .. capacity - 1 nearest.
uint32_t gp_DepthBin(const float depth[3], uint32_t capacity);
