// Track-side camera views from the road description.
#include "tools/databuild/CameraGen.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t kMinGap = 22;   // segments between two cameras at least (88 m)
const uint32_t kMaxGap = 70;   // a longer stretch gets a camera of its own
const double kBendCurvature = 1.0 / 140.0;
const double kCrestRise = 1.2;  // metres above the road 15 segments either side

struct ANCHOR {
  uint32_t segment;
  CAMERAGEN_KIND kind;
  double score;
};

uint32_t Wrap(int64_t i, uint32_t n) { return static_cast<uint32_t>(((i % n) + n) % n); }

// A point beside the road: lateral metres along the across vector, eye
// metres above the ground there.
void Beside(const TRACKGEN_POINT& p, double lateral, double eye, float out[3]) {
  double N[3], A[3];
  trackgen_Frame(p, N, A);
  const double h = trackgen_GroundHeight(p, lateral);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(p.pos[k] + A[k] * lateral + N[k] * h);
  out[1] += static_cast<float>(eye);
}

std::vector<ANCHOR> FindAnchors(const TRACKGEN_ROAD& road, uint32_t start, uint32_t finish) {
  const auto& pts = road.points;
  const uint32_t n = static_cast<uint32_t>(pts.size());
  std::vector<ANCHOR> found;
  auto at = [&](int64_t i) -> const TRACKGEN_POINT& {
    return pts[road.closed ? Wrap(i, n) : static_cast<uint32_t>(std::clamp<int64_t>(i, 0, n - 1))];
  };
  for (uint32_t i = 0; i < n; ++i) {
    // The apex of a bend: the largest curvature within 10 segments.
    const double c = std::fabs(pts[i].curvature);
    if (c > kBendCurvature) {
      bool peak = true;
      for (int d = -10; d <= 10 && peak; ++d)
        if (d && std::fabs(at(int64_t(i) + d).curvature) > c) peak = false;
      if (peak) found.push_back({i, CAMERAGEN_BEND, c * 1000.0});
    }
    // A crest: higher than the road 15 segments before and after.
    const double y = pts[i].pos[1];
    const double rise = y - 0.5 * (at(int64_t(i) - 15).pos[1] + at(int64_t(i) + 15).pos[1]);
    if (rise > kCrestRise) {
      bool top = true;
      for (int d = -8; d <= 8 && top; ++d)
        if (d && at(int64_t(i) + d).pos[1] > y) top = false;
      if (top) found.push_back({i, CAMERAGEN_CREST, rise * 3.0});
    }
  }
  // The start always has its camera; then the strongest sights, each
  // keeping its distance from those already taken.
  std::sort(found.begin(), found.end(), [](const ANCHOR& a, const ANCHOR& b) { return a.score > b.score; });
  std::vector<ANCHOR> kept = {{start % n, CAMERAGEN_START, 1e9}};
  auto gap = [&](uint32_t a, uint32_t b) {
    const uint32_t d = a > b ? a - b : b - a;
    return road.closed ? std::min(d, n - d) : d;
  };
  // A stage's finish line is filmed too.
  if (gap(finish % n, start % n) >= kMinGap) kept.push_back({finish % n, CAMERAGEN_START, 1e9});
  for (const ANCHOR& a : found) {
    bool clear = true;
    for (const ANCHOR& k : kept) clear = clear && gap(a.segment, k.segment) >= kMinGap;
    if (clear) kept.push_back(a);
  }
  std::sort(kept.begin(), kept.end(), [](const ANCHOR& a, const ANCHOR& b) { return a.segment < b.segment; });
  // Long empty stretches: cameras riding with the car, evenly spread. An
  // open road's ends count as cameras' neighbours at half the distance,
  // since a camera's stretch reaches all the way to them.
  std::vector<ANCHOR> all;
  auto fill = [&](uint32_t a, uint32_t b, uint32_t maxGap) {
    const uint32_t count = (b - a) / maxGap;
    for (uint32_t k = 1; k <= count; ++k) all.push_back({(a + (b - a) * k / (count + 1)) % n, CAMERAGEN_RIDE, 0.0});
  };
  if (!road.closed) {
    const uint32_t head = kept.front().segment;
    const uint32_t count = head / (kMaxGap / 2);
    for (uint32_t k = 1; k <= count; ++k) all.push_back({head - head * k / count, CAMERAGEN_RIDE, 0.0});
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    all.push_back(kept[i]);
    const uint32_t a = kept[i].segment;
    const bool last = i + 1 == kept.size();
    if (last && !road.closed) {
      const uint32_t tail = n - 1 - a;
      const uint32_t count = tail / (kMaxGap / 2);
      for (uint32_t k = 1; k <= count; ++k) all.push_back({a + tail * k / count, CAMERAGEN_RIDE, 0.0});
      break;
    }
    const uint32_t b = last ? kept[0].segment + n : kept[i + 1].segment;
    fill(a, b, kMaxGap);
  }
  std::sort(all.begin(), all.end(), [](const ANCHOR& a, const ANCHOR& b) { return a.segment < b.segment; });
  return all;
}

