// Frame set-up and visibility: the view matrix and frustum of the current
// camera, the visible grid cells, the lights that touch the view, the sky
// and the static geometry of the visible cells.
#include <cmath>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

GE_NEIGHBOURS ge_Neighbours;
// Working state of the frame and of the object being drawn. It is overwritten from object to
// object, so a value read here belongs to the latest one.
GP_FRAME gp_Frame;

namespace {

// Truncation toward zero of a grid coordinate, with non-finite and huge
// values (a camera or light blown away by the physics) held in int range.
int32_t Cell(float v) {
  // A value that is not a number differs from itself. The conversion of such a value, or of one
  // beyond int range, is undefined in C++; the limit of 1e9 also leaves room for the 1 that
  // callers add or subtract.
  if (!(v == v)) return 0;
  if (v > 1.0e9f) return 1000000000;
  if (v < -1.0e9f) return -1000000000;
  return static_cast<int32_t>(v);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Scales the two numbers to a unit vector, 3 and 4 becoming 0.6 and 0.8. A length near zero gives
// two zeros instead of a division by almost nothing.
void Pair(float* a, float* b) {
  const float len = std::sqrt(*a * *a + *b * *b);
  if (len > 0.0001f) {
    *a /= len;
    *b /= len;
  } else {
    *a = *b = 0.0f;
  }
}

void ToWorld(float* out, const float* v, const GE_MATRIX* m, bool withPosition) {
  for (int k = 0; k < 3; ++k)
    out[k] = v[0] * m->right[k] + v[1] * m->up[k] + v[2] * m->forward[k] +
             (withPosition ? m->position[k] : 0.0f);
}

void SpotRect(const GE_LIGHT* l, float* r) {
  const float* p = l->matrix.position;
  // The rectangle covers the light's position, the end of its beam and two points as far to either
  // side of that end. From (0, 0) with the beam 10 along x the points are (0, 0), (10, 0), (10,
  // -10) and (10, 10), so r is 0, -10, 10, 10: least x, least z, greatest x, greatest z.
  const float dx = l->direction[0] * l->range, dz = l->direction[2] * l->range;
  const float xs[4] = {p[0], p[0] + dx, p[0] + dx + dz, p[0] + dx - dz};
  const float zs[4] = {p[2], p[2] + dz, p[2] + dz - dx, p[2] + dz + dx};
  r[0] = r[2] = xs[0];
  r[1] = r[3] = zs[0];
  for (int i = 1; i < 4; ++i) {
    r[0] = std::fmin(r[0], xs[i]);
    r[2] = std::fmax(r[2], xs[i]);
    r[1] = std::fmin(r[1], zs[i]);
    r[3] = std::fmax(r[3], zs[i]);
  }
}

// A light that finds the array full is dropped without notice.
void Collect(GP_LIGHT_ARRAY* a, GE_LIGHT* l) {
  if (a->count < GP_MAX_LIGHTS) a->lights[a->count++] = l;
}

// Sky triangle: clipped at the near plane when it crosses it, then drawn at
// the far end of the depth range.
void SkyTriangle(GP_TRIANGLE* w, uint32_t mask) {
  GP_TRIANGLE** chain = &gp_Buckets.sky;
  // The old head is remembered because clipped triangles are put in front of it; the last loop
  // then touches the new ones and stops there.
  GP_TRIANGLE* first = *chain;
  if (!mask) {
    for (TL_VERTEX& v : w->v) {
      // The order matters: rhw needs the camera-space z, x and y need rhw, and z can be
      // overwritten only after that.
      v.rhw = 1.0f / v.z;
      v.x = ge_Proj.xScale * v.rhw * v.x + ge_Proj.centreX;
      v.y = ge_Proj.yScale * v.rhw * v.y + ge_Proj.centreY;
      v.z = 0.999999f;
    }
    gp_File(chain);
    return;
  }
  if (!gp_Room(3)) return;
  w->flags |= GP_TRI_UV;
  ++gp_Work.cursor;
  gp_ClipTriangleNear(chain, w, mask);
  for (GP_TRIANGLE* t = *chain; t && t != first; t = t->next)
    for (TL_VERTEX& v : t->v) v.z = 0.999999f;
}

}  // namespace

// Builds the corners and planes in camera space. The normals point outwards, so a positive
// distance means outside, which gp_ObjectVisible relies on.
uint32_t gp_CameraBuildFrustum(GE_CAMERA* c) {
  const float n = c->nearDist, f = c->farDist;
  // The ranges are tested as a negation so that distances that are not numbers are refused too. On
  // refusal the previous corners and planes stay as they were.
  if (!(n >= 0.01f && n <= 5.0f && f >= 1.0f && f <= 1000.0f)) return 0;
  const float t = c->tanHalfFov;
  const float xn = c->projX * t * n, yn = c->projY * t * n;
  const float xf = c->projX * t * f, yf = c->projY * t * f;
  // Near face first, then far, each running top left, top right, bottom right, bottom left.
  const float corners[8][3] = {{-xn, yn, n},  {xn, yn, n},  {xn, -yn, n},  {-xn, -yn, n},
                               {-xf, yf, f},  {xf, yf, f},  {xf, -yf, f},  {-xf, -yf, f}};
  std::memcpy(c->cornersView, corners, sizeof corners);
  // a and b are the sideways and forward run of a side edge from near to far. Turned by a right
  // angle they give the side normals: for a half-angle of 45 degrees the left one is about
  // (-0.707, 0, -0.707).
  float a = xf - xn, b = f - n, cc = yf - yn, e = f - n;
  Pair(&a, &b);
  Pair(&cc, &e);
  const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-b, 0, -a}, {b, 0, -a}, {0, e, -cc}, {0, -e, -cc}};
  for (int k = 0; k < 6; ++k) {
    // Corners 0 (near, top left) and 6 (far, bottom right) are opposite, so between them they lie
    // on all six planes: near, left and top pass through 0; far, right and bottom through 6.
    const float* through = corners[(k & 1) ? 6 : 0];
    for (int i = 0; i < 3; ++i) c->planesView[k][i] = normals[k][i];
    c->planesView[k][3] = -ge_Dot(normals[k], through);
  }
  return 1;
}

