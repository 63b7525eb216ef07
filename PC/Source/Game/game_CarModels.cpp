// Car models as engine objects, for the physics and the race.
#include "PC/Source/Game/game_CarModels.h"

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "Source/g_Log.h"

// Keeps one table of car models that the loader fills through game_CarModelSet and the physics
// reads through three callbacks installed by game_CarModelLinks. Each callback looks its car up
// first, so an index out of range or a car without an exterior object gives 0 or does nothing. The
// matrix lookup at the end works from an engine handle alone and does not use the table.
GAME_CAR_MODEL game_CarModels[GAME_CAR_MODELS];

namespace {

const GAME_CAR_MODEL* Model(uint32_t carIndex) {
  if (carIndex >= GAME_CAR_MODELS || !game_CarModels[carIndex].exterior) return nullptr;
  return &game_CarModels[carIndex];
}

int Vertices(void*, uint32_t carIndex, uint32_t level, float** vertices, uint32_t* count) {
  const GAME_CAR_MODEL* m = Model(carIndex);
  if (!m || level >= GAME_CAR_MODEL_LEVELS) return 0;
  return ge_ObjectGetLODVertices(vertices, count, m->exterior, level) ? 1 : 0;
}

int Demolished(void*, uint32_t carIndex, uint32_t level, const float** vertices, uint32_t* count) {
  const GAME_CAR_MODEL* m = Model(carIndex);
  if (!m || level >= GAME_CAR_MODEL_LEVELS || !m->demolished[level]) return 0;
  *vertices = m->demolished[level];
  *count = m->demolishedCount[level];
  return 1;
}

void Planes(void*, uint32_t carIndex) {
  if (const GAME_CAR_MODEL* m = Model(carIndex)) ge_ObjectCalcPlanes(m->exterior);
}

}  // namespace

void game_CarModelSet(uint32_t i, GE_HANDLE exterior, float* const* demolished, uint32_t levels) {
  if (i >= GAME_CAR_MODELS) return;
  GAME_CAR_MODEL& m = game_CarModels[i];
  m.exterior = exterior;
  for (uint32_t l = 0; l < GAME_CAR_MODEL_LEVELS && l < levels; ++l) {
    float* points = nullptr;
    uint32_t count = 0;
    // The demolished positions carry no count of their own, so the vertex count of the object's
    // same level is stored with them. The table keeps the caller's pointer, so the positions must
    // outlive their use here.
    if (demolished[l] && ge_ObjectGetLODVertices(&points, &count, exterior, l)) {
      m.demolished[l] = demolished[l];
      m.demolishedCount[l] = count;
    }
  }
}

void game_CarModelLinks(CAR_RACE_LINKS* links) {
  links->modelVertices = Vertices;
  links->modelDemolished = Demolished;
  links->modelPlanes = Planes;
}

int game_CarMatricesGetPlatform(GE_HANDLE exterior, GE_MATRIX* matrices[5]) {
  GE_MATRIX* body = ge_ObjectGetMatrix(exterior);
  if (!body) {
    LOG_CALLED_BY();
    return 0;
  }
  matrices[0] = body;
  GE_HANDLE part = 0;
  if (!ge_ObjectGetFirstChild(&part, exterior)) {
    LOG_CALLED_BY();
    return 0;
  }
  for (int w = 0; w < 4; ++w) {
    // Wheel 0 is the first child already in part; wheels 1 to 3 each step one sibling on from the
    // wheel before, so the child order decides which matrix goes where.
    if (w && !ge_ObjectGetNextSibling(&part, part)) {
      LOG_CALLED_BY();
      return 0;
    }
    matrices[1 + w] = ge_ObjectGetMatrix(part);
  }
  return 1;
}
