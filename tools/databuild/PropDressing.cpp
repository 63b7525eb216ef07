// The stage's dressing beside the road.
#include "tools/databuild/PropDressing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "tools/databuild/MeshBuild.h"
#include "tools/databuild/WorldGen.h"

namespace {

using meshbuild::kPi;
using meshbuild::MESH;
using meshbuild::RGB;

const double kSpacing = double(TRACKGEN_SPACING_CM) * 0.01;

float Hash(uint32_t a, uint32_t b, uint32_t salt) {
  uint32_t h = a * 2654435761u + b * 2246822519u + salt * 3266489917u;
  h = (h ^ (h >> 15)) * 2246822519u;
  h = (h ^ (h >> 13)) * 3266489917u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

// What each location has beside its stages (1 England, Indonesia, Italy,
// USA, Sweden, 6 Gran Canaria).
struct DRESSING_TRAITS {
  bool forest;
  bool poles;
  bool splashes;
  float villageKm;  // a village every this many kilometres, 0 none
  RGB crown, crownDark;
};
const DRESSING_TRAITS kTraits[7] = {
    {true, true, true, 3.0f, {52, 92, 40}, {38, 70, 32}},     {true, true, true, 3.0f, {52, 92, 40}, {38, 70, 32}},
    {true, false, true, 4.0f, {40, 104, 40}, {28, 78, 30}},   {false, true, true, 2.5f, {0, 0, 0}, {0, 0, 0}},
    {false, true, false, 6.0f, {0, 0, 0}, {0, 0, 0}},         {true, true, false, 4.0f, {30, 62, 40}, {22, 48, 32}},
    {false, true, true, 3.0f, {0, 0, 0}, {0, 0, 0}}};

float WallAt(const TRACKGEN_POINT& p, int side) {
  for (const TRACKGEN_PIECE& piece : p.sides[side])
    if (piece.wall) return piece.start;
  return p.halfWidth;
}

// Which ground a car can reach, from the road's segment lines and walls as
// the collision map has them: a point is in segment j between line j and
// line j + 1, and within its reach inside the walls of either line.
class REACH {
 public:
  explicit REACH(const TRACKGEN_ROAD& road) : road_(road) {
    for (size_t i = 0; i < road.points.size(); ++i)
      buckets_[Key(Bucket(road.points[i].pos[0]), Bucket(road.points[i].pos[2]))].push_back(uint32_t(i));
  }
  // Whether a circle of radius r at (x, z) keeps clear of every segment's
  // reach by a margin.
  bool Clear(double x, double z, double r) const {
    const size_t n = road_.points.size();
    const int64_t bx = Bucket(x), bz = Bucket(z);
    for (int64_t dz = -1; dz <= 1; ++dz)
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const auto it = buckets_.find(Key(bx + dx, bz + dz));
        if (it == buckets_.end()) continue;
        for (uint32_t j : it->second) {
          const TRACKGEN_POINT& p = road_.points[j];
          const bool lastOpen = !road_.closed && j + 1 == n;
          const TRACKGEN_POINT& q = road_.points[lastOpen ? j : (j + 1) % n];
          const double a = Ahead(p, x, z), b = Ahead(q, x, z);
          const bool firstOpen = !road_.closed && j == 0;
          if ((a < -r && !firstOpen) || (!lastOpen && b > r)) continue;
          const double lateral = (x - p.pos[0]) * p.ux + (z - p.pos[2]) * p.uz;
          const int side = lateral >= 0.0 ? 0 : 1;
          const double wall = std::max(WallAt(p, side), WallAt(q, side));
          if (std::fabs(lateral) < wall + r + 0.4) return false;
        }
      }
    return true;
  }

 private:
  static double Ahead(const TRACKGEN_POINT& p, double x, double z) {
    return (x - p.pos[0]) * p.uz - (z - p.pos[2]) * p.ux;
  }
  static int64_t Bucket(double v) { return int64_t(std::floor(v / 48.0)); }
  static int64_t Key(int64_t bx, int64_t bz) { return (bx << 32) ^ (bz & 0xFFFFFFFFll); }
  const TRACKGEN_ROAD& road_;
  std::map<int64_t, std::vector<uint32_t>> buckets_;
};

// Lays the plan out point by point.
class PLANNER {
 public:
  PLANNER(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks)
      : road_(road), location_(location), marks_(marks), reach_(road) {
    used_[0].assign(road.points.size(), 0);
    used_[1].assign(road.points.size(), 0);
  }

  size_t Count() const { return road_.points.size(); }
  uint32_t Wrap(int64_t i) const {
    const int64_t n = int64_t(Count());
    return uint32_t(road_.closed ? ((i % n) + n) % n : std::clamp<int64_t>(i, 0, n - 1));
  }
  bool Near(size_t i, uint32_t mark, size_t gap) const {
    if (mark == UINT32_MAX) return false;
    const size_t n = Count();
    return (i + n - mark) % n < gap || (mark + n - i) % n < gap;
  }
  bool NearMarks(size_t i, size_t gap) const { return Near(i, marks_.start, gap) || Near(i, marks_.finish, gap); }

  // The point beside road point i: beyond metres past the wall on a side,
  // ahead metres along the road.
  void Beside(uint32_t i, int side, float beyond, float ahead, PROPDRESSING_ITEM* item) const {
    const TRACKGEN_POINT& p = road_.points[i];
    const double lateral = (side ? -1.0 : 1.0) * (WallAt(p, side) + beyond);
    item->point = i;
    item->x = float(p.pos[0] + lateral * p.ux + ahead * p.uz);
    item->z = float(p.pos[2] + lateral * p.uz - ahead * p.ux);
    // Facing the road.
    item->facing[0] = float(side ? p.ux : -p.ux);
    item->facing[1] = float(side ? p.uz : -p.uz);
  }
  // Keeps an item that stands out of a car's reach; its index, else -1.
  int32_t Keep(PROPDRESSING_ITEM item) {
    if (!reach_.Clear(item.x, item.z, item.radius)) return -1;
    item.next = -1;
    items_.push_back(item);
    return int32_t(items_.size() - 1);
  }
  void Use(int side, int64_t from, int64_t to) {
    for (int64_t i = from; i <= to; ++i) used_[side][Wrap(i)] = 1;
  }
  bool Used(int side, size_t i) const { return used_[side][i] != 0; }