// The camera's axes are laid out as columns, which inverts the rotation as long as they are unit
// length and at right angles. Fills gp_Frame.view, the world-space frustum and the view rectangle
// that the cell and light steps depend on.
uint32_t gp_SetCamera(GE_CAMERA* c) {
  const GE_MATRIX& m = c->matrix;
  GE_MATRIX& v = gp_Frame.view;
  // Rows of the view transform: (right.x, up.x, fwd.x), (right.y, ...), ...
  v.right[0] = m.right[0], v.right[1] = m.up[0], v.right[2] = m.forward[0];
  v.up[0] = m.right[1], v.up[1] = m.up[1], v.up[2] = m.forward[1];
  v.forward[0] = m.right[2], v.forward[1] = m.up[2], v.forward[2] = m.forward[2];
  // The camera's position measured along its own axes and negated, so that the camera itself lands
  // on the origin.
  v.position[0] = -ge_Dot(m.right, m.position);
  v.position[1] = -ge_Dot(m.up, m.position);
  v.position[2] = -ge_Dot(m.forward, m.position);
  // The shape is rebuilt on request, so code that changes the near or far distance or the field of
  // view must set this flag. After a failure the flag stays set and the next call tries again.
  if (c->flags & GE_CAMERA_DIRTY) {
    if (!gp_CameraBuildFrustum(c)) return 0;
    c->flags &= ~GE_CAMERA_DIRTY;
  }
  // Recomputed on each call, since the camera can move or turn without its shape being marked as
  // changed.
  for (int k = 0; k < 8; ++k) ToWorld(c->cornersWorld[k], c->cornersView[k], &m, true);
  for (int k = 0; k < 6; ++k) {
    ToWorld(c->planesWorld[k], c->planesView[k], &m, false);
    // Turning the normal leaves the plane's offset out of date, so it is taken afresh from a
    // world-space corner on that plane.
    c->planesWorld[k][3] = -ge_Dot(c->planesWorld[k], c->cornersWorld[(k & 1) ? 6 : 0]);
  }
  // The rectangle on the ground, x by z, around all eight corners; height plays no part.
  GE_AREA& a = ge_State.viewArea;
  a.minX = a.maxX = c->cornersWorld[0][0];
  a.minZ = a.maxZ = c->cornersWorld[0][2];
  for (int k = 1; k < 8; ++k) {
    a.minX = std::fmin(a.minX, c->cornersWorld[k][0]);
    a.maxX = std::fmax(a.maxX, c->cornersWorld[k][0]);
    a.minZ = std::fmin(a.minZ, c->cornersWorld[k][2]);
    a.maxZ = std::fmax(a.maxZ, c->cornersWorld[k][2]);
  }
  a.flags |= GE_AREA_RECT;
  return 1;
}

