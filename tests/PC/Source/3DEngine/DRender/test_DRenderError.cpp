/*
 * Checks the text the two error-name functions give for a result code. A table runs codes through
 * both functions: a code from one family gets its name from its own function and UNKNOWN ERROR
 * from the other, zero is named by both, and a code in neither table is unknown to both. A second
 * test pins down that the two functions write into the same buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "Host/Display/HostDisplayCodes.h"
#include "PC/Source/3DEngine/DRender/DRenderError.h"

namespace {

struct Case {
  HRESULT code;
  const char* directDraw;
  const char* direct3D;
};

TEST(DRenderError, NamesEachFamilyAndRejectsTheOther) {
  const Case cases[] = {
      {0, " ( DD_OK ) ", " ( D3D_OK ) "},
      {E_FAIL, " ( DDERR_GENERIC ) ", " ( UNKNOWN ERROR ) "},
      {DDERR_SURFACELOST, " ( DDERR_SURFACELOST ) ", " ( UNKNOWN ERROR ) "},
      // The system result codes the display returns are named by their display names.
      {E_INVALIDARG, " ( DDERR_INVALIDPARAMS ) ", " ( UNKNOWN ERROR ) "},
      {E_OUTOFMEMORY, " ( DDERR_OUTOFMEMORY ) ", " ( UNKNOWN ERROR ) "},
      {DDERR_WASSTILLDRAWING, " ( DDERR_WASSTILLDRAWING ) ", " ( UNKNOWN ERROR ) "},
      {D3DERR_INVALID_DEVICE, " ( UNKNOWN ERROR ) ", " ( D3DERR_INVALID_DEVICE ) "},
      {D3DERR_TEXTURE_BADSIZE, " ( UNKNOWN ERROR ) ", " ( D3DERR_TEXTURE_BADSIZE ) "},
      {DDERR_PRIMARYSURFACEALREADYEXISTS, " ( DDERR_PRIMARYSURFACEALREADYEXISTS ) ",
       " ( UNKNOWN ERROR ) "},
      {D3DERR_SCENE_IN_SCENE, " ( UNKNOWN ERROR ) ", " ( D3DERR_SCENE_IN_SCENE ) "},
      {D3DERR_NOTINBEGIN, " ( UNKNOWN ERROR ) ", " ( D3DERR_NOTINBEGIN ) "},
      // The longest name of both tables fills 40 characters.
      {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, " ( DDERR_OVERLAYCOLORKEYONLYONEACTIVE ) ", " ( UNKNOWN ERROR ) "},
      {DDERR_DEVICEDOESNTOWNSURFACE, " ( DDERR_DEVICEDOESNTOWNSURFACE ) ", " ( UNKNOWN ERROR ) "},
      {D3DERR_STENCILBUFFER_NOTPRESENT, " ( UNKNOWN ERROR ) ", " ( D3DERR_STENCILBUFFER_NOTPRESENT ) "},
      {static_cast<HRESULT>(0x80001234u), " ( UNKNOWN ERROR ) ", " ( UNKNOWN ERROR ) "},
  };
  // Each result is copied into a std::string before the other function runs, because that next
  // call overwrites the text.
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(drender_DDErrorString(c.code)), c.directDraw) << std::hex << c.code;
    EXPECT_EQ(std::string(drender_D3DErrorString(c.code)), c.direct3D) << std::hex << c.code;
  }
}

TEST(DRenderError, BothFunctionsShareOneBuffer) {
  const char* first = drender_DDErrorString(DD_OK);
  const char* second = drender_D3DErrorString(D3D_OK);
  // The pointers are equal, so the earlier text is already gone: first now reads D3D_OK, although
  // it came from the DirectDraw call. Callers must use or copy a name before asking for another.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, " ( D3D_OK ) ");
}

}  // namespace
