/*
 * Feeds hand-built TGA bytes to the decoder, encodes pattern images and reads them back, then
 * takes the same route through files on disk and a package. Small helpers join an 18-byte header
 * with payload bytes, so each test spells out its whole input, and results are compared as raw
 * bytes. MemoryBudget counts live blocks and can make allocations fail, while LogCapture holds the
 * logged messages. Refusals are therefore mostly judged by three things together: the return
 * value, the message and what is still allocated. The package test also borrows the global
 * main_Files.mainPack and has to hand it back as null.
 */
#include "PC/Source/Draw/_tga.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Memory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 18 header bytes with 16-bit values stored low byte first, so a width of 300 becomes
// 0x2C, 0x01. The defaults describe a file with no colour map and no id field.
Bytes header(uint8_t type, uint16_t w, uint16_t h, uint8_t bits, uint8_t descriptor, uint8_t mapType = 0,
             uint16_t first = 0, uint16_t length = 0, uint8_t entryBits = 0, uint8_t idLength = 0) {
  return {idLength, mapType, type, uint8_t(first), uint8_t(first >> 8), uint8_t(length), uint8_t(length >> 8),
          entryBits, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), bits, descriptor};
}

// The left side is taken by value, so the append changes a copy and constants such as px can be
// reused. Returning that copy lets header, palette and pixels be chained in one expression.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Image* decode(const Bytes& file) { return tga_Decode(nullptr, file.data(), uint32_t(file.size())); }

// Copies pitch * ulHeight bytes, so any padding in a row would show up in comparisons. The
// expected arrays hold pixel bytes only, which makes them a check for tightly packed rows as well.
Bytes pixelsOf(const Image* im) { return Bytes(im->pixels, im->pixels + im->pitch * im->ulHeight); }

TEST(TgaDecode, RowOrderColumnOrderAndModes) {
  // 2x2, 24-bit: rows stored bottom-up (0x00) or top-down (0x20) give one image.
  const Bytes top = {1, 1, 1, 2, 2, 2}, bottom = {3, 3, 3, 4, 4, 4};
  // With bit 0x20 clear the first stored row is the bottom one, so bottom is put first here and
  // top first in the next call.
  Image* a = decode(header(2, 2, 2, 24, 0x00) + bottom + top);
  Image* b = decode(header(2, 2, 2, 24, 0x20) + top + bottom);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->format, 2u);
  EXPECT_EQ(pixelsOf(a), pixelsOf(b));
  // Equal pixels alone would also pass if both images were upside down. This pins the top row to
  // the start of memory.
  EXPECT_EQ(a->pixels[0], 1);
  // Right to left: the first pixel of the row lands in the last column.
  Image* c = decode(header(2, 2, 1, 24, 0x30) + Bytes{9, 9, 9, 8, 8, 8});
  ASSERT_TRUE(c);
  // The file stores 9 and then 8. Filled from the right, 9 goes to column 1, which is byte 3, and
  // 8 to column 0.
  EXPECT_EQ(c->pixels[0], 8);
  EXPECT_EQ(c->pixels[3], 9);
  for (Image* im : {a, b, c}) image_Free(im);

  struct Case {
    uint8_t type, bits, descriptor;
    uint32_t mode;
  };
  // The low four descriptor bits count alpha bits and choose between modes of equal depth: 16 bits
  // gives mode 3 without alpha and mode 5 with one bit. For 32 bits, both 0 and 8 alpha bits give
  // mode 8.
  for (const Case& k : {Case{2, 15, 0x20, 4}, Case{2, 16, 0x20, 3}, Case{2, 16, 0x21, 5}, Case{2, 32, 0x28, 8},
                        Case{2, 32, 0x20, 8}, Case{3, 8, 0x20, 1}}) {
    SCOPED_TRACE(int(k.bits));
    // Four payload bytes are enough for one pixel at the deepest setting; the shallower cases
    // leave the rest unread.
    Image* im = decode(header(k.type, 1, 1, k.bits, k.descriptor) + Bytes{0x10, 0x20, 0x30, 0x40});
    ASSERT_TRUE(im);
    EXPECT_EQ(im->format, k.mode);
    image_Free(im);
  }
  // 32-bit file B, G, R, A becomes memory A, B, G, R.
  Image* rgba = decode(header(2, 1, 1, 32, 0x28) + Bytes{0x10, 0x20, 0x30, 0x40});
  EXPECT_EQ(pixelsOf(rgba), (Bytes{0x40, 0x10, 0x20, 0x30}));
  image_Free(rgba);
}

