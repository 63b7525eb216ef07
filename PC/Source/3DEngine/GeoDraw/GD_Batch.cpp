// Batching of the bucket chains into draw calls: up to 100 triangles per
// DrawPrimitive from one static buffer, one call per run of equal texture
// in keyed chains, one texture bind per slot in slot tables; quads and
// outlines.
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"

namespace {

constexpr uint32_t kBatchVertices = 300;
// A chain never holds more triangles than the work buffer has records: a
// longer walk means a damaged link, and stops.
constexpr uint32_t kMaxChain = GP_WORK_TRIANGLES;

TL_VERTEX batch[kBatchVertices];
WORD kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

void drawBatch(uint32_t n, DWORD flags, uint32_t counter) {
  gd.device->DrawPrimitive(D3DPT_TRIANGLELIST, GD_FVF, batch, n, flags);
  gd.counters[counter] += n;
}

// Appends triangles from t while they match key (any when keyed is false)
// and the buffer has room; returns the first triangle left.
const GP_TRIANGLE* fill(const GP_TRIANGLE* t, bool keyed, uint32_t key, uint32_t* n,
                        uint32_t* walked) {
  while (t && *n < kBatchVertices - 2 && (!keyed || t->texture == key) && *walked < kMaxChain) {
    batch[*n] = t->v[0];
    batch[*n + 1] = t->v[1];
    batch[*n + 2] = t->v[2];
    *n += 3;
    ++*walked;
    t = t->next;
  }
  return *walked < kMaxChain ? t : nullptr;
}

uint32_t slotCount(const GP_SLOT_TABLE& table, uint32_t limit) {
  if (!table.chains) return 0;
  return table.capacity < limit ? table.capacity : limit;
}

}  // namespace

void gd_DrawPlain(const GP_TRIANGLE* chain, DWORD flags, uint32_t counter) {
  uint32_t walked = 0;
  while (chain) {
    uint32_t n = 0;
    chain = fill(chain, false, 0, &n, &walked);
    drawBatch(n, flags, counter);
  }
}

void gd_DrawKeyed(const GP_TRIANGLE* chain, DWORD flags, uint32_t counter, GD_KEY_HOOK hook) {
  uint32_t walked = 0;
  while (chain) {
    const uint32_t key = chain->texture;
    gd_Bind(0, key);
    if (hook) hook(key);
    uint32_t n = 0;
    chain = fill(chain, true, key, &n, &walked);
    drawBatch(n, flags, counter);
  }
}

void gd_DrawSlots(const GP_SLOT_TABLE& table, uint32_t limit, DWORD flags, uint32_t counter,
                  GD_SLOT_HOOK hook) {
  const uint32_t slots = slotCount(table, limit);
  for (uint32_t s = 0; s < slots; ++s) {
    const GP_TRIANGLE* first = table.chains[s];
    if (!first) continue;
    gd_Bind(0, first->texture);
    if (hook) hook(first);
    gd_DrawPlain(first, flags, counter);
  }
}

void gd_DrawSlotsKeyed(const GP_SLOT_TABLE& table, uint32_t limit, DWORD flags,
                       uint32_t counter) {
  const uint32_t slots = slotCount(table, limit);
  for (uint32_t s = 0; s < slots; ++s) gd_DrawKeyed(table.chains[s], flags, counter);
}

void gd_DrawPlainColoured(GP_TRIANGLE* chain, DWORD flags, uint32_t counter, uint32_t colour) {
  uint32_t walked = 0;
  for (GP_TRIANGLE* t = chain; t && walked < kMaxChain; t = t->next, ++walked)
    t->v[0].diffuse = t->v[1].diffuse = t->v[2].diffuse = colour;
  gd_DrawPlain(chain, flags, counter);
}

void gd_DrawQuad(const TL_VERTEX* v, DWORD flags) {
  gd.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, GD_FVF, const_cast<TL_VERTEX*>(v), 4,
                                  kQuadIndices, 6, flags);
}

void gd_DrawOutline(const GP_TRIANGLE* t, GD_COLOUR_RULE rule, DWORD flags) {
  TL_VERTEX line[4] = {t->v[0], t->v[1], t->v[2], t->v[0]};
  for (TL_VERTEX& v : line) v.diffuse = rule(v);
  gd.device->DrawPrimitive(D3DPT_LINESTRIP, GD_FVF, line, 4, flags);
}

void gd_OutlineChain(const GP_TRIANGLE* chain, GD_COLOUR_RULE rule, DWORD flags) {
  uint32_t walked = 0;
  for (const GP_TRIANGLE* t = chain; t && walked < kMaxChain; t = t->next, ++walked)
    gd_DrawOutline(t, rule, flags);
}

void gd_OutlineSlots(const GP_SLOT_TABLE& table, uint32_t limit, GD_COLOUR_RULE rule,
                     DWORD flags) {
  const uint32_t slots = slotCount(table, limit);
  for (uint32_t s = 0; s < slots; ++s) gd_OutlineChain(table.chains[s], rule, flags);
}

void gd_Halves(const GP_BUCKETS* b, GD_HALF out[2]) {
  out[0] = {&b->clipped, GD_CLIPPED};
  out[1] = {&b->unclipped, GD_UNCLIPPED};
}

void gd_DrawPrimQuads(const PRIM_QUAD* quads, uint32_t count) {
  if (!quads) return;
  for (uint32_t i = 0; i < count; ++i) {
    gd_Bind(0, quads[i].texture);
    gd_Bind(1, 0);
    gd_DrawQuad(quads[i].v, GD_CLIPPED);
    gd.counters[GD_COUNT_E] += 4;
  }
}
