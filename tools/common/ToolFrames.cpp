/*
 * Converts the locked front buffer into an image of its own, then unlocks and saves that copy as a
 * TGA.
 */
#include "tools/common/ToolFrames.h"

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"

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
  // The pixels in shown are borrowed from the lock, so the conversion must come before this; out
  // has its own copy, freed after saving.
  drender_UnlockFrontBuffer();
  if (!converted) return false;
  ZPK310_FileHandler disk;
  bool ok = disk.Init("", 0, 0, 0) == ZPK_OK;
  disk.SetWriteFlags(ZPK_WRITE_OVERWRITE);
  ok = ok && tga_Save(&disk, path.c_str(), &out, nullptr) == 1;
  image_FreeData(&out);
  return ok;
}
