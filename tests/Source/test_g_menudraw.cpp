// Menu drawing on a capturing 2D layer: the virtual screen at 4:3 and
// 16:9, selected lift and shadow, hidden and dummy texts, boxes plain or
// translucent, colour indexes outside the tables, the slide with the fade.
#include "Source/g_menudraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/g_view.h"

namespace {

// One captured call of any hook. Only the first colour is kept, with count telling how many
// colours the call was given.
struct Draw {
  std::string kind;
  uint32_t layer;
  int32_t x, y;
  uint32_t colour, count;
  bool translucent;
};
std::vector<Draw> g_draws;

// The hooks return 1 for success; menudraw_Elements is expected to return 1 when all of its
// drawing succeeds.
int Text(const MENU_TEXT_RECORD* r, const uint32_t* c, uint32_t n) {
  g_draws.push_back({"text", r->layer, r->x, r->y, c[0], n, false});
  return 1;
}
int String(const MENU_TEXT_RECORD* r, const char*, const uint32_t* c, uint32_t n) {
  g_draws.push_back({"string", r->layer, r->x, r->y, c[0], n, false});
  return 1;
}
int Wide(const MENU_TEXT_RECORD* r, const uint16_t*, uint32_t c) {
  g_draws.push_back({"wide", r->layer, r->x, r->y, c, 1, false});
  return 1;
}
// A rectangle takes one colour for each corner, so count is fixed at 4. The size is not captured,
// only the position.
int Rect(uint32_t layer, int32_t x, int32_t y, int32_t, int32_t, const uint32_t c[4], bool t) {
  g_draws.push_back({"rect", layer, x, y, c[0], 4, t});
  return 1;
}
int Image(uint32_t, uint32_t layer, int32_t x, int32_t y, uint32_t, uint32_t, uint32_t tint, uint32_t) {
  g_draws.push_back({"image", layer, x, y, tint, 1, false});
  return 1;
}

// The colour is an index into a colour table for plain text and into the colour sets for gradient
// text. It may lie outside the table on purpose.
MENU_ELEMENT TextElement(uint32_t type, int16_t x, int16_t y, uint16_t flags, uint16_t colour, uint16_t layer = 4) {
  MENU_ELEMENT e{};
  e.type = type;
  e.text = MENU_TEXT_RECORD{layer, 150, x, y, MENU_ALIGN_LEFT, flags, 0, colour};
  return e;
}

struct MenuDraw : ::testing::Test {
  void SetUp() override {
    // The initialisers are positional and must follow the member order of MENUDRAW_HOOKS.
    const MENUDRAW_HOOKS h{Text, String, Wide, Rect, Image, nullptr};
    menudraw_HooksSet(&h);
    g_draws.clear();
    Scales(640, 480);
  }
  void TearDown() override {
    menudraw_HooksSet(nullptr);
    view_Main = GAME_VIEW{};
    menu_Globals = MENU_GLOBALS{};
  }
  // The virtual screen is 320 by 240, so 640 by 480 gives 2 and 2, while 1280 by 720 gives 4
  // across and 3 down.
  static void Scales(float w, float h) {
    view_Main.scaleX = view_Main.screenScaleX = w / 320.0f;
    view_Main.scaleY = view_Main.screenScaleY = h / 240.0f;
  }
};

}  // namespace