  void Groups();
  void Boards();
  void Villages();
  void Poles();
  void Forests();
  void Splashes();
  void Bridges();

  PROPDRESSING_PLAN Finish() {
    PROPDRESSING_PLAN plan;
    // In order of their points, the links between stakes and poles kept.
    std::vector<size_t> order(items_.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items_[a].point < items_[b].point; });
    std::vector<int32_t> where(items_.size());
    for (size_t k = 0; k < order.size(); ++k) where[order[k]] = int32_t(k);
    for (size_t k : order) {
      plan.items.push_back(items_[k]);
      if (plan.items.back().next >= 0) plan.items.back().next = where[size_t(plan.items.back().next)];
    }
    return plan;
  }

 private:
  void Group(uint32_t anchor, int side, uint32_t people, uint32_t seed);

  const TRACKGEN_ROAD& road_;
  uint32_t location_;
  PROPGEN_MARKS marks_;
  REACH reach_;
  std::vector<uint8_t> used_[2];
  std::vector<PROPDRESSING_ITEM> items_;
};

PROPDRESSING_ITEM Item(PROPDRESSING_KIND kind, float radius, uint32_t seed) {
  PROPDRESSING_ITEM item{};
  item.kind = kind;
  item.radius = radius;
  item.seed = seed;
  item.next = -1;
  return item;
}

// A group of spectators along nine points of one side: tape on stakes just
// beyond the wall, the people behind it, a marshal at the tape.
void PLANNER::Group(uint32_t anchor, int side, uint32_t people, uint32_t seed) {
  int32_t previous = -1;
  for (int64_t k = -4; k <= 4; ++k) {
    PROPDRESSING_ITEM stake = Item(PROPDRESSING_STAKE, 0.05f, seed + uint32_t(k + 4));
    Beside(Wrap(int64_t(anchor) + k), side, 0.8f, 0.0f, &stake);
    const int32_t at = Keep(stake);
    if (at >= 0 && previous >= 0) items_[size_t(previous)].next = at;
    previous = at;
  }
  for (uint32_t s = 0; s < people; ++s) {
    const float along = (Hash(seed, s, 1) - 0.5f) * 9.0f;
    PROPDRESSING_ITEM person = Item(PROPDRESSING_SPECTATOR, 0.35f, seed * 31u + s);
    const int64_t at = int64_t(anchor) + int64_t(std::lround(along));
    Beside(Wrap(at), side, 1.8f + 3.6f * Hash(seed, s, 2), 4.0f * Hash(seed, s, 3), &person);
    Keep(person);
  }
  PROPDRESSING_ITEM marshal = Item(PROPDRESSING_MARSHAL, 0.35f, seed + 7);
  Beside(anchor, side, 1.3f, 1.0f, &marshal);
  Keep(marshal);
  // The bank they stand on, level with the wall's top, drawn over the
  // ground behind it (checked at its middle, near the wall).
  PROPDRESSING_ITEM stand = Item(PROPDRESSING_STAND, 0.5f, seed);
  Beside(anchor, side, 2.0f, 0.0f, &stand);
  Keep(stand);
  Use(side, int64_t(anchor) - 6, int64_t(anchor) + 6);
}

void PLANNER::Groups() {
  const size_t n = Count();
  struct ANCHOR {
    uint32_t point;
    int side;
    double score;
  };
  std::vector<ANCHOR> found;
  for (size_t i = 0; i < n; ++i) {
    if (!road_.closed && (i < 12 || i + 12 >= n)) continue;
    if (NearMarks(i, 16)) continue;
    const double c = road_.points[i].curvature;
    if (std::fabs(c) > 1.0 / 70.0) {
      bool peak = true;
      for (int d = -8; d <= 8 && peak; ++d)
        if (d && std::fabs(road_.points[Wrap(int64_t(i) + d)].curvature) > std::fabs(c)) peak = false;
      // The outside of the bend, where the cars come towards them.
      if (peak) found.push_back({uint32_t(i), c > 0 ? 1 : 0, std::fabs(c) * 1000.0});
    }
    const double y = road_.points[i].pos[1];
    const double rise = y - 0.5 * (road_.points[Wrap(int64_t(i) - 15)].pos[1] + road_.points[Wrap(int64_t(i) + 15)].pos[1]);
    if (rise > 1.5) {
      bool top = true;
      for (int d = -8; d <= 8 && top; ++d)
        if (d && road_.points[Wrap(int64_t(i) + d)].pos[1] > y) top = false;
      const TRACKGEN_POINT& p = road_.points[i];
      if (top) found.push_back({uint32_t(i), WallAt(p, 0) <= WallAt(p, 1) ? 0 : 1, rise * 4.0});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const ANCHOR& a, const ANCHOR& b) { return a.score > b.score; });
  std::vector<uint32_t> kept;
  auto gap = [&](uint32_t a, uint32_t b) {
    const uint32_t d = a > b ? a - b : b - a;
    return road_.closed ? std::min<uint32_t>(d, uint32_t(n) - d) : d;
  };
  for (const ANCHOR& a : found) {
    bool clear = true;
    for (uint32_t k : kept) clear = clear && gap(a.point, k) >= 45;
    if (!clear) continue;
    kept.push_back(a.point);
    Group(a.point, a.side, 7 + uint32_t(8.0f * Hash(a.point, 0, 11)), a.point * 101u);
  }
  // Crowds at the start and the finish, on the left (the boards stand on
  // the right).
  if (marks_.start != UINT32_MAX) Group(Wrap(int64_t(marks_.start) - 12), 0, 16, 7001);
  if (marks_.finish != UINT32_MAX && marks_.finish != marks_.start) Group(Wrap(int64_t(marks_.finish) + 12), 0, 16, 7003);
}

