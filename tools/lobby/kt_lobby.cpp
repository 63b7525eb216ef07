// kt_lobby: a lobby server for network play on this machine's network. It
// waits for the players, sets the event and its races up and prints every
// step; the games join it with "-address HOST:PORT -password PW".
//
//   kt_lobby [--port P] [--players N] [--password PW] [--gamemaster ID]
//            [--races K] [--location L] [--track T] [--light V] [--laps X]
//            [--options BITS] [--timeout S] [--say TEXT]...
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/lobby/LobbyServer.h"

namespace {

void PrintLine(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

bool Number(const char* text, uint32_t low, uint32_t high, uint32_t* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (!text[0] || *end || v < low || v > high) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LOBBY_SERVER_OPTIONS o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    uint32_t n = 0;
    auto take = [&](uint32_t low, uint32_t high) {
      if (!v || !Number(v, low, high, &n)) {
        std::fprintf(stderr, "kt_lobby: %s needs a number from %u to %u\n", a, low, high);
        std::exit(2);
      }
      ++i;
      return n;
    };
    if (!std::strcmp(a, "--port")) o.port = static_cast<uint16_t>(take(1, 65535));
    else if (!std::strcmp(a, "--players")) o.players = take(1, 8);
    else if (!std::strcmp(a, "--races")) o.races = take(1, 100);
    else if (!std::strcmp(a, "--location")) o.location = static_cast<uint8_t>(take(1, 6));
    else if (!std::strcmp(a, "--track")) o.track = static_cast<uint8_t>(take(0, 13));
    else if (!std::strcmp(a, "--light")) o.light = static_cast<uint8_t>(take(0, 3));
    else if (!std::strcmp(a, "--laps")) o.laps = static_cast<uint8_t>(take(1, 99));
    else if (!std::strcmp(a, "--options")) o.raceOptions = static_cast<uint8_t>(take(0, 255));
    else if (!std::strcmp(a, "--timeout")) o.timeoutSeconds = take(1, 86400);
    else if (!std::strcmp(a, "--gamemaster")) o.gameMasterId = take(0, 0xFFFFFFFFu);
    else if (!std::strcmp(a, "--password") && v) { o.password = v; ++i; }
    else if (!std::strcmp(a, "--say") && v) { o.chat.push_back(v); ++i; }
    else {
      std::fprintf(stderr, "kt_lobby: unknown option %s\n", a);
      return 2;
    }
  }
  if (o.password.size() >= 16) {
    std::fprintf(stderr, "kt_lobby: the password holds at most 15 characters\n");
    return 2;
  }
  return lobby_Serve(o, PrintLine);
}
