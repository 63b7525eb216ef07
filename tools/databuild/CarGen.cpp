// Rally cars as engine objects.
#include "tools/databuild/CarGen.h"

#include "PC/Source/3DEngine/GeoEngine/GE_Records.h"
#include "tools/databuild/CarLivery.h"
#include "tools/databuild/MeshBuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

// Builds a car's meshes and paint from its database record: body, cockpit, steering wheel, road
// wheels and a dented copy of the body's vertices. Shape reduces the record to a few measures, and
// the body, cockpit, dents and livery all start from these, so they line up. For the body,
// Stations picks the cuts, Section shapes each one, cargen_Body joins neighbours with quads, and
// Texture then finds paint and glass by the colour the faces were given. Details comes after that,
// so its parts keep plain colours.
const float cargen_BodyDistance[CARGEN_BODY_LEVELS] = {0.0f, 15.0f, 40.0f, 100.0f};
// Indexed by the level passed to cargen_Wheel, which cuts the wheel into 20, 12 and 8 sides for
// levels 0, 1 and 2.
const float cargen_WheelDistance[CARGEN_WHEEL_LEVELS] = {0.0f, 15.0f, 30.0f};

namespace {

using meshbuild::kPi;
using meshbuild::MESH;
using meshbuild::RGB;

// Share of the suspension travel left at rest; the wheel centres sit that
// far down the travel from the mounts.
const float kRestExtension = 0.76f;

// The car's measures, read off its database record.
struct CAR_SHAPE {
  // Low, top and belt are heights, front and rear are positions along z with the nose at the
  // larger value. Length must be above zero, as Stations divides by it.
  float halfWidth, low, top, front, rear, length, height, belt;
  // Only z differs between the axles; one x, height and radius serve all the wheels.
  float wheelZ[2], wheelX, wheelY, wheelRadius;
};

// All measures but the two wheel z values come from single entries of the record, so the car is
// taken as symmetric about x = 0.
CAR_SHAPE Shape(const CAR_DATA& d) {
  CAR_SHAPE s{};
  s.halfWidth = d.bodyPoint[1][0];
  s.low = d.bodyPoint[0][1];
  s.front = d.bodyPoint[0][2];
  s.rear = d.bodyPoint[2][2];
  s.top = d.bodyPoint[8][1];
  s.length = s.front - s.rear;
  s.height = s.top - s.low;
  // The belt is the foot of the side windows: 60% up the body. Section compares the key tops with
  // this share, so 0.64 lies just above the belt and 1.00 is roof.
  s.belt = s.low + 0.6f * s.height;
  s.wheelZ[0] = d.wheelPoint[0][2];
  s.wheelZ[1] = d.wheelPoint[3][2];
  s.wheelX = std::fabs(d.wheelPoint[0][0]);
  // With a mount at 0.20 and a travel of 0.20, the wheel centre rests at 0.20 - 0.152 = 0.048. The
  // arches are cut round this height, so a changed rest share moves them too.
  s.wheelY = d.wheelPoint[0][1] - d.axleValue[0] * kRestExtension;
  s.wheelRadius = cargen_WheelRadius(d.tyreModel[0][0]);
  return s;
}

// The side view along the car, rear (u = 0) to nose (u = 1): the height of
// the top as a share of the body height, and the half width as a share of
// the car's.
struct KEY_STATION {
  float u, top, width;
};
// Must stay sorted by u with no two equal, since KeyAt divides by the gap between neighbours. The
// window limits in BandColour and the shares 0.36, 0.62 and 0.78 in Stations and cargen_Cockpit
// follow these stations, so they have to move together.
const KEY_STATION kKeys[] = {
    {0.00f, 0.58f, 0.90f}, {0.04f, 0.62f, 0.97f}, {0.14f, 0.64f, 1.00f}, {0.24f, 0.66f, 1.00f},
    {0.36f, 1.00f, 1.00f}, {0.485f, 1.00f, 1.00f}, {0.515f, 1.00f, 1.00f}, {0.62f, 0.99f, 1.00f},
    {0.78f, 0.64f, 1.00f}, {0.90f, 0.58f, 0.98f}, {0.97f, 0.55f, 0.94f}, {1.00f, 0.50f, 0.88f}};
const size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Straight-line blend between the two stations around u. For u = 0.30, halfway from 0.24 to 0.36,
// the top is 0.66 + 0.5 * 0.34 = 0.83. Past the last station the last one is returned.
KEY_STATION KeyAt(float u) {
  for (size_t i = 0; i + 1 < kKeyCount; ++i)
    if (u <= kKeys[i + 1].u) {
      const float f = (u - kKeys[i].u) / (kKeys[i + 1].u - kKeys[i].u);
      return {u, kKeys[i].top + f * (kKeys[i + 1].top - kKeys[i].top),
              kKeys[i].width + f * (kKeys[i + 1].width - kKeys[i].width)};
    }
  return kKeys[kKeyCount - 1];
}

// Livery colours by the last word of the colour name.
struct LIVERY {
  const char* word;
  RGB body, stripe;
};
// Texture tells panels apart by exact colour, so a body or stripe here must not equal kGlass,
// kBlack, kTrim or kUnder, or those faces would be painted or glazed wrongly.
const LIVERY kLiveries[] = {
    {"Red", {196, 22, 28}, {245, 245, 240}},    {"White", {238, 238, 234}, {20, 60, 170}},
    {"Black", {24, 24, 28}, {230, 180, 20}},    {"Green", {20, 120, 60}, {240, 240, 235}},
    {"Blue", {22, 60, 170}, {250, 200, 20}},    {"Yellow", {240, 200, 20}, {30, 30, 34}},
    {"Silver", {180, 184, 190}, {200, 30, 30}}, {"Orange", {240, 110, 20}, {25, 25, 30}},
    {"Grey", {110, 114, 120}, {240, 120, 20}},  {"Purple", {100, 40, 140}, {245, 245, 240}},
    {"Gold", {200, 160, 60}, {20, 20, 24}},     {"Cream", {236, 226, 196}, {150, 20, 30}},
};

// The match is on the whole last word and is case sensitive: "Dark Red" finds Red, "Dark red" does
// not. A name with no match takes an entry by its index, wrapping round the twelve liveries, so
// colour 14 gets entry 2, Black.
LIVERY Livery(const CAR_DATA& d, uint32_t colour) {
  const char* name = colour < CAR_MAX_COLOURS ? d.colourName[colour] : "";
  const char* space = std::strrchr(name, ' ');
  const char* word = space ? space + 1 : name;
  for (const LIVERY& l : kLiveries)
    if (std::strncmp(word, l.word, CAR_NAME_SIZE) == 0) return l;
  return kLiveries[colour % (sizeof kLiveries / sizeof kLiveries[0])];
}

// These double as tags: a face in kGlass becomes a window in Texture, while the other colours here
// are left untextured.
const RGB kGlass = {34, 44, 58}, kBlack = {16, 16, 18}, kTrim = {40, 40, 44}, kUnder = {28, 26, 24},
          kHeadlight = {250, 248, 220}, kTailLight = {210, 20, 16}, kPlate = {236, 236, 228},
          kSilver = {170, 172, 176};

// Where along the car (u) the body is cut into cross-sections at a level.
std::vector<float> Stations(const CAR_SHAPE& s, uint32_t level) {
  std::vector<float> u;
  if (level >= 3) {
    // Few cuts and no arches. They still fall on the ends of the rear window (0.36) and the
    // windscreen (0.62, 0.78), so the outline of the cabin survives.
    u = {0.0f, 0.14f, 0.36f, 0.62f, 0.78f, 1.0f};
  } else {
    // Starting from the key stations puts a cut at each bend of the profile and at each window
    // edge. Level 0 then halves the long spans, such as 0.62 to 0.78, which gains a cut at 0.70.
    for (const KEY_STATION& k : kKeys) u.push_back(k.u);
    if (level == 0)
      for (size_t i = 0; i + 1 < kKeyCount; ++i)
        if (kKeys[i + 1].u - kKeys[i].u > 0.07f) u.push_back(0.5f * (kKeys[i].u + kKeys[i + 1].u));
    // Round wheel arches: cuts around each wheel.
    const int arcs = level == 0 ? 9 : (level == 1 ? 5 : 3);
    const float reach = s.wheelRadius + 0.05f;
    for (float wz : s.wheelZ)
      for (int i = 0; i < arcs; ++i) {
        // Equal steps of angle, not of length, crowd the cuts toward the ends of the arch, where
        // its edge is steepest. Nine cuts are 22.5 degrees apart.
        const float a = kPi * float(i) / float(arcs - 1);
        u.push_back((wz + reach * std::cos(a) - s.rear) / s.length);
      }
  }
  // Sorting must come first, since the filter below compares each cut only with the last one kept.
  // It drops cuts off the car, as when an arch reaches past the bumper, and near doubles that
  // would give sliver quads.
  std::sort(u.begin(), u.end());
  std::vector<float> out;
  for (float x : u)
    if (x >= 0.0f && x <= 1.0f && (out.empty() || x - out.back() > 0.004f)) out.push_back(x);
  return out;
}

// Height of the wheel arch's edge above z (below the body when no wheel is near).
float ArchY(const CAR_SHAPE& s, float z) {
  // The same reach as in Stations, so that the outermost cuts land on the ends of this arc.
  const float reach = s.wheelRadius + 0.05f;
  float y = -1e9f;
  for (float wz : s.wheelZ) {
    const float dz = z - wz;
    // The arc is a circle about the wheel centre: with a reach of 0.39 and z 0.15 away, the edge
    // is sqrt(0.1521 - 0.0225) = 0.36 above it. The 1.001 lets the end cuts count despite
    // rounding, and the inner max keeps the root from a negative value there.
    if (std::fabs(dz) <= reach * 1.001f) y = std::max(y, s.wheelY + std::sqrt(std::max(0.0f, reach * reach - dz * dz)));
  }
  return y;
}

// Flared arches widen the body over the wheels.
float Flare(const CAR_SHAPE& s, float z) {
  float f = 0.0f;
  // Full over the wheel's own length, then fading to nothing over 0.25. With a radius of 0.34, a
  // point 0.465 away is halfway down the fade and gets 0.0175.
  for (float wz : s.wheelZ) f = std::max(f, 1.0f - std::max(0.0f, std::fabs(z - wz) - s.wheelRadius) / 0.25f);
  return 0.035f * f;
}

// Bands of the half cross-section from the bottom middle to the top middle.
enum BAND { BAND_UNDER, BAND_SILL, BAND_LOWER, BAND_STRIPE, BAND_UPPER, BAND_SHOULDER, BAND_GLASS_SIDE, BAND_TOP_EDGE, BAND_TOP_MIDDLE };

// One cut across the car, right half only; the left is mirrored later. band holds one entry fewer
// than half. The number of points depends on the level alone, so cargen_Body can join point j of
// one section to point j of the next.
struct SECTION {
  float z;
  float u;
  std::vector<std::array<float, 2>> half;  // x >= 0, y: from bottom middle to top middle
  std::vector<BAND> band;                   // band[i]: from point i to i + 1
  bool arch;
};

// Places the points of the half outline from the floor's middle up to the roof's. Any new add must
// depend on the level only, never on u, or neighbouring sections would no longer pair up.
SECTION Section(const CAR_SHAPE& s, float u, uint32_t level) {
  SECTION c;
  c.u = u;
  c.z = s.rear + u * s.length;
  const KEY_STATION k = KeyAt(u);
  const float w = s.halfWidth * k.width + Flare(s, c.z), H = s.height;
  const float yTop = s.low + k.top * H;
  // Where the top dips under the belt, as at the nose with 0.50 of the height, the shoulder
  // follows it down and stays 3% of the height below it.
  const float shoulder = std::min(s.belt, yTop - 0.03f * H);
  // True once the top share passes 0.7: the roof at 1.00 counts, the bonnet at 0.64 does not.
  const bool cabin = yTop > s.belt + 0.1f * H;
  const float arch = level >= 3 ? -1e9f : ArchY(s, c.z);
  c.arch = arch > s.low;
  const float yb = s.low;
  // A high arch pushes up the sill, and then the upper line too, which keeps the bands between
  // them from folding over.
  float ySill = std::max(yb + 0.10f * H, arch);
  float yUpper = std::max(shoulder - 0.05f * H, ySill + 0.03f);
  ySill = std::min(ySill, yUpper - 0.01f);
  // The cabin leans in to 74% of the width, while bonnet and boot stay nearly flat at 90%.
  // cargen_Cockpit uses the same 0.74 for its pillars and headlining.
  const float roofW = cabin ? 0.74f * w : 0.9f * w;
  const float crown = 0.015f * H;
  auto add = [&](float x, float y, BAND b) {
    c.half.push_back({x, y});
    c.band.push_back(b);
  };
  add(0.0f, yb, BAND_UNDER);
  // Over a wheel this point rises to just under the arch edge, which opens the well; the sill band
  // then forms the arch's narrow inner lip.
  add(0.8f * w, c.arch ? std::max(yb, arch - 0.02f) : yb, BAND_SILL);
  // The stripe takes the part from 35% to 60% of the way up the side. Farther levels drop these
  // two points, so they have no side stripe.
  if (level <= 1) {
    const float a = ySill + 0.35f * (yUpper - ySill), b = ySill + 0.6f * (yUpper - ySill);
    add(w, ySill, BAND_LOWER);
    add(w, a, BAND_STRIPE);
    add(w, b, BAND_UPPER);
  } else {
    add(w, ySill, BAND_LOWER);
  }
  if (level <= 2) {
    add(w, yUpper, BAND_SHOULDER);
    add(0.96f * w, shoulder, BAND_GLASS_SIDE);
  } else {
    add(w, shoulder, BAND_GLASS_SIDE);
  }
  if (level <= 1) {
    add(roofW, yTop, BAND_TOP_EDGE);
    add(0.3f * roofW, yTop + 0.8f * crown, BAND_TOP_MIDDLE);
  } else {
    add(roofW, yTop, BAND_TOP_MIDDLE);
  }
  add(0.0f, yTop + crown, BAND_TOP_MIDDLE);
  // Each add names the band that starts at its point, and the last point starts none.
  c.band.pop_back();
  return c;
}

// The colour of a band between two sections.
RGB BandColour(BAND b, float u, bool arch, const LIVERY& l) {
  const bool rearWindow = u > 0.245f && u < 0.355f, windscreen = u > 0.625f && u < 0.775f;
  const bool sideWindow = u > 0.37f && u < 0.61f && !(u > 0.485f && u < 0.515f);
  switch (b) {
    case BAND_UNDER: return kUnder;
    case BAND_SILL: return arch ? kBlack : kTrim;
    case BAND_LOWER: return arch ? kTrim : l.body;
    case BAND_STRIPE: return l.stripe;
    case BAND_UPPER:
    case BAND_SHOULDER: return l.body;
    case BAND_GLASS_SIDE: return sideWindow ? kGlass : l.body;
    case BAND_TOP_EDGE: return rearWindow || windscreen ? kGlass : l.body;
    // Bonnet and boot carry the stripe along their middle; the roof between stays body colour.
    case BAND_TOP_MIDDLE: return rearWindow || windscreen ? kGlass : (u > 0.6f || u < 0.2f ? l.stripe : l.body);
  }
  return l.body;
}

void Point(const SECTION& c, size_t i, float sign, float out[3]) {
  out[0] = sign * c.half[i][0];
  out[1] = c.half[i][1];
  out[2] = c.z;
}

// Both the texture coordinates and the painted picture are made from this one description, so the
// artwork lands on the panels it was drawn for.
CARLIVERY_BODY LiveryBody(const CAR_SHAPE& s) {
  return CARLIVERY_BODY{s.rear, s.front, s.low, s.top, s.halfWidth, s.belt, s.rear + 0.56f * s.length};
}

// Paints the body's panels from the livery (texture 1) and glazes its
// windows (texture 2), from triangle first on: the paint carries the
// environment map's gloss and the dirt, the windows the window layers.
void Texture(const CAR_SHAPE& s, const LIVERY& l, size_t first, GEO_LEVEL* level) {
  const CARLIVERY_BODY body = LiveryBody(s);
  auto same = [](const uint8_t c[4], RGB rgb) { return c[0] == rgb.r && c[1] == rgb.g && c[2] == rgb.b; };
  for (size_t i = first; i < level->triangles.size(); ++i) {
    GEO_TRIANGLE& t = level->triangles[i];
    // The first corner is enough, since cargen_Body gives each face a single colour.
    const bool glass = same(t.colour[0], kGlass);
    if (!glass && !same(t.colour[0], l.body) && !same(t.colour[0], l.stripe)) continue;
    // The region is picked from the way the triangle faces, so its plane has to be solved first.
    // One region serves all three corners, which keeps a triangle from stretching across two parts
    // of the picture.
    geo_TrianglePlane(level->vertices, &t);
    const CARLIVERY_REGION region = carlivery_Region(t.plane);
    for (int k = 0; k < 3; ++k) {
      const float* p = &level->vertices[3 * size_t(t.vertex[k])];
      if (glass) carlivery_GlassMap(body, p, &t.uv[2 * k]);
      else carlivery_Map(body, region, p, &t.uv[2 * k]);
    }
    std::fill(t.plane, t.plane + 4, 0.0f);  // the writer solves it again
    t.texture = glass ? 2 : 1;
    t.flags = GE_TRI_OPAQUE | (glass ? GE_TRI_WINDOW : GE_TRI_DIRT);
  }
}

// The lights, plate, grille, mirrors and the rear wing (the start numbers
// are painted on the livery).
void Details(const CAR_SHAPE& s, const CAR_DATA& d, const LIVERY& l, uint32_t level, MESH* m) {
  // The flat parts sit a few millimetres off the nose and tail, which keeps them from fighting
  // with the closing fans for the same depth.
  const float fwd[3] = {0, 0, 1}, back[3] = {0, 0, -1};
  // Lamps on the nose and the tail at the record's lamp points.
  for (uint32_t i = 0; i < CAR_LAMPS; ++i) {
    const bool head = i < 2;
    const float x = d.lampPoint[i][0], y = d.lampPoint[i][1];
    // Lamps stand 0.002 farther out than the grille and plates, so they win where they meet.
    const float z = head ? s.front + 0.006f : s.rear - 0.006f;
    const float hw = head ? 0.11f : 0.09f, hh = head ? 0.05f : 0.04f;
    const float a[3] = {x - hw, y - hh, z}, b[3] = {x + hw, y - hh, z}, c[3] = {x + hw, y + hh, z}, e[3] = {x - hw, y + hh, z};
    m->Quad(a, b, c, e, head ? fwd : back, head ? kHeadlight : kTailLight);
  }
  const float nose = s.front + 0.004f, tail = s.rear - 0.004f;
  {  // Grille between the headlights, and the number plate under it.
    // The lamp's half width is 0.11, so taking 0.16 off its centre leaves 0.05 between lamp and
    // grille. The grille starts 0.03 above the top of the plate.
    const float gx = std::fabs(d.lampPoint[0][0]) - 0.16f, y0 = s.low + 0.22f, y1 = d.lampPoint[0][1] + 0.03f;
    const float a[3] = {-gx, y0, nose}, b[3] = {gx, y0, nose}, c[3] = {gx, y1, nose}, e[3] = {-gx, y1, nose};
    m->Quad(a, b, c, e, fwd, kBlack);
    const float p0[3] = {-0.24f, s.low + 0.08f, nose}, p1[3] = {0.24f, s.low + 0.08f, nose}, p2[3] = {0.24f, s.low + 0.19f, nose},
                p3[3] = {-0.24f, s.low + 0.19f, nose};
    m->Quad(p0, p1, p2, p3, fwd, kPlate);
    const float r0[3] = {-0.24f, s.low + 0.2f, tail}, r1[3] = {0.24f, s.low + 0.2f, tail}, r2[3] = {0.24f, s.low + 0.31f, tail},
                r3[3] = {-0.24f, s.low + 0.31f, tail};
    m->Quad(r0, r1, r2, r3, back, kPlate);
  }
  if (level == 0)  // Door mirrors at the foot of the windscreen pillars.
    for (float side : {-1.0f, 1.0f}) {
      const float x0 = side * (s.halfWidth * 0.96f), x1 = side * (s.halfWidth + 0.12f);
      const float z = s.rear + 0.64f * s.length, y = s.belt + 0.06f;
      // On the left side x1 is below x0, so min and max put the corners back in order for the box.
      const float lo[3] = {std::min(x0, x1), y, z - 0.04f}, hi[3] = {std::max(x0, x1), y + 0.1f, z + 0.04f};
      m->Box(lo, hi, l.body);
    }
  // The rear wing on two struts over the tail.
  const float deck = s.low + KeyAt(0.1f).top * s.height;
  // Centred on 10% of the length, the same place where the deck height is read, so the 0.17 of
  // clearance holds under the wing's middle.
  const float z0 = s.rear + 0.06f * s.length, z1 = s.rear + 0.14f * s.length;
  const float wingY = deck + 0.17f, span = s.halfWidth - 0.06f;
  const float wlo[3] = {-span, wingY, z0}, whi[3] = {span, wingY + 0.035f, z1};
  m->Box(wlo, whi, level >= 3 ? l.body : l.stripe);
  if (level <= 2)
    for (float side : {-1.0f, 1.0f}) {
      const float x = side * (span - 0.25f);
      // The strut starts a little below the deck so that no gap shows at its foot.
      const float a[3] = {x, deck - 0.02f, 0.5f * (z0 + z1)}, b[3] = {x, wingY, 0.5f * (z0 + z1)};
      m->Bar(a, b, 0.02f, kBlack);
      // End plates, on the nearest level only, set against the outer ends of the wing.
      if (level == 0) {
        const float plo[3] = {side > 0 ? span : -span - 0.015f, wingY - 0.06f, z0 - 0.02f};
        const float phi[3] = {side > 0 ? span + 0.015f : -span, wingY + 0.08f, z1 + 0.02f};
        m->Box(plo, phi, kBlack);
      }
    }
}

}  // namespace