TEST(TgaDecode, PalettesAndGreyRamp) {
  MemoryBudget blocks;
  Image* grey = decode(header(3, 2, 1, 8, 0x20) + Bytes{0, 200});
  ASSERT_TRUE(grey);
  // The file carries no colour map, so the 256 entries come from the decoder: grey value n is
  // entry n, and entry 200 holds 200 at byte 3 * 200 + 1.
  EXPECT_EQ(grey->entries, 256u);
  EXPECT_EQ(grey->palette[3 * 200 + 1], 200);
  image_Free(grey);

  // A two-entry map starting at index 4: entries 4 and 5 hold its colours,
  // the rest of the 256 are black, and index 255 reads inside the palette.
  Image* mapped = decode(header(1, 3, 1, 8, 0x20, 1, 4, 2, 24) + Bytes{1, 2, 3, 4, 5, 6} + Bytes{4, 5, 255});
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->format, 1u);
  // The count includes the skipped start: first index 4 plus 2 stored colours gives 6.
  EXPECT_EQ(mapped->entries, 6u);
  // Three bytes an entry puts entry 4 at byte 12. The file's B, G, R order is turned into R, G, B,
  // so 1, 2, 3 is expected as 3, 2, 1.
  EXPECT_EQ(Bytes(mapped->palette + 12, mapped->palette + 18), (Bytes{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(mapped->palette[0], 0);
  // The colours start at 1 so that a result of 0 proves they were written. The pixel read is the
  // third one, whose index 255 lies far beyond the 6 counted entries.
  uint8_t a = 0, r = 1, g = 1, bl = 1;
  image_GetPixel(mapped->pixels + 2, mapped->palette, 1, &a, &r, &g, &bl);
  EXPECT_EQ(r | g | bl, 0);
  image_Free(mapped);
  EXPECT_EQ(blocks.Live(), 0);
}

TEST(TgaDecode, RunLengthPackets) {
  // 0x81: one pixel twice; 0x00: one raw pixel. Packets cross row ends.
  Image* im = decode(header(10, 3, 1, 24, 0x20) + Bytes{0x81, 1, 2, 3, 0x00, 7, 8, 9});
  ASSERT_TRUE(im);
  EXPECT_EQ(pixelsOf(im), (Bytes{1, 2, 3, 1, 2, 3, 7, 8, 9}));
  image_Free(im);
  // 0x82 is a run of three: two pixels fill row 0 and the third opens row 1. The raw pixel then
  // lands in row 1, column 1, at byte 6 + 3 = 9.
  Image* rows = decode(header(10, 2, 2, 24, 0x20) + Bytes{0x82, 5, 5, 5, 0x00, 6, 6, 6});
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->pixels[9], 6);
  image_Free(rows);
  // A run that would go past the last pixel stops at the image's end.
  MemoryBudget blocks;
  // 0xFF asks for 128 pixels where the image has room for 2. This is accepted, unlike a file whose
  // packets run out too soon.
  Image* over = decode(header(10, 2, 1, 24, 0x20) + Bytes{0xFF, 4, 4, 4});
  ASSERT_TRUE(over);
  EXPECT_EQ(pixelsOf(over), (Bytes{4, 4, 4, 4, 4, 4}));
  image_Free(over);
  EXPECT_EQ(blocks.Live(), 0);
}

TEST(TgaDecode, BadFilesAreRefusedWithTheirMessage) {
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  // Two 24-bit pixels, enough for the 1x1 cases to get past the size check, so the refusal comes
  // from the field under test. The 3x1 case needs 9 bytes and finds these 6.
  const Bytes px = {1, 2, 3, 4, 5, 6};
  // The absurd size needs 65535 * 65535 * 4 bytes, which does not fit in 32 bits. Among the packed
  // cases, 0x02 takes nine bytes for three of four pixels and leaves none for the last; two runs
  // of 128 leave 300 unfilled before a run with one colour byte; and 128 + 1 pixels fall short of
  // 200.
  const std::vector<Case> cases = {
      {"header only", header(2, 1, 1, 24, 0x20), "Data to small to contain a TGA file"},
      {"id field fills the file", header(2, 1, 1, 24, 0x20, 0, 0, 0, 0, 3) + Bytes{1, 2, 3},
       "Data to small to contain a TGA file"},
      {"interleave", header(2, 1, 1, 24, 0x60) + px, "Illegal interleaved mode"},
      {"compression bits", header(0x12, 1, 1, 24, 0x20) + px, "Illegal compression method"},
      {"kind 0", header(0, 1, 1, 24, 0x20) + px, "Invalid TGA type (Invalid TGA data?)"},
      {"kind 5", header(5, 1, 1, 24, 0x20) + px, "Invalid TGA type (Invalid TGA data?)"},
      {"16-bit grey", header(3, 1, 1, 16, 0x20) + px, "Illegal number of bits per pixel for CLUT image"},
      {"8-bit rgb", header(2, 1, 1, 8, 0x20) + px, "Illegal number of bits per pixel for RGB image"},
      {"16-bit alpha 4", header(2, 1, 1, 16, 0x24) + px, "16 bit RGB image has invalid number of alpha bits"},
      {"24-bit alpha", header(2, 1, 1, 24, 0x21) + px, "24 bit RGB image has invalid number of alpha bits"},
      {"32-bit alpha 4", header(2, 1, 1, 32, 0x24) + px, "32 bit RGBA image has invalid number of alpha bits"},
      {"16-bit map", header(1, 1, 1, 8, 0x20, 1, 0, 1, 16) + px, "Invalid palette type"},
      {"width 0", header(2, 0, 1, 24, 0x20) + px, "Illegal image dimensions"},
      {"absurd size", header(2, 65535, 65535, 32, 0x20) + px, "Illegal image dimensions"},
      {"short palette", header(1, 1, 1, 8, 0x20, 1, 0, 4, 24) + Bytes{1, 2, 3, 4, 5, 6, 7}, "Data to small to contain palette"},
      {"no pixel bytes", header(1, 1, 1, 8, 0x20, 1, 0, 1, 24) + Bytes{1, 2, 3} + Bytes{}, "Data to small to contain palette"},
      {"truncated raw", header(2, 3, 1, 24, 0x20) + px, "TGA image is corupted (premature end of data)"},
      {"truncated raw packet", header(10, 4, 1, 24, 0x20) + Bytes{0x02, 1, 2, 3, 4, 5, 6, 0x80, 1, 2},
       "TGA image is corupted (premature end of data)"},
      {"truncated run", header(10, 300, 1, 24, 0x20) + Bytes{0xFF, 1, 2, 3, 0xFF, 1, 2, 3, 0xA0, 1},
       "TGA image is corupted (premature end of data)"},
      {"packets end early", header(10, 200, 1, 24, 0x20) + Bytes{0xFF, 1, 2, 3, 0x80, 1, 2, 3},
       "TGA image is corupted (premature end of data)"},
  };
  LogCapture log;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MemoryBudget blocks;
    // The capture spans the whole loop, so without this a message from an earlier case could
    // satisfy a later one.
    log.clear();
    EXPECT_EQ(decode(k.file), nullptr);
    EXPECT_TRUE(log.contains(k.message)) << (log.all().empty() ? "" : log.all()[0]);
    EXPECT_TRUE(log.contains("Error!!"));
    EXPECT_EQ(blocks.Live(), 0);
  }
  log.clear();
  // The length is plausible on purpose, so the refusal has to come from the null pointer and not
  // from a size check.
  EXPECT_EQ(tga_Decode(nullptr, nullptr, 100), nullptr);
  EXPECT_TRUE(log.contains("NULL pointer passed to function"));
}

