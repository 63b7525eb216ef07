// Software rasteriser: argument checks, the queue of draws, fills and
// clears, and the pool of threads that works through it band by band.
#include "Host/Display/Raster/HostRaster.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "Host/Display/Raster/RasterInternal.h"

using namespace raster;

namespace {

// Largest target or texture side accepted; keeps every fixed-point product
// of the edge functions within 64 bits.
constexpr int32_t kMaxSide = 16384;
// Queued work is finished once it grows beyond these.
constexpr size_t kMaxQueuedTris = 1u << 18;
constexpr size_t kMaxQueuedCommands = 1u << 14;
// Below this many covered pixels (bounding boxes) a flush runs on the
// calling thread alone.
constexpr uint64_t kParallelPixels = 1u << 15;
// A queue this large is handed to the workers while the caller queues on.
constexpr size_t kHandOffTris = 1024;
constexpr uint64_t kHandOffPixels = 1u << 19;
constexpr size_t kPartTris = 512;
// Items a queue has room for from the start (a handed-over batch holds
// about kHandOffTris + kPartTris triangles).
constexpr size_t kBatchRoom = 4096;
constexpr size_t kBatchCommands = 256;

uint32_t coreCount() {
  const uint32_t n = std::thread::hardware_concurrency();
  return std::clamp<uint32_t>(n, 1, 64);
}

// Tells the processor that this thread is waiting in a loop.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Queues in turn: one is filled by the caller while up to kBatches - 1
// handed-over ones are drawn.
constexpr uint32_t kBatches = 16;
// Most strips a target can have.
constexpr uint32_t kMaxStrips = uint32_t(kMaxSide / kBandRows);

// Persistent workers and the batches they draw; the calling thread works
// as thread 0. Batches are numbered in the order they are handed over
// (head_ is the oldest not yet ended, tail_ the next number); batch n lives
// in slot (n - base_) % kBatches. A worker draws the batches in order, going on to
// the next only once every strip of the one before has been taken, so a
// strip of a batch waits at most for the thread drawing the same strip of
// the batch before (see waitStripTurn). Nothing here takes a lock: a
// thread the scheduler stops while holding one would stop the caller.
class Pool {
 public:
  ~Pool() { stopWorkers(); }

  uint32_t threadCount() const { return count_; }

  void setThreadCount(uint32_t n) {
    stopWorkers();
    count_ = n == 0 ? coreCount() : std::min<uint32_t>(n, 64);
  }

  Queue& filling() { return slot(tail_.load(std::memory_order_relaxed)); }
  bool anyOpen() const { return head_.load(std::memory_order_relaxed) != tail_.load(std::memory_order_relaxed); }

  // Whether another batch can be handed over now; ends the oldest batches
  // that are finished to make room, without waiting for a worker still
  // drawing.
  bool roomToHandOver() {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    uint64_t head = head_.load(std::memory_order_relaxed);
    while (tail - head >= kBatches - 1) {
      if (!finished(head)) return false;
      end(head + 1);
      head = head + 1;
    }
    return true;
  }