// Uses the rectangle left by gp_SetCamera, so the camera must be set first.
uint32_t gp_SetVisibleCells(const GE_GRID* g) {
  GE_AREA& a = ge_State.viewArea;
  // No grid, or one whose cells have no size: no cells in view (a range
  // kept from an earlier grid could lie outside this one).
  if (!g || !(a.flags & GE_AREA_RECT) || g->sizeX == 0.0f || g->sizeZ == 0.0f || !g->cellsX ||
      !g->cellsZ) {
    a.flags &= ~GE_AREA_CELLS;
    a.x0 = a.z0 = 0;
    // An end below the start makes the loops of gp_DrawGrid run zero times.
    a.x1 = a.z1 = -1;
    return 0;
  }
  const float ix = 1.0f / g->sizeX, iz = 1.0f / g->sizeZ;
  const int32_t mx = int32_t(g->cellsX) - 1, mz = int32_t(g->cellsZ) - 1;
  // One extra cell is taken on each side, then the range is held inside the grid. With the origin
  // at 0, cells of 10 and a view from 34 to 58, cells 3 to 5 become 2 to 6.
  a.x0 = Clamp(Cell((a.minX - g->origin[0]) * ix) - 1, 0, mx);
  a.x1 = Clamp(Cell((a.maxX - g->origin[0]) * ix) + 1, 0, mx);
  a.z0 = Clamp(Cell((a.minZ - g->origin[2]) * iz) - 1, 0, mz);
  a.z1 = Clamp(Cell((a.maxZ - g->origin[2]) * iz) + 1, 0, mz);
  a.flags |= GE_AREA_CELLS;
  return 1;
}

