// Internal records of the software rasteriser: the command queue, triangle
// and line set-up records and the band executor shared by HostRaster.cpp and
// RasterDraw.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Host/Display/Raster/HostRaster.h"

namespace raster {

// The target is drawn in strips of this many rows: each strip takes every
// queued item that touches it, in submission order, so its pixels stay in
// cache while it is drawn. Threads take strips one at a time.
constexpr int32_t kBandRows = 8;

// Sub-pixel precision of triangle vertices (fixed point, 8 fraction bits).
constexpr int32_t kSubBits = 8;
constexpr int32_t kSubOne = 1 << kSubBits;

// Attribute planes carried by a triangle. Everything but Z is multiplied by
// rhw so that the plane is linear in screen space; the pixel divides by Q.
// The colour planes are in memory order of a 0xAARRGGBB pixel (B, G, R, A)
// so that the pixel stages load them as one vector.
enum Attr : int32_t { A_Z = 0, A_Q, A_UQ, A_VQ, A_BQ, A_GQ, A_RQ, A_AQ, A_FQ, A_COUNT };

// How depth outside 0..1 is handled for one primitive.
enum ZMode : int32_t { ZMODE_INSIDE = 0, ZMODE_CLIP, ZMODE_CLAMP, ZMODE_COUNT };

struct Rect {
  int32_t left, top, right, bottom;  // right/bottom exclusive
};

// Values at the first pixel of a run of pixels along a row and their steps
// per pixel to the right; the y steps feed the mip level choice.
struct SpanAttrs {
  alignas(16) float v[12];
  const float* dx;
  const float* dy;
};

// A triangle ready to be walked row by row.
struct TriSetup {
  int64_t edgeA[3];  // coefficient of the fixed-point pixel-centre x
  int64_t edgeB[3];  // coefficient of the fixed-point pixel-centre y
  int64_t edgeC[3];  // constant, fill-rule bias included
  double edgeInvS[3];  // 1 / (edgeA * kSubOne), 0 for a horizontal edge
  int32_t xmin, xmax, ymin, ymax;  // bounding box within the scissor, max exclusive
  float refX, refY;  // position where the planes hold their base values
  alignas(16) float base[12];  // planes, padded with zeros to whole vectors
  alignas(16) float ddx[12];
  alignas(16) float ddy[12];
  uint32_t flatColour;  // diffuse of the provoking vertex
  int32_t zMode;
  uint32_t cmd;
};

// A one-pixel-wide line.
struct LineSetup {
  double x0, y0, x1, y1;
  float a0[A_COUNT];  // attributes (premultiplied by rhw as for triangles) at each end
  float a1[A_COUNT];
  uint32_t flatColour;
  int32_t zMode;
  uint32_t cmd;
};

// Pixels of one run along a row, processed together by the pixel stages.
constexpr int32_t kChunk = 32;
struct Chunk {
  int32_t n;
  uint8_t mask[kChunk];      // 1 = the pixel is still to be written
  float z[kChunk];           // depth to write (bias applied)
  uint32_t colour[kChunk];   // 0xAARRGGBB after texture stage and fog
};

struct DrawCommand;
// Depth pass of a two-pass strip: test and write the depth of a whole span;
// [begin, end) is set to the part from its first pixel that passed to its
// last (empty when none did).
using DepthOnlyFn = void (*)(const DrawCommand& cmd, float* drow, const SpanAttrs& at, int32_t count,
                             int32_t& begin, int32_t& end);
// Depth stage: depth clip/clamp, bias and test; fills mask and z. Returns the
// number of pixels that pass. drow is null when there is no depth buffer.
using DepthFn = int32_t (*)(const DrawCommand& cmd, const float* drow, const SpanAttrs& at, int32_t off, Chunk& ch);
// Depth stage of a draw whose depth write nothing after the test can
// undo (no alpha test): as DepthFn, and also writes the depth of the pixels
// that pass.
using DepthWriteFn = int32_t (*)(const DrawCommand& cmd, float* drow, const SpanAttrs& at, int32_t off, Chunk& ch);
// Colour stage: diffuse, texture, stage-0 operations and fog.
using ShadeFn = void (*)(const DrawCommand& cmd, const SpanAttrs& at, int32_t off, uint32_t flatColour, Chunk& ch);
// Blend with the target and store in its format; x and y are the target
// coordinates of the chunk's first pixel (for the dither pattern).
using StoreFn = void (*)(const DrawCommand& cmd, uint8_t* row, const Chunk& ch, int32_t x, int32_t y);

// One mip level as the sampler reads it.
struct Level {
  const uint8_t* pixels;
  int32_t width, height, pitch;
  int32_t wrapMaskU, wrapMaskV;  // width-1 / height-1 when a power of two, else -1
  float fwidth, fheight;
  const uint32_t* palette;
};

enum CommandKind : int32_t { CMD_DRAW = 0, CMD_FILL, CMD_CLEARDEPTH, CMD_COPY };

struct DrawCommand {
  int32_t kind;
  RASTER_SURFACE target;
  RASTER_DEPTH depth;
  bool hasDepth;  // depth buffer present and z enabled
  Rect scissor;
  RASTER_STATE state;  // state.texture is not used after set-up; see levels
  bool textured;       // a texture is bound and an operation reads it
  bool gouraud;
  bool zWriteOn;
  bool alphaTestOn;
  float zBias;
  uint8_t colourSrcA, colourSrcB, alphaSrcA, alphaSrcB;  // 0 texel, 1 diffuse, 2 white
  bool argAWhite, argBWhite;  // the operation's argument is white: modulating by it is the other
  RASTER_FORMAT texFormat;
  uint32_t levelCount;
  Level levels[RASTER_MAX_LEVELS];
  uint32_t firstTri, endTri;
  uint32_t firstLine, endLine;
  uint32_t fillValue;
  float clearValue;
  // CMD_COPY: target's rows copied into these (see raster_CopyOut), a
  // block of copyWidth x copyHeight pixels.
  uint8_t* copyPixels;
  int32_t copyPitch;
  int32_t copyWidth, copyHeight;
  const uint32_t* copyTable;
  DepthFn depthStage[ZMODE_COUNT];
  // The depth stage with its write, for depth-writing draws without an
  // alpha test (null otherwise); the depth is then not written after the
  // colour stages.
  DepthWriteFn depthWriteStage[ZMODE_COUNT];
  // Opaque, depth-tested (less or equal) and depth-writing draws without an
  // alpha test: where many of them overlap, a strip may draw them in two
  // passes, depth first and colour second against the final depth (EQUAL),
  // which shades only the fragments that end up visible and leaves the same
  // bytes. depthOnlyStage is the first pass, depthEqualStage the second
  // pass's test.
  bool twoPass;
  DepthFn depthEqualStage[ZMODE_COUNT];
  DepthOnlyFn depthOnlyStage[ZMODE_COUNT];
  ShadeFn shadeStage;
  StoreFn storeStage;
};

// Fills the derived fields and pixel stages of a draw command from its
// state, target and texture levels (RasterDraw.cpp), for the path in use.
void prepareDraw(DrawCommand& cmd);

// The pixel stages' instruction set in use (HostRaster.cpp); never BEST.
RASTER_PATH pixelPath();
// The eight-wide stages (RasterDrawAvx2.cpp): whether the processor runs
// them, and the choice of them for a prepared command, given its sample
// mode and blend kind.
bool avx2Supported();
void chooseStagesAvx2(DrawCommand& c, int32_t sampleMode, int32_t blend);

// A triangle as queued: its vertices, checked and bounded. The flush sets it
// up once (setupTriangle, a pure function of this record) on whichever
// thread takes its chunk.
struct RawTri {
  RASTER_VERTEX v[3];
  uint32_t flatColour;
  uint32_t cmd;
  int32_t xmin, xmax, ymin, ymax;  // conservative pixel bounds within the scissor, max exclusive
  int32_t zMode;
  float rowArea;  // area in pixels per row of its height
};

// A triangle cut to the guard band becomes at most this many.
constexpr int kMaxSetups = 8;

// Checks a triangle and queues it unless it cannot show (RasterDraw.cpp).
void queueTriangle(const DrawCommand& cmd, uint32_t cmdIndex, const RASTER_VERTEX& v0, const RASTER_VERTEX& v1,
                   const RASTER_VERTEX& v2, uint32_t flatColour, bool noClip, std::vector<RawTri>& out);
// Sets a queued triangle up for walking; returns the number of records.
int setupTriangle(const DrawCommand& cmd, const RawTri& raw, TriSetup* out);
// Checks and sets up a line into the queue (RasterDraw.cpp).
void setupLine(const DrawCommand& cmd, uint32_t cmdIndex, const RASTER_VERTEX& v0, const RASTER_VERTEX& v1,
               uint32_t flatColour, bool noClip, std::vector<LineSetup>& out);

// Queued work. bins[k] lists the items that touch strip k, in order; an
// item is a triangle, a line or a fill/clear command, tagged in its top bits.
constexpr uint32_t kItemTri = 0u << 30, kItemLine = 1u << 30, kItemFill = 2u << 30, kItemKind = 3u << 30;

// Triangles are set up once per flush, in chunks of this many, before the
// strips are drawn; a strip that meets a triangle whose chunk another
// thread is still setting up sets that triangle up itself.
constexpr uint32_t kSetupChunk = 256;

// A handed-over batch's binning: not begun, under way, done.
enum : uint32_t { kQueueUnbinned = 0, kQueueBinning = 1, kQueueBinned = 2 };

struct Queue {
  std::vector<DrawCommand> cmds;
  std::vector<RawTri> tris;
  // Per queued triangle: its set-up and how many records it gave (0: covers
  // nothing; more than 1: cut at the guard band, set up again per strip).
  std::vector<TriSetup> setups;
  std::vector<uint8_t> setupCount;
  std::atomic<uint32_t> nextSetupChunk{0};
  // Per chunk of kSetupChunk triangles, non-zero once its set-ups are
  // stored (read and written through std::atomic_ref).
  std::vector<uint32_t> setupDone;
  std::vector<LineSetup> lines;
  uint64_t pixels = 0;  // bounding-box area, to decide whether to use threads
  std::vector<std::vector<uint32_t>> bins;
  std::vector<float> binCost;       // estimated cost of each strip
  std::vector<uint32_t> binOrder;   // the strips in the order threads take them
  uint32_t binCount = 0;
  std::atomic<uint32_t> nextBin{0};
  // Order between queues drawn at once: strip k of this queue is drawn when
  // drawnStrips[k] equals stripTickets[k] (the strip is then finished in
  // every queue before) and counts itself in drawnStrips[k] when done.
  std::atomic<uint32_t>* drawnStrips = nullptr;
  std::vector<uint32_t> stripTickets;
  std::atomic<uint32_t> active{0};  // workers drawing it
  // The batch handed over after this one while this one is still open
  // (null otherwise), and per strip whether a thread has taken it (read
  // and written through std::atomic_ref). A thread that draws strip k also
  // takes strip k of the batches after it that nobody has taken yet, and
  // draws their items after its own as one list: the order of the items
  // on each strip stays that of a single flush, and opaque draws that
  // overlap across batches can share one two-pass run.
  std::atomic<Queue*> later{nullptr};
  std::vector<uint32_t> stripTaken;
  // How far the batch is sorted into strips (kQueueUnbinned, ...): the
  // first thread to join a batch bins it, so a thread taking its strip on
  // from the batch before must not read its strips until then.
  std::atomic<uint32_t>* binState = nullptr;