void PLANNER::Boards() {
  if (road_.closed || marks_.start == UINT32_MAX || marks_.finish == UINT32_MAX) return;
  for (const TRACKGEN_BOARD& b : trackgen_Boards(road_, marks_.start, marks_.finish)) {
    const TRACKGEN_POINT& p = road_.points[b.point];
    PROPDRESSING_ITEM item = Item(PROPDRESSING_BOARD, TRACKGEN_BOARD_HALF_SPAN, uint32_t(b.point));
    item.point = uint32_t(b.point);
    // Where its legs' circles are, a metre ahead of the point's line,
    // facing the oncoming driver.
    item.x = float(p.pos[0] + b.lateral * p.ux + p.uz);
    item.z = float(p.pos[2] + b.lateral * p.uz - p.ux);
    item.facing[0] = float(-p.uz);
    item.facing[1] = float(p.ux);
    item.board = b;
    items_.push_back(item);
  }
}

// Houses in clusters on both sides of a straight stretch, their fronts to
// the road.
void PLANNER::Villages() {
  const float every = kTraits[location_ < 7 ? location_ : 0].villageKm;
  const size_t n = Count();
  if (every <= 0.0f) return;
  const size_t spacing = size_t(every * 1000.0f / float(kSpacing));
  for (size_t centre = spacing / 2; centre + 40 < n; centre += spacing) {
    // The straightest point round about.
    size_t best = centre;
    for (size_t i = centre - std::min<size_t>(centre, 40); i < std::min(n, centre + 40); ++i)
      if (std::fabs(road_.points[i].curvature) < std::fabs(road_.points[best].curvature)) best = i;
    if (NearMarks(best, 30) || std::fabs(road_.points[best].curvature) > 1.0 / 200.0) continue;
    const uint32_t houses = 5 + uint32_t(5.0f * Hash(uint32_t(best), 1, 41));
    for (uint32_t h = 0; h < houses; ++h) {
      const int side = int(h % 2);
      const int64_t at = int64_t(best) + int64_t(std::lround((Hash(uint32_t(best), h, 42) - 0.5f) * 44.0f));
      PROPDRESSING_ITEM house = Item(PROPDRESSING_HOUSE, 5.5f, uint32_t(best) * 13u + h);
      Beside(Wrap(at), side, 7.0f + 12.0f * Hash(uint32_t(best), h, 43), 0.0f, &house);
      Keep(house);
    }
    Use(0, int64_t(best) - 28, int64_t(best) + 28);
    Use(1, int64_t(best) - 28, int64_t(best) + 28);
  }
}

// Telegraph poles every 40 m along one side for long runs, wired together.
void PLANNER::Poles() {
  if (!kTraits[location_ < 7 ? location_ : 0].poles) return;
  const size_t n = Count();
  int32_t previous = -1;
  int previousSide = -1;
  for (size_t i = 0; i < n; i += 10) {
    const double phase = double(i) * kSpacing / 900.0 + double(location_);
    const bool on = std::sin(phase) > -0.2;
    const int side = std::cos(phase * 0.5) > 0.0 ? 0 : 1;
    if (!on || NearMarks(i, 8) || Used(side, i)) {
      previous = -1;
      continue;
    }
    PROPDRESSING_ITEM pole = Item(PROPDRESSING_POLE, 0.25f, uint32_t(i));
    Beside(uint32_t(i), side, 3.5f, 0.0f, &pole);
    // Its cross-arm across the line of the wires, which run along the road.
    const TRACKGEN_POINT& p = road_.points[i];
    pole.facing[0] = float(p.uz);
    pole.facing[1] = float(-p.ux);
    const int32_t at = Keep(pole);
    if (at >= 0 && previous >= 0 && previousSide == side) items_[size_t(previous)].next = at;
    previous = at;
    previousSide = side;
  }
}

// Rows of trees beyond the walls where the location's stages run through
// forest, leaving the groups and the villages open.
void PLANNER::Forests() {
  if (!kTraits[location_ < 7 ? location_ : 0].forest) return;
  const size_t n = Count();
  for (size_t i = 0; i < n; ++i) {
    const double s = double(i) * kSpacing;
    if (std::sin(s / 640.0 + location_ * 1.3) + 0.5 * std::sin(s / 230.0) < -0.35) continue;
    if (NearMarks(i, 10)) continue;
    for (int side = 0; side < 2; ++side) {
      if (Used(side, i)) continue;
      // One tree a point on each side, in two staggered rows.
      const uint32_t row = uint32_t(i + size_t(side)) % 2u;
      const uint32_t key = uint32_t(i) * 4u + uint32_t(side) * 2u + row;
      PROPDRESSING_ITEM tree = Item(PROPDRESSING_TREE, 1.2f, key);
      Beside(uint32_t(i), side, 3.0f + 4.5f * float(row) + 2.5f * Hash(key, 1, 51), 4.0f * Hash(key, 2, 51), &tree);
      Keep(tree);
    }
  }
}

