// Feeds arbitrary bytes to the frame recording reader; what it accepts is
// encoded again, must read back, and is replayed into a small target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Host/Display/Raster/RasterRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RasterRecording rec;
  std::string error;
  if (!rasterrec_Decode(data, size, &rec, &error)) return 0;
  const std::vector<uint8_t> again = rasterrec_Encode(rec);
  if (!rasterrec_Decode(again.data(), again.size(), nullptr, &error)) std::abort();
  // Replay only what is cheap to draw: a small target.
  if (int64_t(rec.width) * rec.height > 256 * 256) return 0;
  std::vector<uint8_t> pixels(size_t(rec.width) * size_t(rec.height) * 4);
  std::vector<float> depth(size_t(rec.width) * size_t(rec.height));
  const RASTER_SURFACE target{pixels.data(), rec.width, rec.height, rec.width * raster_BytesPerPixel(rec.format),
                              rec.format, nullptr};
  const RASTER_DEPTH z{depth.data(), rec.width, rec.height, rec.width};
  const std::vector<RASTER_TEXTURE> textures = rasterrec_Textures(rec);
  rasterrec_Replay(rec, textures, &target, rec.hasDepth ? &z : nullptr);
  return 0;
}