// Null for a type out of range, so check the type before formatting the name into a string.
const char* cargen_TyreSetName(uint32_t tyreType) {
  static const char* const kNames[TYRE_TYPE_COUNT] = {"tarmac", "intermediate", "gravel", "snow", "snowheavy"};
  return tyreType < TYRE_TYPE_COUNT ? kNames[tyreType] : nullptr;
}

// Models 100 to 199 have the smaller radius. Shape and cargen_Wheel both ask here, so the arches
// fit the wheel that is drawn.
float cargen_WheelRadius(uint32_t wheelModel) { return wheelModel / 100 == 1 ? 0.306f : 0.34f; }

// Skins the sections pair by pair, mirrors each strip to both sides and closes the ends. The order
// at the end matters: Texture runs over all triangles made so far, and the parts that Details adds
// stay out of it, even those in livery colours.
GEO_LEVEL cargen_Body(const CAR_DATA& d, uint32_t colour, uint32_t level) {
  const CAR_SHAPE s = Shape(d);
  const LIVERY livery = Livery(d, colour);
  MESH m;
  std::vector<SECTION> sections;
  for (float u : Stations(s, level)) sections.push_back(Section(s, u, level));
  const float centreY = 0.5f * (s.low + s.belt), centreZ = 0.5f * (s.front + s.rear);
  for (size_t i = 0; i + 1 < sections.size(); ++i) {
    const SECTION& a = sections[i];
    const SECTION& b = sections[i + 1];
    const float u = 0.5f * (a.u + b.u);
    // Both cuts must be in the arch; a quad with one end outside takes the ordinary side colours.
    const bool arch = a.arch && b.arch;
    for (size_t j = 0; j + 1 < a.half.size(); ++j) {
      const RGB colourOf = BandColour(a.band[j], u, arch, livery);
      for (float sign : {-1.0f, 1.0f}) {
        // The corners go round the quad: up one section, across, and down the other.
        float p[4][3];
        Point(a, j, sign, p[0]);
        Point(a, j + 1, sign, p[1]);
        Point(b, j + 1, sign, p[2]);
        Point(b, j, sign, p[3]);
        float out[3];
        for (int k = 0; k < 3; ++k) out[k] = 0.25f * (p[0][k] + p[1][k] + p[2][k] + p[3][k]);
        out[1] -= centreY;
        // Lengthways distance is damped so that panels far from the middle still face mainly
        // sideways or up. A side panel at x = 0.8 and 1.5 ahead of centre gets 0.8 across and 0.6
        // forward.
        out[2] = 0.4f * (out[2] - centreZ);
        // The inside of an arch faces down and out, toward the wheel.
        if (arch && a.band[j] == BAND_SILL) out[1] = -std::fabs(out[1]) - 0.5f;
        m.Quad(p[0], p[1], p[2], p[3], out, colourOf);
      }
    }
  }
  // Nose and tail closed by fans from their middle.
  for (int end = 0; end < 2; ++end) {
    const SECTION& c = end ? sections.back() : sections.front();
    // Halfway up the end section, so the fan's triangles reach both floor and top without
    // crossing.
    const float centre[3] = {0.0f, 0.5f * (c.half.front()[1] + c.half.back()[1]), c.z};
    const float out[3] = {0.0f, 0.0f, end ? 1.0f : -1.0f};
    for (size_t j = 0; j + 1 < c.half.size(); ++j)
      for (float sign : {-1.0f, 1.0f}) {
        float p[2][3];
        Point(c, j, sign, p[0]);
        Point(c, j + 1, sign, p[1]);
        m.Triangle(centre, p[0], p[1], out, c.band[j] == BAND_UNDER || c.band[j] == BAND_SILL ? kTrim : livery.body);
      }
  }
  Texture(s, livery, 0, &m.level);
  Details(s, d, livery, level, &m);
  return m.Finish();
}