// Fills the two light arrays for the frame. The first list is tested with the areas its lights
// already have; lights of the second must be switched on, and their areas are refreshed here when
// marked dirty.
uint32_t gp_CollectLights(GE_LIGHT* first, GE_LIGHT* second, const GE_GRID* g) {
  if (!gp_LightsReserved.lights || !gp_LightsCollected.lights) return 0;
  gp_LightsReserved.count = gp_LightsCollected.count = 0;
  const GE_AREA& view = ge_State.viewArea;
  for (GE_LIGHT* l = first; l && gp_LightsReserved.count < GP_MAX_LIGHTS; l = l->next)
    if (gp_AreaOverlap(&l->area, &view)) Collect(&gp_LightsReserved, l);
  // Compares by cells when a grid and a cell range exist, otherwise by rectangles further down.
  // The cells flag also means gp_SetVisibleCells found non-zero cell sizes, which the divisions
  // below need.
  if (second && g && (view.flags & GE_AREA_CELLS)) {
    for (GE_LIGHT* l = second; l && gp_LightsCollected.count < GP_MAX_LIGHTS; l = l->next) {
      if (!(l->flags & GE_LIGHT_ON)) continue;
      // The area is kept from frame to frame, so code that moves a light or changes its range must
      // set this flag for the change to count.
      if (l->flags & GE_LIGHT_DIRTY) {
        l->flags &= ~GE_LIGHT_DIRTY;
        GE_AREA& a = l->area;
        a.flags = 0;
        const float* p = l->matrix.position;
        const float ox = g->origin[0], oz = g->origin[2];
        if (l->type == GE_LIGHT_SPOT) {
          float r[4];
          SpotRect(l, r);
          // The spot's rectangle is widened by a cell on each side, as the view's is.
          a.x0 = Cell((r[0] - ox) / g->sizeX) - 1;
          a.x1 = Cell((r[2] - ox) / g->sizeX) + 1;
          a.z0 = Cell((r[1] - oz) / g->sizeZ) - 1;
          a.z1 = Cell((r[3] - oz) / g->sizeZ) + 1;
        } else {
          // Other lights take the square around their range without a margin: at 40 with range 15
          // and cells of 10 they cover cells 2 to 5.
          a.x0 = Cell((p[0] - l->range - ox) / g->sizeX);
          a.x1 = Cell((p[0] + l->range - ox) / g->sizeX);
          a.z0 = Cell((p[2] - l->range - oz) / g->sizeZ);
          a.z1 = Cell((p[2] + l->range - oz) / g->sizeZ);
        }
        a.flags = GE_AREA_CELLS;
      }
      if (gp_AreaOverlap(&l->area, &view)) Collect(&gp_LightsCollected, l);
    }
    return 1;
  }
  if (view.flags & GE_AREA_RECT) {
    for (GE_LIGHT* l = second; l && gp_LightsCollected.count < GP_MAX_LIGHTS; l = l->next) {
      if (!(l->flags & GE_LIGHT_ON)) continue;
      if (l->flags & GE_LIGHT_DIRTY) {
        l->flags &= ~GE_LIGHT_DIRTY;
        const float* p = l->matrix.position;
        l->area.flags = GE_AREA_RECT;
        l->area.minX = p[0] - l->range;
        l->area.minZ = p[2] - l->range;
        l->area.maxX = p[0] + l->range;
        l->area.maxZ = p[2] + l->range;
      }
      if (gp_AreaOverlap(&l->area, &view)) Collect(&gp_LightsCollected, l);
    }
    return 1;
  }
  // Neither cells nor a rectangle describe the view, so just the reserved lights have been
  // gathered.
  return 0;
}

// Drawn from the first level whatever the distance, with its own clipping and depth and without
// lighting or fog.
uint32_t gp_DrawSky(GE_OBJECT* sky) {
  if (!sky || !sky->lods) return 0;
  const GE_OBJECT_DATA* d = sky->lods;
  if (d->vertexCount > GE_MAX_LOD_VERTICES) return 0;
  GE_MATRIX rotation = gp_Frame.view;
  GP_VSLOT* slots = gp_Slots();
  gp_TransformRotate(slots, d->vertices, &rotation, d->vertexCount);
  for (uint32_t i = 0; i < d->triangleCount; ++i) {
    const GE_TRIANGLE& t = d->triangles[i];
    if (!gp_Room(1)) continue;
    GP_TRIANGLE* w = gp_Work.cursor;
    w->flags = 0;
    uint32_t mask = 0;
    for (int k = 0; k < 3; ++k) {
      const GP_VSLOT& s = slots[t.vertex[k]];
      w->v[k].x = s.x;
      w->v[k].y = s.y;
      w->v[k].z = s.z;
      if (s.outcode & GP_OUT_NEAR) mask |= 1u << k;
    }
    // Wholly in front of the near plane is projected; wholly behind it is
    // dropped; across it is clipped (projecting it as it stands would
    // divide by depths of zero or below).
    if (mask == 7) continue;
    // The flash paints the whole sky one flat grey in place of its textures and colours.
    if (ge_Settings.skyFlash) {
      w->texture = 0;
      for (TL_VERTEX& v : w->v) v.diffuse = 0xFFD0D0D0u;
    } else if (t.texture) {
      w->flags = GP_TRI_UV;
      w->texture = t.texture;
      for (int k = 0; k < 3; ++k) {
        w->v[k].diffuse = 0x00FFFFFFu;
        w->v[k].u = t.uv[2 * k];
        w->v[k].v = t.uv[2 * k + 1];
      }
    } else {
      w->texture = 0;
      for (int k = 0; k < 3; ++k) w->v[k].diffuse = t.colour[k];
    }
    // The top byte is the fog factor; 255 is what sprites also get when fog is off.
    for (TL_VERTEX& v : w->v) v.specular = 0xFF000000u;
    SkyTriangle(w, mask);
  }
  // Cleared after use, so a flash lasts for one drawn sky; the early returns above leave it
  // waiting.
  ge_Settings.skyFlash = 0;
  return 1;
}