  // Hands the filling queue over as the newest batch, to be binned by the
  // first thread that joins it; the workers are woken when wake is set,
  // else only the caller draws it (at the next finishAll).
  void handOver(bool wake) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    Queue& q = slot(tail);
    // Room for a handed-over batch's strip lists and set-ups from the
    // start, so that batches that differ a little from frame to frame do
    // not allocate (a larger one grows its queue once).
    // Every queue gets room for as many strips as the tallest batch so far:
    // the queues take a frame's batches in turn, so each sees every part of
    // the frames sooner or later.
    const uint32_t strips = uint32_t((maxBottom(q) + kBandRows - 1) / kBandRows);
    maxStrips_ = std::max(maxStrips_, strips);
    if (q.bins.size() < maxStrips_) q.bins.resize(maxStrips_);
    for (uint32_t b = 0; b < maxStrips_; ++b) roomFor(q.bins[b], kBatchRoom);
    if (q.binCost.size() < maxStrips_) q.binCost.resize(maxStrips_);
    if (q.binOrder.size() < maxStrips_) q.binOrder.resize(maxStrips_);
    if (q.stripTickets.size() < maxStrips_) q.stripTickets.resize(maxStrips_);
    roomFor(q.setups, std::max(q.tris.size(), kBatchRoom));
    roomFor(q.setupCount, std::max(q.tris.size(), kBatchRoom));
    roomFor(q.setupDone, std::max(q.tris.size(), kBatchRoom) / kSetupChunk + 1);
    q.nextBin.store(0);
    q.drawnStrips = drawn_;
    // binQueue makes as many strips, from the same bottom row.
    strips_[index(tail)] = strips;
    binned_[index(tail)].store(kQueueUnbinned, std::memory_order_relaxed);
    q.binState = &binned_[index(tail)];
    for (uint32_t b = 0; b < strips; ++b) q.stripTickets[b] = posted_[b]++;
    // The next queue, free (at most kBatches - 1 are handed over), gets
    // room for the largest batch so far.
    maxTris_ = std::max(maxTris_, q.tris.size());
    maxCmds_ = std::max(maxCmds_, q.cmds.size());
    Queue& next = slot(tail + 1);
    roomFor(next.tris, std::max(kBatchRoom, maxTris_));
    roomFor(next.cmds, std::max(kBatchCommands, maxCmds_));
    if (wake) startWorkers();
    // Threads drawing the batch before may take its strips on into this one.
    if (tail != head_.load(std::memory_order_relaxed)) slot(tail - 1).later.store(&q, std::memory_order_release);
    tail_.store(tail + 1, std::memory_order_release);
    if (wake) {
      signal_.fetch_add(1, std::memory_order_release);
      signal_.notify_all();
    }
  }

  // The caller draws what is left of every batch, oldest first, then waits
  // for the workers still drawing and ends them all.
  void finishAll() {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    for (uint64_t n = head_.load(std::memory_order_relaxed); n != tail; ++n) {
      binOnce(n);
      runBins(slot(n));
    }
    // Every strip has been taken: this waits only for the workers still
    // drawing one, not for a worker the scheduler keeps waiting on a busy
    // machine (once the batches are ended it no longer joins them).
    end(tail);
  }

  // The batch the next items go into: the items queued so far are in it
  // or in the batches before it.
  uint64_t mark() const { return tail_.load(std::memory_order_relaxed); }