// Water across the road in a few of the stage's dips.
void PLANNER::Splashes() {
  if (road_.closed || !kTraits[location_ < 7 ? location_ : 0].splashes) return;
  const size_t n = Count();
  uint32_t made = 0;
  size_t last = 0;
  for (size_t i = 14; i + 14 < n && made < 3; ++i) {
    if (NearMarks(i, 24) || (made && i < last + 150)) continue;
    const double y = road_.points[i].pos[1];
    const double drop = 0.5 * (road_.points[i - 12].pos[1] + road_.points[i + 12].pos[1]) - y;
    bool bottom = drop > 0.8 && std::fabs(road_.points[i].curvature) < 1.0 / 120.0;
    for (int d = -6; d <= 6 && bottom; ++d)
      if (d && road_.points[i + size_t(int64_t(d))].pos[1] < y) bottom = false;
    if (!bottom) continue;
    PROPDRESSING_ITEM splash = Item(PROPDRESSING_SPLASH, 0.0f, uint32_t(i));
    splash.point = uint32_t(i);
    splash.x = float(road_.points[i].pos[0]);
    splash.z = float(road_.points[i].pos[2]);
    items_.push_back(splash);
    ++made;
    last = i;
  }
}

// A bridge or two over a long, level, straight stretch of a stage, clear
// of the groups, villages and marks, its piers just beyond both walls.
void PLANNER::Bridges() {
  if (road_.closed) return;
  const size_t n = Count();
  uint32_t made = 0;
  size_t last = 0;
  for (size_t i = 40; i + 40 < n && made < 2; i += 5) {
    if (NearMarks(i, 40) || (made && i < last + 400) || Used(0, i) || Used(1, i)) continue;
    bool level = true;
    for (int64_t d = -12; d <= 12 && level; ++d) {
      const TRACKGEN_POINT& q = road_.points[i + size_t(d)];
      level = std::fabs(q.curvature) < 1.0 / 400.0 && std::fabs(q.pos[1] - road_.points[i].pos[1]) < 0.04 * std::fabs(double(d)) * kSpacing + 0.2;
    }
    const TRACKGEN_POINT& p = road_.points[i];
    const float span = std::max(WallAt(p, 0), WallAt(p, 1)) + 2.2f;
    if (!level || span > p.halfWidth + 16.0f) continue;
    PROPDRESSING_ITEM bridge = Item(PROPDRESSING_BRIDGE, 1.3f, uint32_t(i));
    bridge.point = uint32_t(i);
    bridge.x = float(p.pos[0]);
    bridge.z = float(p.pos[2]);
    bridge.facing[0] = float(-p.uz);
    bridge.facing[1] = float(p.ux);
    bridge.span = span;
    // Both piers out of reach.
    if (!reach_.Clear(p.pos[0] + span * p.ux, p.pos[2] + span * p.uz, 1.3) ||
        !reach_.Clear(p.pos[0] - span * p.ux, p.pos[2] - span * p.uz, 1.3))
      continue;
    items_.push_back(bridge);
    Use(0, int64_t(i) - 8, int64_t(i) + 8);
    Use(1, int64_t(i) - 8, int64_t(i) + 8);
    ++made;
    last = i;
  }
}

// Letters of the boards, three by five cells, top row first.
const char* Glyph(char c) {
  static const struct {
    char c;
    const char* rows;
  } kGlyphs[] = {
      {'0', "111101101101111"}, {'1', "010110010010111"}, {'2', "111001111100111"}, {'3', "111001111001111"},
      {'4', "101101111001001"}, {'5', "111100111001111"}, {'6', "111100111101111"}, {'7', "111001001001001"},
      {'8', "111101111101111"}, {'9', "111101111001111"}, {'A', "010101111101101"}, {'D', "110101101101110"},
      {'E', "111100110100111"}, {'F', "111100110100100"}, {'H', "101101111101101"}, {'I', "111010010010111"},
      {'K', "101101110101101"}, {'L', "100100100100111"}, {'M', "101111111101101"}, {'N', "110101101101101"},
      {'O', "111101101101111"}, {'P', "110101110100100"}, {'R', "110101110101101"}, {'S', "111100111001111"},
      {'T', "111010010010010"}, {'V', "101101101101010"},
  };
  for (const auto& g : kGlyphs)
    if (g.c == c) return g.rows;
  return nullptr;
}

// Text centred at (0, y) on a board's front face at z, cells of size cell.
void Text(MESH* m, const char* text, float y, float z, float cell, RGB colour) {
  const size_t len = std::strlen(text);
  const float width = (float(len) * 4.0f - 1.0f) * cell;
  const float out[3] = {0, 0, 1};
  for (size_t k = 0; k < len; ++k) {
    const char* rows = Glyph(text[k]);
    if (!rows) continue;
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c) {
        if (rows[r * 3 + c] != '1') continue;
        // Seen from the front, local +x is to the viewer's left: the text
        // runs towards -x.
        const float x0 = 0.5f * width - (float(k) * 4.0f + float(c) + 1.0f) * cell, y0 = y + (2.5f - float(r + 1)) * cell;
        const float a[3] = {x0, y0, z}, b[3] = {x0 + cell, y0, z}, d[3] = {x0 + cell, y0 + cell, z},
                    e[3] = {x0, y0 + cell, z};
        m->Quad(a, b, d, e, out, colour);
      }
  }
}

void Board(MESH* m, const TRACKGEN_BOARD& b) {
  const RGB grey = {110, 112, 118}, white = {236, 236, 232}, black = {24, 24, 26}, red = {200, 34, 30},
            yellow = {236, 196, 40}, blue = {30, 60, 140};
  for (float x : {-TRACKGEN_BOARD_HALF_SPAN, TRACKGEN_BOARD_HALF_SPAN}) {
    const float foot[3] = {x, -0.3f, 0.0f}, top[3] = {x, 2.3f, 0.0f};
    m->Bar(foot, top, TRACKGEN_BOARD_LEG_RADIUS * 0.7f, grey);
  }
  const bool redBoard = b.kind == TRACKGEN_BOARD_START || b.kind == TRACKGEN_BOARD_STOP;
  const float lo[3] = {-0.8f, 1.6f, 0.03f}, hi[3] = {0.8f, 2.3f, 0.09f};
  m->Box(lo, hi, redBoard ? red : yellow);
  const float slo[3] = {-0.8f, 1.15f, 0.03f}, shi[3] = {0.8f, 1.55f, 0.09f};
  m->Box(slo, shi, white);
  char text[16];
  switch (b.kind) {
    case TRACKGEN_BOARD_START: std::strcpy(text, "START"); break;
    case TRACKGEN_BOARD_FINISH: std::strcpy(text, "FINISH"); break;
    case TRACKGEN_BOARD_STOP: std::strcpy(text, "STOP"); break;
    default: std::snprintf(text, sizeof text, "%u KM", b.number % 100u); break;
  }
  Text(m, text, 1.95f, 0.1f, 0.07f, redBoard ? white : black);
  // The rally's made-up patrons on the strip below.
  Text(m, b.number % 2 ? "MORKAN" : "VELDRA", 1.35f, 0.1f, 0.05f, blue);
}

