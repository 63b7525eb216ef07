#include "tools/view/ViewRecord.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Host/Display/Raster/RasterRecord.h"

namespace {

std::string g_path;
RasterRecording g_recording;

}  // namespace

bool viewrec_Option(int argc, char** argv, int i) {
  if (i + 1 >= argc || std::strcmp(argv[i], "--record") != 0) return false;
  g_path = argv[i + 1];
  return true;
}

bool viewrec_Requested() { return !g_path.empty(); }

void viewrec_Begin() {
  if (viewrec_Requested()) rasterrec_Start(&g_recording);
}

bool viewrec_End() {
  if (!viewrec_Requested()) return true;
  rasterrec_Stop();
  if (g_recording.items.empty()) {
    std::fprintf(stderr, "kt_view: no frame was drawn, %s not written\n", g_path.c_str());
    return false;
  }
  std::string error;
  if (!rasterrec_Write(g_recording, g_path.c_str(), &error)) {
    std::fprintf(stderr, "kt_view: %s\n", error.c_str());
    return false;
  }
  std::printf("recorded %zu calls, %zu textures of a %d x %d frame to %s\n", g_recording.items.size(),
              g_recording.textures.size(), g_recording.width, g_recording.height, g_path.c_str());
  return true;
}