  // Whether every batch up to number n (a mark) is drawn; ends those that
  // are, without waiting for a worker still drawing. The batch still being
  // filled is drawn only when it is empty.
  bool drawnThrough(uint64_t n) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (n >= tail) {
      const Queue& q = slot(tail);
      if (!q.cmds.empty() || !q.tris.empty() || !q.lines.empty()) return false;
      n = tail;  // every handed-over batch, those before the filling one
    } else {
      n = n + 1;
    }
    for (uint64_t head = head_.load(std::memory_order_relaxed); head < n; ++head) {
      if (!finished(head)) return false;
      end(head + 1);
    }
    return true;
  }

  // After a flush (nothing handed over, nothing queued): the next batches
  // start again at the first queue, so each queue gets the same part of
  // every frame and keeps room for it.
  void rewind() {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const Queue& q = slot(tail);
    if (head_.load(std::memory_order_relaxed) == tail && q.cmds.empty() && q.tris.empty() && q.lines.empty())
      base_.store(tail, std::memory_order_relaxed);
  }

 private:
  static int32_t maxBottom(const Queue& q) {
    int32_t rows = 0;
    for (const DrawCommand& c : q.cmds) rows = std::max(rows, c.scissor.bottom);
    return rows;
  }

  // Every strip of batch n taken and nobody inside: nothing of it is left
  // to draw, once the batches before it are ended (a thread drawing a strip
  // on from the batch before is counted there).
  bool finished(uint64_t n) {
    Queue& q = slot(n);
    return q.nextBin.load() >= strips_[index(n)] && q.active.load() == 0;
  }

  // Batch n's queue.
  uint32_t index(uint64_t n) const { return uint32_t((n - base_.load(std::memory_order_relaxed)) % kBatches); }
  Queue& slot(uint64_t n) { return slots_[index(n)]; }

  // Batch n sorted into strips: the first thread to join it bins it (off
  // the caller, which queues on meanwhile), the others wait for that.
  void binOnce(uint64_t n) {
    Queue& q = slot(n);
    if (sortedIntoStrips(q)) return;
    uint32_t now;
    for (uint32_t spins = 0; (now = q.binState->load(std::memory_order_acquire)) != kQueueBinned; ++spins) {
      if (spins < 256)
        cpuRelax();
      else
        q.binState->wait(now, std::memory_order_acquire);
    }
  }

  // Room for n items, with as much again to spare when it has to grow, so
  // that batches a little larger than the largest so far still fit.
  template <typename V>
  static void roomFor(V& v, size_t n) {
    if (v.capacity() < n) v.reserve(2 * n);
  }

  // Ends every batch before number n: no worker joins them any more, and
  // once those inside have left the queues are emptied for refilling.
  void end(uint64_t n) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    head_.store(n);
    for (uint64_t k = head; k != n; ++k) {
      Queue& q = slot(k);
      for (uint32_t spins = 0; q.active.load() != 0; ++spins)
        if (spins >= 64) std::this_thread::yield();
      q.clear();
    }
  }

  void startWorkers() {
    if (!workers_.empty()) return;
    stop_.store(false);
    for (uint32_t i = 1; i < count_; ++i) workers_.emplace_back([this] { workerLoop(); });
  }

  void stopWorkers() {
    stop_.store(true);
    signal_.fetch_add(1);
    signal_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  void workerLoop() {
    prepareDrawingThread();
    uint64_t next = 0;
    for (;;) {
      const uint32_t signal = signal_.load(std::memory_order_acquire);
      if (stop_.load()) return;
      next = std::max(next, head_.load());
      if (next < tail_.load(std::memory_order_acquire)) {
        Queue& q = slot(next);
        // Joining: counted first, then the batch checked to be still open,
        // so that end() either sees the count or this sees the batch ended.
        q.active.fetch_add(1);
        if (head_.load() <= next) {
          binOnce(next);
          runBins(q);
        }
        q.active.fetch_sub(1);
        ++next;
        continue;
      }
      // Nothing to draw: watch for a while (batches of a frame come in
      // quick succession), then sleep until the next is handed over.
      for (uint32_t spins = 0; spins < kWatchSpins && signal_.load(std::memory_order_relaxed) == signal; ++spins)
        cpuRelax();
      signal_.wait(signal);
    }
  }

  static constexpr uint32_t kWatchSpins = 4096;  // some 10 to 50 us

  uint32_t count_ = coreCount();
  Queue slots_[kBatches];
  std::atomic<uint64_t> head_{0}, tail_{0};  // written by the caller alone
  std::atomic<uint64_t> base_{0};  // batch number of the first queue (changed while none is handed over)
  // Per strip: how many batches that cover it were handed over (the
  // caller's) and how many have drawn it (any thread's).
  uint32_t posted_[kMaxStrips] = {};
  std::atomic<uint32_t> drawn_[kMaxStrips] = {};
  // Per queue: its batch's strips (the caller's count) and whether it is
  // binned yet.
  uint32_t strips_[kBatches] = {};
  uint32_t maxStrips_ = 0;
  size_t maxTris_ = 0, maxCmds_ = 0;
  std::atomic<uint32_t> binned_[kBatches] = {};
  std::vector<std::thread> workers_;
  std::atomic<uint32_t> signal_{0};  // bumped for each batch handed over and to stop
  std::atomic<bool> stop_{false};
};

// Draws are queued into one queue while the workers may be drawing the ones
// queued before: a queue that has grown past kHandOffTris or kHandOffPixels
// is handed over at the end of a draw, so drawing overlaps the caller's
// work on the next draws. A strip of a batch is drawn only after the same
// strip of the batch before, and within a batch in submission order, so
// the pixels are those of a single flush.
struct Rasteriser {
  Pool pool;