// The order is fixed by the numbers Texture writes into the triangles: the first name is texture
// 1, the second texture 2. Car 3 in colour 1 gives Car03B.tga.
std::vector<std::string> cargen_BodyTextureNames(const CAR_DATA& d, uint32_t colour) {
  char name[32];
  std::snprintf(name, sizeof name, "Car%02u%c.tga", d.carId, char('A' + colour));
  return {name, "glass.tga"};
}

// The number is the triangle's texture number, counted from 1. Any number but 2 yields the livery.
std::vector<uint8_t> cargen_BodyTexture(const CAR_DATA& d, uint32_t colour, uint32_t number) {
  if (number == 2) return carlivery_Glass();
  const LIVERY l = Livery(d, colour);
  CARLIVERY_PAINT paint{{l.body.r, l.body.g, l.body.b}, {l.stripe.r, l.stripe.g, l.stripe.b}, d.carId + 1u,
                        d.carId * 3u + colour};
  return carlivery_Livery(LiveryBody(Shape(d)), paint);
}

namespace {
// Chosen by the model number without its last digit, modulo 4: model 215 gives 21 % 4 = 1. The
// mesh and its texture use the same rule, so their rims agree.
const RGB kRims[4] = {{236, 236, 236}, {178, 180, 186}, {196, 160, 60}, {60, 62, 66}};
}

