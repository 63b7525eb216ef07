// Frame recordings of the rasteriser: capture, file format and replay.
#include "Host/Display/Raster/RasterRecord.h"

#include <cstdio>
#include <cstring>

#include "Host/Display/Raster/RasterInternal.h"

namespace {

// Eight bytes with no terminating zero, so it is written and compared by length and never as a C
// string.
constexpr char kMagic[8] = {'K', 'T', 'R', 'A', 'S', 'T', 'E', 'R'};
constexpr uint32_t kVersion = 1;
// The file's form of texture index -1. The decoder allows at most kMaxTextures textures, so no
// real index can reach this value.
constexpr uint32_t kNoTexture = 0xFFFFFFFFu;
// Sides up to this make a level at most 2^28 texels, which keeps the decoder's byte counts and its
// conversions to int32_t from overflowing.
constexpr int32_t kMaxSide = 16384;
constexpr uint32_t kMaxTextures = 1u << 16;
// The word order in stateWords, the limits and names in readState and the assignments there must
// all agree. A list left too short still compiles, because the language fills the gap with 0, and
// a limit of 0 accepts anything.
constexpr uint32_t kStateWords = 25;  // RASTER_STATE without its texture pointer
constexpr uint32_t kPaletteEntries = 256;

// ---- capture

struct Capture {
  // Owned by the caller of rasterrec_Start and written by every accepted hook call, so it must
  // outlive the capture. Null means that no recording runs.
  RasterRecording* out = nullptr;
  // Serves only as an identity to compare with; the capture never reads pixels through it.
  const uint8_t* target = nullptr;  // pixels of the recorded target, null until the first call
};
// One capture for the whole program, held without a lock, so start, stop and the hooks have to be
// called one at a time.
Capture g_capture;

// Tells whether a call belongs to the recording, which covers a single target. The first call
// adopts its surface and fixes the recording's size and format; later calls must match pixels,
// size and format. Pitch is not compared. A recording must be running, since out is dereferenced
// unchecked.
bool sameTarget(const RASTER_SURFACE& s) {
  RasterRecording& r = *g_capture.out;
  if (!g_capture.target) {
    g_capture.target = s.pixels;
    r.width = s.width;
    r.height = s.height;
    r.format = s.format;
  }
  return s.pixels == g_capture.target && s.width == r.width && s.height == r.height && s.format == r.format;
}

// Copies a level without its row padding. With 3 pixels of 2 bytes and a pitch of 8, row 1 is read
// at offset 8 and stored at offset 6. Equal images therefore compare equal whatever their pitch,
// and the file needs no pitch.
std::vector<uint8_t> packedLevel(const RASTER_SURFACE& s) {
  const size_t row = size_t(s.width) * size_t(raster_BytesPerPixel(s.format));
  std::vector<uint8_t> out(row * size_t(s.height));
  // The row offset is computed in 64 bits, so a large surface cannot overflow the product.
  for (int32_t y = 0; y < s.height; ++y) std::memcpy(&out[row * size_t(y)], s.pixels + int64_t(y) * s.pitch, row);
  return out;
}

// The recording's index of a texture, added on first use. A texture is the
// same one when its size, format, level count and every level's texels are.
int32_t textureIndex(const RASTER_TEXTURE& t) {
  RasterRecording& r = *g_capture.out;
  std::vector<std::vector<uint8_t>> levels;
  // Packed before the search because textures are matched by content, not address: one rewritten
  // between two draws gets a second entry, while an unchanged copy elsewhere finds the first. The
  // price is a full copy of the texture for each textured draw.
  for (uint32_t i = 0; i < t.levelCount; ++i) levels.push_back(packedLevel(t.levels[i]));
  // Level 0 speaks for the whole texture: its format and palette are the ones compared and stored.
  const RASTER_SURFACE& l0 = t.levels[0];
  for (size_t k = 0; k < r.textures.size(); ++k) {
    const RasterRecordTexture& e = r.textures[k];
    // Equal level counts are also what makes e.levels[i] a valid index in the loop below.
    if (e.format != l0.format || e.levels.size() != t.levelCount) continue;
    // Sizes are compared as well as bytes, because a 2 x 8 and a 4 x 4 level hold the same number
    // of texels.
    bool same = true;
    for (uint32_t i = 0; same && i < t.levelCount; ++i)
      same = e.levels[i].width == t.levels[i].width && e.levels[i].height == t.levels[i].height &&
             e.levels[i].pixels == levels[i];
    // Equal indices under a different palette give a different picture, so they count as another
    // texture. The formats already match here, so e.palette holds its 256 entries.
    if (same && l0.format == RASTER_FORMAT_PAL8)
      same = std::memcmp(e.palette.data(), l0.palette, kPaletteEntries * 4) == 0;
    if (same) return int32_t(k);
  }
  RasterRecordTexture e;
  e.format = l0.format;
  // The packed levels can be moved out now, as the search that compared them is over.
  for (uint32_t i = 0; i < t.levelCount; ++i)
    e.levels.push_back({t.levels[i].width, t.levels[i].height, std::move(levels[i])});
  if (l0.format == RASTER_FORMAT_PAL8) e.palette.assign(l0.palette, l0.palette + kPaletteEntries);
  r.textures.push_back(std::move(e));
  // Textures are only appended during a capture, so indices already stored in items stay valid.
  return int32_t(r.textures.size() - 1);
}

// ---- bytes

void put32(std::vector<uint8_t>& b, uint32_t v) {
  // Least significant byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void putF(std::vector<uint8_t>& b, float f) {
  uint32_t v;
  // The bits are copied, not converted, so negative zero, infinities and NaNs come back as they
  // were.
  std::memcpy(&v, &f, 4);
  put32(b, v);
}

// Flattens the state into the order the file uses; w must have room for kStateWords values. A
// negative zBias travels as its two's complement, so -1 becomes 0xFFFFFFFF and readState casts it
// back.
void stateWords(const RASTER_STATE& s, uint32_t* w) {
  const uint32_t words[kStateWords] = {
      uint32_t(s.shade),     s.zEnable,           s.zWrite,           uint32_t(s.zFunc),      uint32_t(s.zBias),
      s.alphaTestEnable,     uint32_t(s.alphaFunc), s.alphaRef,       s.blendEnable,          uint32_t(s.srcBlend),
      uint32_t(s.destBlend), s.fogEnable,         s.fogColour,        s.dither,               uint32_t(s.addressU),
      uint32_t(s.addressV),  uint32_t(s.colourOp), uint32_t(s.colourArg1), uint32_t(s.colourArg2),
      uint32_t(s.alphaOp),   uint32_t(s.alphaArg1), uint32_t(s.alphaArg2), uint32_t(s.minFilter),
      uint32_t(s.magFilter), uint32_t(s.mipFilter)};
  std::memcpy(w, words, sizeof words);
}

// Reads little-endian values, failing once it would pass the end.
struct Reader {
  // Borrowed from the caller of the decoder. p and left always move together, so left is the
  // number of bytes that may still be read at p.
  const uint8_t* p;
  size_t left;
  std::string* error;
  // Sticky: once false, further reads consume nothing. Callers can thus read several values and
  // test once afterwards.
  bool ok = true;

