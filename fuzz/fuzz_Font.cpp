// Mutated font files through the font layer's check, measuring and glyph
// rendering: a file that passes the check must measure and render every
// character inside its own bytes and inside the text image.
//
// The input patches a valid fixture font ((u16 offset, u8 value) triples,
// then a u16 length to cut it to), or, when it starts with 'F', is a whole
// font file of its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PC/Source/Draw/Font.h"
#include "Source/g_Log.h"
#include "Source/g_font.h"
#include "tests/support/FontFixture.h"

namespace {

const std::vector<uint8_t>& fixture() {
  static const std::vector<uint8_t> font = font_MakeFixture(
      {{'A', -2, 10, 1, 2, 12, 15}, {'V', 0, 8, -3, 2, 12, 9}, {' ', 0, 0, 5, 0, 0, 0}, {0xC4, 1, 4, 1, 0, 14, 7}},
      {font_FixturePair('A', 'V', -3), font_FixturePair('V', 'A', -2)});
  return font;
}

int quiet(const char*) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  log_SetHook(quiet);
  std::vector<uint8_t> file;
  if (size > 0 && data[0] == 'F') {
    file.assign(data + 1, data + size);
  } else {
    file = fixture();
    size_t i = 0;
    for (; i + 3 <= size && i < 3 * 64; i += 3) {
      const uint16_t offset = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
      if (offset < file.size()) file[offset] = data[i + 2];
    }
    if (i + 2 <= size) file.resize(std::min<size_t>(file.size(), data[i] | data[i + 1] << 8));
  }
  // An exactly sized heap block, so a read past its end is caught.
  uint8_t* bytes = new uint8_t[file.size() ? file.size() : 1];
  if (!file.empty()) std::memcpy(bytes, file.data(), file.size());
  FONT_IMAGE font{};
  if (font_Check(bytes, static_cast<uint32_t>(file.size()), &font)) {
    font_Banks[0] = &font;
    const uint16_t text[] = {'A', 'V', ' ', 0xC4, 'A', '#', 'V', 0x7B, 0x100, 0};
    uint16_t w = 0, h = 0, top = 0;
    font_TextExtent(0, text, &w, &h, &top);
    FONT_HANDLE_PC* handle = nullptr;
    font_TextRenderWide(0, text, &handle);  // no device: stops at completing, after every glyph
    font_ExitPlatform();
    font_Banks[0] = nullptr;
  }
  delete[] bytes;
  log_SetHook(nullptr);
  return 0;
}