// The answer is in o->visibility and not in the result, which is 1 even for an object outside. Bit
// k is set when the sphere crosses plane k; no bits at all means wholly inside.
uint32_t gp_ObjectVisible(GE_OBJECT* o, const GE_MATRIX* frame) {
  const GE_CAMERA* c = ge_State.camera;
  if (!o || !frame || !c) return 0;
  float centre[3];
  ToWorld(centre, o->centre, frame, true);
  o->visibility = 0;
  for (int k = 0; k < 6; ++k) {
    const float* p = c->planesWorld[k];
    const float dist = ge_Dot(p, centre) + p[3];
    // With radius 5, a distance of 8 is outside, -3 crosses the plane and -8 is wholly on the
    // inner side.
    if (dist > o->radius) {
      o->visibility |= GE_VIS_OUTSIDE;
      // Bits of planes tested earlier remain set, so callers check GE_VIS_OUTSIDE before they use
      // the others.
      break;
    }
    if (std::fabs(dist) < o->radius) o->visibility |= 1u << k;
  }
  return 1;
}

uint32_t gp_DrawCellGeometry(GE_OBJECT* o) {
  if (!o) return 0;
  GE_MATRIX identity;
  // Cell geometry is stored in world space, so its frame is the identity and the view alone takes
  // it to the camera.
  ge_MatrixIdentity(&identity);
  gp_ObjectVisible(o, &identity);
  if (o->visibility & GE_VIS_OUTSIDE) return 1;
  const GE_OBJECT_DATA* d = o->lods;
  if (!d || d->vertexCount > GE_MAX_LOD_VERTICES || d->normalCount > GE_MAX_LOD_NORMALS) return 1;
  // Collected lights alone are tried. Their number is already limited to GP_MAX_LIGHTS, so the
  // accepted array needs no further check.
  gp_LightsAccepted.count = 0;
  for (uint32_t i = 0; i < gp_LightsCollected.count; ++i)
    if (gp_LightPrepareForCell(gp_LightsCollected.lights[i], o, nullptr))
      gp_LightsAccepted.lights[gp_LightsAccepted.count++] = gp_LightsCollected.lights[i];
  if (gp_LightsAccepted.count) gp_ResetLitCache(d);
  GP_FRAME& f = gp_Frame;
  f.fadeFlag = f.fogFlag = 0;
  f.fadeAlpha = f.fogAlpha = 0xFF000000u;
  if (ge_Settings.fadeEnable || ge_Settings.fogMode) {
    const GE_MATRIX& v = f.view;
    const float z = o->centre[0] * v.right[2] + o->centre[1] * v.up[2] + o->centre[2] * v.forward[2] +
                    v.position[2];
    // Depth of the sphere's far side, so the flags go up as soon as a part of it may lie past the
    // start. The alphas stay full because world triangles fade by vertex.
    const float depth = (z + o->radius) * ge_Proj.invFar;
    f.fadeFlag = ge_Settings.fadeEnable && depth > ge_Settings.fadeStart;
    f.fogFlag = ge_Settings.fogMode && depth > ge_Settings.fogStart;
  }
  GP_VSLOT* slots = gp_Slots();
  if (o->visibility & 1u) {
    gp_TransformCamera(slots, f.fogFlag, d->vertices, &f.view, d->vertexCount);
    // The null matrix makes the emitter take the camera's world position as the eye, matching the
    // world-space planes.
    gp_EmitNear(o, d, nullptr);
  } else if (f.fogFlag || o->visibility) {
    // Geometry in fog comes here even when wholly inside, as the transform below takes no fog
    // argument.
    gp_TransformProject(slots, 1, f.fogFlag, d->vertices, &f.view, d->vertexCount);
    gp_EmitProjected(o, d, nullptr);
  } else {
    gp_TransformProjectInside(slots, d->vertices, &f.view, d->vertexCount);
    gp_EmitProjected(o, d, nullptr);
  }
  gp_EmitSprites(o, d, nullptr);
  return 1;
}

