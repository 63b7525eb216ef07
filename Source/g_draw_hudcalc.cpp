// The race display's element arithmetic.
#include "Source/g_draw_hudcalc.h"

#include <algorithm>
#include <cmath>

#include "Source/g_view.h"

// Turns race state into what the display draws: image numbers, offsets, row counts, alphas and
// colours. The functions keep nothing between calls; what must last, the panel height and the
// arrow ring, lives in structs the caller owns and steps with its own dt. draw_ArrowRingAdd queues
// an arrow and draw_ArrowRingStep ages, moves and lists the visible ones. For the map,
// draw_MapFirstSegment gives the start that draw_MapSegment counts on from.
DRAW_COUNTDOWN draw_CountdownAt(int32_t t) {
  DRAW_COUNTDOWN c{false, 0, 0.0f};
  const int64_t u = int64_t(t) + 1600;
  if (u < 0) return c;
  // Slots of 160 ticks counted from t = -1600; slots 8 to 14 cover t = -320 to 799. Slot 8 slides
  // the first image in from 600 to 3.75, and slot 14 slides the last one out.
  const int64_t s = u / 160, r = u % 160;
  if (s < 8 || s > 14) return c;
  c.shown = true;
  c.image = 250 + uint32_t(std::clamp<int64_t>(s - 9, 0, 4));
  if (s == 8) c.shift = 3.75f * float(160 - r);
  if (s == 14) c.shift = 3.75f * float(r);
  return c;
}

DRAW_TIMES_ROWS draw_TimesPanelRows(const DRAW_TIMES_STATE& s, float maxHeight) {
  uint32_t flags = DRAW_ROW_RACE_TIME, n = 0;
  const bool laps = s.lap > 2 || (s.lap == 2 && s.displayedCheckpoint != 0);
  if (laps) {
    flags = DRAW_ROW_RACE_TIME | DRAW_ROW_LAP_TIME;
    n = 1;
  }
  if (s.displayedCheckpoint != -1) {
    // The checkpoint time takes the place of the race time, and its lap time that of the lap time,
    // so n does not change.
    flags = (flags & ~uint32_t(DRAW_ROW_RACE_TIME)) | DRAW_ROW_CHECKPOINT_TIME;
    if (laps) flags = (flags & ~uint32_t(DRAW_ROW_LAP_TIME)) | DRAW_ROW_CHECKPOINT_LAP;
  }
  if (s.raceReference && s.raceReferenceTime != 240000 && !s.finished && s.stage && !s.twoLane) {
    flags |= DRAW_ROW_RACE_SPLIT;
    ++n;
  }
  if (s.checkpointTimes) {
    flags |= DRAW_ROW_CHECKPOINTS;
    n += s.drivers;
  }
  if (s.finished && s.raceReference) {
    flags |= DRAW_ROW_RACE_REFERENCE;
    ++n;
  }
  if (s.lapReference && !s.stage && s.displayedCheckpoint == 0) {
    flags |= DRAW_ROW_LAP_REFERENCE;
    ++n;
  }
  if (!s.twoLane && s.racing > 1) {
    flags |= DRAW_ROW_FIELD;
    n += s.racing;
  }
  // One large row (the race or checkpoint time) and n small ones; as many
  // small ones as fit when the frame is too low for all of them.
  if (maxHeight > 0.0f && 16.0f + 12.0f * float(n) + 4.0f > maxHeight) {
    // The 20 is the large row plus the margin: a limit of 60 leaves floor(40 / 12) = 3 small rows
    // and a height of 56. The flags still name the dropped rows, so n is what bounds the drawing.
    const float fit = std::floor((maxHeight - 20.0f) / 12.0f);
    n = fit > 0.0f ? uint32_t(fit) : 0u;
  }
  return DRAW_TIMES_ROWS{flags, n, 16.0f + 12.0f * float(n) + 4.0f};
}