TEST(TgaDecode, FailedAllocationsAreTracedAndLeaveNothing) {
  // The record, the pixel block and (indexed) the palette: each one failing.
  const Bytes grey = header(3, 2, 1, 8, 0x20) + Bytes{0, 200};
  LogCapture log;
  // Decoding this grey image takes three blocks, so allowing 0, 1 or 2 makes the first, second or
  // third request fail. Blocks obtained before the failure must be given back.
  for (int allowed : {0, 1, 2}) {
    SCOPED_TRACE(allowed);
    MemoryBudget blocks;
    blocks.Allow(allowed);
    log.clear();
    EXPECT_EQ(decode(grey), nullptr);
    EXPECT_TRUE(log.contains("Called by module ->"));
    EXPECT_EQ(blocks.Live(), 0);
  }
}

TEST(TgaDecode, PaletteWithAlphaBitsIsReportedAndStillDecodes) {
  LogCapture log;
  // One alpha bit on a 24-bit palette is only reported, whereas the same descriptor on a 24-bit
  // RGB image is refused.
  Image* im = decode(header(1, 1, 1, 8, 0x21, 1, 0, 1, 24) + Bytes{1, 2, 3} + Bytes{0, 0});
  ASSERT_TRUE(im);
  EXPECT_TRUE(log.contains("24 bit palette has invalid number of alpha bits"));
  image_Free(im);
}