  // Keeps the first message, since later failures are usually consequences of it. It always
  // returns false so that a caller can report and leave in one statement.
  bool fail(const std::string& what) {
    if (ok && error) *error = what;
    ok = false;
    return false;
  }
  bool bytes(void* out, size_t n, const char* what) {
    if (!ok) return false;
    // The length is compared with what is left before the pointer moves, so p is never advanced
    // past the end. On failure out keeps its old contents.
    if (n > left) return fail(std::string("truncated: ") + what + " runs past the end of the file");
    std::memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
  }
  uint32_t u32(const char* what) {
    // Zeroed first because a failed read leaves the array alone; the caller then gets 0 rather
    // than an indeterminate value.
    uint8_t b[4] = {0, 0, 0, 0};
    bytes(b, 4, what);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  float f32(const char* what) {
    const uint32_t v = u32(what);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
};

bool inRange(uint32_t v, uint32_t count) { return v < count; }

// Reads all the words, checks them and only then writes s, so a refused state leaves s untouched.
// The item number is used only in the message.
bool readState(Reader& r, RASTER_STATE& s, size_t item) {
  uint32_t w[kStateWords];
  for (uint32_t& x : w) x = r.u32("a draw's state");
  if (!r.ok) return false;
  // Limits are exclusive, hence the last enumerator plus one. An enumerator added after one of
  // these would be refused until the limit here names it.
  const uint32_t cmp = RASTER_CMP_ALWAYS + 1, blend = RASTER_BLEND_INVDESTCOLOR + 1, op = RASTER_TEXOP_MODULATE + 1,
                 arg = RASTER_TEXARG_CURRENT + 1;
  // 0: any value (bias, reference and fog colour are taken as they come).
  const uint32_t limits[kStateWords] = {2, 2, 2,  cmp, 0,   2,   cmp, 0,   2, blend, blend, 2, 0,
                                        2, 2, 2,  op,  arg, arg, op,  arg, arg, 2,   2,     3};
  static const char* const names[kStateWords] = {
      "shade mode", "z enable", "z write", "z function", "z bias", "alpha test", "alpha function", "alpha reference",
      "blend enable", "source blend", "destination blend", "fog enable", "fog colour", "dither", "address u",
      "address v", "colour operation", "colour argument 1", "colour argument 2", "alpha operation",
      "alpha argument 1", "alpha argument 2", "minification filter", "magnification filter", "mip filter"};
  for (uint32_t i = 0; i < kStateWords; ++i)
    if (limits[i] && !inRange(w[i], limits[i]))
      return r.fail("item " + std::to_string(item) + ": " + names[i] + " " + std::to_string(w[i]) + " out of range");
  // Starts from the defaults so that a field the file does not carry still has a defined value.
  s = raster_StateDefault();
  s.shade = RASTER_SHADE(w[0]);
  s.zEnable = w[1], s.zWrite = w[2], s.zFunc = RASTER_CMP(w[3]), s.zBias = int32_t(w[4]);
  s.alphaTestEnable = w[5], s.alphaFunc = RASTER_CMP(w[6]), s.alphaRef = w[7];
  s.blendEnable = w[8], s.srcBlend = RASTER_BLEND(w[9]), s.destBlend = RASTER_BLEND(w[10]);
  s.fogEnable = w[11], s.fogColour = w[12], s.dither = w[13];
  s.addressU = RASTER_ADDRESS(w[14]), s.addressV = RASTER_ADDRESS(w[15]);
  s.colourOp = RASTER_TEXOP(w[16]), s.colourArg1 = RASTER_TEXARG(w[17]), s.colourArg2 = RASTER_TEXARG(w[18]);
  s.alphaOp = RASTER_TEXOP(w[19]), s.alphaArg1 = RASTER_TEXARG(w[20]), s.alphaArg2 = RASTER_TEXARG(w[21]);
  s.minFilter = RASTER_FILTER(w[22]), s.magFilter = RASTER_FILTER(w[23]), s.mipFilter = RASTER_MIPFILTER(w[24]);
  // A pointer means nothing in a file. The item keeps a texture index, which the replay turns back
  // into a pointer.
  s.texture = nullptr;
  return true;
}

// Any four values are accepted; the coordinates are not checked against the target or against each
// other.
bool readRect(Reader& r, RASTER_RECT& rect) {
  rect.left = int32_t(r.u32("a rectangle"));
  rect.top = int32_t(r.u32("a rectangle"));
  rect.right = int32_t(r.u32("a rectangle"));
  rect.bottom = int32_t(r.u32("a rectangle"));
  return r.ok;
}

}  // namespace

// ---- capture hooks called by the rasteriser's entry points

namespace raster {

bool recording() { return g_capture.out != nullptr; }

void recordDraw(const RASTER_SURFACE& target, const RASTER_DEPTH* depth, const RASTER_VIEWPORT& viewport,
                const RASTER_STATE& state, RASTER_PRIMITIVE primitive, const RASTER_VERTEX* vertices,
                uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags) {
  // A draw to another target is dropped before its texture is looked at, so the recording gains no
  // texture that only such draws use.
  if (!sameTarget(target)) return;
  RasterRecording& r = *g_capture.out;
  // Never reset during a capture: one draw or clear with a depth buffer is enough for the replay
  // to need one.
  if (depth) r.hasDepth = true;
  RasterRecordItem item;
  item.kind = RASTER_RECORD_DRAW;
  item.primitive = primitive;
  item.flags = flags;
  item.viewport = viewport;
  item.state = state;
  // The texture belongs to the caller and may be gone by the time of the replay; the index below
  // replaces it.
  item.state.texture = nullptr;
  if (!depth) item.state.zEnable = false;  // the replay's target has a depth buffer
  item.texture = state.texture ? textureIndex(*state.texture) : -1;
  const uint32_t n = indices ? indexCount : vertexCount;
  item.vertices.resize(n);
  // Indices are resolved here, so the file holds plain vertex runs. Four vertices with indices 0 1
  // 2 2 1 3 are stored as six, shared ones repeated.
  for (uint32_t i = 0; i < n; ++i) item.vertices[i] = vertices[indices ? indices[i] : i];
  r.items.push_back(std::move(item));
}

void recordFill(const RASTER_SURFACE& target, const RASTER_RECT* rect, uint32_t value) {
  if (!sameTarget(target)) return;
  RasterRecordItem item;
  item.kind = RASTER_RECORD_FILL;
  // A null rectangle means the whole surface; it is written out in full because the file has no
  // form for null.
  item.rect = rect ? *rect : RASTER_RECT{0, 0, target.width, target.height};
  item.fillValue = value;
  g_capture.out->items.push_back(std::move(item));
}

void recordClear(const RASTER_DEPTH& depth, const RASTER_RECT* rect, float value) {
  RasterRecording& r = *g_capture.out;
  // A clear carries no colour target, so only its size can tell whether it belongs. Before the
  // first draw or fill there is nothing to compare with, and a clear of any size is kept.
  if (g_capture.target && (depth.width != r.width || depth.height != r.height)) return;
  RasterRecordItem item;
  item.kind = RASTER_RECORD_CLEAR;
  item.rect = rect ? *rect : RASTER_RECT{0, 0, depth.width, depth.height};
  item.clearValue = value;
  r.hasDepth = true;
  r.items.push_back(std::move(item));
}

}  // namespace raster

// Ends a capture that is still running, then empties out and records into it. A null out only
// stops.
void rasterrec_Start(RasterRecording* out) {
  g_capture = Capture{};
  if (!out) return;
  *out = RasterRecording{};
  // Set last, since this is what makes recording() true.
  g_capture.out = out;
}

// Only forgets the pointers; what was captured stays in the caller's recording.
void rasterrec_Stop() { g_capture = Capture{}; }

// The order of the writes is the file format, and rasterrec_Decode must read in the same order.
// The magic and six words make a 32-byte head; textures follow, then the item count and the items.
// An empty recording takes 36 bytes.
std::vector<uint8_t> rasterrec_Encode(const RasterRecording& rec) {
  std::vector<uint8_t> b(kMagic, kMagic + 8);
  put32(b, kVersion);
  put32(b, uint32_t(rec.width));
  put32(b, uint32_t(rec.height));
  put32(b, uint32_t(rec.format));
  put32(b, rec.hasDepth ? 1 : 0);
  put32(b, uint32_t(rec.textures.size()));
  for (const RasterRecordTexture& t : rec.textures) {
    put32(b, uint32_t(t.format));
    put32(b, uint32_t(t.levels.size()));
    for (const RasterRecordTexture::Level& l : t.levels) {
      put32(b, uint32_t(l.width));
      put32(b, uint32_t(l.height));
      // No byte count is stored: the decoder derives it from size and format, so the pixels must
      // be packed without padding, as packedLevel leaves them.
      b.insert(b.end(), l.pixels.begin(), l.pixels.end());
    }
    if (t.format == RASTER_FORMAT_PAL8)
      for (uint32_t i = 0; i < kPaletteEntries; ++i) put32(b, i < t.palette.size() ? t.palette[i] : 0);
  }
  put32(b, uint32_t(rec.items.size()));
  for (const RasterRecordItem& it : rec.items) {
    put32(b, it.kind);
    if (it.kind == RASTER_RECORD_DRAW) {
      put32(b, uint32_t(it.primitive));
      put32(b, it.flags);
      put32(b, uint32_t(it.viewport.x));
      put32(b, uint32_t(it.viewport.y));
      put32(b, uint32_t(it.viewport.width));
      put32(b, uint32_t(it.viewport.height));
      putF(b, it.viewport.minZ);
      putF(b, it.viewport.maxZ);
      uint32_t w[kStateWords];
      stateWords(it.state, w);
      for (uint32_t x : w) put32(b, x);
      put32(b, it.texture < 0 ? kNoTexture : uint32_t(it.texture));
      put32(b, uint32_t(it.vertices.size()));
      // Vertices are stored as they lie in memory, unlike the other numbers. A change to
      // RASTER_VERTEX therefore changes the file format and calls for a new kVersion.
      const uint8_t* v = reinterpret_cast<const uint8_t*>(it.vertices.data());
      b.insert(b.end(), v, v + it.vertices.size() * sizeof(RASTER_VERTEX));
    } else {
      // Fills and clears share one shape: kind, four rectangle words and one value, 24 bytes in
      // all.
      put32(b, uint32_t(it.rect.left));
      put32(b, uint32_t(it.rect.top));
      put32(b, uint32_t(it.rect.right));
      put32(b, uint32_t(it.rect.bottom));
      if (it.kind == RASTER_RECORD_FILL)
        put32(b, it.fillValue);
      else
        putF(b, it.clearValue);
    }
  }
  return b;
}

// Builds into a local recording and moves it to out only after the last check, so a failure leaves
// out as it was. With a null out the data is only checked.
bool rasterrec_Decode(const uint8_t* data, size_t size, RasterRecording* out, std::string* error) {
  Reader r{data, data ? size : 0, error};
  RasterRecording rec;
  char magic[8] = {};
  if (!r.bytes(magic, 8, "the magic") || std::memcmp(magic, kMagic, 8) != 0) {
    // A file shorter than the magic has already failed as truncated. Clearing the flag lets the
    // more useful message replace that one, as fail keeps only the first.
    r.ok = true;
    return r.fail("not a frame recording (wrong magic)");
  }
  const uint32_t version = r.u32("the version");
  if (r.ok && version != kVersion) return r.fail("unknown version " + std::to_string(version));
  const uint32_t w = r.u32("the target size"), h = r.u32("the target size"), format = r.u32("the target format");
  const uint32_t hasDepth = r.u32("the depth flag");
  if (!r.ok) return false;
  if (w < 1 || h < 1 || w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide))
    return r.fail("target size " + std::to_string(w) + " x " + std::to_string(h) + " out of range");
  // The target must have a format that comes before RASTER_FORMAT_PAL8 in the enumeration, so
  // palettised targets are refused.
  if (format >= RASTER_FORMAT_PAL8) return r.fail("target format " + std::to_string(format) + " out of range");
  if (hasDepth > 1) return r.fail("depth flag " + std::to_string(hasDepth) + " is not 0 or 1");
  rec.width = int32_t(w), rec.height = int32_t(h), rec.format = RASTER_FORMAT(format), rec.hasDepth = hasDepth;