TEST_F(MenuDraw, VirtualScreenAtFourThreeAndSixteenNine) {
  // The point is scaled first and then moved by a share of the screen. Code 0 stays put, codes 1
  // and 2 move by minus and plus half a screen times the fade, codes 3 and 4 by a whole screen. At
  // 640 by 480 with fade 0.5, code 1 gives x = 200 - 0.5 * 320 = 40 and y = 200 - 0.5 * 240 = 80.
  struct Case {
    float w, h, f;
    uint32_t code;
    int16_t x, y;  // of (100, 100)
  } cases[] = {
      {640, 480, 0.0f, 0, 200, 200},   {640, 480, 0.5f, 1, 40, 80},    {640, 480, 1.0f, 2, 520, 440},
      {640, 480, 1.0f, 3, -440, -280}, {640, 480, 0.5f, 4, 520, 440},  {800, 600, 0.5f, 0, 250, 250},
      {800, 600, 1.0f, 1, -150, -50},  {800, 600, 0.5f, 3, -150, -50}, {1280, 720, 0.0f, 0, 400, 300},
      {1280, 720, 0.5f, 2, 720, 480},  {1280, 720, 1.0f, 4, 1680, 1020},
  };
  for (const Case& c : cases) {
    Scales(c.w, c.h);
    menu_Globals.fadeLevel = c.f;
    EXPECT_EQ(menu_VirtualX(c.code, 100), c.x) << c.w << " code " << c.code << " f " << c.f;
    EXPECT_EQ(menu_VirtualY(c.code, 100), c.y) << c.w << " code " << c.code << " f " << c.f;
  }
  Scales(1280, 720);
  // Sizes are scaled without any fade offset: 320 * 4 = 1280 and 19 * 3 = 57.
  EXPECT_EQ(menu_ScaleWidth(320), 1280);
  EXPECT_EQ(menu_ScaleHeight(19), 57);
}

TEST_F(MenuDraw, SelectedTextIsLiftedAndItsShadowSitsOneLayerLowerFromTheRecord) {
  MENU_ELEMENT list[] = {TextElement(MENU_ELEMENT_TEXT, 100, 50, MENU_FLAG_SELECTED | MENU_FLAG_SHADOW, 6), {}};
  ASSERT_EQ(menudraw_Elements(list), 1);
  ASSERT_EQ(g_draws.size(), 2u);
  // The lift is one unit up and left, from (100, 50) to (99, 49). The shadow is placed from the
  // stored position, at plus one, and not from the lifted one.
  EXPECT_EQ(g_draws[0].x, 99);
  EXPECT_EQ(g_draws[0].y, 49);
  EXPECT_EQ(g_draws[0].layer, 4u);
  EXPECT_EQ(g_draws[0].colour, menu_ColourHighlighted(6));
  EXPECT_EQ(g_draws[1].x, 101);
  EXPECT_EQ(g_draws[1].y, 51);
  EXPECT_EQ(g_draws[1].layer, 3u);
  EXPECT_EQ(g_draws[1].colour, 0xFF100000u);
  // Because the lift is not written back, drawing the same list every frame does not make the text
  // drift.
  EXPECT_EQ(list[0].text.x, 100);  // the stored record is untouched

  // A shadow under layer 0 stays on layer 0.
  g_draws.clear();
  MENU_TEXT_RECORD r{0, 150, 10, 10, 0, MENU_FLAG_SHADOW, 0, 0};
  ASSERT_EQ(menudraw_String(&r, "A", 0xFFFFFFFF), 1);
  ASSERT_EQ(g_draws.size(), 2u);
  EXPECT_EQ(g_draws[1].layer, 0u);
  // The caller's record keeps its layer and position even though the shadow was drawn with other
  // values.
  EXPECT_EQ(r.layer, 0u);
  EXPECT_EQ(r.x, 10);

  // Wide strings: no lift, shadow at +2.
  g_draws.clear();
  // Wide text is a run of 16-bit units ended by a zero.
  const uint16_t wide[] = {'A', 0};
  MENU_TEXT_RECORD w{5, 0, 10, 10, 0, MENU_FLAG_SELECTED | MENU_FLAG_SHADOW, 0, 0};
  ASSERT_EQ(menudraw_StringWide(&w, wide, 0xFFFFFFFF), 1);
  ASSERT_EQ(g_draws.size(), 2u);
  EXPECT_EQ(g_draws[0].x, 10);
  EXPECT_EQ(g_draws[1].x, 12);
  EXPECT_EQ(g_draws[1].layer, 4u);
}