// An image of a mode with every byte set from a pattern.
Image* patterned(uint32_t mode, uint32_t w, uint32_t h) {
  Image* im = static_cast<Image*>(mem_Alloc(nullptr, sizeof(Image), 32));
  *im = Image{};
  // The record is reset first, so modes other than 1 keep a null palette.
  im->format = mode;
  im->ulWidth = w;
  im->ulHeight = h;
  im->pitch = w * image_BytesPerPixel(mode);
  im->pixels = static_cast<uint8_t*>(mem_Alloc(im, im->pitch * h, 1));
  // Because 37 is odd, any 256 bytes in a row differ from each other. The images here are smaller
  // than that, so a swapped row, column or channel shows up.
  for (uint32_t i = 0; i < im->pitch * h; ++i) im->pixels[i] = uint8_t(i * 37 + 11);
  if (mode == 1) {
    im->entries = 256;
    im->palette = static_cast<uint8_t*>(mem_Alloc(im, 256 * 3, 1));
    for (uint32_t i = 0; i < 768; ++i) im->palette[i] = uint8_t(i * 5);
  }
  return im;
}

TEST(TgaEncode, EveryWriterModeRoundTrips) {
  struct Case {
    uint32_t mode, readBack;
  };
  // The 16-bit modes 3, 4 and 5 all read back as 5, and mode 10 reads back as 8, because the file
  // does not keep which one it came from.
  for (const Case& k : {Case{1, 1}, Case{2, 2}, Case{3, 5}, Case{4, 5}, Case{5, 5}, Case{8, 8}, Case{10, 8}}) {
    SCOPED_TRACE(k.mode);
    MemoryBudget blocks;
    Image* im = patterned(k.mode, 5, 3);
    void* file = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(tga_Encode(im, nullptr, &file, &size), 1);
    uint32_t bits = image_BytesPerPixel(k.mode) * 8;
    // Header, optional palette and 15 pixels: mode 1 gives 18 + 768 + 15 = 801 bytes, mode 2 gives
    // 18 + 45 = 63.
    EXPECT_EQ(size, 18 + (k.mode == 1 ? 768u : 0u) + 15 * bits / 8);
    const uint8_t* h = static_cast<const uint8_t*>(file);
    EXPECT_EQ(h[17] & 0x20, 0x20);
    Image* back = tga_Decode(nullptr, file, size);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, k.readBack);
    ASSERT_EQ(back->ulWidth, 5u);
    ASSERT_EQ(back->ulHeight, 3u);
    // Every pixel reads back the same colour (alpha aside where the file
    // format has none), within what the 5-5-5 file keeps of mode 3.
    for (uint32_t i = 0; i < 15; ++i) {
      uint32_t inBpp = image_BytesPerPixel(k.mode), outBpp = image_BytesPerPixel(back->format);
      uint8_t a0 = 0, r0, g0, b0, a1 = 0, r1, g1, b1;
      image_GetPixel(im->pixels + i * inBpp, im->palette, k.mode, &a0, &r0, &g0, &b0);
      image_GetPixel(back->pixels + i * outBpp, back->palette, back->format, &a1, &r1, &g1, &b1);
      // The mask keeps the top five bits, which is what a 5-5-5 file can hold: 0xAF and 0xA8 count
      // as equal.
      EXPECT_EQ(r0 & 0xF8, r1 & 0xF8);
      EXPECT_EQ(b0 & 0xF8, b1 & 0xF8);
      EXPECT_EQ(g0 & 0xF8, g1 & 0xF8);
      if (k.mode == 3) {
        EXPECT_EQ(a1, 0);  // bit 15 written 0
      }
      if (k.mode == 5 || k.mode == 8 || k.mode == 10) {
        EXPECT_EQ(a0, a1);
      }
    }
    // These modes come back as themselves, so the bytes must match exactly. The others change
    // layout and are compared by colour only.
    if (k.mode == 1 || k.mode == 2 || k.mode == 5 || k.mode == 8) {
      EXPECT_EQ(pixelsOf(back), pixelsOf(im));
    }
    if (k.mode == 1) {
      EXPECT_EQ(Bytes(back->palette, back->palette + 768), Bytes(im->palette, im->palette + 768));
    }
    image_Free(back);
    image_Free(im);
    // The encoded buffer belongs to the caller and is released apart from both images.
    mem_Free(file);
    EXPECT_EQ(blocks.Live(), 0);
  }
}