  Queue& queue() { return pool.filling(); }

  void flush() {
    Queue& q = queue();
    if (!q.cmds.empty()) {
      if (!pool.roomToHandOver()) pool.finishAll();
      pool.handOver(pool.threadCount() > 1 && (pool.anyOpen() || q.pixels >= kParallelPixels));
    }
    if (pool.anyOpen()) pool.finishAll();
    pool.rewind();
  }

  // Hands the queue over without waiting; the workers draw it while the
  // caller goes on.
  void submit() {
    Queue& q = queue();
    if (pool.threadCount() == 1) {
      flush();
      return;
    }
    if (q.cmds.empty()) return;
    if (!pool.roomToHandOver()) pool.finishAll();
    pool.handOver(true);
  }

  // After a draw, fill or clear has been queued.
  void queued() {
    Queue& q = queue();
    if (pool.threadCount() == 1 || (q.tris.size() < kHandOffTris && q.pixels < kHandOffPixels)) return;
    // With every batch still being drawn (workers the scheduler keeps
    // waiting), the caller draws with them rather than let this queue grow
    // past the room kept for it, which would allocate on busy machines.
    if (!pool.roomToHandOver()) pool.finishAll();
    pool.handOver(true);
  }
  // Work still queued at exit is dropped: the surfaces it names may be gone.
};

Rasteriser& rasteriser() {
  static Rasteriser r;
  return r;
}

bool validFormat(RASTER_FORMAT f) { return f >= RASTER_FORMAT_RGB565 && f < RASTER_FORMAT_COUNT; }

// What a surface is used for decides whether PAL8 is allowed.
enum SurfaceUse { USE_TARGET, USE_TEXTURE, USE_FILL };

bool validSurface(const RASTER_SURFACE& s, SurfaceUse use) {
  if (!s.pixels || s.width <= 0 || s.height <= 0 || s.width > kMaxSide || s.height > kMaxSide) return false;
  if (!validFormat(s.format)) return false;
  if (s.format == RASTER_FORMAT_PAL8 && (use == USE_TARGET || (use == USE_TEXTURE && !s.palette))) return false;
  return int64_t(s.pitch) >= int64_t(s.width) * raster_BytesPerPixel(s.format);
}

bool validDepth(const RASTER_DEPTH& d) {
  return d.values && d.width > 0 && d.height > 0 && d.width <= kMaxSide && d.height <= kMaxSide &&
         d.pitch >= d.width;
}

Rect intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool emptyRect(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// A caller's rectangle clipped to [0, w) x [0, h); null = all of it.
Rect clipRect(const RASTER_RECT* r, int32_t w, int32_t h) {
  Rect all{0, 0, w, h};
  if (!r) return all;
  return intersect(all, Rect{r->left, r->top, r->right, r->bottom});
}

Rect viewportRect(const RASTER_VIEWPORT& v) {
  const int64_t right = int64_t(v.x) + std::max(v.width, 0), bottom = int64_t(v.y) + std::max(v.height, 0);
  return Rect{v.x, v.y, int32_t(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
              int32_t(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX))};
}

uint32_t primitiveCount(RASTER_PRIMITIVE p, uint32_t n) {
  switch (p) {
    case RASTER_PRIMITIVE_TRIANGLELIST: return n / 3;
    case RASTER_PRIMITIVE_TRIANGLESTRIP:
    case RASTER_PRIMITIVE_TRIANGLEFAN: return n >= 3 ? n - 2 : 0;
    case RASTER_PRIMITIVE_LINELIST: return n / 2;
    case RASTER_PRIMITIVE_LINESTRIP: return n >= 2 ? n - 1 : 0;
  }
  return 0;
}

void pushCommand(Rasteriser& r, const DrawCommand& c, uint64_t pixels) {
  r.queue().cmds.push_back(c);
  r.queue().pixels += pixels;
  if (r.queue().tris.size() >= kMaxQueuedTris || r.queue().lines.size() >= kMaxQueuedTris ||
      r.queue().cmds.size() >= kMaxQueuedCommands)
    r.flush();
  else
    r.queued();
}

// Queues a fill or depth clear over its scissor, counting the rectangle's
// pixels; an empty rectangle queues nothing.
void pushRectCommand(const DrawCommand& c) {
  if (emptyRect(c.scissor)) return;
  pushCommand(rasteriser(), c, uint64_t(c.scissor.right - c.scissor.left) * uint64_t(c.scissor.bottom - c.scissor.top));
}

}  // namespace