TEST_F(MenuDraw, HiddenDummyBoxesImagesAndColoursOutsideTheTables) {
  MENU_ELEMENT box{}, clear{}, image{};
  box.type = clear.type = MENU_ELEMENT_BOX;
  box.box = MENU_BOX_RECORD{3, 160, 27, 320, 19, MENU_FLAG_CONVERTED, 1, 0};    // 0x9A alpha
  clear.box = MENU_BOX_RECORD{3, 160, 27, 320, 19, MENU_FLAG_CONVERTED, 2, 0};  // 0xFF first corner
  image.type = MENU_ELEMENT_IMAGE;
  image.image = MENU_IMAGE_RECORD{5, 209, 40, 50, 64, 32, MENU_FLAG_CONVERTED, 4};
  MENU_ELEMENT list[] = {TextElement(MENU_ELEMENT_TEXT, 10, 10, MENU_FLAG_HIDDEN, 0),
                         TextElement(MENU_ELEMENT_GRADIENT_TEXT, 10, 10, MENU_FLAG_HIDDEN, 0),
                         TextElement(MENU_ELEMENT_TEXT, 10, 10, MENU_FLAG_DUMMY, 3),
                         TextElement(MENU_ELEMENT_GRADIENT_TEXT, 10, 10, 0, 8),   // no normal set 8
                         TextElement(MENU_ELEMENT_TEXT, 10, 10, 0, 250),          // no colour 250
                         box,
                         clear,
                         image,
                         {}};
  ASSERT_EQ(menudraw_Elements(list), 1);
  // Of the eight elements before the end, the two hidden ones reach no hook, so the draws begin
  // with the dummy at index 0.
  ASSERT_EQ(g_draws.size(), 6u);
  // The dummy colour replaces the element's own colour 3.
  EXPECT_EQ(g_draws[0].colour, MENU_COLOUR_DUMMY);
  // An index past the tables falls back to entry 0, for the gradient sets as well as for the
  // single colours.
  EXPECT_EQ(g_draws[1].colour, menu_ColourSetNormal(0)[0]);
  EXPECT_EQ(g_draws[1].count, 4u);
  EXPECT_EQ(g_draws[2].colour, menu_ColourNormal(0));
  EXPECT_TRUE(g_draws[3].translucent);
  // A box record holds its centre: 160 - 320 / 2 = 0, and 27 - 19 / 2 = 18 with the half height
  // cut to 9.
  EXPECT_EQ(g_draws[3].x, 0);
  EXPECT_EQ(g_draws[3].y, 18);
  EXPECT_TRUE(g_draws[4].translucent);  // the first corner's alpha 0xFF
  EXPECT_EQ(g_draws[5].kind, "image");
  // An image is tinted from the highlighted table although its record does not carry the selected
  // flag.
  EXPECT_EQ(g_draws[5].colour, menu_ColourHighlighted(4));

  // A zero first alpha goes to the plain rectangle: no stored set has one,
  // so the test checks the rule on the set table itself.
  for (uint32_t s = 0; s < MENU_COLOUR_SETS; ++s) EXPECT_NE(menu_ColourSetHighlighted(s)[0] >> 24, 0u) << s;

  MENU_ELEMENT bad[] = {{}, {}};
  // A type that is not known makes the whole call report failure.
  bad[0].type = 9;
  EXPECT_EQ(menudraw_Elements(bad), 0);
}

TEST_F(MenuDraw, ElementsSlideOneScreenWidthToTheRightAtFullFade) {
  MENU_ELEMENT list[] = {TextElement(MENU_ELEMENT_TEXT, 100, 50, 0, 5), {}};
  // These fade levels are exact in binary, so the offsets come out as exactly 0, 320 and 640 with
  // no rounding to allow for.
  for (float f : {0.0f, 0.5f, 1.0f}) {
    g_draws.clear();
    menu_Globals.fadeLevel = f;
    ASSERT_EQ(menudraw_Elements(list), 1);
    EXPECT_EQ(g_draws[0].x, 100 + int(f * 640)) << f;
  }
}
