/*
 * Builds nested lists of display drivers from DirectDraw and Direct3D callbacks, then answers
 * index-based queries from them. drender_Enum first collects the drivers, and enumerateDriver then
 * opens each one to fill its caps, modes, Direct3D devices and z-buffer formats. The callbacks
 * push at the head, so the lists stand backwards until a successful run reverses them at its end.
 * All results live in the static g, including the flat arrays that the query functions hand out.
 * The queries start the enumeration themselves when it has not run, except
 * drender_GetTexturePixelFormats, which needs an active display mode and a current device.
 */
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"

#include <cstddef>

#include "PC/Source/3DEngine/DRender/DRenderError.h"
#include "PC/Source/3DEngine/DRender/DRenderInternal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// head owns every node. currentDD and currentD3D are borrowed pointers into those lists and must
// be cleared whenever the lists go.
struct EnumState {
  uint32_t enumerated = 0;
  DRENDER_DDDEVICE* head = nullptr;
  // Address of the variable passed as out to drender_Enum, kept so that drender_EnumFree can null
  // it; that variable must therefore outlive the lists.
  DRENDER_DDDEVICE** callerList = nullptr;
  DRENDER_DDDEVICE* currentDD = nullptr;
  DRENDER_D3DDEVICE* currentD3D = nullptr;
  // Flat copies handed to callers. Freeing the device lists leaves them alone.
  char* deviceNames = nullptr;
  uint16_t* modeSizes = nullptr;
  DRENDER_PIXELFORMAT* pixelFormats = nullptr;
  uint32_t pixelFormatCount = 0;
};
EnumState g;

// A zeroed top-level node, or null.
template <typename T>
T* newNode() {
  T* node = static_cast<T*>(mem_Alloc(nullptr, sizeof(T), 1));
  if (node) mem_Set(node, 0, sizeof(T));
  return node;
}

// Zeroing wipes the node's next pointer as well, so a walk has to read it before calling this.
template <typename T>
void freeNode(T* node) {
  mem_Set(node, 0, sizeof(T));
  mem_Free(node);
}

template <typename T>
void pushHead(T** head, T* node) {
  node->prev = nullptr;
  node->next = *head;
  if (*head) (*head)->prev = node;
  *head = node;
}

// Swaps both links of each node in place. No node moves in memory, so defaultMode and the
// guidPointer fields stay valid. An empty list stays null.
template <typename T>
void reverse(T** head) {
  T* node = *head;
  T* last = nullptr;
  while (node) {
    T* next = node->next;
    node->next = node->prev;
    node->prev = next;
    last = node;
    node = next;
  }
  *head = last;
}

template <typename T>
void freeList(T** head) {
  T* node = *head;
  while (node) {
    T* next = node->next;
    freeNode(node);
    node = next;
  }
  *head = nullptr;
}

// Copies at most DRENDER_NAME_SIZE - 1 characters and terminates.
void copyName(char* dest, const char* src) {
  size_t i = 0;
  for (; src && src[i] && i + 1 < DRENDER_NAME_SIZE; ++i) dest[i] = src[i];
  dest[i] = '\0';
}

// Copies the GUID into the node and points at that copy, so the node does not depend on the
// callback's memory. The pointer aims into the node itself, so copying a node by value would leave
// the copy pointing at the original.
void copyGuid(GUID* guid, GUID** pointer, GUID* field) {
  if (guid) {
    *field = *guid;
    *pointer = field;
  } else {
    *pointer = nullptr;
  }
}

// The depth and the bit count and shift of each channel mask; a screen and a
// texture format carry the same fields.
template <typename Out>
void channelsFrom(const DDPIXELFORMAT& pf, Out* out) {
  out->bitsPerPixel = pf.dwRGBBitCount;
  out->redBits = drender_MaskBits(pf.dwRBitMask);
  out->greenBits = drender_MaskBits(pf.dwGBitMask);
  out->blueBits = drender_MaskBits(pf.dwBBitMask);
  out->alphaBits = drender_MaskBits(pf.dwRGBAlphaBitMask);
  out->redShift = drender_MaskShift(pf.dwRBitMask);
  out->greenShift = drender_MaskShift(pf.dwGBitMask);
  out->blueShift = drender_MaskShift(pf.dwBBitMask);
  out->alphaShift = drender_MaskShift(pf.dwRGBAlphaBitMask);
}