RASTER_STATE raster_StateDefault() {
  RASTER_STATE s{};
  s.shade = RASTER_SHADE_GOURAUD;
  s.zEnable = true;
  s.zWrite = true;
  s.zFunc = RASTER_CMP_LESSEQUAL;
  s.zBias = 0;
  s.alphaTestEnable = false;
  s.alphaFunc = RASTER_CMP_ALWAYS;
  s.alphaRef = 0;
  s.blendEnable = false;
  s.srcBlend = RASTER_BLEND_ONE;
  s.destBlend = RASTER_BLEND_ZERO;
  s.fogEnable = false;
  s.fogColour = 0;
  s.dither = true;
  s.addressU = RASTER_ADDRESS_WRAP;
  s.addressV = RASTER_ADDRESS_WRAP;
  s.colourOp = RASTER_TEXOP_MODULATE;
  s.colourArg1 = RASTER_TEXARG_TEXTURE;
  s.colourArg2 = RASTER_TEXARG_DIFFUSE;
  s.alphaOp = RASTER_TEXOP_SELECTARG1;
  s.alphaArg1 = RASTER_TEXARG_TEXTURE;
  s.alphaArg2 = RASTER_TEXARG_DIFFUSE;
  s.minFilter = RASTER_FILTER_POINT;
  s.magFilter = RASTER_FILTER_POINT;
  s.mipFilter = RASTER_MIPFILTER_NONE;
  s.texture = nullptr;
  return s;
}

int32_t raster_BytesPerPixel(RASTER_FORMAT f) {
  switch (f) {
    case RASTER_FORMAT_RGB565:
    case RASTER_FORMAT_XRGB1555:
    case RASTER_FORMAT_ARGB1555:
    case RASTER_FORMAT_ARGB4444: return 2;
    case RASTER_FORMAT_XRGB8888:
    case RASTER_FORMAT_ARGB8888: return 4;
    case RASTER_FORMAT_PAL8: return 1;
    default: return 0;
  }
}