  const uint32_t textures = r.u32("the texture count");
  if (r.ok && textures > kMaxTextures) return r.fail("texture count " + std::to_string(textures) + " too large");
  for (uint32_t t = 0; r.ok && t < textures; ++t) {
    const std::string which = "texture " + std::to_string(t);
    RasterRecordTexture tex;
    const uint32_t tf = r.u32("a texture format"), levels = r.u32("a level count");
    if (!r.ok) return false;
    if (tf >= RASTER_FORMAT_COUNT) return r.fail(which + ": format " + std::to_string(tf) + " out of range");
    if (levels < 1 || levels > RASTER_MAX_LEVELS)
      return r.fail(which + ": level count " + std::to_string(levels) + " out of range");
    tex.format = RASTER_FORMAT(tf);
    const size_t bpp = size_t(raster_BytesPerPixel(tex.format));
    for (uint32_t l = 0; l < levels; ++l) {
      const uint32_t lw = r.u32("a level size"), lh = r.u32("a level size");
      if (!r.ok) return false;
      if (lw < 1 || lh < 1 || lw > uint32_t(kMaxSide) || lh > uint32_t(kMaxSide))
        return r.fail(which + ": level " + std::to_string(l) + " size out of range");
      const size_t bytes = size_t(lw) * size_t(lh) * bpp;
      // Tested before the vector is made, so a short file that claims a huge level is refused
      // without allocating for it.
      if (bytes > r.left) return r.fail("truncated: " + which + " runs past the end of the file");
      RasterRecordTexture::Level level{int32_t(lw), int32_t(lh), std::vector<uint8_t>(r.p, r.p + bytes)};
      r.p += bytes, r.left -= bytes;
      tex.levels.push_back(std::move(level));
    }
    if (tex.format == RASTER_FORMAT_PAL8) {
      tex.palette.resize(kPaletteEntries);
      // A palette cut short leaves zeros and the texture is still appended; the loop then ends on
      // r.ok and the check after the item count returns false.
      for (uint32_t& e : tex.palette) e = r.u32("a palette");
    }
    rec.textures.push_back(std::move(tex));
  }