// Signed 64-bit operands keep the difference of two unsigned 32-bit sizes from wrapping.
int64_t distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// The default mode of a driver while its mode list still stands most
// recently reported first. The first depth of 16, 24, 32 and 8 that has modes
// decides; the best width follows every mode that passes the width test,
// and equal distances go to the later-visited (earlier-reported) mode.
DRENDER_MODE* chooseDefaultMode(DRENDER_MODE* modes) {
  static const uint32_t kDepths[] = {16, 24, 32, 8};
  DRENDER_MODE* chosen = nullptr;
  for (uint32_t depth : kDepths) {
    // Starting at 0 sets a limit: widths up to 1280 (640 away) and heights up to 960 (480 away)
    // can pass, while a width of 1600 is 960 away and is passed over. Visiting 1024x768, 800x600
    // and 640x480 narrows the width distance from 384 to 160 to 0, and the last one is chosen.
    int64_t bestWidth = 0;
    int64_t bestHeight = 0;
    bool any = false;
    for (DRENDER_MODE* m = modes; m; m = m->next) {
      if (m->screen.bitsPerPixel != depth) continue;
      any = true;
      const int64_t w = m->screen.width;
      const int64_t h = m->screen.height;
      if (distance(w, 640) <= distance(bestWidth, 640)) {
        bestWidth = w;
        // After 640x480, a 640x400 mode passes the width test but is 80 away in height, so the
        // earlier choice stands.
        if (distance(h, 480) <= distance(bestHeight, 480)) {
          bestHeight = h;
          chosen = m;
        }
      }
    }
    // A depth that has modes ends the search even when none of them passed both tests; the result
    // is then null.
    if (any) break;
  }
  return chosen;
}

// Frees what hangs below a driver but not the driver node, which the caller frees. defaultMode
// points into the modes freed here and must not be read afterwards.
void freeDriver(DRENDER_DDDEVICE* driver) {
  freeList(&driver->modes);
  DRENDER_D3DDEVICE* device = driver->d3dDevices;
  while (device) {
    DRENDER_D3DDEVICE* next = device->next;
    freeList(&device->zBufferFormats);
    freeList(&device->textureFormats);
    freeNode(device);
    device = next;
  }
  driver->d3dDevices = nullptr;
}

// Serves both a failed build and drender_EnumFree, so it must cope with drivers that are only
// partly filled; their missing lists are null and end the loops at once.
void freeAllLists() {
  DRENDER_DDDEVICE* driver = g.head;
  while (driver) {
    DRENDER_DDDEVICE* next = driver->next;
    freeDriver(driver);
    freeNode(driver);
    driver = next;
  }
  g.head = nullptr;
  // The current pointers point into the lists.
  g.currentDD = nullptr;
  g.currentD3D = nullptr;
}

