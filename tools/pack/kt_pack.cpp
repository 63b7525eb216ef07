// kt_pack: makes and changes packages from the command line (see PackTool.h).
#include <cstdio>

#include "Source/g_Memory.h"
#include "tools/pack/PackTool.h"

int main(int argc, char** argv) {
  const int status = pack_Main(argc, argv, stdout, stderr);
  mem_FreeAll();
  return status;
}
