#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(drender_DDErrorString(c.code)), c.directDraw) << std::hex << c.code;
    EXPECT_EQ(std::string(drender_D3DErrorString(c.code)), c.direct3D) << std::hex << c.code;
  }
}

// Every name of each table comes back framed from its own function: DD_OK
// and the 110 DirectDraw names, D3D_OK and the 74 Direct3D names.
TEST(DRenderError, EveryNameOfBothTables) {
  std::vector<std::string> dd, d3d;
#define DD_ROW(name, value) \
  EXPECT_EQ(std::string(drender_DDErrorString(value)), " ( " #name " ) "); \
  dd.push_back(#name);
#define D3D_ROW(name, value) \
  EXPECT_EQ(std::string(drender_D3DErrorString(value)), " ( " #name " ) "); \
  d3d.push_back(#name);
  HOSTDD_DDRAW_CODES(DD_ROW)
  HOSTDD_D3D_CODES(D3D_ROW)
#undef DD_ROW
#undef D3D_ROW
  EXPECT_EQ(dd.size(), 111u);
  EXPECT_EQ(d3d.size(), 75u);
}

TEST(DRenderError, BothFunctionsShareOneBuffer) {
  const char* first = drender_DDErrorString(DD_OK);
  const char* second = drender_D3DErrorString(D3D_OK);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, " ( D3D_OK ) ");
}

}  // namespace
