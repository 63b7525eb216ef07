// The launcher picture: the background with the publishers' and the
// maker's logos blended along its bottom edge, the logos flattened for the
// setup dialog's buttons, and the publishers' web addresses.
#include "Host/Files/HostFiles.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Main/_Windows.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

// Owns its images: win_LoadLauncherGraphics fills it, win_FreeLauncherGraphics releases them, and
// the window's painting reads the background from it.
WIN_LAUNCHER win_Launcher = {};

namespace {

constexpr int32_t kEdgeGap = 4;  // cursor start from the right, logos from the bottom
constexpr int32_t kLogoGap = 2;
// The classic button-face grey behind the flattened logos.
constexpr uint8_t kButtonFace[3] = {0xC0, 0xC0, 0xC0};
constexpr uint32_t kPublisherNodes = 4096;

// The shift divides by 256, not 255, so results can be one lower than exact: alpha 0 over 192
// gives 192 × 255 >> 8 = 191. The largest sum, 255 × 255, still fits a byte after the shift.
uint8_t Mix(uint8_t under, uint8_t over, uint8_t alpha) {
  return static_cast<uint8_t>((under * (255u - alpha) + over * alpha) >> 8);
}

// Returns an IMAGE_ABGR32 image the caller owns, or null when loading or converting fails; a
// failed conversion frees the loaded image here.
Image* LoadLogo(ZPK310_FileHandler* file, const char* name) {
  Image* logo = tga_Load(file, name, nullptr);
  if (!logo) return nullptr;
  // Logos blend with their alpha: anything else is converted first.
  if (logo->format != IMAGE_ABGR32 && !image_Convert(logo, IMAGE_ABGR32)) {
    image_Free(logo);
    return nullptr;
  }
  return logo;
}

// Places, blends and flattens a logo; keeps it as *kept when it is drawn.
void AddLogo(Image* logo, int32_t* cursor, Image** kept) {
  // A logo that could not be loaded is simply left out, and the cursor stays for the next one.
  if (!logo) return;
  if (!win_PlaceLogo(logo, win_Launcher.background, cursor)) {
    LOG_WARNING("Logo does not fit the launcher background", nullptr, nullptr);
    // This function has taken over the logo, so one that is not kept must be freed here.
    image_Free(logo);
    return;
  }
  // Flattening must come after placing: it drops the alpha that win_BlendImage needs.
  win_FlattenImage(logo, kButtonFace[0], kButtonFace[1], kButtonFace[2]);
  *kept = logo;
}

void CopyAddress(char* out, const char* text, uint32_t size) {
  uint32_t i = 0;
  // The file's text has no terminator, so size bounds the read. Copying stops at the first control
  // byte, such as a line end, and after 511 characters to leave room for the zero. The unsigned
  // cast keeps bytes from 0x80 up from counting as control bytes.
  for (; i < size && i + 1 < WIN_ADDRESS_SIZE && static_cast<uint8_t>(text[i]) >= 0x20; ++i)
    out[i] = text[i];
  out[i] = 0;
}

void LoadPublisher(const char* path, int32_t* cursor, Image** logo, char* address) {
  // Emptied first, so every early return below leaves a valid empty address.
  address[0] = 0;
  HOSTFILES_STAT stat;
  // A publisher pack is optional; when it is absent the function returns without logging.
  if (!hostfiles_Stat(path, &stat) || stat.isDirectory) return;
  ZPK310_PakFileHandler pack;
  if (pack.Init(path, 0, 1, kPublisherNodes) != 0) return;
  AddLogo(LoadLogo(&pack, "Logo.TGA"), cursor, logo);
  // A publisher with a logo only has no address: not an error.
  uint32_t size = 0;
  if (pack.Exists("URL.TXT") != ZPK_OK) return;
  if (const void* text = pack.LoadFile("URL.TXT", &size)) {
    CopyAddress(address, static_cast<const char*>(text), size);
    // The text belongs to the pack and is handed back once copied.
    pack.FreeFile(const_cast<void*>(text));
  }
}

}  // namespace

int win_BlendImage(const Image* logo, Image* bg, int32_t x, int32_t y) {
  if (!logo || !bg || logo->format != IMAGE_ABGR32 || bg->format != IMAGE_BGR24) return 0;
  // The sizes are compared first so that the unsigned subtractions cannot wrap. A logo 100 wide on
  // a background 512 wide may start at x = 412 at most.
  if (x < 0 || y < 0 || logo->ulWidth > bg->ulWidth || logo->ulHeight > bg->ulHeight ||
      static_cast<uint32_t>(x) > bg->ulWidth - logo->ulWidth ||
      static_cast<uint32_t>(y) > bg->ulHeight - logo->ulHeight)
    return 0;
  for (uint32_t row = 0; row < logo->ulHeight; ++row) {
    const uint8_t* src = logo->pixels + row * logo->pitch;
    uint8_t* dst = bg->pixels + (y + row) * bg->pitch + 3u * x;
    for (uint32_t col = 0; col < logo->ulWidth; ++col, src += 4, dst += 3) {
      // An IMAGE_ABGR32 pixel lies in memory as alpha, blue, green, red, so the colours start at
      // byte 1.
      const uint8_t a = src[0];
      dst[0] = Mix(dst[0], src[1], a);  // B
      dst[1] = Mix(dst[1], src[2], a);  // G
      dst[2] = Mix(dst[2], src[3], a);  // R
    }
  }
  return 1;
}