// The type must be one that cargen_TyreSetName knows. Type 2 with model 5 gives
// wheel_gravel_005.tga.
std::string cargen_WheelTextureName(uint32_t tyreType, uint32_t wheelModel) {
  char name[48];
  std::snprintf(name, sizeof name, "wheel_%s_%03u.tga", cargen_TyreSetName(tyreType), wheelModel);
  return name;
}

std::vector<uint8_t> cargen_WheelTexture(uint32_t tyreType, uint32_t wheelModel) {
  const RGB r = kRims[wheelModel / 10 % 4];
  const uint8_t rim[3] = {r.r, r.g, r.b};
  return carlivery_Wheel(tyreType, rim);
}

// Returns positions in the same order and number as the body's vertices, so each dented vertex
// stands for the one at the same index. Pass a body built from the same record, as the belt and
// ends are measured from it.
std::vector<float> cargen_Dented(const CAR_DATA& d, const GEO_LEVEL& body) {
  const CAR_SHAPE s = Shape(d);
  std::vector<float> out(body.vertices.size());
  const float midY = 0.5f * (s.low + s.top);
  for (size_t i = 0; i + 2 < body.vertices.size(); i += 3) {
    const float* p = &body.vertices[i];
    // A deterministic bump per place, so coinciding vertices dent alike.
    uint32_t h = uint32_t(std::lround(p[0] * 100.0f)) * 73856093u ^ uint32_t(std::lround(p[1] * 100.0f)) * 19349663u ^
                 uint32_t(std::lround(p[2] * 100.0f)) * 83492791u;
    // Mixes the three rounded coordinates further before a byte is taken from them; unsigned
    // arithmetic makes the wrapping well defined, also for negative positions.
    h = (h ^ (h >> 13)) * 1274126177u;
    const float bump = float((h >> 8) & 0xFF) / 255.0f;
    const float inner = 0.5f;
    // Between points 0.5 in from each end this equals the vertex's own z, so the middle of the car
    // is not shortened. At the nose the offset is 0.5, and the pull moves it back by 0.075 to
    // 0.15. The clamp needs a car at least 1.0 long.
    const float cz = std::clamp(p[2], s.rear + inner, s.front - inner);
    const float dir[3] = {p[0], p[1] - midY, p[2] - cz};
    // The pull is 10 to 20% toward the middle: with a bump of 0.5, a side at x = 0.80 moves to
    // 0.68.
    const float pull = 0.10f + 0.10f * bump;
    out[i] = p[0] - pull * dir[0];
    // Glass and roof also sink by up to 0.05, on top of the pull.
    out[i + 1] = p[1] - pull * dir[1] - (p[1] > s.belt ? 0.05f * bump : 0.0f);
    out[i + 2] = p[2] - (0.15f + 0.15f * bump) * dir[2];
  }
  return out;
}