TEST(TgaEncode, RefusesWhatItCannotWrite) {
  LogCapture log;
  // Both outputs start with junk values, so the checks below prove that a refusal resets them.
  void* file = reinterpret_cast<void*>(1);
  uint32_t size = 5;
  for (uint32_t mode : {7u, 9u, 6u}) {
    Image* im = patterned(mode, 2, 2);
    log.clear();
    EXPECT_EQ(tga_Encode(im, nullptr, &file, &size), 0);
    EXPECT_TRUE(log.contains("Image mode is not supported"));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(size, 0u);
    image_Free(im);
  }
  Image* im = patterned(1, 2, 2);
  mem_Free(im->palette);
  // Cleared as well as freed, so that the encoder sees no palette and image_Free does not meet a
  // stale pointer.
  im->palette = nullptr;
  EXPECT_EQ(tga_Encode(im, nullptr, &file, &size), 0);
  EXPECT_TRUE(log.contains("Image has no palette"));
  image_Free(im);
  // The header's width field has 16 bits and ends at 65535. This image has no pixels at all, so
  // the size must be refused before any are read.
  Image wide{};
  wide.format = 2;
  wide.ulWidth = 70000;
  wide.ulHeight = 1;
  wide.pitch = 210000;
  EXPECT_EQ(tga_Encode(&wide, nullptr, &file, &size), 0);
  EXPECT_TRUE(log.contains("Illegal image dimensions"));
  EXPECT_EQ(tga_Encode(nullptr, nullptr, &file, &size), 0);
  EXPECT_TRUE(log.contains("NULL pointer passed to function"));
  // The preceding encode call logged the same text, so the log is emptied to show that image_Free
  // reports it too.
  log.clear();
  EXPECT_EQ(image_Free(nullptr), 0);
  EXPECT_TRUE(log.contains("NULL pointer passed to function"));
}

TEST(TgaFiles, SaveAndLoadThroughFileObjectsAndThePackage) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("kt_tga_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string name = (dir / "Shot.TGA").string();
  Image* im = patterned(10, 4, 2);
  {
    ZPK310_FileHandler disk;
    ASSERT_EQ(tga_Save(&disk, name.c_str(), im, nullptr), 1);
    Image* back = tga_Load(&disk, name.c_str(), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, 8u);
    EXPECT_EQ(back->ulWidth, 4u);

    // Without a file object the image comes from the main package.
    const std::string packName = (dir / "Test.DTA").string();
    ZPK310_PakFileHandler pack;
    // The package calls return 0 for success, while tga_Save and tga_Encode return 1.
    ASSERT_EQ(pack.Init(packName.c_str(), 1, 0, 64), 0u);
    uint32_t size = 0;
    void* bytes = disk.LoadFile(name.c_str(), &size);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(pack.WriteFileEx("Data\\Fx\\Spark.tga", bytes, size, ZPK_WRITE_COMPRESS, 0), 0u);
    // Keeps 20 bytes: the 18-byte header and two pixel bytes of an otherwise valid image.
    ASSERT_EQ(pack.WriteFileEx("Data\\Fx\\Broken.tga", bytes, 20, 0, 0), 0u);
    disk.FreeFile(bytes);
    main_Files.mainPack = &pack;
    // The name differs in case from the stored one, so the package lookup must ignore case.
    Image* packed = tga_Load(nullptr, "DATA\\fx\\spark.TGA", nullptr);
    ASSERT_TRUE(packed);
    EXPECT_EQ(pixelsOf(packed), pixelsOf(back));
    image_Free(packed);
    image_Free(back);

    // Failures leave a trace line and release the file's bytes.
    LogCapture log;
    // Created after im and the package, so the expected 0 covers only what the failing load
    // allocates.
    MemoryBudget blocks;
    EXPECT_EQ(tga_Load(nullptr, "Data\\Fx\\Broken.tga", nullptr), nullptr);
    EXPECT_TRUE(log.contains("TGA image is corupted (premature end of data)"));
    EXPECT_TRUE(log.contains("Called by module ->"));
    EXPECT_EQ(blocks.Live(), 0);
    log.clear();
    EXPECT_EQ(tga_Load(nullptr, "Data\\Fx\\Missing.tga", nullptr), nullptr);
    EXPECT_TRUE(log.contains("Called by module ->"));
    log.clear();
    EXPECT_EQ(tga_Load(&disk, nullptr, nullptr), nullptr);
    // Saving has no package to fall back on, so a null file object is an error here although
    // loading accepts it.
    EXPECT_EQ(tga_Save(nullptr, name.c_str(), im, nullptr), 0);
    EXPECT_TRUE(log.contains("NULL pointer passed to function"));
    Image* mode7 = patterned(7, 1, 1);
    EXPECT_EQ(tga_Save(&disk, name.c_str(), mode7, nullptr), 0);
    EXPECT_TRUE(log.contains("Image mode is not supported"));
    image_Free(mode7);
    // The global must let go of pack before the block ends and pack is destroyed.
    main_Files.mainPack = nullptr;
  }
  image_Free(im);
  fs::remove_all(dir);
}

}  // namespace