void Person(MESH* m, uint32_t seed, bool marshal) {
  static const RGB kJackets[] = {{180, 40, 36}, {40, 70, 150}, {60, 110, 60}, {200, 180, 60}, {90, 90, 96},
                                 {150, 90, 150}, {230, 230, 226}, {40, 40, 44}};
  static const RGB kTrousers[] = {{40, 44, 70}, {50, 46, 42}, {90, 86, 80}, {30, 30, 34}};
  static const RGB kSkin[] = {{226, 186, 158}, {196, 150, 110}, {150, 104, 72}};
  const RGB jacket = marshal ? RGB{240, 110, 20} : kJackets[seed % 8];
  const RGB legs = kTrousers[(seed / 8) % 4], skin = kSkin[(seed / 32) % 3];
  const float h = 0.92f + 0.14f * Hash(seed, 1, 61);
  for (float x : {-0.1f, 0.1f}) {
    const float foot[3] = {x * h, -0.1f, 0.0f}, hip[3] = {x * h, 0.86f * h, 0.0f};
    m->Bar(foot, hip, 0.075f * h, legs);
  }
  const float lo[3] = {-0.21f * h, 0.84f * h, -0.12f * h}, hi[3] = {0.21f * h, 1.46f * h, 0.12f * h};
  m->Box(lo, hi, jacket, false);
  if (marshal) {  // the reflective band of the vest
    const float blo[3] = {-0.215f * h, 1.12f * h, -0.125f * h}, bhi[3] = {0.215f * h, 1.2f * h, 0.125f * h};
    m->Box(blo, bhi, {236, 236, 200}, false);
  }
  const float hlo[3] = {-0.1f * h, 1.48f * h, -0.1f * h}, hhi[3] = {0.1f * h, 1.72f * h, 0.1f * h};
  m->Box(hlo, hhi, skin, false);
  const bool cheering = !marshal && Hash(seed, 2, 61) < 0.3f;
  for (float side : {-1.0f, 1.0f}) {
    const float shoulder[3] = {side * 0.26f * h, 1.42f * h, 0.0f};
    const float hand[3] = {side * (cheering ? 0.38f : 0.3f) * h, (cheering ? 1.95f : 0.9f) * h, cheering ? 0.0f : 0.05f};
    m->Bar(shoulder, hand, 0.05f * h, jacket);
  }
}

// A cheap tree for the forest walls: a trunk and a crown of one or two
// cones of five sides.
void ForestTree(MESH* m, uint32_t location, uint32_t seed, const DRESSING_TRAITS& t) {
  const float h = 8.0f + 6.0f * Hash(seed, 3, 71);
  const RGB crown = Hash(seed, 4, 71) < 0.5f ? t.crown : t.crownDark;
  const float foot[3] = {0.0f, -0.3f, 0.0f}, top[3] = {0.0f, 0.35f * h, 0.0f};
  m->Bar(foot, top, 0.16f, {80, 60, 42});
  const bool conifer = location == 5 || (location <= 1 && Hash(seed, 5, 71) < 0.35f);
  const int sides = 5;
  auto cone = [&](float y0, float y1, float r, float ymid, RGB colour) {
    const float apex[3] = {0.0f, y1, 0.0f}, base[3] = {0.0f, y0, 0.0f};
    for (int s = 0; s < sides; ++s) {
      const float a0 = 2.0f * kPi * float(s) / float(sides) + seed, a1 = 2.0f * kPi * float(s + 1) / float(sides) + seed;
      const float p0[3] = {r * std::cos(a0), ymid, r * std::sin(a0)}, p1[3] = {r * std::cos(a1), ymid, r * std::sin(a1)};
      const float out[3] = {p0[0] + p1[0], 0.4f * r, p0[2] + p1[2]}, down[3] = {p0[0] + p1[0], -0.6f * r, p0[2] + p1[2]};
      m->Triangle(apex, p0, p1, out, colour);
      if (ymid > y0 + 0.01f) m->Triangle(base, p1, p0, down, colour);
    }
  };
  if (conifer) {
    const RGB tip = location == 5 ? RGB{200, 212, 218} : crown;
    cone(0.2f * h, 0.75f * h, 0.26f * h, 0.2f * h, crown);
    cone(0.55f * h, h, 0.17f * h, 0.55f * h, tip);
  } else {
    cone(0.3f * h, h, 0.3f * h, 0.55f * h, crown);
  }
}

// Local coordinates of a world offset in the frame propgen_Place gives a
// prop laid with this across vector.
void Local(const float across[2], const float d[3], float out[3]) {
  out[0] = d[0] * across[0] + d[2] * across[1];
  out[1] = d[1];
  out[2] = -d[0] * across[1] + d[2] * across[0];
}