void draw_PanelHeightStep(DRAW_PANEL_HEIGHT* h, float target, float dt) {
  if (h->shown == target) {
    h->settled = true;
    return;
  }
  if (h->settled) {
    // The speed is set once, when a change begins, so that it takes 0.1 of dt's unit: from 20 to
    // 50 the speed is 300. A target changed on the way keeps that speed, and one already passed is
    // taken at once.
    h->speed = (target - h->shown) * 10.0f;
    h->settled = false;
  }
  const float next = h->shown + dt * h->speed;
  const bool passed = h->speed > 0 ? next >= target : next <= target;
  h->shown = passed || h->speed == 0.0f ? target : next;
  if (h->shown == target) h->settled = true;
}

float draw_NameRange(bool playback) { return playback ? 1000.0f : 40.0f; }

uint32_t draw_NameAlpha(float distance, float factor, bool playback) {
  const float range = draw_NameRange(playback);
  // Written as negated comparisons so that a NaN distance or factor gives 0.
  if (!(distance < range) || !(factor > 0.0f)) return 0;
  // Fades over the last 10 units of the range: with range 40, distance 35 gives 0.5 and alpha 127.
  const float fade = 1.0f - std::max(0.0f, distance - (range - 10.0f)) * 0.1f;
  const float a = std::trunc(255.0f * std::min(factor, 1.0f) * fade);
  return a <= 0.0f ? 0u : a >= 255.0f ? 255u : uint32_t(a);
}

float draw_OwnNameFactor(int64_t t) {
  if (t <= 0 || t >= 160) return 0.0f;
  return t <= 80 ? 1.0f : 1.0f - float(t - 80) * 0.0125f;
}

int32_t draw_MapFirstSegment(int32_t current, uint32_t segmentCount, bool stage) {
  if (segmentCount == 0) return -1;
  const int64_t n = segmentCount;
  const int64_t first = int64_t(current) - DRAW_MAP_BEHIND;
  if (stage) return int32_t(std::clamp<int64_t>(first, 0, n - 1));
  // The remainder of a negative number is negative in C++, hence the second step: with 10
  // segments, -3 becomes 7. A stage does not wrap and stops at its ends.
  return int32_t(((first % n) + n) % n);
}

uint32_t draw_MapSegment(int32_t first, uint32_t i, uint32_t segmentCount, bool stage) {
  if (segmentCount == 0 || first < 0) return 0;
  const int64_t k = int64_t(first) + i;
  if (stage) return uint32_t(std::min<int64_t>(k, int64_t(segmentCount) - 1));
  return uint32_t(k % segmentCount);
}

uint8_t draw_MapAlpha(uint32_t i) {
  if (i < 16) return uint8_t(255 * i / 16);
  if (i < 48) return 255;
  // Must come before the last line, where 63 - i would wrap round in unsigned arithmetic.
  if (i > 63) return 0;
  return uint8_t(255 * (63 - i) / 16);
}

void draw_ArrowRingClear(PACE_NOTE_RING* ring) { *ring = PACE_NOTE_RING{}; }

int draw_ArrowRingAdd(PACE_NOTE_RING* ring, int32_t type, uint32_t now) {
  if (type < 1 || type > int32_t(DRAW_ARROW_TYPES)) return 0;  // no such arrow picture
  const uint32_t head = ring->head % VIEW_PACE_ARROWS;
  float y = -20.0f;
  // The two newest arrows, the older first. The new one starts a stack height before the smaller
  // offset of those still live, and never beyond -20.
  for (uint32_t k : {(head + 1) % VIEW_PACE_ARROWS, head}) {
    const PACE_NOTE_ARROW& a = ring->arrows[k];
    if (a.expiry > now) y = std::min(y, a.offset - DRAW_ARROW_STACK);
  }
  const PACE_NOTE_ARROW& newest = ring->arrows[head];
  int64_t start = now;
  // Expiry less the lifetime is when the newest arrow started. One added too soon after it is put
  // off to DRAW_ARROW_SPACING after that start; an expiry of 0 marks a free slot.
  if (newest.expiry && start - (int64_t(newest.expiry) - DRAW_ARROW_LIFE) < DRAW_ARROW_SPACING)
    start = int64_t(newest.expiry) - (DRAW_ARROW_LIFE - DRAW_ARROW_SPACING);
  // The head moves backwards, so older arrows lie at the slots after it.
  ring->head = head == 0 ? VIEW_PACE_ARROWS - 1 : head - 1;
  ring->arrows[ring->head] = PACE_NOTE_ARROW{type - 1, uint32_t(start + DRAW_ARROW_LIFE), y};
  return 1;
}

