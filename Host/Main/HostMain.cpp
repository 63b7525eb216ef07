// The program's entry point: the game's run with the command-line words.
#include "Host/Main/HostMain.h"

int main(int argc, char** argv) {
  host_SetProgramArgs(argc, argv);
  return host_GameMain(nullptr, argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
}