int32_t raster_Draw(const RASTER_SURFACE* target, const RASTER_DEPTH* depth, const RASTER_VIEWPORT* viewport,
                    const RASTER_STATE* state, RASTER_PRIMITIVE primitive, const RASTER_VERTEX* vertices,
                    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags) {
  if (!target || !viewport || !state || !validSurface(*target, USE_TARGET)) return RASTER_ERROR_INVALID_ARGUMENT;
  if (depth && !validDepth(*depth)) return RASTER_ERROR_INVALID_ARGUMENT;
  if (primitive < RASTER_PRIMITIVE_TRIANGLELIST || primitive > RASTER_PRIMITIVE_LINESTRIP)
    return RASTER_ERROR_INVALID_ARGUMENT;
  if (vertexCount > 0 && !vertices) return RASTER_ERROR_INVALID_ARGUMENT;
  const uint32_t count = indices ? indexCount : vertexCount;
  if (indices)
    for (uint32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= vertexCount) return RASTER_ERROR_BAD_INDEX;

  DrawCommand c{};
  c.kind = CMD_DRAW;
  c.target = *target;
  c.hasDepth = depth && state->zEnable;
  if (c.hasDepth) c.depth = *depth;
  c.state = *state;
  if (const RASTER_TEXTURE* tex = state->texture) {
    if (tex->levelCount == 0 || tex->levelCount > RASTER_MAX_LEVELS) return RASTER_ERROR_BAD_TEXTURE;
    c.texFormat = tex->levels[0].format;
    c.levelCount = tex->levelCount;
    for (uint32_t i = 0; i < tex->levelCount; ++i) {
      const RASTER_SURFACE& s = tex->levels[i];
      if (!validSurface(s, USE_TEXTURE) || s.format != c.texFormat) return RASTER_ERROR_BAD_TEXTURE;
      Level& l = c.levels[i];
      l.pixels = s.pixels;
      l.width = s.width;
      l.height = s.height;
      l.pitch = s.pitch;
      l.wrapMaskU = (s.width & (s.width - 1)) == 0 ? s.width - 1 : -1;
      l.wrapMaskV = (s.height & (s.height - 1)) == 0 ? s.height - 1 : -1;
      l.fwidth = float(s.width);
      l.fheight = float(s.height);
      l.palette = s.palette;
    }
  }
  c.state.texture = nullptr;
  if (recording())
    recordDraw(*target, c.hasDepth ? depth : nullptr, *viewport, *state, primitive, vertices, vertexCount, indices,
               indexCount, flags);

  const uint32_t prims = primitiveCount(primitive, count);
  if (prims == 0) return 0;
  const int32_t result = int32_t(std::min<uint32_t>(prims, INT32_MAX));

  Rect scissor = intersect(Rect{0, 0, target->width, target->height}, viewportRect(*viewport));
  if (c.hasDepth) scissor = intersect(scissor, Rect{0, 0, depth->width, depth->height});
  if (emptyRect(scissor)) return result;
  c.scissor = scissor;
  prepareDraw(c);
  Rasteriser& r = rasteriser();
  const bool noClip = (flags & RASTER_DRAW_NOCLIP) != 0;
  auto vtx = [&](uint32_t i) -> const RASTER_VERTEX& { return vertices[indices ? indices[i] : i]; };
  // A draw too large for the queue is queued in parts, flushing in between.
  auto beginPart = [&] {
    c.firstTri = uint32_t(r.queue().tris.size());
    c.firstLine = uint32_t(r.queue().lines.size());
  };
  auto endPart = [&] {
    c.endTri = uint32_t(r.queue().tris.size());
    c.endLine = uint32_t(r.queue().lines.size());
    if (c.endTri == c.firstTri && c.endLine == c.firstLine) return;
    uint64_t pixels = uint64_t(c.endLine - c.firstLine) * 64;
    for (uint32_t i = c.firstTri; i < c.endTri; ++i) {
      const RawTri& t = r.queue().tris[i];
      pixels += uint64_t(t.xmax - t.xmin) * uint64_t(t.ymax - t.ymin);
    }
    pushCommand(r, c, pixels);
  };
  beginPart();
  for (uint32_t i = 0; i < prims; ++i) {
    const uint32_t cmdIndex = uint32_t(r.queue().cmds.size());
    switch (primitive) {
      case RASTER_PRIMITIVE_TRIANGLELIST:
        queueTriangle(c, cmdIndex, vtx(3 * i), vtx(3 * i + 1), vtx(3 * i + 2), vtx(3 * i).diffuse, noClip,
                      r.queue().tris);
        break;
      case RASTER_PRIMITIVE_TRIANGLESTRIP:
        queueTriangle(c, cmdIndex, vtx(i), vtx(i + 1), vtx(i + 2), vtx(i).diffuse, noClip, r.queue().tris);
        break;
      case RASTER_PRIMITIVE_TRIANGLEFAN:
        queueTriangle(c, cmdIndex, vtx(0), vtx(i + 1), vtx(i + 2), vtx(i + 1).diffuse, noClip, r.queue().tris);
        break;
      case RASTER_PRIMITIVE_LINELIST:
        setupLine(c, cmdIndex, vtx(2 * i), vtx(2 * i + 1), vtx(2 * i).diffuse, noClip, r.queue().lines);
        break;
      case RASTER_PRIMITIVE_LINESTRIP:
        setupLine(c, cmdIndex, vtx(i), vtx(i + 1), vtx(i).diffuse, noClip, r.queue().lines);
        break;
    }
    if (r.queue().tris.size() >= kMaxQueuedTris || r.queue().lines.size() >= kMaxQueuedTris) {
      endPart();
      r.flush();
      beginPart();
    } else if (r.queue().tris.size() - c.firstTri >= kPartTris) {
      // A large draw is queued in parts too, so that its first triangles
      // can be handed to the workers while the rest are checked.
      endPart();
      beginPart();
    }
  }
  endPart();
  return result;
}