template <typename T>
void release(T** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

// The objects of the driver being enumerated.
struct DriverObjects {
  IDirectDraw* dd = nullptr;
  IDirectDraw4* dd4 = nullptr;
  IDirect3D3* d3d = nullptr;
  // Runs on every return from enumerateDriver, so no failure path needs its own cleanup. The order
  // is the reverse of the one in which the interfaces were obtained.
  ~DriverObjects() {
    release(&d3d);
    release(&dd4);
    release(&dd);
  }
};

// Fills one driver's identifier, caps, modes, default mode, devices and
// their z-buffer formats.
uint32_t enumerateDriver(DRENDER_DDDEVICE* driver) {
  DriverObjects o;
  HRESULT hr = DirectDrawCreate(driver->guidPointer, &o.dd, nullptr);
  if (FAILED(hr)) {
    LOG_ERROR("drender_Enum: DirectDrawCreate failed.", drender_DDErrorString(hr), nullptr);
    return 0;
  }
  hr = o.dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&o.dd4));
  if (FAILED(hr)) {
    LOG_ERROR("drender_Enum: QueryInterface DirectDraw4 failed.", drender_DDErrorString(hr),
              nullptr);
    return 0;
  }
  // Only a driver without a GUID gets its description replaced by the adapter's. A failure here is
  // merely logged, and the description from the enumeration callback stays.
  if (!driver->guidPointer) {
    DDDEVICEIDENTIFIER id{};
    hr = o.dd4->GetDeviceIdentifier(&id, DDGDI_GETHOSTIDENTIFIER);
    if (FAILED(hr)) {
      LOG_INFO("drender_Enum: GetDeviceIdentifier failed.", drender_DDErrorString(hr), nullptr);
    } else if (id.szDescription[0]) {
      id.szDescription[sizeof id.szDescription - 1] = '\0';
      copyName(driver->description, id.szDescription);
    }
  }
  driver->driverCaps = DDCAPS{};
  driver->emulationCaps = DDCAPS{};
  // DirectDraw checks dwSize to know which structure it was given, so both sizes must be set
  // before GetCaps.
  driver->driverCaps.dwSize = sizeof(DDCAPS);
  driver->emulationCaps.dwSize = sizeof(DDCAPS);
  hr = o.dd4->GetCaps(&driver->driverCaps, &driver->emulationCaps);
  if (FAILED(hr)) {
    LOG_ERROR("drender_Enum: Get DDraw Caps failed.", drender_DDErrorString(hr), nullptr);
    return 0;
  }
  DDSURFACEDESC2 filter{};
  filter.dwSize = sizeof filter;
  filter.dwFlags = DDSD_CAPS;
  filter.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_PRIMARYSURFACE;
  filter.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  hr = o.dd4->EnumDisplayModes(0, &filter, &driver->modes, DisplayModeEnumCallback);
  if (FAILED(hr)) {
    LOG_ERROR("drender_Enum: Enum DisplayMode failed.", drender_DDErrorString(hr), nullptr);
    return 0;
  }
  // Must run before drender_Enum reverses the list, because ties are settled by visiting order.
  // The pointer survives the reversal, which only relinks nodes.
  driver->defaultMode = chooseDefaultMode(driver->modes);
  hr = o.dd4->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&o.d3d));
  if (FAILED(hr)) {
    LOG_ERROR("drender_Enum: QueryInterface D3D failed.", drender_DDErrorString(hr), nullptr);
    return 0;
  }
  hr = o.d3d->EnumDevices(D3DDeviceEnumCallback, &driver->d3dDevices);
  if (FAILED(hr)) {
    LOG_ERROR("drender_Enum: Enum D3D Devices failed.", drender_D3DErrorString(hr), nullptr);
    return 0;
  }
  for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next) {
    hr = o.d3d->EnumZBufferFormats(d->guidPointer ? *d->guidPointer : GUID_NULL,
                                   ZBufferFormatEnumCallback, &d->zBufferFormats);
    if (FAILED(hr)) {
      LOG_ERROR("drender_Enum: Enumerate ZBufferFormats failed.", drender_D3DErrorString(hr),
                nullptr);
      return 0;
    }
  }
  return 1;
}

}  // namespace

// ---- shared helpers ---------------------------------------------------------