  const uint32_t items = r.u32("the item count");
  if (!r.ok) return false;
  // Every item takes at least its 4-byte kind, so 40 bytes left can hold at most 10 items. This
  // bounds the reserve below by the size of the file.
  if (items > r.left / 4) return r.fail("item count " + std::to_string(items) + " larger than the file holds");
  rec.items.reserve(items);
  for (uint32_t i = 0; r.ok && i < items; ++i) {
    const std::string which = "item " + std::to_string(i);
    RasterRecordItem it;
    const uint32_t kind = r.u32("an item kind");
    if (!r.ok) return false;
    if (kind > RASTER_RECORD_CLEAR) return r.fail(which + ": kind " + std::to_string(kind) + " unknown");
    it.kind = RASTER_RECORD_KIND(kind);
    if (it.kind == RASTER_RECORD_DRAW) {
      const uint32_t prim = r.u32("a primitive");
      it.flags = r.u32("draw flags");
      if (!r.ok) return false;
      if (prim > RASTER_PRIMITIVE_LINESTRIP) return r.fail(which + ": primitive " + std::to_string(prim) + " unknown");
      if (it.flags & ~RASTER_DRAW_NOCLIP) return r.fail(which + ": unknown draw flags");
      it.primitive = RASTER_PRIMITIVE(prim);
      it.viewport.x = int32_t(r.u32("a viewport"));
      it.viewport.y = int32_t(r.u32("a viewport"));
      it.viewport.width = int32_t(r.u32("a viewport"));
      it.viewport.height = int32_t(r.u32("a viewport"));
      it.viewport.minZ = r.f32("a viewport");
      it.viewport.maxZ = r.f32("a viewport");
      if (!readState(r, it.state, i)) return false;
      const uint32_t tex = r.u32("a texture index");
      const uint32_t n = r.u32("a vertex count");
      if (!r.ok) return false;
      // Can be checked at once because the textures precede the items in the file.
      if (tex != kNoTexture && tex >= rec.textures.size())
        return r.fail(which + ": texture index " + std::to_string(tex) + " beyond the " +
                      std::to_string(rec.textures.size()) + " textures");
      it.texture = tex == kNoTexture ? -1 : int32_t(tex);
      // Dividing what is left, instead of multiplying n, cannot overflow, and it bounds the resize
      // that follows.
      if (n > r.left / sizeof(RASTER_VERTEX))
        return r.fail("truncated: " + which + "'s " + std::to_string(n) + " vertices run past the end of the file");
      it.vertices.resize(n);
      r.bytes(it.vertices.data(), size_t(n) * sizeof(RASTER_VERTEX), "vertices");
    } else {
      if (!readRect(r, it.rect)) return false;
      if (it.kind == RASTER_RECORD_FILL)
        it.fillValue = r.u32("a fill value");
      else
        it.clearValue = r.f32("a depth value");
    }
    rec.items.push_back(std::move(it));
  }
  // Catches a failure in the last item's final read, which the loop itself does not test.
  if (!r.ok) return false;
  // Leftover bytes mean that the counts and the contents disagree, so the file is refused although
  // everything before them was readable.
  if (r.left != 0) return r.fail(std::to_string(r.left) + " bytes after the last item");
  if (out) *out = std::move(rec);
  return true;
}

// Writes to a temporary file beside the destination and renames it at the end, so a failed write
// never leaves a partial file under the final name.
bool rasterrec_Write(const RasterRecording& rec, const char* path, std::string* error) {
  const std::vector<uint8_t> bytes = rasterrec_Encode(rec);
  const std::string temp = std::string(path) + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + temp;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only here, so closing can fail after a successful write. It
  // is a separate statement so that the file is closed even after a short write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path) != 0) {
    std::remove(temp.c_str());
    if (error) *error = std::string("cannot write ") + path;
    return false;
  }
  return true;
}

