// One track of the demo databases for tests: its generated road, its
// collision map and its racing line for either direction, built the way
// the data builder and the race set-up build them, and installed as the
// current track (wcol_TrackMap, cpu_Line) for the object's lifetime.
//
//   DemoTrack track(DemoTrack::FirstCircuit(), /*reverse=*/true);
//   ASSERT_TRUE(track.ok());
//   ... cpu_Line, wcol_TrackMap, track.map(), track.road() ...
//
// Link: kt_cpu kt_cpu_linegen kt_databuild_steps kt_trackgen kt_physics.
#pragma once

#include <cstdint>
#include <vector>

#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_cpu.h"
#include "Source/g_script.h"
#include "tools/databuild/CpuLineGen.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGen.h"

class DemoTrack {
 public:
  // index into databuild_DemoTracks().
  DemoTrack(size_t index, bool reverse) : info_(databuild_DemoTrack(index)) {
    road_ = trackgen_Road(info_);
    const std::vector<uint8_t> image = trackgen_CollisionMap(road_);
    map_ = image.empty() ? nullptr : wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
    if (map_ == nullptr) return;
    savedMap_ = wcol_TrackMap;
    savedLine_ = cpu_Line;
    wcol_TrackMap = map_;
    file_ = cpulinegen_File(road_, reverse);
    // The race set-up's capacity: integer(track length x 0.2) + 30.
    estimate_ = static_cast<uint32_t>(map_->segments[0].totalLength * 0.2f) + 30;
    segments_.assign(estimate_, CPU_SEGMENT{});
    const uint32_t savedOptions = event_State.raceOptions;
    if (reverse)
      event_State.raceOptions |= RACE_OPTION_REVERSE;
    else
      event_State.raceOptions &= ~uint32_t{RACE_OPTION_REVERSE};
    CPU_LINE line = {0, segments_.data(), 1, 0.0f};
    built_ = cpu_TrackInit(file_.data(), &line, estimate_, static_cast<uint32_t>(file_.size())) == 1;
    event_State.raceOptions = savedOptions;
    cpu_Line = built_ ? line : CPU_LINE{0, nullptr, 1, 0.0f};
  }
  ~DemoTrack() {
    if (map_ == nullptr) return;
    wcol_TrackMap = savedMap_;
    cpu_Line = savedLine_;
    wcol_Free(map_);
  }
  DemoTrack(const DemoTrack&) = delete;
  DemoTrack& operator=(const DemoTrack&) = delete;

  // The map loaded and the line built.
  bool ok() const { return map_ != nullptr && built_; }
  const TRACK_INFO& info() const { return info_; }
  const TRACKGEN_ROAD& road() const { return road_; }
  WCOL_MAP* map() const { return map_; }
  // The "Track.cpu" (or "Track.cpur") image the line was built from.
  const std::vector<uint8_t>& file() const { return file_; }
  uint32_t estimate() const { return estimate_; }

  static size_t Count() { return databuild_DemoTrackCount(); }
  // The first circuit (laps) and the first stage of the demo tracks.
  static size_t FirstCircuit() { return Find(true); }
  static size_t FirstStage() { return Find(false); }

 private:
  static size_t Find(bool circuit) {
    for (size_t i = 0; i < databuild_DemoTrackCount(); ++i)
      if (((databuild_DemoTrack(i).circuitFlags & 1) != 0) == circuit) return i;
    return 0;
  }

  TRACK_INFO info_;
  TRACKGEN_ROAD road_;
  WCOL_MAP* map_ = nullptr;
  WCOL_MAP* savedMap_ = nullptr;
  CPU_LINE savedLine_ = {0, nullptr, 1, 0.0f};
  std::vector<uint8_t> file_;
  std::vector<CPU_SEGMENT> segments_;
  uint32_t estimate_ = 0;
  bool built_ = false;
};
