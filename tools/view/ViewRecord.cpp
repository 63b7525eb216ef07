/*
 * Collects the rasteriser calls made between viewrec_Begin and viewrec_End in one shared
 * recording, then writes it to a file.
 */
#include "tools/view/ViewRecord.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Host/Display/Raster/RasterRecord.h"

namespace {

// Static because the recorder is given its address and fills it after viewrec_Begin returns.
RasterRecording g_recording;

}  // namespace

void viewrec_Begin() { rasterrec_Start(&g_recording); }

bool viewrec_End(const std::string& path) {
  // Stopped first, so the recording is complete before it is checked and written.
  rasterrec_Stop();
  if (g_recording.items.empty()) {
    std::fprintf(stderr, "kt_view: no frame was drawn, %s not written\n", path.c_str());
    return false;
  }
  std::string error;
  if (!rasterrec_Write(g_recording, path.c_str(), &error)) {
    std::fprintf(stderr, "kt_view: %s\n", error.c_str());
    return false;
  }
  std::printf("recorded %zu calls, %zu textures of a %d x %d frame to %s\n", g_recording.items.size(),
              g_recording.textures.size(), g_recording.width, g_recording.height, path.c_str());
  return true;
}