// The water of a splash: across the road and its verges over three points'
// stretches, a few centimetres above the road.
void Splash(MESH* m, const TRACKGEN_ROAD& road, uint32_t i, const float origin[3]) {
  const RGB water = {66, 88, 104}, ripple = {112, 138, 154};
  const TRACKGEN_POINT& p = road.points[i];
  const float half = p.halfWidth + 0.6f;
  const int columns = 6, rows = 6;
  auto at = [&](int row, int column, float out[3]) {
    const size_t j = row < rows / 2 ? i - 1 : i;
    const double f = double(row % (rows / 2)) / double(rows / 2);
    const double lateral = -half + 2.0 * half * double(column) / double(columns);
    double w[3];
    if (!trackgen_SurfacePoint(road, j, f, lateral, w)) worldgen_GroundPoint(road.points[j], lateral, out);
    else for (int k = 0; k < 3; ++k) out[k] = float(w[k]);
    out[1] += 0.04f;
    for (int k = 0; k < 3; ++k) out[k] -= origin[k];
  };
  const float up[3] = {0, 1, 0};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      float a[3], b[3], d[3], e[3];
      at(r, c, a);
      at(r, c + 1, b);
      if (r + 1 < rows) {
        at(r + 1, c + 1, d);
        at(r + 1, c, e);
      } else {  // the last row ends on the next point's line
        const TRACKGEN_POINT& q = road.points[i + 1];
        const double l0 = -half + 2.0 * half * double(c) / double(columns), l1 = -half + 2.0 * half * double(c + 1) / double(columns);
        worldgen_GroundPoint(q, l1, d);
        worldgen_GroundPoint(q, l0, e);
        for (float* v : {d, e}) {
          v[1] += 0.04f;
          for (int k = 0; k < 3; ++k) v[k] -= origin[k];
        }
      }
      m->Quad(a, b, d, e, up, Hash(i, uint32_t(r * columns + c), 81) < 0.25f ? ripple : water);
    }
}

// The top of the low wall the map's wall is drawn as, over road point p's
// line on a side: the groups stand level with it.
float WallTop(const TRACKGEN_POINT& p, int side) {
  float foot[3];
  const float wall = WallAt(p, side);
  worldgen_GroundPoint(p, side ? -wall : wall, foot);
  uint32_t surface = 0;
  for (const TRACKGEN_PIECE& piece : p.sides[side])
    if (piece.wall) surface = piece.surface;
  return foot[1] + (surface == TRACKGEN_BARRIER ? 0.9f : 1.2f);
}

// A bank of trodden ground behind the wall along a group's points, from
// the wall's back 5.5 m out, its top level with the wall's and its sides
// down into the ground; in world coordinates less origin.
void Stand(MESH* m, const TRACKGEN_ROAD& road, uint32_t anchor, int side, const float origin[3],
           const PROPGEN_GROUND& ground) {
  const RGB top = {104, 112, 70}, face = {84, 90, 56};
  const size_t n = road.points.size();
  auto at = [&](int64_t k, float beyond, bool down, float out[3]) {
    const int64_t i = int64_t(anchor) + k;
    const TRACKGEN_POINT& p = road.points[road.closed ? size_t((i % int64_t(n) + int64_t(n)) % int64_t(n))
                                                      : size_t(std::clamp<int64_t>(i, 0, int64_t(n) - 1))];
    const double lateral = (side ? -1.0 : 1.0) * (WallAt(p, side) + beyond);
    out[0] = float(p.pos[0] + lateral * p.ux);
    out[2] = float(p.pos[2] + lateral * p.uz);
    out[1] = down ? float(ground(out[0], out[2])) - 0.6f : WallTop(p, side) - 0.05f;
    for (int c = 0; c < 3; ++c) out[c] -= origin[c];
  };
  const float up[3] = {0, 1, 0};
  for (int64_t k = -5; k < 5; ++k) {
    float a[3], b[3], c[3], d[3], e[3], f[3];
    at(k, 1.1f, false, a);
    at(k + 1, 1.1f, false, b);
    at(k + 1, 6.6f, false, c);
    at(k, 6.6f, false, d);
    m->Quad(a, b, c, d, up, top);
    // The outer face.
    at(k + 1, 6.6f, true, e);
    at(k, 6.6f, true, f);
    const float out[3] = {(c[0] + d[0]) - (a[0] + b[0]), 0.0f, (c[2] + d[2]) - (a[2] + b[2])};
    m->Quad(d, c, e, f, out, face);
  }
  // The two ends.
  for (int64_t k : {int64_t(-5), int64_t(5)}) {
    float a[3], b[3], c[3], d[3], e[3];
    at(k, 1.1f, false, a);
    at(k, 6.6f, false, b);
    at(k, 6.6f, true, c);
    at(k, 1.1f, true, d);
    at(k + (k < 0 ? 1 : -1), 1.1f, false, e);
    const float out[3] = {a[0] - e[0], 0.0f, a[2] - e[2]};
    m->Quad(a, b, c, d, out, face);
  }
}

}  // namespace

PROPDRESSING_PLAN propdressing_Plan(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks) {
  if (road.points.size() < 32) return {};
  PLANNER planner(road, location, marks);
  // The boards first (they stand inside the walls, as the map has them);
  // then what claims its stretch of roadside before the forests fill the
  // rest.
  planner.Boards();
  planner.Groups();
  planner.Villages();
  planner.Bridges();
  planner.Poles();
  planner.Forests();
  planner.Splashes();
  return planner.Finish();
}

