// Track-side camera views: checked and repaired from "Track.cam", or made
// up every 20 segments; the view covering a segment and the progress
// through it.
#include <cmath>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_camera.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

// The table that the finders below read. Keep fills it once a build has succeeded and
// camera_ViewsFree empties it, so a count of 0 means that no views are loaded.
CAMERA_VIEWS camera_Views;

namespace {

const char kError[] = "Error in CameraViews!";

// Straight-line distance between two segment origins. Neither index is checked here, so callers
// keep both below segmentCount.
float OriginDistance(const WCOL_MAP* map, uint32_t i, uint32_t j) {
  const WCOL_SEGMENT& a = map->segments[i];
  const WCOL_SEGMENT& b = map->segments[j];
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The table comes back zeroed, so fields that MakeView does not set read as 0. It belongs to the
// caller until Keep takes it or Fail frees it.
CAMERA_VIEW* Allocate(uint32_t count) {
  const uint32_t size = count * static_cast<uint32_t>(sizeof(CAMERA_VIEW));
  auto* views = static_cast<CAMERA_VIEW*>(mem_Alloc(nullptr, size, alignof(CAMERA_VIEW)));
  if (!views) {
    LOG_ERROR("Couldn't allocate memory for Camera Views!", nullptr, nullptr);
    return nullptr;
  }
  mem_Set(views, 0, size);
  return views;
}

// Takes over the table without freeing an earlier one; camera_ViewsInit has already done that
// before any build starts.
void Keep(CAMERA_VIEW* views, uint32_t count) {
  camera_Views.views = views;
  camera_Views.count = count;
}

// Frees a table that was never handed to Keep, so camera_Views stays empty. The 0 lets a caller
// report, clean up and return in one statement.
int Fail(CAMERA_VIEW* views, const char* message) {
  LOG_ERROR(message, nullptr, nullptr);
  mem_Free(views);
  return 0;
}

// One generated track-side view over [first, last].
void MakeView(CAMERA_VIEW* v, const WCOL_MAP* map, uint32_t first, uint32_t last, uint32_t next,
              uint32_t previous) {
  // The type, first and last go in before the two calls at the end: the path length is summed from
  // first to last, and the defaults branch on the type.
  v->type = CAMERA_VIEW_LOOK_AT;
  v->first = static_cast<uint16_t>(first);
  v->last = static_cast<uint16_t>(last);
  v->next = static_cast<uint16_t>(next);
  v->previous = static_cast<uint16_t>(previous);
  camera_ViewPathLength(v, map);
  camera_ViewDefaults(v, map);
}

// Cuts the track into stretches of 20 segments and links them as a ring. With 65 segments m is 3:
// views 0-19, 20-39 and 40-59, then a fourth for the remaining 60-64.
int Defaults(const WCOL_MAP* map) {
  LOG_WARNING("No camera Views found!", nullptr, nullptr);
  const uint32_t n = map->segmentCount;
  if (n == 0) return 0;
  const uint32_t m = n / 20;
  // A track shorter than one stretch gets one view over all of it.
  if (m == 0) {
    CAMERA_VIEW* views = Allocate(1);
    if (!views) return 0;
    // A lone view is its own next and previous.
    MakeView(&views[0], map, 0, n - 1, 0, 0);
    Keep(views, 1);
    return 1;
  }
  // One spare entry for the remainder; it stays unused when n is a multiple of 20.
  CAMERA_VIEW* views = Allocate(m + 1);
  if (!views) return 0;
  // The last view made here gets next = m, which exists only if a remainder view follows.
  // Otherwise the else branch below turns that link back to 0.
  for (uint32_t i = 0; i < m; ++i) MakeView(&views[i], map, 20 * i, 20 * i + 19, i + 1, i ? i - 1 : 0);
  uint32_t count = m;
  if (views[m - 1].last != n - 1) {
    MakeView(&views[m], map, views[m - 1].last + 1u, n - 1, 0, m - 1);
    count = m + 1;
  } else {
    views[m - 1].next = 0;
  }
  // Closes the ring backwards, which had to wait until the final count was known.
  views[0].previous = static_cast<uint16_t>(count - 1);
  Keep(views, count);
  return 1;
}

// Both link walks use next and previous as indices, so a table with a link at or past count is
// refused before it is kept.
bool LinksWithin(const CAMERA_VIEW* views, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (views[i].next >= count || views[i].previous >= count) return false;
  return true;
}

// Decodes the views into a fresh table, follows next from view 0, repairs an end that does not fit
// the map, then follows previous. The table is published only after both walks have returned to
// view 0.
int Check(const uint8_t* image, uint32_t size, const WCOL_MAP* map) {
  // The loader drops a file of the wrong size; a caller that did not gets
  // the same refusal instead of a read past the image.
  if (!camfile_SizeValid(size)) {
    LOG_ERROR(kError, " The file is not a header and whole views.", nullptr);
    return 0;
  }
  const uint32_t capacity = camfile_RecordCapacity(size);
  const uint32_t n = camfile_Count(image);
  // A header that claims more views than the file holds, or none.
  if (n == 0 || n > capacity) {
    LOG_ERROR(kError, " The view count does not match the file.", nullptr);
    return 0;
  }
  CAMERA_VIEW* views = Allocate(n);
  if (!views) return 0;
  // The count was compared with the file's capacity above, so this loop stays inside the image.
  for (uint32_t i = 0; i < n; ++i) camfile_Decode(image + CAMFILE_HEADER_SIZE + CAMFILE_VIEW_SIZE * i, &views[i]);
  const uint32_t segments = map->segmentCount;
  uint32_t count = n;
  uint32_t highest = 0, holder = 0;
  bool wraps = false, cut = false;
  uint32_t v = 0;
  // A ring through all n views is back at view 0 after exactly n steps; the fixed step count also
  // ends the walk on links that loop elsewhere.
  for (uint32_t step = 0; step < n; ++step) {
    CAMERA_VIEW& view = views[v];
    // Both ends count, because in a view that runs over the start line first is the larger one.
    // The holder is the view to stretch if the track's end is left uncovered.
    if (view.first > highest || view.last > highest) {
      highest = view.first > view.last ? view.first : view.last;
      holder = v;
    }
    if (view.last < view.first) wraps = true;
    // The first view to run past the map closes the ring early. On a map of 100 segments, view 4
    // with last = 120 gets last = 99 and next = 0, and count drops to 5.
    if (view.last >= segments) {
      count = v + 1;
      view.next = 0;
      views[0].previous = static_cast<uint16_t>(v);
      view.last = static_cast<uint16_t>(segments - 1);
      highest = segments - 1;
      cut = true;
      break;
    }
    // Checked before v takes the value, since the next step indexes the table with it.
    if (view.next >= n) return Fail(views, kError);
    v = view.next;
  }
  if (!cut && v != 0) return Fail(views, kError);
  // After a cut the views kept may still point at views cut off.
  if (!LinksWithin(views, count)) return Fail(views, kError);
  // With a highest segment of 95 on a map of 100, the holder's last becomes 99. A view over the
  // start line already passes the end of the track, so the test is skipped then.
  if (!wraps && highest < segments - 1) {
    LOG_ERROR("Error in CameraViews! Views dont cover all segments. Relinking closest segment.", nullptr,
              nullptr);
    views[holder].last = static_cast<uint16_t>(segments - 1);
  }
  // An oversized last has led to a cut by now, so what trips this is a first beyond the map.
  if (highest >= segments) return Fail(views, "Error in CameraViews! Views use too many segments.");
  // A view the walk did not reach, past a cut, can still name segments the
  // map does not have.
  for (uint32_t i = 0; i < count; ++i)
    if (views[i].first >= segments || views[i].last >= segments)
      return Fail(views, "Error in CameraViews! Views use too many segments.");
  // The backward links must form a ring as well, because the finder walks both ways.
  v = 0;
  for (uint32_t step = 0; step < count; ++step) v = views[v].previous;
  if (v != 0) return Fail(views, kError);
  Keep(views, count);
  return 1;
}

}  // namespace

// The old views go first, so a failed load leaves none. A null image gets generated views, while a
// file that fails its checks returns 0 with no fallback.
int camera_ViewsInit(const void* image, uint32_t size) {
  camera_ViewsFree();
  const WCOL_MAP* map = wcol_TrackMap;
  if (!map || map->segmentCount == 0) {
    LOG_ERROR(kError, " No collision map.", nullptr);
    return 0;
  }
  if (!image) return Defaults(map);
  return Check(static_cast<const uint8_t*>(image), size, map);
}

void camera_ViewsFree() {
  mem_Free(camera_Views.views);
  camera_Views = CAMERA_VIEWS{};
}

// Sums origin distances from first to the segment after last, across the start line if need be.
// For first 98 and last 1 of 100 segments, end is 2 and four distances are added.
void camera_ViewPathLength(CAMERA_VIEW* view, const WCOL_MAP* map) {
  const uint32_t n = map->segmentCount;
  float sum = 0.0f;
  if (n == 0 || view->first >= n || view->last >= n) {
    view->pathLength = 0.0f;
    return;
  }
  const uint32_t end = (view->last + 1u) % n;
  uint32_t i = view->first;
  for (uint32_t step = 0; step < n; ++step) {
    const uint32_t j = (i + 1) % n;
    sum += OriginDistance(map, i, j);
    i = j;
    // Tested after the step: a view over the whole track has end equal to first and must still
    // measure a full lap.
    if (i == end) break;
  }
  view->pathLength = sum;
}

// Overwrites placement, lens and flags according to the type, which must be set already; other
// types are left untouched.
void camera_ViewDefaults(CAMERA_VIEW* view, const WCOL_MAP* map) {
  if (view->type == CAMERA_VIEW_LOOK_AT || view->type == CAMERA_VIEW_ORIENTED) {
    const uint32_t n = map->segmentCount;
    const WCOL_SEGMENT& a = map->segments[view->first < n ? view->first : 0];
    const WCOL_SEGMENT& b = map->segments[view->last < n ? view->last : 0];
    // Halfway between the origins of the first and last segments, raised by 5. Both a and b get
    // this point.
    view->a[0] = a.x + 0.5f * (b.x - a.x);
    view->a[1] = a.y + 0.5f * (b.y - a.y) + 5.0f;
    view->a[2] = a.z + 0.5f * (b.z - a.z);
    for (int k = 0; k < 3; ++k) view->b[k] = view->a[k];
    view->flags = CAMERA_VIEW_FLAG_ZOOM;
    view->lensStart = view->lensEnd = 5.0f;
    view->reserved28 = 1.0f;
    if (view->type == CAMERA_VIEW_ORIENTED) {
      const float q[4] = {1.0f, 0.0f, 0.0f, 0.0f};
      for (int k = 0; k < 4; ++k) view->orientStart[k] = view->orientEnd[k] = q[k];
    }
  } else if (view->type == CAMERA_VIEW_CAR_RELATIVE) {
    const float offset[3] = {0.0f, 5.0f, -3.0f};
    for (int k = 0; k < 3; ++k) view->a[k] = view->b[k] = offset[k];
    // Clears just the zoom bit and keeps the other flags, unlike the branch above, which replaces
    // the whole word.
    view->flags &= ~CAMERA_VIEW_FLAG_ZOOM;
    view->lensStart = view->lensEnd = 75.0f;
    const float look[4] = {0.0f, 0.0f, -1.0f, 0.5f};
    for (int k = 0; k < 4; ++k) view->orientStart[k] = view->orientEnd[k] = look[k];
    view->reserved28 = 1.0f;
  }
}

// Searches from the view found last time, forwards while s lies past its last, then backwards
// while s lies before its first. With views 0-19, 20-39 and 40-59, index 0 and s = 45, two forward
// steps reach view 2.
uint32_t camera_SpectateViewFindSegment(const CAMERA_VIEWS* views, uint16_t* index, uint32_t s) {
  const uint32_t count = views->count;
  if (count == 0 || !views->views) return CAMERA_MODE_SPECTATE;
  uint32_t i = *index < count ? *index : count - 1;
  const CAMERA_VIEW* v = views->views;
  // Each walk visits every view at most once: a segment that no view
  // covers ends the walk instead of circling for ever.
  for (uint32_t step = 0; step < count; ++step) {
    const CAMERA_VIEW& view = v[i];
    // A view from 90 to 5 covers both ends of the track: s = 95 is past its last yet inside, and
    // so is s = 3 in the backward walk.
    const bool wrapsIn = view.last < view.first && s >= view.first;
    if (!(s > view.last) || wrapsIn) break;
    i = view.next < count ? view.next : 0;
  }
  for (uint32_t step = 0; step < count; ++step) {
    const CAMERA_VIEW& view = v[i];
    const bool wrapsIn = view.last < view.first && s <= view.last;
    if (!(s < view.first) || wrapsIn) break;
    i = view.previous < count ? view.previous : 0;
  }
  *index = static_cast<uint16_t>(i);
  return v[i].type;
}

namespace {

// The car to film is the one that the followed player's watchedCar names, not the followed player
// itself. Null when there is none or the index is out of range.
const CAR* Watched(const CAMERA_STATE* state) {
  const CAR* player = state->followed;
  if (!player || !game_Globals.players || player->watchedCar >= game_CarCount) return nullptr;
  return &game_Globals.players[player->watchedCar];
}

}  // namespace

// Remembers the view in state->spectatorView for the next search; with no watched car it looks up
// segment 0.
uint32_t camera_SpectateViewFind(CAMERA_STATE* state) {
  const CAR* car = Watched(state);
  const uint32_t s = car ? car->physics.wheels[0].probe.segmentIndex : 0;
  return camera_SpectateViewFindSegment(&camera_Views, &state->spectatorView, s);
}

// Adds the distances from first to c and the share of c already crossed, then divides by the path
// length. With 30 before c, side values 2 and 6 and a spacing of 8, the total is 32; a path length
// of 64 gives 0.5.
float camera_ViewProgressAt(const CAMERA_VIEW* view, const WCOL_MAP* map, uint32_t c, float x, float z) {
  const uint32_t n = map->segmentCount;
  if (n == 0 || c >= n || view->first >= n) return 0.0f;
  float total = 0.0f;
  uint32_t i = view->first;
  for (uint32_t step = 0; step < n && i != c; ++step) {
    const uint32_t j = (i + 1) % n;
    total += OriginDistance(map, i, j);
    i = j;
  }
  const uint32_t next = (c + 1) % n;
  const float d0 = std::fabs(wcol_Side(&map->segments[c], x, z));
  const float d1 = std::fabs(wcol_Side(&map->segments[next], x, z));
  // Both side values can be 0, and the share would then be 0 / 0.
  if (d0 + d1 != 0.0f) total += d0 / (d0 + d1) * OriginDistance(map, c, next);
  // A path length of 0 from a file cannot be divided by: the start.
  if (!(view->pathLength > 0.0f)) return 0.0f;
  const float t = total / view->pathLength;
  // Written as a negated test so that a NaN also ends up as 0.
  if (!(t > 0.0f)) return 0.0f;
  return t > 1.0f ? 1.0f : t;
}

float camera_ViewProgress(const CAMERA_VIEW* view, CAMERA_STATE* state) {
  const CAR* car = Watched(state);
  const WCOL_MAP* map = wcol_TrackMap;
  if (!car || !map) return 0.0f;
  const WCOL_QUERY& q = car->physics.wheels[0].probe;
  const uint32_t c = q.segmentIndex;
  // Must come before the origin lookup below, which indexes the map with c.
  if (c >= map->segmentCount) return 0.0f;
  // The query keeps its point relative to its segment's origin.
  const float x = q.x + map->segments[c].x, z = q.z + map->segments[c].z;
  return camera_ViewProgressAt(view, map, c, x, z);
}
