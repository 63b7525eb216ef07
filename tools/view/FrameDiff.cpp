// kt_framediff: compares a frame a tool wrote (TGA) with a committed golden
// frame (PNG) within a tolerance, or writes the golden frame anew. Golden
// frames are stored at half the frame's width and height (each pixel the
// mean of four), and a frame is compared at its golden frame's size.
//
//   kt_framediff GOLDEN.png FRAME.tga [--mean M] [--level N] [--share S]
//       the frames agree when the mean absolute difference of all channels
//       is at most M levels (default 2.5) and at most a share S (default
//       0.01) of the pixels differ by more than N levels (default 32) in a
//       channel; exit 0 when they agree, 1 when they differ, 2 on bad input
//   kt_framediff --write FRAME.tga GOLDEN.png
//       writes the frame as the golden PNG, at half its width and height
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "tools/databuild/BuildFile.h"

namespace {

struct RGB_IMAGE {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool ReadTga(const char* path, RGB_IMAGE* out) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes) || bytes.empty()) return false;
  Image* image = tga_Decode(nullptr, bytes.data(), uint32_t(bytes.size()));
  if (!image) return false;
  bool ok = image_Convert(image, IMAGE_BGR24) != 0;
  if (ok) {
    out->width = image->ulWidth;
    out->height = image->ulHeight;
    out->rgb.resize(size_t(out->width) * out->height * 3);
    for (uint32_t y = 0; y < out->height; ++y)
      for (uint32_t x = 0; x < out->width; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(image->pixels) + size_t(y) * image->pitch + x * 3;
        uint8_t* o = &out->rgb[(size_t(y) * out->width + x) * 3];
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      }
  }
  image_Free(image);
  return ok;
}

bool ReadPng(const char* path, RGB_IMAGE* out) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes) || bytes.empty()) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
  png.format = PNG_FORMAT_RGB;
  if (png.width > 8192 || png.height > 8192) {
    png_image_free(&png);
    return false;
  }
  out->width = png.width;
  out->height = png.height;
  out->rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

bool WritePng(const RGB_IMAGE& image, const char* path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), 0, nullptr)) return false;
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr)) return false;
  return databuild_WriteFile(path, bytes.data(), size);
}

// The image made smaller by a whole factor, each pixel the mean of its
// block.
RGB_IMAGE Shrink(const RGB_IMAGE& in, uint32_t factor) {
  RGB_IMAGE out;
  out.width = in.width / factor;
  out.height = in.height / factor;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < factor; ++dy)
          for (uint32_t dx = 0; dx < factor; ++dx)
            sum += in.rgb[((size_t(y) * factor + dy) * in.width + size_t(x) * factor + dx) * 3 + size_t(c)];
        out.rgb[(size_t(y) * out.width + x) * 3 + size_t(c)] = uint8_t((sum + factor * factor / 2) / (factor * factor));
      }
  return out;
}

bool Number(const char* text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!text[0] || *end || !std::isfinite(v) || v < 0.0) return false;
  *out = v;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: kt_framediff GOLDEN.png FRAME.tga [--mean M] [--level N] [--share S]\n"
               "       kt_framediff --write FRAME.tga GOLDEN.png\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--write")) {
    RGB_IMAGE frame;
    if (!ReadTga(argv[2], &frame)) {
      std::fprintf(stderr, "kt_framediff: cannot read the frame %s\n", argv[2]);
      return 2;
    }
    if (frame.width < 2 || frame.height < 2 || !WritePng(Shrink(frame, 2), argv[3])) {
      std::fprintf(stderr, "kt_framediff: cannot write %s\n", argv[3]);
      return 2;
    }
    std::printf("kt_framediff: wrote %s\n", argv[3]);
    return 0;
  }
  if (argc < 3) return Usage();
  double mean = 2.5, level = 32, share = 0.01;
  for (int i = 3; i < argc; i += 2) {
    double* target = !std::strcmp(argv[i], "--mean") ? &mean
                     : !std::strcmp(argv[i], "--level") ? &level
                     : !std::strcmp(argv[i], "--share") ? &share
                                                         : nullptr;
    if (!target || i + 1 >= argc || !Number(argv[i + 1], target)) return Usage();
  }
  RGB_IMAGE golden, frame;
  if (!ReadPng(argv[1], &golden)) {
    std::fprintf(stderr, "kt_framediff: cannot read the golden frame %s\n", argv[1]);
    return 2;
  }
  if (!ReadTga(argv[2], &frame)) {
    std::fprintf(stderr, "kt_framediff: cannot read the frame %s\n", argv[2]);
    return 2;
  }
  if (golden.width && golden.height && frame.width % golden.width == 0 && frame.height % golden.height == 0 &&
      frame.width / golden.width == frame.height / golden.height && frame.width > golden.width)
    frame = Shrink(frame, frame.width / golden.width);
  if (golden.width != frame.width || golden.height != frame.height) {
    std::printf("kt_framediff: %s is %ux%u, the frame %ux%u\n", argv[1], golden.width, golden.height, frame.width,
                frame.height);
    return 1;
  }
  uint64_t sum = 0, off = 0;
  const size_t pixels = size_t(frame.width) * frame.height;
  for (size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(golden.rgb[i * 3 + c]) - int(frame.rgb[i * 3 + c]));
      sum += uint64_t(d);
      if (d > worst) worst = d;
    }
    if (worst > level) ++off;
  }
  const double meanFound = double(sum) / double(pixels * 3), shareFound = double(off) / double(pixels);
  const bool agree = meanFound <= mean && shareFound <= share;
  std::printf("kt_framediff: %s: mean difference %.3f levels (at most %.3f), %.4f of the pixels off by more than %g "
              "levels (at most %.4f): %s\n",
              argv[1], meanFound, mean, shareFound, level, share, agree ? "agree" : "differ");
  return agree ? 0 : 1;
}