int32_t raster_Fill(const RASTER_SURFACE* target, const RASTER_RECT* rect, uint32_t rawPixel) {
  if (!target || !validSurface(*target, USE_FILL)) return RASTER_ERROR_INVALID_ARGUMENT;
  if (recording()) recordFill(*target, rect, rawPixel);
  DrawCommand c{};
  c.kind = CMD_FILL;
  c.target = *target;
  c.scissor = clipRect(rect, target->width, target->height);
  c.fillValue = rawPixel;
  pushRectCommand(c);
  return RASTER_OK;
}

int32_t raster_ClearDepth(const RASTER_DEPTH* depth, const RASTER_RECT* rect, float value) {
  if (!depth || !validDepth(*depth)) return RASTER_ERROR_INVALID_ARGUMENT;
  if (recording()) recordClear(*depth, rect, value);
  DrawCommand c{};
  c.kind = CMD_CLEARDEPTH;
  c.depth = *depth;
  c.scissor = clipRect(rect, depth->width, depth->height);
  c.clearValue = value;
  pushRectCommand(c);
  return RASTER_OK;
}

int32_t raster_CopyOut(const RASTER_SURFACE* source, void* dest, int32_t destPitch, int32_t destWidth,
                       int32_t destHeight, const uint32_t* table) {
  if (!source || !dest || !validSurface(*source, USE_FILL)) return RASTER_ERROR_INVALID_ARGUMENT;
  const int32_t bpp = raster_BytesPerPixel(source->format);
  if (table && bpp != 2) return RASTER_ERROR_INVALID_ARGUMENT;
  if (destWidth <= 0 || destHeight <= 0 || destWidth > kMaxSide || destHeight > kMaxSide)
    return RASTER_ERROR_INVALID_ARGUMENT;
  if (int64_t(destPitch) < int64_t(destWidth) * (table ? 4 : bpp)) return RASTER_ERROR_INVALID_ARGUMENT;
  DrawCommand c{};
  c.kind = CMD_COPY;
  c.target = *source;
  c.scissor = Rect{0, 0, source->width, source->height};
  c.copyPixels = static_cast<uint8_t*>(dest);
  c.copyPitch = destPitch;
  c.copyWidth = destWidth;
  c.copyHeight = destHeight;
  c.copyTable = table;
  pushRectCommand(c);
  return RASTER_OK;
}

namespace {

// Nearest sampling of a scaled copy: block pixel i of `block` takes source
// pixel floor((2i + 1) * source / (2 * block)), the source pixel under the
// centre of the block pixel's share; exact, in integers.
struct Nearest {
  int64_t source, block;
  Nearest(int32_t s, int32_t b) : source(s), block(b) {}
  int32_t sourceOf(int32_t i) const { return int32_t((2 * int64_t(i) + 1) * source / (2 * block)); }
  // The first block pixel whose source pixel is at least s (block when none).
  int32_t firstAt(int32_t s) const {
    const int64_t over = 2 * block * s - source;  // (2i + 1) * source >= 2 * block * s
    if (over <= 0) return 0;
    return int32_t(std::min<int64_t>((over + 2 * source - 1) / (2 * source), block));
  }
};

// One block row from source row `from`, stepping along the source without
// a division per pixel.
template <typename Pixel, bool kTable>
void scaledRow(const uint8_t* from, uint8_t* to, const Nearest& x, const uint32_t* table) {
  const int64_t den = 2 * x.block, whole = (2 * x.source) / den, part = (2 * x.source) % den;
  int64_t sx = x.source / den, rest = x.source % den;  // for i = 0: source / (2 * block)
  for (int64_t i = 0; i < x.block; ++i) {
    if constexpr (kTable) {
      uint16_t v;
      std::memcpy(&v, from + 2 * sx, 2);
      const uint32_t out = table[v];
      std::memcpy(to + 4 * i, &out, 4);
    } else {
      std::memcpy(to + int64_t(sizeof(Pixel)) * i, from + int64_t(sizeof(Pixel)) * sx, sizeof(Pixel));
    }
    sx += whole;
    rest += part;
    if (rest >= den) {
      rest -= den;
      ++sx;
    }
  }
}

}  // namespace