int win_FlattenImage(Image* image, uint8_t red, uint8_t green, uint8_t blue) {
  if (!image || !image->pixels) return 0;
  // Already flat: there is no alpha left to mix, so the pixels and pitch stay as they are.
  if (image->format == IMAGE_BGR24) return 1;
  if (image->format != IMAGE_ABGR32 && !image_Convert(image, IMAGE_ABGR32)) return 0;
  // Rounds a row up to whole 4-byte units: 5 pixels take 15 bytes and get a pitch of 16.
  const uint32_t pitch = (image->ulWidth * 3 + 3) & ~3u;
  // Forward in place: every 3-byte pixel lands at or before its 4-byte source.
  for (uint32_t row = 0; row < image->ulHeight; ++row) {
    const uint8_t* src = image->pixels + row * image->pitch;
    uint8_t* dst = image->pixels + row * pitch;
    for (uint32_t col = 0; col < image->ulWidth; ++col, src += 4, dst += 3) {
      // All four bytes are read before writing, because in the first pixel dst and src are the
      // same address and the first write replaces the alpha.
      const uint8_t a = src[0], b = src[1], g = src[2], r = src[3];
      dst[0] = Mix(blue, b, a);
      dst[1] = Mix(green, g, a);
      dst[2] = Mix(red, r, a);
    }
  }
  // Changed only after the loop, which still needs the old pitch to find its source rows.
  image->pitch = pitch;
  image->format = IMAGE_BGR24;
  return 1;
}

// On a 512×384 background the cursor starts at 508. A 100×40 logo then goes to x = 508 − 2 − 100 =
// 406 and y = 384 − 40 − 4 = 340, and the cursor becomes 406.
int win_PlaceLogo(const Image* logo, Image* bg, int32_t* cursor) {
  if (!logo || !bg) return 0;
  // Computed in 64 bits so that a large image width gives a negative x, caught below, instead of
  // wrapping.
  const int64_t x = int64_t(*cursor) - kLogoGap - int64_t(logo->ulWidth);
  const int64_t y = int64_t(bg->ulHeight) - int64_t(logo->ulHeight) - kEdgeGap;
  if (x < 0 || y < 0) return 0;
  if (!win_BlendImage(logo, bg, static_cast<int32_t>(x), static_cast<int32_t>(y))) return 0;
  *cursor = static_cast<int32_t>(x);
  return 1;
}

// Pointers are nulled after freeing, so a repeated call frees nothing twice. The address texts are
// left alone.
void win_FreeLauncherGraphics() {
  for (Image** image : {&win_Launcher.productLogo, &win_Launcher.background, &win_Launcher.primaryLogo,
                        &win_Launcher.secondaryLogo, &win_Launcher.makerLogo}) {
    if (*image) image_Free(*image);
    *image = nullptr;
  }
}

// Only the background is required; missing logos or publisher packs still give 1. On failure no
// image remains in win_Launcher.
int win_LoadLauncherGraphics(HINSTANCE) {
  LOG_INFO("Loading window background and logos", nullptr, nullptr);
  win_FreeLauncherGraphics();
  ZPK310_FileHandler* pack = main_Files.mainPack;
  Image* bg = tga_Load(pack, "Data\\Menu\\WinLoaderBackground.TGA", nullptr);
  if (!bg) {
    LOG_CALLED_BY();
    return 0;
  }
  if (bg->format != IMAGE_BGR24 && !image_Convert(bg, IMAGE_BGR24)) {
    image_Free(bg);
    LOG_ERROR("Couldn't create compatible bitmap", nullptr, nullptr);
    return 0;
  }
  // Must be set before the first logo, since AddLogo draws into win_Launcher.background.
  win_Launcher.background = bg;
  int32_t cursor = static_cast<int32_t>(bg->ulWidth) - kEdgeGap;
  // The call order is the layout from right to left: secondary publisher, primary publisher, then
  // maker. A logo that does not fit takes no space.
  LoadPublisher("Data\\Publishers\\Secondary.KTPublisher", &cursor, &win_Launcher.secondaryLogo,
                win_Launcher.secondaryAddress);
  LoadPublisher("Data\\Publishers\\Primary.KTPublisher", &cursor, &win_Launcher.primaryLogo,
                win_Launcher.primaryAddress);
  AddLogo(LoadLogo(pack, "Data\\Menu\\ULVO_Logo.TGA"), &cursor, &win_Launcher.makerLogo);
  // The product logo is not blended into the background; it is only flattened and kept.
  if (Image* product = LoadLogo(pack, "Data\\Menu\\KT_Logo.TGA")) {
    win_FlattenImage(product, kButtonFace[0], kButtonFace[1], kButtonFace[2]);
    win_Launcher.productLogo = product;
  }
  return 1;
}