GEO_LEVEL cargen_Cockpit(const CAR_DATA& d) {
  const CAR_SHAPE s = Shape(d);
  MESH m;
  const RGB dash = {36, 36, 40}, seat = {30, 34, 90}, cage = {150, 152, 156}, panel = {60, 60, 64}, roof = {70, 70, 72};
  // Keeps the interior inside the body's skin.
  const float w = s.halfWidth - 0.08f;
  // The foot and head of the windscreen and the rear edge of the roof, at the same shares as in
  // kKeys.
  const float screenZ = s.rear + 0.78f * s.length, roofZ = s.rear + 0.62f * s.length, backZ = s.rear + 0.36f * s.length;
  // Dashboard under the windscreen, with its instrument binnacle before the driver.
  const float dlo[3] = {-w, s.belt - 0.16f, screenZ - 0.22f}, dhi[3] = {w, s.belt + 0.02f, screenZ};
  m.Box(dlo, dhi, dash);
  const float blo[3] = {-0.5f, s.belt + 0.02f, screenZ - 0.2f}, bhi[3] = {-0.2f, s.belt + 0.09f, screenZ - 0.08f};
  m.Box(blo, bhi, kBlack);
  // Door panels, the headlining and the windscreen pillars.
  for (float side : {-1.0f, 1.0f}) {
    const float plo[3] = {side > 0 ? w : -w - 0.04f, s.low + 0.15f, backZ}, phi[3] = {side > 0 ? w + 0.04f : -w, s.belt, screenZ};
    m.Box(plo, phi, panel);
    const float a[3] = {side * w, s.belt + 0.02f, screenZ}, b[3] = {side * 0.74f * s.halfWidth, s.top - 0.03f, roofZ};
    m.Bar(a, b, 0.035f, roof);
    // Roll cage: the main hoop behind the seats and the bars along the roof.
    const float h0[3] = {side * (w - 0.05f), s.low + 0.12f, backZ + 0.15f}, h1[3] = {side * (w - 0.12f), s.top - 0.08f, backZ + 0.15f};
    m.Bar(h0, h1, 0.02f, cage);
    const float r1[3] = {side * (w - 0.14f), s.top - 0.08f, roofZ - 0.05f};
    m.Bar(h1, r1, 0.02f, cage);
    // Bucket seats.
    const float x = side * 0.36f;
    // The seats' z values are fixed in the car's own frame, unlike the dashboard and hoop, so they
    // do not shift with the body's length.
    const float slo[3] = {x - 0.22f, s.low + 0.12f, -0.35f}, shi[3] = {x + 0.22f, s.low + 0.26f, 0.1f};
    m.Box(slo, shi, seat);
    const float klo[3] = {x - 0.22f, s.low + 0.26f, -0.42f}, khi[3] = {x + 0.22f, s.top - 0.18f, -0.3f};
    m.Box(klo, khi, seat);
  }
  // Joins the tops of the two uprights; its ends repeat h1 for each side, so a change there
  // belongs here too.
  const float top0[3] = {-(w - 0.12f), s.top - 0.08f, backZ + 0.15f}, top1[3] = {w - 0.12f, s.top - 0.08f, backZ + 0.15f};
  m.Bar(top0, top1, 0.02f, cage);
  const float hlo[3] = {-0.74f * s.halfWidth, s.top - 0.03f, backZ}, hhi[3] = {0.74f * s.halfWidth, s.top, roofZ};
  m.Box(hlo, hhi, roof);
  // Gear lever and the hand brake on the tunnel.
  const float tlo[3] = {-0.1f, s.low + 0.1f, -0.2f}, thi[3] = {0.1f, s.low + 0.28f, screenZ - 0.22f};
  m.Box(tlo, thi, dash);
  // The lever's foot is at the height of the tunnel's top, so the two must move together.
  const float g0[3] = {0.0f, s.low + 0.28f, 0.25f}, g1[3] = {0.0f, s.low + 0.5f, 0.2f};
  m.Bar(g0, g1, 0.012f, kSilver);
  return m.Finish();
}