void propdressing_Add(const PROPDRESSING_PLAN& plan, const TRACKGEN_ROAD& road, uint32_t location, uint32_t variant,
                      const float sun[3], size_t first, size_t count, const PROPGEN_GROUND& ground,
                      GEO_LEVEL* segment) {
  const DRESSING_TRAITS& traits = kTraits[location < 7 ? location : 0];
  const auto begin = std::lower_bound(plan.items.begin(), plan.items.end(), first,
                                      [](const PROPDRESSING_ITEM& item, size_t p) { return item.point < p; });
  // The groups' people and tape stand on their bank, level with the wall.
  auto groundAt = [&](const PROPDRESSING_ITEM& item) {
    if (item.kind == PROPDRESSING_SPECTATOR || item.kind == PROPDRESSING_MARSHAL || item.kind == PROPDRESSING_STAKE) {
      const TRACKGEN_POINT& p = road.points[item.point];
      return WallTop(p, (item.x - p.pos[0]) * p.ux + (item.z - p.pos[2]) * p.uz >= 0.0 ? 0 : 1);
    }
    return float(ground(item.x, item.z));
  };
  for (auto it = begin; it != plan.items.end() && it->point < first + count; ++it) {
    const PROPDRESSING_ITEM& item = *it;
    // Turned so that the prop's +z looks where the item faces.
    const float across[2] = {item.facing[1], -item.facing[0]};
    float origin[3] = {item.x, 0.0f, item.z};
    MESH m;
    switch (item.kind) {
      case PROPDRESSING_SPECTATOR:
      case PROPDRESSING_MARSHAL:
        origin[1] = groundAt(item);
        Person(&m, item.seed, item.kind == PROPDRESSING_MARSHAL);
        break;
      case PROPDRESSING_STAKE:
      case PROPDRESSING_POLE: {
        const bool pole = item.kind == PROPDRESSING_POLE;
        origin[1] = groundAt(item);
        const float top = pole ? 7.2f : 1.0f;
        const float foot[3] = {0.0f, -0.3f, 0.0f}, head[3] = {0.0f, top + (pole ? 0.4f : 0.0f), 0.0f};
        m.Bar(foot, head, pole ? 0.13f : 0.03f, pole ? RGB{92, 72, 52} : RGB{226, 226, 220});
        if (pole) {
          const float l[3] = {-0.8f, top, 0.0f}, r[3] = {0.8f, top, 0.0f};
          m.Bar(l, r, 0.06f, {86, 66, 48});
        }
        if (item.next < 0) break;
        const PROPDRESSING_ITEM& next = plan.items[size_t(item.next)];
        const float d[3] = {next.x - item.x, groundAt(next) - origin[1], next.z - item.z};
        float to[3];
        Local(across, d, to);
        if (pole) {
          // Two wires between the cross-arms, sagging a little.
          for (float x : {-0.65f, 0.65f}) {
            const float a[3] = {x, top + 0.05f, 0.0f}, mid[3] = {x + 0.5f * to[0], top - 0.35f + 0.5f * to[1], 0.5f * to[2]},
                        b[3] = {x + to[0], top + 0.05f + to[1], to[2]};
            m.Bar(a, mid, 0.02f, {40, 40, 40});
            m.Bar(mid, b, 0.02f, {40, 40, 40});
          }
        } else {
          // The tape: a ribbon between the stakes' tops, seen from both sides.
          const RGB colour = item.seed % 2 ? RGB{230, 40, 30} : RGB{240, 240, 236};
          const float a[3] = {0.0f, 0.86f, 0.0f}, b[3] = {to[0], 0.86f + to[1], to[2]};
          const float c[3] = {b[0], b[1] + 0.09f, b[2]}, e[3] = {a[0], a[1] + 0.09f, a[2]};
          const float side[3] = {-to[2], 0.0f, to[0]}, other[3] = {to[2], 0.0f, -to[0]};
          m.Quad(a, b, c, e, side, colour);
          m.Quad(a, b, c, e, other, colour);
        }
        break;
      }
      case PROPDRESSING_BOARD: {
        double foot[3];
        if (trackgen_SurfacePoint(road, item.point, 1.0 / kSpacing, item.board.lateral, foot)) {
          for (int k = 0; k < 3; ++k) origin[k] = float(foot[k]);
        } else {
          worldgen_GroundPoint(road.points[item.point], item.board.lateral, origin);
        }
        Board(&m, item.board);
        break;
      }
      case PROPDRESSING_HOUSE: {
        // On the lowest corner of its ground, so that no side floats.
        float low = 1e30f;
        for (float dx : {-4.5f, 4.5f})
          for (float dz : {-3.5f, 3.5f}) low = std::min(low, float(ground(item.x + dx, item.z + dz)));
        origin[1] = low;
        propgen_House(&m, location, item.seed);
        break;
      }
      case PROPDRESSING_TREE:
        origin[1] = groundAt(item);
        ForestTree(&m, location, item.seed, traits);
        break;
      case PROPDRESSING_STAND: {
        const TRACKGEN_POINT& p = road.points[item.point];
        const int side = (item.x - p.pos[0]) * p.ux + (item.z - p.pos[2]) * p.uz >= 0.0 ? 0 : 1;
        const float east[2] = {1.0f, 0.0f};
        origin[1] = WallTop(p, side);
        Stand(&m, road, item.point, side, origin, ground);
        propgen_Place(m, origin, east, variant, sun, segment);
        continue;
      }
      case PROPDRESSING_BRIDGE: {
        // A stone bridge: its deck high enough over the ground between its
        // piers (and over any crest of the road under it), with parapets.
        const TRACKGEN_POINT& p = road.points[item.point];
        float clear = float(p.pos[1]);
        for (int side = 0; side < 2; ++side) clear = std::max(clear, WallTop(p, side));
        for (int64_t d = -2; d <= 2; ++d) clear = std::max(clear, float(road.points[size_t(int64_t(item.point) + d)].pos[1]));
        origin[1] = float(p.pos[1]);
        const float deck = clear - origin[1] + 5.2f, s = item.span;
        const RGB stone = location == 6 ? RGB{88, 80, 76} : RGB{150, 144, 130}, dark = {110, 104, 94};
        for (float x : {-s, s}) {
          const float foot = float(ground(item.x + x * p.ux, item.z + x * p.uz)) - origin[1] - 0.6f;
          const float lo[3] = {x - 1.2f, foot, -1.6f}, hi[3] = {x + 1.2f, deck, 1.6f};
          m.Box(lo, hi, dark, false);
        }
        const float lo[3] = {-s - 1.4f, deck, -1.8f}, hi[3] = {s + 1.4f, deck + 0.7f, 1.8f};
        m.Box(lo, hi, stone);
        for (float z : {-1.8f, 1.55f}) {
          const float plo[3] = {-s - 1.4f, deck + 0.7f, z}, phi[3] = {s + 1.4f, deck + 1.6f, z + 0.25f};
          m.Box(plo, phi, stone, false);
        }
        break;
      }
      case PROPDRESSING_SPLASH: {
        worldgen_GroundPoint(road.points[item.point], 0.0, origin);
        const float east[2] = {1.0f, 0.0f};
        Splash(&m, road, item.point, origin);
        propgen_Place(m, origin, east, variant, sun, segment);
        continue;
      }
    }
    propgen_Place(m, origin, across, variant, sun, segment);
  }
}