uint32_t drender_MaskBits(uint32_t mask) {
  // Each pass clears the lowest set bit, so the loop runs once per set bit: 0xF800 takes five
  // passes and gives 5.
  uint32_t n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

uint32_t drender_MaskShift(uint32_t mask) {
  // Without this test the loop below would never end for a zero mask. A mask of 0x07E0 is shifted
  // five times and gives 5.
  if (!mask) return 0;
  uint32_t shift = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Leaves out->pixels untouched, so the caller decides what it holds; DisplayModeEnumCallback nulls
// it.
void drender_ScreenFromDesc(const DDSURFACEDESC2& desc, DRENDER_SCREEN* out) {
  out->width = desc.dwWidth;
  out->height = desc.dwHeight;
  out->pitch = static_cast<uint32_t>(desc.lPitch);
  channelsFrom(desc.ddpfPixelFormat, out);
}

uint32_t drender_Enumerated() { return g.enumerated; }

// The null pointer left here is what makes the next drender_GetTexturePixelFormats build the array
// again.
void drender_FreeTexturePixelFormats() {
  if (g.pixelFormats) mem_Free(g.pixelFormats);
  g.pixelFormats = nullptr;
  g.pixelFormatCount = 0;
}

void drender_FreeDisplayModeList() {
  if (g.modeSizes) mem_Free(g.modeSizes);
  g.modeSizes = nullptr;
}

void drender_FreeDeviceNameList() {
  if (g.deviceNames) mem_Free(g.deviceNames);
  g.deviceNames = nullptr;
}

// Empties the list but keeps the device node, and accepts a null device. The flat array from
// drender_GetTexturePixelFormats holds copies and is not affected.
void drender_FreeTextureFormatList(DRENDER_D3DDEVICE* device) {
  if (device) freeList(&device->textureFormats);
}

// Forgets the selection only. The lists stay built, so drender_SetDevicePointers can choose again
// without a new enumeration.
void drender_ClearCurrentDevices() {
  g.currentDD = nullptr;
  g.currentD3D = nullptr;
}

DRENDER_DDDEVICE* drender_CurrentDDDevice() { return g.currentDD; }
DRENDER_D3DDEVICE* drender_CurrentD3DDevice() { return g.currentD3D; }

// ---- callbacks ----------------------------------------------------------------

BOOL DDrawDeviceEnumCallback(GUID* guid, char* description, char* name, LPVOID context) {
  if (!description || !name || !context) return 0;
  DRENDER_DDDEVICE* node = newNode<DRENDER_DDDEVICE>();
  if (!node) {
    LOG_ERROR("DDrawDeviceEnumCallback: Couldn't allocate enough memory.", nullptr, nullptr);
    return 0;
  }
  copyName(node->name, name);
  copyName(node->description, description);
  copyGuid(guid, &node->guidPointer, &node->guid);
  pushHead(static_cast<DRENDER_DDDEVICE**>(context), node);
  return 1;
}

HRESULT DisplayModeEnumCallback(DDSURFACEDESC2* desc, LPVOID context) {
  if (!desc || !context) return DDENUMRET_CANCEL;
  DRENDER_MODE* node = newNode<DRENDER_MODE>();
  if (!node) {
    LOG_ERROR("DisplayModeEnumCallback: Couldn't allocate enough memory.", nullptr, nullptr);
    return DDENUMRET_CANCEL;
  }
  node->desc = *desc;
  node->desc.lpSurface = nullptr;
  drender_ScreenFromDesc(node->desc, &node->screen);
  node->screen.pixels = nullptr;
  pushHead(static_cast<DRENDER_MODE**>(context), node);
  return DDENUMRET_OK;
}

HRESULT D3DDeviceEnumCallback(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                              D3DDEVICEDESC* emulation, LPVOID context) {
  if (!description || !name || !hardware || !emulation || !context) return D3DENUMRET_CANCEL;
  DRENDER_D3DDEVICE* node = newNode<DRENDER_D3DDEVICE>();
  if (!node) {
    LOG_ERROR("D3DDeviceEnumCallback: Couldn't allocate enough memory.", nullptr, nullptr);
    return D3DENUMRET_CANCEL;
  }
  copyName(node->name, name);
  copyName(node->description, description);
  copyGuid(guid, &node->guidPointer, &node->guid);
  // Software devices stay in the list with hardware 0, and the index counting in
  // drender_SetDevicePointers skips them.
  node->hardware = hardware->dwFlags != 0 ? 1 : 0;
  node->desc = node->hardware ? *hardware : *emulation;
  pushHead(static_cast<DRENDER_D3DDEVICE**>(context), node);
  return D3DENUMRET_OK;
}

HRESULT ZBufferFormatEnumCallback(DDPIXELFORMAT* format, LPVOID context) {
  if (!format || !context) return D3DENUMRET_CANCEL;
  DRENDER_ZBUFFERFORMAT* node = newNode<DRENDER_ZBUFFERFORMAT>();
  if (!node) {
    LOG_ERROR("ZBufferFormatEnumCallback: Couldn't allocate enough memory.", nullptr, nullptr);
    return D3DENUMRET_CANCEL;
  }
  node->pixelFormat = *format;
  pushHead(static_cast<DRENDER_ZBUFFERFORMAT**>(context), node);
  return D3DENUMRET_OK;
}

HRESULT TextureFormatEnumCallback(DDPIXELFORMAT* format, LPVOID context) {
  if (!format || !context) return D3DENUMRET_CANCEL;
  // Luminance, bump-map and FOURCC formats have no colour masks that the
  // image formats could be matched against; leave them out.
  if (!(format->dwFlags & (DDPF_RGB | DDPF_PALETTEINDEXED8)) || (format->dwFlags & DDPF_FOURCC))
    return D3DENUMRET_OK;
  DRENDER_TEXTUREFORMAT* node = newNode<DRENDER_TEXTUREFORMAT>();
  if (!node) {
    LOG_ERROR("TextureFormatEnumCallback: Couldn't allocate enough memory.", nullptr, nullptr);
    return D3DENUMRET_CANCEL;
  }
  node->pixelFormat = *format;
  // Unpacks the masks for matching against image formats: a red mask of 0xF800 yields redBits 5
  // and redShift 11.
  channelsFrom(node->pixelFormat, &node->format);
  pushHead(static_cast<DRENDER_TEXTUREFORMAT**>(context), node);
  return D3DENUMRET_OK;
}

// ---- enumeration ----------------------------------------------------------------

uint32_t drender_Enum(DRENDER_DDDEVICE** out) {
  // Freeing first also nulls the previous caller's out variable and the current device pointers,
  // so a device has to be selected again after a rebuild.
  if (g.enumerated) drender_EnumFree();
  g.head = nullptr;
  HRESULT hr = DirectDrawEnumerateA(DDrawDeviceEnumCallback, &g.head);
  uint32_t ok = 1;
  if (FAILED(hr)) {
    LOG_ERROR("drender_Enum: DirectDrawEnumerate failed.", drender_DDErrorString(hr), nullptr);
    ok = 0;
  } else if (!g.head) {
    LOG_ERROR("drender_Enum: DirectDrawEnumerate failed", nullptr, nullptr);
    ok = 0;
  }
  // The first driver that fails ends the loop and fails the whole enumeration, including the
  // drivers already filled.
  for (DRENDER_DDDEVICE* driver = g.head; ok && driver; driver = driver->next)
    ok = enumerateDriver(driver);
  if (!ok) {
    // Nothing half-built stays behind: the layer counts as not enumerated
    // and the next caller enumerates afresh.
    freeAllLists();
    return 0;
  }

  // Reported order fixes the indices that drender_SetDevicePointers and drender_GetDevices share.
  // The texture format lists are still empty here, since no call above fills them.
  reverse(&g.head);
  for (DRENDER_DDDEVICE* driver = g.head; driver; driver = driver->next) {
    reverse(&driver->modes);
    reverse(&driver->d3dDevices);
    for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next) {
      reverse(&d->zBufferFormats);
      reverse(&d->textureFormats);
    }
  }
  g.enumerated = 1;
  if (out) {
    *out = g.head;
    g.callerList = out;
  }
  return 1;
}

// Frees the nodes only; the device name, mode size and pixel format arrays have their own free
// functions.
uint32_t drender_EnumFree() {
  if (!g.enumerated) return 0;
  freeAllLists();
  if (g.callerList) *g.callerList = nullptr;
  g.callerList = nullptr;
  g.enumerated = 0;
  return 1;
}

uint32_t drender_SetDevicePointers(uint32_t deviceIndex) {
  // The result can be ignored: a failed enumeration leaves an empty list, so the loop finds
  // nothing and the error below is reported.
  if (!g.enumerated) drender_Enum(nullptr);
  uint32_t n = 0;
  for (DRENDER_DDDEVICE* driver = g.head; driver; driver = driver->next) {
    for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next) {
      // Only hardware devices take up an index. If the first driver has one software and one
      // hardware device and the second has one hardware device, index 1 selects the second
      // driver's. An index past the end leaves the current pair as it was.
      if (d->hardware != 1) continue;
      if (n == deviceIndex) {
        g.currentDD = driver;
        g.currentD3D = d;
        return 1;
      }
      ++n;
    }
  }
  LOG_ERROR("drender_SetDevicePointers: failed", nullptr, nullptr);
  return 0;
}