uint32_t draw_ArrowRingStep(PACE_NOTE_RING* ring, uint32_t now, float dt, DRAW_ARROW out[3]) {
  float limit = DRAW_ARROW_LOWEST;
  uint32_t count = 0;
  const uint32_t head = ring->head % VIEW_PACE_ARROWS;
  for (uint32_t k = 0; k < VIEW_PACE_ARROWS; ++k) {
    // Older arrows come before newer ones, because each sets the limit at which the next must
    // stop.
    PACE_NOTE_ARROW& a = ring->arrows[(head + 2 - k) % VIEW_PACE_ARROWS];
    if (!a.expiry) continue;
    const int64_t rem = int64_t(a.expiry) - int64_t(now);
    if (rem <= 0) {
      a.expiry = 0;
      continue;
    }
    if (rem >= DRAW_ARROW_LIFE) continue;  // not started yet
    a.offset = std::min(a.offset + dt * DRAW_ARROW_SPEED, limit);
    float size = 20.0f;
    if (rem < DRAW_ARROW_GROW) {
      size = 1.0f + 19.0f * float(rem) / float(DRAW_ARROW_GROW);
    } else {
      if (DRAW_ARROW_LIFE - rem < DRAW_ARROW_GROW)
        size = 1.0f + 19.0f * float(DRAW_ARROW_LIFE - rem) / float(DRAW_ARROW_GROW);
      // A shrinking arrow skips this, so the arrows behind may already move into its place.
      limit -= DRAW_ARROW_STACK;
    }
    const uint32_t i = uint32_t(a.arrow) % DRAW_ARROW_TYPES;
    const float whole = std::trunc(size);
    out[count++] = DRAW_ARROW{212 + (i < 8 ? i : i - 8), i >= 8, whole, a.offset, uint8_t(whole * 8.0f)};
  }
  return count;
}

uint32_t draw_CameraIconImage(uint32_t mode) {
  switch (mode) {
    case 0: return 239;
    case 1: return 237;
    case 2: return 241;
    case 3: return 240;
    case 6: return 242;
    case 7: return 238;
    default: return 0;
  }
}

int32_t draw_CameraIconAlpha(int64_t e) {
  if (e < 0 || e >= 20000) return -1;
  // Rises from 1 to 128 in the first 1000, holds until 17000, then falls: 18500 gives 64.
  if (e < 1000) return int32_t(128 - (999 - e) * 128 / 1000);
  return int32_t(128 - std::max<int64_t>(0, e - 17000) * 128 / 3000);
}

GFX_COLOUR draw_DamageColour(float v) {
  if (!(v > 0.0f)) v = 0.0f;  // NaN and negatives: intact
  if (v > 100.0f) v = 100.0f;
  static const int32_t kGreen[3] = {0, 255, 0}, kYellow[3] = {255, 255, 0}, kRed[3] = {255, 0, 0};
  const int32_t* c0 = v < 40.0f ? kGreen : kYellow;
  const int32_t* c1 = v < 40.0f ? kYellow : kRed;
  // The blend weight in 1/1024: damage 20 gives 512, halfway from green to yellow, which is (127,
  // 255, 0).
  const int32_t t = v < 40.0f ? int32_t(v * 1024.0f / 40.0f) : int32_t((v - 40.0f) * 1024.0f / 60.0f);
  uint8_t rgb[3];
  for (int k = 0; k < 3; ++k) rgb[k] = uint8_t(std::clamp(c0[k] + (((c1[k] - c0[k]) * t) >> 10), 0, 255));
  return GFX_COLOUR{rgb[0], rgb[1], rgb[2], 255};
}

