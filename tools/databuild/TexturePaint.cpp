// The TGA file of a painted canvas, and of any BGR or BGRA pixels.
#include "tools/databuild/TexturePaint.h"

#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "Source/g_Memory.h"

namespace texpaint {

// Turns the canvas's float colours into packed 8-bit blue, green, red rows and passes them to
// EncodeTga, which returns the finished file as bytes. The fourth channel is written only if some
// pixel's alpha is below 1.
std::vector<uint8_t> CANVAS::Tga() const {
  const bool alpha = std::any_of(alpha_.begin(), alpha_.end(), [](float a) { return a < 1.0f; });
  const uint32_t bytesPerPixel = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(size_t(w_) * h_ * bytesPerPixel);
  // Adding 0.5 before the truncating cast rounds to nearest: 99.6 becomes 100.1 and is stored as
  // 100.
  auto byte = [](float v) { return uint8_t(std::min(std::clamp(v, 0.0f, 255.0f) + 0.5f, 255.0f)); };
  for (size_t i = 0; i < px_.size(); ++i) {
    uint8_t* p = &pixels[i * bytesPerPixel];
    p[0] = byte(px_[i].b);
    p[1] = byte(px_[i].g);
    p[2] = byte(px_[i].r);
    if (alpha) p[3] = byte(255.0f * alpha_[i]);
  }
  return EncodeTga(pixels.data(), w_, h_, alpha);
}

std::vector<uint8_t> EncodeTga(const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha) {
  const uint32_t bytesPerPixel = alpha ? 4 : 3;
  Image image{alpha ? uint32_t(IMAGE_BGRA32) : uint32_t(IMAGE_BGR24), width, width * bytesPerPixel, height,
              const_cast<uint8_t*>(pixels), nullptr, 0};
  void* file = nullptr;
  uint32_t bytes = 0;
  std::vector<uint8_t> out;
  // A failed encode gives an empty vector; the world package step refuses a texture that is empty.
  if (!tga_Encode(&image, nullptr, &file, &bytes)) return out;
  out.assign(static_cast<uint8_t*>(file), static_cast<uint8_t*>(file) + bytes);
  // The encoder's buffer is ours to free, but only after its bytes are copied.
  mem_Free(file);
  return out;
}

}  // namespace texpaint