  void clear() {
    cmds.clear();
    tris.clear();
    lines.clear();
    pixels = 0;
    later.store(nullptr, std::memory_order_relaxed);
  }
};

// Waits until strip b of q may be drawn (briefly watching, then asleep),
// and marks it drawn, waking whoever waits for it.
inline void waitStripTurn(const Queue& q, uint32_t b) {
  std::atomic<uint32_t>& drawn = q.drawnStrips[b];
  for (uint32_t spins = 0;; ++spins) {
    const uint32_t now = drawn.load(std::memory_order_acquire);
    if (now == q.stripTickets[b]) return;
    if (spins >= 64) drawn.wait(now, std::memory_order_acquire);
  }
}
inline void stripDrawn(const Queue& q, uint32_t b) {
  q.drawnStrips[b].store(q.stripTickets[b] + 1, std::memory_order_release);
  q.drawnStrips[b].notify_all();
}

// Copies the rows [rowBegin, rowEnd) of a CMD_COPY command (HostRaster.cpp).
void copyRows(const DrawCommand& c, int32_t rowBegin, int32_t rowEnd);

// Sorts the queued items into strips and makes room for the set-ups
// (RasterDraw.cpp); run before runBins.
void binQueue(Queue& q);

// Whether q is sorted into strips, binning it on this thread when no thread
// has begun to; false while another thread is at it.
bool sortedIntoStrips(Queue& q);

// Sets up the triangles, then draws strips until none is left; any number
// of threads may run it at once, each helping with the set-up first and
// none waiting for another (RasterDraw.cpp). A strip may go on into the
// same strip of the batches linked after q (Queue::later); those batches
// must stay open until every thread has left runBins(q).
void runBins(Queue& q);

// Makes the calling thread's room for the spans of two-pass runs, once
// per thread, so that no frame allocates it (RasterDraw.cpp).
void prepareDrawingThread();

// Frame recording (RasterRecord.cpp): the entry points hand every accepted
// call to these while a recording runs.
bool recording();
void recordDraw(const RASTER_SURFACE& target, const RASTER_DEPTH* depth, const RASTER_VIEWPORT& viewport,
                const RASTER_STATE& state, RASTER_PRIMITIVE primitive, const RASTER_VERTEX* vertices,
                uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags);
void recordFill(const RASTER_SURFACE& target, const RASTER_RECT* rect, uint32_t value);
void recordClear(const RASTER_DEPTH& depth, const RASTER_RECT* rect, float value);

}  // namespace raster