namespace {

size_t textLength(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

uint32_t drender_GetDevices(char** out) {
  if (!out) return 0;
  if (!g.enumerated && !drender_Enum(nullptr)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!g.head) {
    LOG_ERROR("drender_GetDevices: No DirectDrawDevices available", nullptr, nullptr);
    return 0;
  }
  // Starts at 1 for the closing NUL. An entry adds its two texts, a space and a NUL: "Card" with
  // "HAL" takes 4 + 1 + 3 + 1 = 9, so a list of that one entry takes 10 bytes.
  size_t bytes = 1;
  uint32_t entries = 0;
  for (DRENDER_DDDEVICE* driver = g.head; driver; driver = driver->next) {
    for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next) {
      if (d->hardware != 1) continue;
      bytes += textLength(driver->description) + 1 + textLength(d->name) + 1;
      ++entries;
    }
  }
  if (!entries) {
    LOG_ERROR("drender_GetDevices: No Hardware D3D Device(s) available", nullptr, nullptr);
    return 0;
  }
  // Freed only once there are entries to list, so the failures above leave an earlier list usable.
  drender_FreeDeviceNameList();
  g.deviceNames = static_cast<char*>(mem_Alloc(nullptr, static_cast<uint32_t>(bytes), 1));
  if (!g.deviceNames) {
    LOG_ERROR("drender_GetDevices: Couldn't allocate memory.", nullptr, nullptr);
    return 0;
  }
  char* p = g.deviceNames;
  // This walk must apply the same filter as the sizing walk, or the text would not fit the block.
  for (DRENDER_DDDEVICE* driver = g.head; driver; driver = driver->next) {
    for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next) {
      if (d->hardware != 1) continue;
      for (const char* s = driver->description; *s;) *p++ = *s++;
      *p++ = ' ';
      for (const char* s = d->name; *s;) *p++ = *s++;
      *p++ = '\0';
    }
  }
  *p = '\0';
  *out = g.deviceNames;
  return 1;
}