void raster::copyRows(const DrawCommand& c, int32_t rowBegin, int32_t rowEnd) {
  const int32_t y0 = std::max(c.scissor.top, rowBegin), y1 = std::min(c.scissor.bottom, rowEnd);
  if (y0 >= y1) return;
  const int32_t bpp = raster_BytesPerPixel(c.target.format);
  const int32_t sourceWidth = c.scissor.right - c.scissor.left;
  const int32_t sourceHeight = c.scissor.bottom - c.scissor.top;
  if (c.copyWidth != sourceWidth || c.copyHeight != sourceHeight) {
    // The block rows whose nearest source row lies in this strip.
    const Nearest x(sourceWidth, c.copyWidth), y(sourceHeight, c.copyHeight);
    for (int32_t i = y.firstAt(y0), end = y.firstAt(y1); i < end; ++i) {
      const uint8_t* from = c.target.pixels + int64_t(y.sourceOf(i)) * c.target.pitch;
      uint8_t* to = c.copyPixels + int64_t(i) * c.copyPitch;
      if (c.copyTable) scaledRow<uint16_t, true>(from, to, x, c.copyTable);
      else if (bpp == 1) scaledRow<uint8_t, false>(from, to, x, nullptr);
      else if (bpp == 2) scaledRow<uint16_t, false>(from, to, x, nullptr);
      else scaledRow<uint32_t, false>(from, to, x, nullptr);
    }
    return;
  }
  const size_t width = size_t(sourceWidth);
  const size_t rowBytes = width * size_t(bpp);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* from = c.target.pixels + int64_t(y) * c.target.pitch;
    uint8_t* to = c.copyPixels + int64_t(y) * c.copyPitch;
    if (!c.copyTable) {
      std::memcpy(to, from, rowBytes);
      continue;
    }
    for (size_t x = 0; x < width; ++x) {
      uint16_t v;
      std::memcpy(&v, from + 2 * x, 2);
      const uint32_t out = c.copyTable[v];
      std::memcpy(to + 4 * x, &out, 4);
    }
  }
}

void raster_Flush() { rasteriser().flush(); }

void raster_Submit() { rasteriser().submit(); }

uint64_t raster_Mark() { return rasteriser().pool.mark(); }

bool raster_Drawn(uint64_t mark) { return rasteriser().pool.drawnThrough(mark); }

void raster_SetThreadCount(uint32_t count) {
  Rasteriser& r = rasteriser();
  r.flush();
  r.pool.setThreadCount(count);
}

uint32_t raster_GetThreadCount() { return rasteriser().pool.threadCount(); }

namespace {
RASTER_PATH bestPath() { return avx2Supported() ? RASTER_PATH_AVX2 : RASTER_PATH_SSE2; }
// Set by the caller's thread only (draws are queued from it), read when a
// draw is prepared.
RASTER_PATH g_path = RASTER_PATH_BEST;
}  // namespace

RASTER_PATH raster::pixelPath() {
  if (g_path == RASTER_PATH_BEST) g_path = bestPath();
  return g_path;
}

bool raster_SetPath(RASTER_PATH path) {
  if (path == RASTER_PATH_BEST) path = bestPath();
  if (path != RASTER_PATH_SSE2 && path != RASTER_PATH_AVX2) return false;
  if (path == RASTER_PATH_AVX2 && !avx2Supported()) return false;
  rasteriser().flush();
  g_path = path;
  return true;
}

RASTER_PATH raster_GetPath() { return pixelPath(); }
