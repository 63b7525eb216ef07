// Particle types: the pool and the setters.
#include <cstring>

#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

// Keeps particle types in a fixed table of slots and stores the look and motion that emitters give
// their elements. Most settings are copied into an element when it spawns, so changing them
// affects later spawns only. The texture and the two callbacks are read from the type at each draw
// or update, so changing those reaches living elements too. A type needs both callbacks and a life
// above zero before an emitter can spawn from it.
PFX_PARTICLE* pfx_ParticleFromHandle(uint32_t handle) {
  if (handle == 0 || handle > PFX_MAX_PARTICLES) return nullptr;
  return pfx_State.particles[handle - 1];
}

uint32_t pfx_ParticleGetPointer(uint32_t handle, PFX_PARTICLE** out) {
  if (!out) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_ParticleGetPointer: ppParticle==NULL", nullptr);
    return 0;
  }
  *out = pfx_ParticleFromHandle(handle);
  return *out ? 1 : 0;
}

uint32_t pfx_ParticleCreate(uint32_t* out) {
  if (!out) return 0;
  for (uint32_t slot = 0; slot < PFX_MAX_PARTICLES; ++slot) {
    if (pfx_State.particles[slot]) continue;
    auto* p = static_cast<PFX_PARTICLE*>(mem_Alloc(nullptr, sizeof(PFX_PARTICLE), 16));
    if (!p) return 0;
    std::memset(p, 0, sizeof *p);
    // These three start as neutral factors. Red, green and blue stay 0 from memset, so a type
    // draws black until pfx_ParticleSetColour is called.
    p->reserved = 1.0f;
    p->rateScale = 1.0f;
    p->alpha = 1.0f;
    pfx_State.particles[slot] = p;
    *out = slot + 1;
    return 1;
  }
  return 0;
}

// Emitters and living elements may still hold the deleted handle. Until the slot is reused their
// lookups find nothing; afterwards they find the new type.
uint32_t pfx_ParticleDelete(uint32_t* handle) {
  if (!handle) return 1;
  if (PFX_PARTICLE* p = pfx_ParticleFromHandle(*handle)) {
    std::memset(p, 0, sizeof *p);
    mem_Free(p);
    pfx_State.particles[*handle - 1] = nullptr;
  }
  *handle = 0;
  return 1;
}

void pfx_ParticleDeleteAll() {
  for (uint32_t slot = 0; slot < PFX_MAX_PARTICLES; ++slot) {
    uint32_t h = slot + 1;
    pfx_ParticleDelete(&h);
  }
}

namespace {

template <typename Set>
uint32_t withParticle(uint32_t handle, Set set) {
  PFX_PARTICLE* p = pfx_ParticleFromHandle(handle);
  if (!p) return 0;
  set(*p);
  return 1;
}

}  // namespace

uint32_t pfx_ParticleSetType(uint32_t handle, uint32_t type) {
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.type = type; });
}

uint32_t pfx_ParticleSetTexture(uint32_t handle, const char* fileName, float scale) {
  if (!fileName) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_ParticleSetTexture: No FileName", nullptr);
    return 0;
  }
  PFX_PARTICLE* p = pfx_ParticleFromHandle(handle);
  if (!p) {
    PFX_REPORT(LOG_SEVERITY_WARNING, "pfx_ParticleSetTexture: Invalid Handle", nullptr);
    return 0;
  }
  TEXTURE_HANDLE texture = 0;
  // The size limits in pfx_State.caps are filled by pfx_Init, which therefore has to run before
  // textures are loaded.
  if (!pfx_TextureLoad(pfx_State.caps, "pfx_ParticleSetTexture", fileName, scale, &texture))
    return 0;
  p->texture = texture;
  return 1;
}

uint32_t pfx_ParticleSetLife(uint32_t handle, float life, float variance) {
  return withParticle(handle, [&](PFX_PARTICLE& p) {
    if (!(life > 0.0f)) life = 0.0f;
    if (life > 30.0f) life = 30.0f;
    // The variance is capped after the life is, so that it compares with the final value: 40 and
    // 35 become 30 and 30. Spawned lives then run from 15 to just under 45, since the variance is
    // a full width.
    if (variance > life) variance = life;
    p.life = life;
    p.lifeVariance = variance;
  });
}

uint32_t pfx_ParticleSetReserved(uint32_t handle, float value) {
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.reserved = value; });
}

uint32_t pfx_ParticleSetRateScale(uint32_t handle, float scale) {
  // Multiplies the emitter's rate: 200 a second at a scale of 0.5 becomes 100. A product of 0.001
  // or less, as with a scale of 0, stops spawning.
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.rateScale = scale; });
}

uint32_t pfx_ParticleSetColour(uint32_t handle, float red, float green, float blue) {
  return withParticle(handle, [&](PFX_PARTICLE& p) {
    p.red = red;
    p.green = green;
    p.blue = blue;
  });
}

uint32_t pfx_ParticleSetAlpha(uint32_t handle, float alpha) {
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.alpha = alpha; });
}

uint32_t pfx_ParticleSetSpin(uint32_t handle, float range) {
  // Each element draws its own share between 0 and this range, so all elements of a type turn the
  // same way.
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.spin = range; });
}

uint32_t pfx_ParticleSetInheritVelocity(uint32_t handle, float factor) {
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.inheritVelocity = factor; });
}

uint32_t pfx_ParticleSetDamping(uint32_t handle, float on) {
  // Only zero or not zero counts: 0.1 damps as strongly as 1.
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.damping = on; });
}

uint32_t pfx_ParticleSetDepthBias(uint32_t handle, float bias) {
  // Works only as a product with the weight: a bias of 0.5 and a weight of 0.4 give a depth factor
  // of 1.2, and either one at 0 gives the neutral 1.
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.depthBias = bias; });
}

uint32_t pfx_ParticleSetDepthBiasWeight(uint32_t handle, float weight) {
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.depthBiasWeight = weight; });
}

uint32_t pfx_ParticleSetSizeFunction(uint32_t handle, PFX_SIZE_FUNCTION f) {
  // The function receives the age as a fraction of life and the speed, and must set half extents.
  // A null one makes emitter updates fail.
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.SizeFunction = f; });
}

uint32_t pfx_ParticleSetColourFunction(uint32_t handle, PFX_COLOUR_FUNCTION f) {
  return withParticle(handle, [&](PFX_PARTICLE& p) { p.ColourFunction = f; });
}
