// Feeds arbitrary bytes as a received car state: the first 54 bytes as the
// packed broadcast state, the rest as the floats of an unpacked state. Each
// one drives a remote car on a short road, with its world contact and
// impacts, which must neither crash nor hang.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Source/g_car_remote.h"
#include "Source/g_car_watch.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/WcolWriter.h"

namespace {

struct Scene {
  std::vector<uint8_t> image;
  WCOL_MAP* map = nullptr;
  CAR_DATA data{};
  Scene() {
    WCOLW_MAP m;
    for (int i = 0; i < 30; ++i) {
      WCOLW_SEGMENT s;
      s.origin[0] = 0.0f;
      s.origin[1] = 0.0f;
      s.origin[2] = 5.0f * static_cast<float>(i);
      s.ux = -1.0f;
      s.uz = 0.0f;
      s.halfWidth = 6.0f;
      s.nodes.push_back(wcolw_Plane(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1));
      s.nodes.push_back(wcolw_Plane(0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 3.0f, 24));
      wcolw_Chain(&s.nodes);
      m.segments.push_back(s);
    }
    image = wcolw_Write(m);
    map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
    data = databuild_DemoCars().front();
  }
};

void Drive(Scene& scene, const CAR_STATE& state) {
  CAR_PHYSICS physics{};
  CAR_COLLISION_AREA area{};
  GE_MATRIX matrices[5];
  GE_MATRIX* m[5];
  for (int i = 0; i < 5; ++i) {
    ge_MatrixIdentity(&matrices[i]);
    m[i] = &matrices[i];
  }
  // The car comes from the fixed scene, not from the input.
  if (!car_Init(&physics, &scene.data, m, 0, 0, nullptr)) __builtin_trap();
  CAR_RACE_LINKS links{};
  CAR_RACER car;
  car_RacerBind(&car, &physics, &area, scene.map, &links, 0, CAR_REMOTE);
  for (int step = 0; step < 2; ++step) {
    if (!car_RemoteStateApply(&car, &state)) return;
    physics.body.flags = 0;
    car_RemoteWorldCollide(&car);
    car_RemoteImpacts(&physics.body, &area.impact, 0.00625f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene scene;
  // A scene that cannot be built would leave every input untried.
  if (!scene.map) __builtin_trap();
  if (size >= sizeof(CAR_STATE_PACKED)) {
    CAR_STATE_PACKED packed;
    std::memcpy(&packed, data, sizeof packed);
    CAR_STATE state{};
    state.received = 1;
    car_StateUnpack(&state, &packed);
    Drive(scene, state);
    data += sizeof packed;
    size -= sizeof packed;
  }
  CAR_STATE raw{};
  std::memcpy(&raw, data, size < sizeof raw ? size : sizeof raw);
  Drive(scene, raw);
  return 0;
}