float PathLength(const TRACKGEN_ROAD& road, uint32_t first, uint32_t last) {
  const uint32_t n = static_cast<uint32_t>(road.points.size());
  double sum = 0.0;
  const uint32_t end = (last + 1) % n;
  uint32_t i = first;
  for (uint32_t step = 0; step < n; ++step) {
    const uint32_t j = (i + 1) % n;
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double d = road.points[j].pos[k] - road.points[i].pos[k];
      d2 += d * d;
    }
    sum += std::sqrt(d2);
    i = j;
    if (i == end) break;
  }
  return static_cast<float>(sum);
}

void Place(const TRACKGEN_ROAD& road, const ANCHOR& a, CAMERA_VIEW* v) {
  const TRACKGEN_POINT& p = road.points[a.segment];
  v->reserved28 = 1.0f;
  if (a.kind == CAMERAGEN_RIDE) {
    // Ahead of the car and to one side, falling back behind it as the car
    // runs through the stretch, always looking at it.
    v->type = CAMERA_VIEW_CAR_RELATIVE;
    const float A[3] = {-2.5f, 1.1f, 7.0f}, B[3] = {2.5f, 2.2f, -6.5f};
    for (int k = 0; k < 3; ++k) v->a[k] = A[k], v->b[k] = B[k];
    const float lookA[3] = {0.33f, -0.14f, -1.0f}, lookB[3] = {-0.36f, -0.3f, 1.0f};
    v->orientStart[0] = v->orientEnd[0] = 0.0f;
    for (int k = 0; k < 3; ++k) v->orientStart[1 + k] = lookA[k], v->orientEnd[1 + k] = lookB[k];
    v->lensStart = 62.0f;
    v->lensEnd = 70.0f;
    return;
  }
  v->type = CAMERA_VIEW_LOOK_AT;
  v->flags = CAMERA_VIEW_FLAG_ZOOM;
  // Outside the bend: the across vector points to the left of the driving
  // direction, and a positive curvature turns that way.
  double side = 1.0;
  if (a.kind == CAMERAGEN_BEND) side = p.curvature > 0.0 ? -1.0 : 1.0;
  else if (a.kind == CAMERAGEN_START) side = 1.0;
  else side = (a.segment / 7) % 2 ? 1.0 : -1.0;
  const double lateral = side * (p.halfWidth + (a.kind == CAMERAGEN_CREST ? 9.0 : 7.0));
  const double eye = a.kind == CAMERAGEN_START ? 3.5 : (a.kind == CAMERAGEN_CREST ? 1.8 : 2.4);
  Beside(p, lateral, eye, v->a);
  for (int k = 0; k < 3; ++k) v->b[k] = v->a[k];
  // The half-size framed at the car: wide as it comes, closer as it
  // passes.
  v->lensStart = a.kind == CAMERAGEN_START ? 6.0f : 4.5f;
  v->lensEnd = 3.0f;
}

}  // namespace

CAMERAGEN_VIEWS cameragen_Views(const TRACKGEN_ROAD& road, uint32_t start, uint32_t finish) {
  CAMERAGEN_VIEWS out;
  const uint32_t n = static_cast<uint32_t>(road.points.size());
  if (n < 2) return out;
  const std::vector<ANCHOR> anchors = FindAnchors(road, start, finish);
  const size_t m = anchors.size();
  // Stretch boundaries half-way between neighbouring cameras. On an open
  // road the first view starts at 0 and the last ends at the last segment;
  // on a closed one the view over segment 0 runs past the end through 0.
  std::vector<uint32_t> firsts(m);
  for (size_t i = 0; i < m; ++i) {
    if (i == 0) {
      const uint32_t prev = anchors[m - 1].segment;
      const uint32_t here = anchors[0].segment;
      firsts[0] = road.closed && m > 1 ? ((prev + (here + n - prev) / 2) % n) : 0;
    } else {
      firsts[i] = (anchors[i - 1].segment + anchors[i].segment + 1) / 2;
    }
  }
  for (size_t i = 0; i < m; ++i) {
    CAMERA_VIEW v{};
    v.first = static_cast<uint16_t>(firsts[i]);
    const uint32_t nextFirst = i + 1 < m ? firsts[i + 1] : (road.closed ? firsts[0] : n);
    v.last = static_cast<uint16_t>((nextFirst + n - 1) % n);
    v.next = static_cast<uint16_t>((i + 1) % m);
    v.previous = static_cast<uint16_t>((i + m - 1) % m);
    Place(road, anchors[i], &v);
    v.pathLength = PathLength(road, v.first, v.last);
    out.views.push_back(v);
    out.kinds.push_back(anchors[i].kind);
    out.anchors.push_back(anchors[i].segment);
  }
  return out;
}