bool rasterrec_Read(const char* path, RasterRecording* out, std::string* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    if (error) *error = std::string("cannot open ") + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // fread returns 0 both at the end and on an error. The stream has to be asked before it is
  // closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    if (error) *error = std::string("cannot read ") + path;
    return false;
  }
  // A separate string, because error may be null and the message is to be preceded by the path.
  std::string why;
  if (!rasterrec_Decode(bytes.data(), bytes.size(), out, &why)) {
    if (error) *error = std::string(path) + ": " + why;
    return false;
  }
  return true;
}

// Makes surfaces that point into rec instead of copying it, so rec must stay alive and unchanged
// while they are in use.
std::vector<RASTER_TEXTURE> rasterrec_Textures(const RasterRecording& rec) {
  std::vector<RASTER_TEXTURE> out(rec.textures.size());
  for (size_t t = 0; t < rec.textures.size(); ++t) {
    const RasterRecordTexture& e = rec.textures[t];
    RASTER_TEXTURE& r = out[t];
    r.levelCount = uint32_t(e.levels.size());
    for (size_t l = 0; l < e.levels.size(); ++l) {
      const RasterRecordTexture::Level& lv = e.levels[l];
      // The recorded levels have no padding, so the pitch is simply width times bytes per pixel.
      // The const_cast is needed because a surface holds a writable pointer, the same type that
      // serves for targets.
      r.levels[l] = RASTER_SURFACE{const_cast<uint8_t*>(lv.pixels.data()), lv.width, lv.height,
                                   lv.width * raster_BytesPerPixel(e.format), e.format,
                                   e.palette.empty() ? nullptr : e.palette.data()};
    }
  }
  return out;
}