// Modelled flat in the x, y plane about the origin, with no car measures; cargen_SteeringFrame
// gives the place and tilt for a given car.
GEO_LEVEL cargen_SteeringWheel() {
  MESH m;
  const RGB rim = {22, 22, 24}, spoke = {90, 90, 96};
  const int sides = 16;
  const float r = 0.18f;
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2.0f * kPi * float(i) / sides, a1 = 2.0f * kPi * float(i + 1) / sides;
    const float p0[3] = {r * std::cos(a0), r * std::sin(a0), 0.0f}, p1[3] = {r * std::cos(a1), r * std::sin(a1), 0.0f};
    m.Bar(p0, p1, 0.018f, rim);
  }
  // Three spokes: left, right and down.
  const float hub[3] = {0, 0, 0.01f};
  for (float a : {0.0f, kPi, 1.5f * kPi}) {
    const float e[3] = {r * std::cos(a), r * std::sin(a), 0.0f};
    m.Bar(hub, e, 0.015f, spoke);
  }
  const float lo[3] = {-0.04f, -0.04f, 0.0f}, hi[3] = {0.04f, 0.04f, 0.06f};
  m.Box(lo, hi, spoke);
  return m.Finish();
}

void cargen_SteeringFrame(const CAR_DATA& d, float position[3], float forward[3], float up[3]) {
  const CAR_SHAPE s = Shape(d);
  // Before the driver's eye, its column raked toward the dashboard.
  position[0] = d.viewPoint[1][0];
  position[1] = s.belt - 0.02f;
  // This is 0.20 behind the dashboard's near face, which cargen_Cockpit puts 0.22 behind the same
  // windscreen foot.
  position[2] = s.rear + 0.78f * s.length - 0.42f;
  // In radians, about 20 degrees. Forward and up come from the same angle, which keeps both of
  // unit length and square to each other.
  const float rake = 0.35f;
  forward[0] = 0.0f;
  forward[1] = -std::sin(rake);
  forward[2] = std::cos(rake);
  up[0] = 0.0f;
  up[1] = std::cos(rake);
  up[2] = std::sin(rake);
}