PROPDRESSING_FAULTS propdressing_Check(const PROPDRESSING_PLAN& plan, const TRACKGEN_ROAD& road, WCOL_MAP* map) {
  PROPDRESSING_FAULTS faults{};
  const size_t n = road.points.size();
  if (!map || !n) return faults;
  WCOL_QUERY q{};
  uint32_t segment = 0;
  // A point is solid when it lies behind a plane that faces the way it
  // came: down onto the ground and outward into walls and posts.
  double out[2] = {0.0, 0.0};
  auto solid = [&](double x, double y, double z) {
    q = WCOL_QUERY{};
    q.x = float(x);
    q.y = float(y);
    q.z = float(z);
    q.dx = float(out[0]);
    q.dy = -1.0f;
    q.dz = float(out[1]);
    q.surfaceLimit = WCOL_LIMIT_ALL;
    q.segmentIndex = segment;
    wcol_Query(map, &q);
    segment = q.segmentIndex;
    return q.hitSurface >= 0;
  };
  // The top of the map's ground at (x, z) near the height y; false where it
  // stays solid for 3 m up (a post, or a wall's face).
  auto groundTop = [&](double x, double z, double y, double* top) {
    if (solid(x, y + 0.02, z)) {
      for (int k = 1; k <= 30; ++k)
        if (!solid(x, y + 0.02 + 0.1 * k, z)) {
          *top = y + 0.1 * k - 0.03;
          return true;
        }
      return false;
    }
    for (int k = 1; k <= 60; ++k)
      if (solid(x, y + 0.02 - 0.1 * k, z)) {
        *top = y - 0.1 * k + 0.07;
        return true;
      }
    *top = y - 6.0;
    return true;
  };
  // Whether a car driving from the middle of the road at (x0, z0) straight
  // out to (x1, z1) gets there over the map's ground without a step up
  // that no car climbs (a wall, a kerb of stone, a post).
  auto drivable = [&](uint32_t from, double x0, double z0, double x1, double z1) {
    segment = from;
    out[0] = out[1] = 0.0;
    double y = road.points[from].pos[1];
    if (!groundTop(x0, z0, y, &y)) return false;
    const double d = std::hypot(x1 - x0, z1 - z0);
    out[0] = d > 0.0 ? (x1 - x0) / d : 0.0;
    out[1] = d > 0.0 ? (z1 - z0) / d : 0.0;
    const int steps = std::max(1, int(std::ceil(d / 0.25)));
    for (int s = 1; s <= steps; ++s) {
      const double f = double(s) / double(steps);
      double top = 0.0;
      if (!groundTop(x0 + (x1 - x0) * f, z0 + (z1 - z0) * f, y, &top) || top > y + 0.45) return false;
      y = top;
    }
    return true;
  };
  // From the item's own point's line and from the nearest road point, to
  // the edge of its ground nearest that point.
  auto reached = [&](const PROPDRESSING_ITEM& item, double x, double z, double radius) {
    size_t nearest = item.point;
    double best = 1e30;
    for (size_t i = 0; i < n; ++i) {
      const double d = std::hypot(road.points[i].pos[0] - x, road.points[i].pos[2] - z);
      if (d < best) best = d, nearest = i;
    }
    for (size_t from : {size_t(item.point), nearest}) {
      const TRACKGEN_POINT& p = road.points[from];
      const double ahead = from == item.point ? (x - p.pos[0]) * p.uz - (z - p.pos[2]) * p.ux : 0.0;
      const double x0 = p.pos[0] + ahead * p.uz, z0 = p.pos[2] - ahead * p.ux;
      const double d = std::hypot(x - x0, z - z0);
      const double k = d > radius ? (d - radius) / d : 0.0;
      if (drivable(uint32_t(from), x0, z0, x0 + (x - x0) * k, z0 + (z - z0) * k)) return true;
    }
    return false;
  };
  for (const PROPDRESSING_ITEM& item : plan.items) {
    if (item.kind == PROPDRESSING_SPLASH) continue;
    bool hit = false;
    if (item.kind == PROPDRESSING_BRIDGE) {
      // Its piers beyond the walls; its deck is over the road's open space.
      const TRACKGEN_POINT& p = road.points[item.point];
      for (float pier : {-item.span, item.span})
        hit = hit || reached(item, item.x + pier * p.ux, item.z + pier * p.uz, item.radius);
    } else if (item.kind == PROPDRESSING_BOARD) {
      // Its legs are the map's posts: solid where they stand.
      const TRACKGEN_POINT& p = road.points[item.point];
      for (float leg : {-TRACKGEN_BOARD_HALF_SPAN, TRACKGEN_BOARD_HALF_SPAN})
        hit = hit || reached(item, item.x + leg * p.ux, item.z + leg * p.uz, 0.0);
    } else {
      hit = reached(item, item.x, item.z, item.radius);
    }
    if (!hit) continue;
    if (item.kind == PROPDRESSING_SPECTATOR || item.kind == PROPDRESSING_MARSHAL) ++faults.peopleInReach;
    else ++faults.solidsInReach;
  }
  return faults;
}
