/*
 * Fills the host's tables with invented drivers, devices, modes and formats and checks what
 * DRender makes of them. drender_Enum copies the tables into linked lists: drivers, with modes and
 * Direct3D devices below them, and z-buffer formats below the devices. The list getters and
 * drender_SetDevicePointers work from these lists and enumerate by themselves when there are none.
 * The lists stay until drender_EnumFree, drender_Exit or a new drender_Enum, so a changed driver
 * or mode table shows only after one of these. Two tests swap the allocator to see how far an
 * enumeration gets when memory runs out.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "Source/g_Memory.h"
#include "tests/support/LogCapture.h"

namespace {

// The hardware flag only decides whether the hardware description has capability flags, and the
// enumeration tells the two kinds apart by that. Both descriptions are filled, with texture widths
// of 2048 and 256, so a test can see which one was copied. The id goes into the GUID and keeps
// devices distinct.
HostDDDeviceInfo device(const char* name, bool hardware, uint8_t id) {
  HostDDDeviceInfo d{};
  d.guid = GUID{0xD3D00000u + id, 1, 2, {3, 4, 5, 6, 7, 8, 9, id}};
  d.description = std::string(name) + " description";
  d.name = name;
  d.hardware.dwSize = sizeof(D3DDEVICEDESC);
  d.hardware.dwFlags = hardware ? D3DDD_TRICAPS : 0;
  d.hardware.dwMaxTextureWidth = 2048;
  d.emulation.dwSize = sizeof(D3DDEVICEDESC);
  d.emulation.dwMaxTextureWidth = 256;
  return d;
}

// Driver 0 of a table is the primary (null GUID); the others carry one.
HostDDDriverInfo driver(int n, std::vector<HostDDDeviceInfo> devices) {
  HostDDDriverInfo d{};
  d.hasGuid = n != 0;
  d.guid = GUID{0xDD000000u + static_cast<uint32_t>(n), 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  // The number goes into both texts, so a result names its driver: 2 gives "Driver 2" and "drv2".
  d.description = "Driver " + std::to_string(n);
  d.name = "drv" + std::to_string(n);
  d.identifier = "";
  d.caps.dwSize = sizeof(DDCAPS);
  d.caps.dwCaps2 = DDCAPS2_WIDESURFACES;
  d.devices = std::move(devices);
  return d;
}

// Opens no display mode and doesn't call drender_Init, because enumeration works without either.
// Lists and host tables are global, so both are put back before and after each test.
class DRenderEnumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    drender_Exit();
  }
  void TearDown() override {
    drender_Exit();
    hostdd_TestReset();
    EXPECT_EQ(hostdd_TestLiveObjects(), 0);
  }
  LogCapture log;
};

// The expected mode is read only if hasDefault is true; otherwise defaultMode must be null.
struct ModeCase {
  std::vector<HostDDModeInfo> reported;
  bool hasDefault;
  HostDDModeInfo expected;
};

// Depth is settled before size. In these cases 16 bits come before 24, 32 and 8, and 24 before 32;
// once a depth has modes, a better size at another depth no longer counts.
TEST_F(DRenderEnumTest, DefaultModeTable) {
  // The results fit a walk from the last reported mode to the first that measures distances from
  // 640x480. In the second case 848 is 208 off and is taken; 800 lowers the best width distance to
  // 160 but is 120 off in height against 0; 832 is 192 off, more than 160, so 848x480 stays.
  // Without the 800 mode, in the third case, 832 wins.
  const ModeCase cases[] = {
      {{{1024, 768, 16}, {640, 480, 16}, {800, 600, 16}}, true, {640, 480, 16}},
      // The best width follows 800 although its height loses, so 832 then
      // fails the width test.
      {{{832, 480, 16}, {800, 600, 16}, {848, 480, 16}}, true, {848, 480, 16}},
      {{{832, 480, 16}, {848, 480, 16}}, true, {832, 480, 16}},
      // Equal distances go to the mode reported first.
      {{{600, 480, 16}, {680, 480, 16}}, true, {600, 480, 16}},
      // The first depth with modes decides, even when none of them passes.
      {{{1600, 1200, 16}, {1920, 1080, 16}, {640, 480, 32}, {640, 480, 24}}, false, {}},
      {{{640, 480, 32}, {800, 600, 24}}, true, {800, 600, 24}},
      {{{640, 1024, 16}, {640, 480, 8}}, false, {}},
      {{{640, 480, 8}}, true, {640, 480, 8}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    hostdd_TestSetModes(cases[i].reported);
    DRENDER_DDDEVICE* head = nullptr;
    // A new drender_Enum replaces the earlier lists, so the loop needs no drender_Exit between
    // cases.
    ASSERT_EQ(drender_Enum(&head), 1u) << i;
    ASSERT_NE(head, nullptr);
    const DRENDER_MODE* m = head->defaultMode;
    if (!cases[i].hasDefault) {
      EXPECT_EQ(m, nullptr) << "case " << i;
      continue;
    }
    ASSERT_NE(m, nullptr) << "case " << i;
    EXPECT_EQ(m->screen.width, cases[i].expected.width) << "case " << i;
    EXPECT_EQ(m->screen.height, cases[i].expected.height) << "case " << i;
    EXPECT_EQ(m->screen.bitsPerPixel, cases[i].expected.bitsPerPixel) << "case " << i;
  }
}

TEST_F(DRenderEnumTest, ListsStandInReportedOrderWithTheirFields) {
  HostDDDriverInfo primary = driver(0, {device("soft", false, 1), device("hard", true, 2)});
  primary.identifier = "Adapter from the identifier";
  hostdd_TestSetDrivers({primary, driver(1, {device("other", true, 3)})});
  hostdd_TestSetModes({{800, 600, 16}, {640, 480, 32}, {1024, 768, 16}});
  hostdd_TestSetZFormats({hostdd_ZFormat(24, 0), hostdd_ZFormat(16, 0), hostdd_ZFormat(32, 8)});

  DRENDER_DDDEVICE* head = nullptr;
  ASSERT_EQ(drender_Enum(&head), 1u);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->prev, nullptr);
  EXPECT_STREQ(head->description, "Adapter from the identifier");
  EXPECT_STREQ(head->name, "drv0");
  // DirectDraw selects the primary driver by a null GUID, so the pointer stays null here and
  // guidPointer can be passed on as it is.
  EXPECT_EQ(head->guidPointer, nullptr);
  EXPECT_EQ(head->driverCaps.dwCaps2 & DDCAPS2_WIDESURFACES, DDCAPS2_WIDESURFACES);

  const DRENDER_DDDEVICE* second = head->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->prev, head);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_STREQ(second->description, "Driver 1");  // only the primary asks for the identifier
  // The pointer leads into the node itself, so a node copied by value would still point at the
  // GUID of the old one.
  EXPECT_EQ(second->guidPointer, &second->guid);
  EXPECT_EQ(second->guid.Data1, 0xDD000001u);

  const DRENDER_MODE* m = head->modes;
  const uint32_t expected[][3] = {{800, 600, 16}, {640, 480, 32}, {1024, 768, 16}};
  for (const auto& e : expected) {
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->screen.width, e[0]);
    EXPECT_EQ(m->screen.height, e[1]);
    EXPECT_EQ(m->screen.bitsPerPixel, e[2]);
    EXPECT_EQ(m->screen.pixels, nullptr);
    if (e[2] == 16) {
      // Pitch is in bytes: 800 pixels of 2 bytes give 1600. It is computed from the mode, as no
      // surface exists yet.
      EXPECT_EQ(m->screen.pitch, e[0] * 2);
      EXPECT_EQ(m->screen.greenBits, 6u);
      EXPECT_EQ(m->screen.redShift, 11u);
    }
    if (m->next) {
      EXPECT_EQ(m->next->prev, m);
    }
    m = m->next;
  }
  // Reaching null after three steps proves that the list holds no further mode.
  EXPECT_EQ(m, nullptr);

  const DRENDER_D3DDEVICE* soft = head->d3dDevices;
  ASSERT_NE(soft, nullptr);
  const DRENDER_D3DDEVICE* hard = soft->next;
  ASSERT_NE(hard, nullptr);
  EXPECT_STREQ(soft->name, "soft");
  // A software device is listed too and merely marked with 0; leaving it out is up to the
  // functions that read the list.
  EXPECT_EQ(soft->hardware, 0u);
  EXPECT_EQ(soft->desc.dwMaxTextureWidth, 256u);  // the emulation description
  EXPECT_STREQ(hard->name, "hard");
  EXPECT_STREQ(hard->description, "hard description");
  EXPECT_EQ(hard->hardware, 1u);
  EXPECT_EQ(hard->desc.dwMaxTextureWidth, 2048u);
  EXPECT_EQ(hard->guidPointer, &hard->guid);
  // Texture formats are asked of a created device, so a plain enumeration leaves this null and
  // drender_InitDisplayMode fills it later.
  EXPECT_EQ(hard->textureFormats, nullptr);

  const DRENDER_ZBUFFERFORMAT* z = hard->zBufferFormats;
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->pixelFormat.dwZBufferBitDepth, 24u);
  ASSERT_NE(z->next, nullptr);
  EXPECT_EQ(z->next->pixelFormat.dwZBufferBitDepth, 16u);
  ASSERT_NE(z->next->next, nullptr);
  EXPECT_EQ(z->next->next->pixelFormat.dwStencilBitDepth, 8u);

  // The caller's pointer is cleared with the lists.
  EXPECT_EQ(drender_EnumFree(), 1u);
  EXPECT_EQ(head, nullptr);
  // The second call finds nothing enumerated and answers 0; other tests use this result to see
  // whether lists exist.
  EXPECT_EQ(drender_EnumFree(), 0u);
}

TEST_F(DRenderEnumTest, DeviceIndexCountsHardwareDevicesOnly) {
  struct Case {
    std::vector<HostDDDriverInfo> drivers;
    std::string list;      // entries with their NULs and the closing NUL
    const char* index[3];  // driver name for index 0, 1, 2 (null: none)
  };
  // The lengths are given because a string literal would otherwise end at its first NUL. "Driver 1
  // hw" has 11 characters, plus its NUL and the closing one: 13. The longer list has 10 + 1 + 10 +
  // 1 + 1 = 23.
  const Case cases[] = {
      {{driver(0, {device("sw", false, 1)}), driver(1, {device("hw", true, 2)})},
       std::string("Driver 1 hw\0\0", 13),
       {"drv1", nullptr, nullptr}},
      {{driver(0, {device("a", true, 1)}), driver(1, {device("b", false, 2)}),
        driver(2, {device("c", true, 3)})},
       std::string("Driver 0 a\0Driver 2 c\0\0", 23),
       {"drv0", "drv2", nullptr}},
  };
  for (const Case& c : cases) {
    hostdd_TestSetDrivers(c.drivers);
    drender_Exit();
    char* list = nullptr;
    ASSERT_EQ(drender_GetDevices(&list), 1u);
    // Compares by length, so the NULs between the entries are checked as well.
    EXPECT_EQ(std::string(list, c.list.size()), c.list);
    for (uint32_t i = 0; i < 3; ++i) {
      log.clear();
      if (!c.index[i]) {
        EXPECT_EQ(drender_SetDevicePointers(i), 0u);
        EXPECT_TRUE(log.contains("drender_SetDevicePointers: failed"));
        continue;
      }
      // The index follows the entries of the list and not the drivers: in the second case driver 1
      // has only a software device, so index 1 leads to drv2.
      ASSERT_EQ(drender_SetDevicePointers(i), 1u);
      EXPECT_STREQ(drender_CurrentDDDevice()->name, c.index[i]);
      EXPECT_EQ(drender_CurrentD3DDevice()->hardware, 1u);
    }
  }
}

TEST_F(DRenderEnumTest, DevicesWithoutHardwareOrDriversAreReported) {
  hostdd_TestSetDrivers({driver(0, {device("sw", false, 1)})});
  char* list = nullptr;
  EXPECT_EQ(drender_GetDevices(&list), 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_TRUE(log.contains("drender_GetDevices: No Hardware D3D Device(s) available"));

  // Drops lists made so far; otherwise the empty driver table set next would not be looked at.
  drender_Exit();
  hostdd_TestSetDrivers({});
  log.clear();
  EXPECT_EQ(drender_GetDevices(&list), 0u);
  EXPECT_TRUE(log.contains("drender_Enum: DirectDrawEnumerate failed"));
  // The failed enumeration logs its own line, and the getter that started it adds this one to name
  // the caller.
  EXPECT_TRUE(log.contains("Called by module ->"));
}

TEST_F(DRenderEnumTest, DisplayModeListByDepthFlag) {
  hostdd_TestSetModes(
      {{640, 480, 16}, {640, 480, 24}, {640, 480, 32}, {800, 600, 16}, {1024, 768, 32}});
  struct Case {
    uint32_t flags;
    std::vector<uint16_t> expected;
  };
  // Each mode is a width and a height, and a single 0 closes the list. 0x8 takes the 24-bit and
  // the 32-bit modes, so 640x480 appears twice. With 0xC the 0x8 wins here, whereas
  // drender_InitDisplayMode tests 0x4 first.
  const Case cases[] = {
      {0x8, {640, 480, 640, 480, 1024, 768, 0}},
      {0x4, {640, 480, 800, 600, 0}},
      {0x0, {640, 480, 800, 600, 0}},
      {0xC, {640, 480, 640, 480, 1024, 768, 0}},
  };
  for (const Case& c : cases) {
    uint16_t* list = nullptr;
    ASSERT_EQ(drender_GetDisplayModes(&list, 0, c.flags), 1u);
    // Takes as many words as expected, closing zero included, so a list that is too long shows up
    // as a nonzero last word.
    std::vector<uint16_t> got(list, list + c.expected.size());
    EXPECT_EQ(got, c.expected) << "flags " << c.flags;
  }
  // No mode of the depth: just the closing zero.
  hostdd_TestSetModes({{640, 480, 32}});
  drender_Exit();
  uint16_t* list = nullptr;
  ASSERT_EQ(drender_GetDisplayModes(&list, 0, 0), 1u);
  EXPECT_EQ(list[0], 0);
  // A device that does not exist.
  EXPECT_EQ(drender_GetDisplayModes(&list, 5, 0x8), 0u);
  EXPECT_TRUE(log.contains("Called by module ->"));
}

TEST_F(DRenderEnumTest, LongNamesAreCutToTheirFields) {
  const std::string longName(300, 'n');
  const std::string longDescription(300, 'd');
  HostDDDriverInfo d = driver(1, {device("x", true, 1)});
  d.name = longName;
  d.description = longDescription;
  d.devices[0].name = longName;
  d.devices[0].description = longDescription;
  hostdd_TestSetDrivers({d});
  DRENDER_DDDEVICE* head = nullptr;
  ASSERT_EQ(drender_Enum(&head), 1u);
  // The fields hold 255 characters and the closing NUL, so 300 characters lose their last 45.
  EXPECT_EQ(std::string(head->name), longName.substr(0, 255));
  EXPECT_EQ(std::string(head->description), longDescription.substr(0, 255));
  EXPECT_EQ(std::string(head->d3dDevices->name), longName.substr(0, 255));
  EXPECT_EQ(std::string(head->d3dDevices->description), longDescription.substr(0, 255));
  char* list = nullptr;
  ASSERT_EQ(drender_GetDevices(&list), 1u);
  // An entry joins the driver description, a space and the device name: 255 + 1 + 255 = 511
  // characters. The list therefore needs room for both at full length, not for one field.
  EXPECT_EQ(std::strlen(list), 255u + 1 + 255u);
}

// An allocator that refuses everything.
void* refuseAll(size_t) { return nullptr; }

TEST_F(DRenderEnumTest, AFailedEnumerationLeavesNothingEnumerated) {
  const MEM_SYSTEM refusing{refuseAll, std::free};
  mem_SetSystem(&refusing);
  EXPECT_EQ(drender_Enum(), 0u);
  // The normal allocator returns right after the call, because drender_GetDevices below has to
  // allocate again.
  mem_SetSystem(nullptr);
  // The very first allocation, the driver node, fails. That ends the driver enumeration itself, so
  // the whole call answers 0, unlike a failure further down in the lists.
  EXPECT_TRUE(log.contains("DDrawDeviceEnumCallback: Couldn't allocate enough memory."));
  EXPECT_TRUE(log.contains("drender_Enum: DirectDrawEnumerate failed"));
  // Not counted as enumerated: the next user enumerates afresh.
  EXPECT_EQ(drender_EnumFree(), 0u);
  char* list = nullptr;
  ASSERT_EQ(drender_GetDevices(&list), 1u);
  EXPECT_STREQ(list, "software rasterizer hardware");
}

// Refuses only the allocation with this number (from 1), then works again.
int g_refuseAt = 0;
// Counts down before it compares: from 3 the calls leave 2, 1 and 0, and the third gets null.
// Later calls go below 0 and succeed.
void* refuseOne(size_t bytes) { return --g_refuseAt == 0 ? nullptr : std::malloc(bytes); }

TEST_F(DRenderEnumTest, ACallbackOutOfMemoryEndsOnlyItsOwnList) {
  hostdd_TestSetModes({{640, 480, 16}, {800, 600, 16}, {1024, 768, 16}});
  // Allocation 1 is the driver node, 2 the first mode, 3 the second.
  g_refuseAt = 3;
  const MEM_SYSTEM refusing{refuseOne, std::free};
  mem_SetSystem(&refusing);
  DRENDER_DDDEVICE* head = nullptr;
  const uint32_t result = drender_Enum(&head);
  // Must come before the ASSERT, which would otherwise return with the counting allocator still in
  // place for the tests that follow.
  mem_SetSystem(nullptr);
  ASSERT_EQ(result, 1u);
  EXPECT_TRUE(log.contains("DisplayModeEnumCallback: Couldn't allocate enough memory."));
  ASSERT_NE(head->modes, nullptr);
  EXPECT_EQ(head->modes->screen.width, 640u);
  // 1024x768 is missing too, although memory was available again: the failed callback stops the
  // mode listing instead of skipping one mode.
  EXPECT_EQ(head->modes->next, nullptr);
  // The devices after it are listed in full.
  ASSERT_NE(head->d3dDevices, nullptr);
  EXPECT_NE(head->d3dDevices->zBufferFormats, nullptr);
}

TEST_F(DRenderEnumTest, TexturePixelFormatsComeWithADisplayMode) {
  DRENDER_PIXELFORMAT* formats = nullptr;
  // Without a display mode there is no device to ask, so the count is 0.
  EXPECT_EQ(drender_GetTexturePixelFormats(&formats), 0u);

  DDPIXELFORMAT luminance{};
  luminance.dwSize = sizeof luminance;
  luminance.dwFlags = DDPF_LUMINANCE;
  luminance.dwRGBBitCount = 8;
  // The luminance format has a red mask as well, so a filter that looks at masks instead of the
  // format flags would let it through.
  luminance.dwRBitMask = 0xFF;
  DDPIXELFORMAT fourcc{};
  fourcc.dwSize = sizeof fourcc;
  fourcc.dwFlags = DDPF_FOURCC;
  fourcc.dwFourCC = 0x31545844;
  hostdd_TestSetTextureFormats({hostdd_RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0), luminance, fourcc,
                                hostdd_RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u)});
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x15), 1u);
  // The return value is the number of formats in the array: four are reported, and the luminance
  // and FOURCC ones are dropped.
  ASSERT_EQ(drender_GetTexturePixelFormats(&formats), 2u);
  // Last reported first; only the RGB formats.
  EXPECT_EQ(formats[0].bitsPerPixel, 32u);
  EXPECT_EQ(formats[0].alphaBits, 8u);
  // Bits and shift come from the mask: 0xFF000000 has 8 set bits, the lowest at position 24.
  EXPECT_EQ(formats[0].alphaShift, 24u);
  EXPECT_EQ(formats[0].redShift, 16u);
  EXPECT_EQ(formats[1].bitsPerPixel, 16u);
  EXPECT_EQ(formats[1].redBits, 5u);
  EXPECT_EQ(formats[1].greenBits, 6u);
  EXPECT_EQ(formats[1].greenShift, 5u);
  EXPECT_EQ(formats[1].alphaBits, 0u);
  // The mask is 0 here, so there is no lowest set bit to find and the shift has to come out as 0.
  EXPECT_EQ(formats[1].alphaShift, 0u);

  // A second mode on the device lists each format once.
  ASSERT_EQ(drender_ExitDisplayMode(), 1u);
  // Leaving the mode also drops the formats, so the array must be asked for again after each mode
  // change.
  EXPECT_EQ(drender_GetTexturePixelFormats(&formats), 0u);
  ASSERT_EQ(drender_InitDisplayMode(800, 600, 0x19), 1u);
  // Formats appended to those of the first mode would give 4.
  EXPECT_EQ(drender_GetTexturePixelFormats(&formats), 2u);

  // A device without texture formats builds no array.
  ASSERT_EQ(drender_ExitDisplayMode(), 1u);
  hostdd_TestSetTextureFormats({});
  ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x15), 1u);
  formats = nullptr;
  EXPECT_EQ(drender_GetTexturePixelFormats(&formats), 0u);
  // With a count of 0 the pointer stays null, so callers should go by the count before they read
  // the array.
  EXPECT_EQ(formats, nullptr);
}

}  // namespace