uint32_t gp_DrawGrid(const GE_GRID* g) {
  const GE_AREA& a = ge_State.viewArea;
  if (!g || !g->cells || !(a.flags & GE_AREA_CELLS)) return 0;
  // The range is clamped to the grid being drawn.
  const int32_t x1 = a.x1 < int32_t(g->cellsX) ? a.x1 : int32_t(g->cellsX) - 1;
  const int32_t z1 = a.z1 < int32_t(g->cellsZ) ? a.z1 : int32_t(g->cellsZ) - 1;
  for (int32_t x = a.x0 < 0 ? 0 : a.x0; x <= x1; ++x)
    for (int32_t z = a.z0 < 0 ? 0 : a.z0; z <= z1; ++z) {
      // Cells are stored in rows along x: with 20 cells across, x 3 and z 2 give index 43.
      GE_SEGMENT& cell = g->cells[uint32_t(z) * g->cellsX + uint32_t(x)];
      for (GE_OBJECT* o = cell.geometry; o; o = o->next) gp_DrawCellGeometry(o);
      for (GE_OBJECT* o = cell.objects; o; o = o->next) gp_DrawObject(o);
    }
  return 1;
}

// Builds the whole frame into the buckets. The order is fixed by what each step leaves behind: the
// projection and camera come before drawing, the camera's rectangle before the cells, the cells
// before the lights, and the lights before the grid and objects.
GP_BUCKETS* ge_FrameSetup() {
  GE_WORLD* w = ge_State.world;
  GE_CAMERA* c = ge_State.camera;
  if (!w || !c || !ge_State.initialised) return nullptr;
  // Comes before the later checks, so a frame given up further down leaves no triangles of the
  // last one behind.
  gp_EmptyBuckets();
  GP_FRAME& f = gp_Frame;
  f.reservedList = w->reservedLights;
  f.lightList = w->lights;
  std::memcpy(f.ambient, w->ambient, sizeof f.ambient);
  std::memcpy(f.sunColour, w->sunColour, sizeof f.sunColour);
  std::memcpy(f.sunDirection, w->sunDirection, sizeof f.sunDirection);
  // Normalises the frame's copy; the world's own direction is left as it was.
  ge_Normalise(f.sunDirection);
  // A camera whose field of view was never set would project everything
  // onto its centre: nothing is drawn through it.
  if (!(c->cotHalfFov > 0.0f)) return nullptr;
  ge_Proj.nearDist = c->nearDist;
  ge_Proj.farDist = c->farDist;
  ge_Proj.invNear = c->nearDist != 0.0f ? 1.0f / c->nearDist : 0.0f;
  ge_Proj.invFar = c->farDist != 0.0f ? 1.0f / c->farDist : 0.0f;
  // Set before gp_SetCamera, which may rebuild the frustum from these; 0.75 makes it three
  // quarters as high as it is wide.
  c->projX = 1.0f;
  c->projY = 0.75f;
  ge_Proj.xScale = ge_Proj.halfWidth * c->cotHalfFov;
  // Uses the half width for y too, so both axes have the same scale, and negates it because screen
  // y grows downwards.
  ge_Proj.yScale = -(ge_Proj.halfWidth * c->cotHalfFov);
  if (!gp_SetCamera(c)) return nullptr;
  gp_DrawSky(w->sky);
  gp_SetVisibleCells(w->grid);
  gp_CollectLights(f.reservedList, f.lightList, w->grid);
  gp_DrawGrid(w->grid);
  // The world's own list is filtered by the visible flag, a test that objects held in cells do not
  // get in gp_DrawGrid.
  for (GE_OBJECT* o = w->objects; o; o = o->next)
    if (o->flags & GE_OBJECT_VISIBLE) gp_DrawObject(o);
  return &gp_Buckets;
}