void draw_DamageParts(const float d[12], DRAW_DAMAGE_PART out[DRAW_DAMAGE_PARTS]) {
  out[0] = {243, 0.0f, 3};
  out[1] = {244, (d[6] + d[2] + d[0]) * 100.0f, 4};
  out[2] = {245, (d[7] + d[3] + d[1]) * 100.0f, 4};
  out[3] = {246, (d[8] + d[4]) * 100.0f, 4};
  out[4] = {247, (d[9] + d[5]) * 100.0f, 4};
  out[5] = {249, d[11] * 100.0f, 5};
  // Doubled, so 0.5 here already reaches the 100 at which draw_DamageColour is fully red. The sums
  // above may exceed 100.
  out[6] = {248, d[10] * 200.0f, 6};
}

int32_t draw_ProgressX(int32_t x0, int32_t w, float cumulative, float length) {
  if (!(length != 0.0f) || !std::isfinite(length) || !std::isfinite(cumulative)) return x0 - 2;
  // The marker travels w + 4, from x0 - 2 to x0 + w + 2: with x0 100 and w 200, half the length
  // gives 200.
  return x0 - 2 + int32_t(std::trunc(cumulative * float(w + 4) / length));
}

uint32_t draw_ProgressSegment(int32_t covered, uint32_t segmentCount, bool lastLap) {
  if (segmentCount == 0) return 0;
  uint32_t c = covered < 0 ? 0u : uint32_t(covered);
  // Earlier laps wrap, while the last lap stays at the end: of 10 segments, 12 covered gives 2, or
  // 9 on the last lap.
  if (!lastLap) c %= segmentCount;
  return std::min(c, segmentCount - 1);
}

bool draw_ProgressHighlighted(uint32_t carIndex, const int32_t watched[4], uint32_t viewCount) {
  for (uint32_t v = 0; v < 4 && v < std::max(viewCount, 1u); ++v) {
    if (v == 1 && viewCount == 2) continue;
    if (watched[v] == int32_t(carIndex)) return true;
  }
  return false;
}

uint32_t draw_PanelDigits(int32_t value, uint8_t digits[10]) {
  uint32_t v = value < 0 ? 0u : uint32_t(value), n = 0;
  // Digits come out lowest first, and the loop runs once even for 0, so that a 0 is shown.
  do {
    digits[n++] = uint8_t(v % 10);
    v /= 10;
  } while (v && n < 10);
  return n;
}

uint32_t draw_PanelChoice(const uint32_t rest[4], int32_t kind, int32_t value) {
  if (kind <= 0) return 0;
  // Never more than the four entries of rest; a value past the last choice takes the last one.
  const int32_t n = std::min(kind, 4);
  return rest[std::clamp(value, 0, n - 1)];
}

DRAW_RESULTS_GEOMETRY draw_ResultsGeometry(uint32_t drivers, int32_t frameHeight, bool network) {
  DRAW_RESULTS_GEOMETRY g{};
  const int32_t n = int32_t(drivers);
  if (n <= 4) {
    g.rowHeight = 12;
    g.height = 26 * n + 8;
  } else {
    g.rowHeight = 9;
    g.height = 20 * n + 6;
  }
  if (network) g.height += g.rowHeight + 2;
  // Four drivers without the network row are 112 high, so a frame of 480 puts the top at 73;
  // larger tables start at 0.
  g.top = n <= 4 ? (frameHeight - g.height) / 5 : 0;
  return g;
}

uint32_t draw_ControlBarIcons(uint32_t cars, double speed, uint32_t out[7]) {
  uint32_t n = 0;
  out[n++] = 225;
  out[n++] = 226;
  out[n++] = speed < 1.0 ? 227 : 228;
  out[n++] = speed > 1.0 ? 227 : 229;
  out[n++] = 230;
  if (cars > 1) out[n++] = 236;
  out[n++] = 231;
  return n;
}

// Sorts indices, not times, and swaps only on a strictly greater time, so equal times stay in
// index order.
void draw_SortByTime(const uint32_t* times, uint32_t n, uint8_t* order) {
  n = std::min(n, 16u);
  for (uint32_t i = 0; i < n; ++i) order[i] = uint8_t(i);
  for (uint32_t pass = 0; pass + 1 < n; ++pass)
    for (uint32_t i = 0; i + 1 < n - pass; ++i)
      if (times[order[i]] > times[order[i + 1]]) std::swap(order[i], order[i + 1]);
}
