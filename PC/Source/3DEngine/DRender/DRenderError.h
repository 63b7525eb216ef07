// Names of DirectDraw and Direct3D result codes for log lines.
//
// Both functions write into one static buffer shared between them and return
// it: " ( NAME ) " for a code of their family, " ( UNKNOWN ERROR ) " for any
// other. The next call of either replaces the text, so a caller hands it to
// log_Report at once and keeps no pointer to it.
#pragma once

#include "Host/Common/HostWinTypes.h"

const char* drender_DDErrorString(HRESULT result);
const char* drender_D3DErrorString(HRESULT result);
