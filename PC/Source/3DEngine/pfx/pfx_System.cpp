// Force systems: named, weighted force vectors and their sum.
#include <cctype>
#include <cstring>

#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "Source/g_Memory.h"
#include "Source/g_Log.h"

// Handles are slot + 1, which leaves 0 free to mean none. A handle in range whose slot is empty
// also gives nullptr, because the table holds nullptr there.
PFX_SYSTEM* pfx_SystemFromHandle(uint32_t handle) {
  if (handle == 0 || handle > PFX_MAX_SYSTEMS) return nullptr;
  return pfx_State.systems[handle - 1];
}

// An unknown handle stores nullptr in *out and returns 0 without a report; only a null out is
// reported.
uint32_t pfx_SystemGetPointer(uint32_t handle, PFX_SYSTEM** out) {
  if (!out) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_SystemGetPointer: ppSystem==NULL", nullptr);
    return 0;
  }
  *out = pfx_SystemFromHandle(handle);
  return *out ? 1 : 0;
}

// Takes the lowest free slot: with slots 0 and 1 in use, the new handle is 3. On failure *out is
// left untouched.
uint32_t pfx_SystemCreate(uint32_t* out) {
  if (!out) return 0;
  for (uint32_t slot = 0; slot < PFX_MAX_SYSTEMS; ++slot) {
    if (pfx_State.systems[slot]) continue;
    auto* s = static_cast<PFX_SYSTEM*>(mem_Alloc(nullptr, sizeof(PFX_SYSTEM), 16));
    if (!s) return 0;
    std::memset(s, 0, sizeof *s);
    pfx_State.systems[slot] = s;
    *out = slot + 1;
    return 1;
  }
  return 0;
}

uint32_t pfx_SystemDelete(uint32_t* handle) {
  if (!handle) return 1;
  if (PFX_SYSTEM* s = pfx_SystemFromHandle(*handle)) {
    // The forces belong to the system, so they are freed before it; next is read first because f
    // is gone after mem_Free.
    for (PFX_FORCE* f = s->forces; f;) {
      PFX_FORCE* next = f->next;
      mem_Free(f);
      f = next;
    }
    mem_Free(s);
    pfx_State.systems[*handle - 1] = nullptr;
  }
  *handle = 0;
  return 1;
}

uint32_t pfx_SystemDeleteAll() {
  for (uint32_t slot = 0; slot < PFX_MAX_SYSTEMS; ++slot) {
    // A copy is passed because pfx_SystemDelete zeroes the handle it is given. Empty slots pass
    // through as successes.
    uint32_t h = slot + 1;
    pfx_SystemDelete(&h);
  }
  return 1;
}

namespace {

// Adds up the whole list again, so a changed force leaves no trace of its old value. Weight 2 on
// (0, -1, 0) and weight 1 on (3, 0, 0) give (3, -2, 0).
void recomputeSum(PFX_SYSTEM* s) {
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (const PFX_FORCE* f = s->forces; f; f = f->next)
    for (int i = 0; i < 3; ++i) sum[i] += f->weight * f->vector[i];
  for (int i = 0; i < 3; ++i) s->sum[i] = sum[i];
}

bool sameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF.
    const int ca = std::tolower(static_cast<unsigned char>(*a));
    if (ca != std::tolower(static_cast<unsigned char>(*b))) return false;
    if (ca == 0) return true;
  }
}

void setForce(PFX_FORCE* f, float x, float y, float z, float weight) {
  f->weight = weight;
  f->vector[0] = x;
  f->vector[1] = y;
  f->vector[2] = z;
}

}  // namespace

uint32_t pfx_SystemAddForce(uint32_t handle, const char* name, float x, float y, float z,
                            float weight) {
  PFX_SYSTEM* s = pfx_SystemFromHandle(handle);
  if (!s) return 0;
  auto* f = static_cast<PFX_FORCE*>(mem_Alloc(nullptr, sizeof(PFX_FORCE), 16));
  if (!f) return 0;
  std::memset(f, 0, sizeof *f);
  setForce(f, x, y, z, weight);
  // strncpy adds no terminator when it cuts a long name; the zeroed record supplies it.
  if (name) std::strncpy(f->name, name, PFX_FORCE_NAME_SIZE - 1);
  // New forces go to the head and names are not checked for duplicates, so pfx_SystemSetForce
  // finds the newest of two equal names.
  f->next = s->forces;
  s->forces = f;
  recomputeSum(s);
  return 1;
}

uint32_t pfx_SystemSetForce(uint32_t handle, const char* name, float x, float y, float z,
                            float weight) {
  PFX_SYSTEM* s = pfx_SystemFromHandle(handle);
  if (!s || !name) return 0;
  for (PFX_FORCE* f = s->forces; f; f = f->next) {
    if (!sameNameNoCase(f->name, name)) continue;
    setForce(f, x, y, z, weight);
    recomputeSum(s);
    return 1;
  }
  return 0;
}
