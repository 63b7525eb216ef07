#include "tools/common/ToolFrames.h"

#include <filesystem>
#include <system_error>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"

std::string tool_FindDataRoot(const std::string& given, const char* argv0) {
  namespace fs = std::filesystem;
  std::error_code e;
  if (!given.empty()) return given;
  if (fs::exists("Data/KvollTrenbok.DTA", e)) return ".";
  const fs::path program = fs::weakly_canonical(fs::path(argv0 ? argv0 : "."), e);
  for (fs::path p = program.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
    if (fs::exists(p / "Data" / "KvollTrenbok.DTA", e)) return p.string();
  return ".";
}

bool tool_WriteFrontBuffer(const std::string& path) {
  DRENDER_SCREEN screen{};
  if (!drender_LockFrontBuffer(&screen)) return false;
  Image shown{};
  shown.format = screen.bitsPerPixel == 16 ? IMAGE_RGB565 : IMAGE_BGRX32;
  shown.ulWidth = screen.width;
  shown.ulHeight = screen.height;
  shown.pitch = screen.pitch;
  shown.pixels = screen.pixels;
  Image out{};
  out.format = IMAGE_BGR24;
  const bool converted = screen.pixels && image_ConvertCopy(&out, &shown);
  drender_UnlockFrontBuffer();
  if (!converted) return false;
  ZPK310_FileHandler disk;
  bool ok = disk.Init("", 0, 0, 0) == ZPK_OK;
  disk.SetWriteFlags(ZPK_WRITE_OVERWRITE);
  ok = ok && tga_Save(&disk, path.c_str(), &out, nullptr) == 1;
  image_FreeData(&out);
  return ok;
}