uint32_t drender_GetDisplayModes(uint16_t** out, uint32_t deviceIndex, uint32_t flags) {
  if (!out) return 0;
  if (!g.enumerated && !drender_Enum(nullptr)) {
    LOG_CALLED_BY();
    return 0;
  }
  // Selecting the device is a lasting side effect: currentDD and currentD3D stay on it after the
  // call.
  if (!drender_SetDevicePointers(deviceIndex) || !g.currentDD) {
    LOG_CALLED_BY();
    return 0;
  }
  const bool trueColour = (flags & DRENDER_FLAG_TRUECOLOUR) != 0;
  auto wanted = [trueColour](const DRENDER_MODE* m) {
    return trueColour ? m->screen.bitsPerPixel >= 24 : m->screen.bitsPerPixel == 16;
  };
  // The list is sized by the modes it will hold.
  uint32_t count = 0;
  for (DRENDER_MODE* m = g.currentDD->modes; m; m = m->next)
    if (wanted(m)) ++count;
  drender_FreeDisplayModeList();
  // Four bytes per width and height pair plus two for the closing 0, so three modes take 14 bytes.
  // With no matching mode the list is just the 0 and the call still succeeds.
  g.modeSizes = static_cast<uint16_t*>(mem_Alloc(nullptr, count * 4 + 2, 1));
  if (!g.modeSizes) {
    LOG_ERROR("drender_GetDisplayModes: Couldn't allocate memory", nullptr, nullptr);
    return 0;
  }
  uint16_t* p = g.modeSizes;
  // Pairs are not merged: with the true-colour flag, a size offered at both 24 and 32 bits appears
  // twice.
  for (DRENDER_MODE* m = g.currentDD->modes; m; m = m->next) {
    if (!wanted(m)) continue;
    *p++ = static_cast<uint16_t>(m->screen.width);
    *p++ = static_cast<uint16_t>(m->screen.height);
  }
  *p = 0;
  *out = g.modeSizes;
  return 1;
}

uint32_t drender_GetTexturePixelFormats(DRENDER_PIXELFORMAT** out) {
  if (!drender_DisplayModeActive() || !g.currentD3D) return 0;
  // Built once and reused until drender_FreeTexturePixelFormats runs, so later calls hand out the
  // same array.
  if (!g.pixelFormats) {
    uint32_t count = 0;
    for (DRENDER_TEXTUREFORMAT* f = g.currentD3D->textureFormats; f; f = f->next) ++count;
    if (!count) return 0;
    g.pixelFormats = static_cast<DRENDER_PIXELFORMAT*>(
        mem_Alloc(nullptr, count * static_cast<uint32_t>(sizeof(DRENDER_PIXELFORMAT)), 1));
    if (!g.pixelFormats) return 0;
    DRENDER_PIXELFORMAT* p = g.pixelFormats;
    for (DRENDER_TEXTUREFORMAT* f = g.currentD3D->textureFormats; f; f = f->next) *p++ = f->format;
    g.pixelFormatCount = count;
  }
  // out may be null when only the count is wanted; the early returns above leave it untouched.
  if (out) *out = g.pixelFormats;
  return g.pixelFormatCount;
}