// The axle runs along x through the origin and the outer face is toward positive x. Each sector
// adds its tread, both walls, the rim and the closed back.
GEO_LEVEL cargen_Wheel(uint32_t tyreType, uint32_t wheelModel, uint32_t level) {
  MESH m;
  const float r = cargen_WheelRadius(wheelModel);
  static const float kWidth[TYRE_TYPE_COUNT] = {0.23f, 0.21f, 0.2f, 0.17f, 0.15f};
  // An unknown tyre type falls back to the first width.
  const float width = kWidth[tyreType < TYRE_TYPE_COUNT ? tyreType : 0];
  const RGB rimColour = kRims[wheelModel / 10 % 4];
  const int sides = level == 0 ? 20 : (level == 1 ? 12 : 8);
  const float rimR = 0.64f * r, hubR = 0.16f * r;
  // The rim's face is set 0.035 in from the outer wall, and the lip bridges that step.
  const float outer = 0.5f * width, inner = -0.5f * width, face = outer - 0.035f;
  auto at = [&](int i, float radius, float x, float p[3]) {
    // Wrapping the index makes the last sector end on exactly the same points as the first begins,
    // so no crack opens.
    const float a = 2.0f * kPi * float(i % sides) / float(sides);
    p[0] = x;
    p[1] = radius * std::cos(a);
    p[2] = radius * std::sin(a);
  };
  // Texture 1 paints the faces from their y, z and the tread round the wheel.
  m.texture = 1;
  // Writes two values per point, so uv needs room for twice the points given; the arrays of eight
  // below fit a quad.
  auto faceUV = [&](std::initializer_list<const float*> points, float* uv) {
    for (const float* p : points) {
      carlivery_WheelFaceMap(p[1], p[2], r, uv);
      uv += 2;
    }
  };
  for (int i = 0; i < sides; ++i) {
    float a[3], b[3], c[3], e[3];
    // Tread: its blocks by the tyre set (smooth tarmac, grooved wet,
    // blocky gravel, studded snow).
    at(i, r, inner, a);
    at(i + 1, r, inner, b);
    at(i + 1, r, outer, c);
    at(i, r, outer, e);
    // Points from the axle out through the middle of the sector: the tread faces this way, and the
    // lip faces the opposite way.
    const float mid[3] = {0.0f, 0.5f * (a[1] + b[1]), 0.5f * (a[2] + b[2])};
    RGB tread = {26, 26, 28};
    if (tyreType == TYRE_INTERMEDIATE && i % 2) tread = {16, 16, 18};
    if (tyreType == TYRE_GRAVEL && i % 2) tread = {44, 40, 36};
    if ((tyreType == TYRE_SNOW || tyreType == TYRE_SNOWHEAVY) && i % 3 == 0) tread = {110, 112, 116};
    float treadUV[8];
    // Not wrapped as the positions are: the last of 20 sectors runs from 0.95 to 1.0. Wrapping to
    // 0 would squeeze the whole tread picture backwards into it.
    carlivery_WheelTreadMap(float(i) / float(sides), 0.0f, treadUV);
    carlivery_WheelTreadMap(float(i + 1) / float(sides), 0.0f, treadUV + 2);
    carlivery_WheelTreadMap(float(i + 1) / float(sides), 1.0f, treadUV + 4);
    carlivery_WheelTreadMap(float(i) / float(sides), 1.0f, treadUV + 6);
    m.Quad(a, b, c, e, mid, tread, treadUV);
    // Side walls.
    const RGB wall = {34, 34, 36};
    const float outX[3] = {1, 0, 0}, inX[3] = {-1, 0, 0};
    float p[4][3];
    at(i, r, outer, p[0]);
    at(i + 1, r, outer, p[1]);
    at(i + 1, rimR, outer, p[2]);
    at(i, rimR, outer, p[3]);
    float uv[8];
    faceUV({p[0], p[1], p[2], p[3]}, uv);
    m.Quad(p[0], p[1], p[2], p[3], outX, wall, uv);
    at(i, r, inner, p[0]);
    at(i + 1, r, inner, p[1]);
    at(i + 1, rimR, inner, p[2]);
    at(i, rimR, inner, p[3]);
    faceUV({p[0], p[1], p[2], p[3]}, uv);
    m.Quad(p[0], p[1], p[2], p[3], inX, wall, uv);
    // The rim's lip, and its face with spokes (every other sector darker).
    at(i, rimR, outer, p[0]);
    at(i + 1, rimR, outer, p[1]);
    at(i + 1, rimR, face, p[2]);
    at(i, rimR, face, p[3]);
    const float lipOut[3] = {0.0f, -mid[1], -mid[2]};
    faceUV({p[0], p[1], p[2], p[3]}, uv);
    m.Quad(p[0], p[1], p[2], p[3], lipOut, rimColour, uv);
    // With eight sides, alternating sectors would be too coarse, so the farthest level has a plain
    // rim.
    const bool spoke = level == 2 || i % 2 == 0;
    const RGB faceColour = spoke ? rimColour : RGB{40, 40, 42};
    at(i, rimR, face, p[0]);
    at(i + 1, rimR, face, p[1]);
    at(i + 1, hubR, face, p[2]);
    at(i, hubR, face, p[3]);
    faceUV({p[0], p[1], p[2], p[3]}, uv);
    m.Quad(p[0], p[1], p[2], p[3], outX, faceColour, uv);
    const float hub[3] = {face + 0.01f, 0.0f, 0.0f};
    faceUV({hub, p[3], p[2]}, uv);
    // Still uses p[2] and p[3] of the face quad above, its hub ring, so this must come before p is
    // filled again. The middle stands out by 0.01, making a shallow cone.
    m.Triangle(hub, p[3], p[2], outX, kSilver, uv);
    // The inner face closed.
    const float back[3] = {inner, 0.0f, 0.0f};
    at(i, rimR, inner, p[0]);
    at(i + 1, rimR, inner, p[1]);
    faceUV({back, p[0], p[1]}, uv);
    m.Triangle(back, p[0], p[1], inX, kBlack, uv);
  }
  return m.Finish();
}
