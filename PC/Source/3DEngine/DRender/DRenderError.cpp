/*
 * Turns a result code into a framed name by a linear search of one of two tables built from the
 * host's code lists. Each public function passes its own table to frame, which formats into the
 * one buffer they share.
 */
#include "PC/Source/3DEngine/DRender/DRenderError.h"

#include <cstddef>
#include <cstdio>

#include "Host/Display/HostDisplayCodes.h"

namespace {

struct ErrorName {
  HRESULT code;
  const char* name;
};

#define DRENDER_ERROR_ROW(name, value) {value, #name},
const ErrorName kDirectDrawNames[] = {HOSTDD_DDRAW_CODES(DRENDER_ERROR_ROW)};
const ErrorName kDirect3DNames[] = {HOSTDD_D3D_CODES(DRENDER_ERROR_ROW)};
#undef DRENDER_ERROR_ROW

// The longest name of either list with its frame fits with room to spare.
char g_text[64];

const char* frame(const ErrorName* table, size_t count, HRESULT result) {
  const char* name = "UNKNOWN ERROR";
  for (size_t i = 0; i < count; ++i) {
    // If two names share a value, the row listed first wins; a miss keeps the default name.
    if (table[i].code == result) {
      name = table[i].name;
      break;
    }
  }
  std::snprintf(g_text, sizeof g_text, " ( %s ) ", name);
  return g_text;
}

}  // namespace

const char* drender_DDErrorString(HRESULT result) {
  return frame(kDirectDrawNames, sizeof kDirectDrawNames / sizeof kDirectDrawNames[0], result);
}

const char* drender_D3DErrorString(HRESULT result) {
  return frame(kDirect3DNames, sizeof kDirect3DNames / sizeof kDirect3DNames[0], result);
}
