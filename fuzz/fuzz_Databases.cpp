// Feeds arbitrary bytes to the database checks as "Cars.Bin", "Tracks.Bin"
// and "Drivers.Bin" images: a database that passes must hold only the
// counts, indices and names its readers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PC/Source/Main/main_Databases.h"

namespace {

// Whole records of the input, in a buffer of their own type.
template <typename Record>
std::vector<Record> Records(const uint8_t* data, size_t size) {
  std::vector<Record> records(main_RecordCount(static_cast<uint32_t>(size), sizeof(Record)));
  if (!records.empty()) std::memcpy(records.data(), data, records.size() * sizeof(Record));
  return records;
}

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<CAR_DATA> cars = Records<CAR_DATA>(data, size);
  if (main_CheckCars(cars.data(), static_cast<uint32_t>(cars.size())))
    for (const CAR_DATA& c : cars) {
      if (c.gearCount < 1 || c.gearCount >= CAR_MAX_GEAR_RATIOS || c.colourCount < 1 ||
          c.colourCount > CAR_MAX_COLOURS || c.carId > CAR_MAX_ID ||
          c.driveLayout >= CAR_DRIVE_LAYOUT_COUNT || c.transmissionDivisor == 0.0f ||
          c.ratioDenominator == 0.0f)
        std::abort();
      for (uint32_t v = 0; v < c.colourCount; ++v)
        if (!Terminated(c.colourName[v], CAR_NAME_SIZE)) std::abort();
    }

  const std::vector<TRACK_INFO> tracks = Records<TRACK_INFO>(data, size);
  if (main_CheckTracks(tracks.data(), static_cast<uint32_t>(tracks.size())))
    for (const TRACK_INFO& t : tracks)
      if (track_TyreType(&t) >= TYRE_TYPE_COUNT || track_Location(&t) < 1 ||
          track_Location(&t) > LOCATION_COUNT || track_Number(&t) >= TRACK_NUMBER_COUNT)
        std::abort();

  const std::vector<DRIVER_INFO> drivers = Records<DRIVER_INFO>(data, size);
  if (main_CheckDrivers(drivers.data(), static_cast<uint32_t>(drivers.size())))
    for (const DRIVER_INFO& d : drivers)
      if (!Terminated(d.name, DRIVER_NAME_SIZE)) std::abort();
  return 0;
}