// Reissues the items in recorded order and returns how many calls were refused; a refusal does not
// stop the rest. The textures should come from rasterrec_Textures on the same recording, because
// items refer to them by position.
uint32_t rasterrec_Replay(const RasterRecording& rec, const std::vector<RASTER_TEXTURE>& textures,
                          const RASTER_SURFACE* target, const RASTER_DEPTH* depth) {
  uint32_t refused = 0;
  for (const RasterRecordItem& it : rec.items) {
    int32_t result = 0;
    switch (it.kind) {
      case RASTER_RECORD_DRAW: {
        RASTER_STATE s = it.state;
        // An index beyond the given textures draws untextured rather than reading past the vector.
        s.texture = it.texture >= 0 && size_t(it.texture) < textures.size() ? &textures[size_t(it.texture)] : nullptr;
        // No indices are passed, since the capture already expanded them into the vertex list.
        result = raster_Draw(target, depth, &it.viewport, &s, it.primitive, it.vertices.data(),
                             uint32_t(it.vertices.size()), nullptr, 0, it.flags);
        break;
      }
      case RASTER_RECORD_FILL: result = raster_Fill(target, &it.rect, it.fillValue); break;
      case RASTER_RECORD_CLEAR:
        // Without a depth buffer the clear is skipped and result stays 0, so it does not count as
        // refused.
        if (depth) result = raster_ClearDepth(depth, &it.rect, it.clearValue);
        break;
    }
    refused += result < 0 ? 1 : 0;
  }
  // Draws are queued, and queued commands refer to the textures' pixels. One flush after the last
  // item, instead of one per item, lets them be drawn together.
  raster_Flush();
  return refused;
}
