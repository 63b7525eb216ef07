// Plays arbitrary server bytes to the best-times upload: whatever the
// server sends, the exchange ends without crashing, reading past what it
// received or waiting for ever.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Lib/HighscoreUploader.h"
#include "PC/Source/Main/Config.h"
#include "Source/g_hiscore.h"

namespace {
std::vector<uint8_t> g_image(56328, 7);
std::string g_name, g_key;

class QuietUi : public HighscoreUploadUi {
 public:
  void Login(String* u, String* p, uint32_t* n) override {
    *u = "fuzz@example.org";
    *p = "pw";
    *n = 0;
  }
  void ProgressOpen(const char*) override {}
  void ProgressCaption(const char*) override {}
  void ProgressRange(uint32_t) override {}
  void ProgressPosition(uint32_t) override {}
  int32_t ProgressPump() override { return 1; }
  void ProgressClose() override {}
  void Message(uint32_t, const char* text, const char*, int32_t) override {
    volatile size_t n = std::strlen(text);
    (void)n;
  }
};
}  // namespace

const void* hiscore_GetTable(uint32_t* size) {
  *size = static_cast<uint32_t>(g_image.size());
  return g_image.data();
}
const char* hiscore_GetAccountName() { return g_name.c_str(); }
const char* hiscore_GetAccountKey() { return g_key.c_str(); }
void hiscore_SetAccountName(const char* t) { g_name = t; }
void hiscore_SetAccountKey(const char* t) { g_key = t; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int listener = -1;
  static uint16_t port = 0;
  if (listener < 0) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 4);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // A settings store of its own, so the upload finds the loopback server.
    char folder[] = "/tmp/kt-fuzz-upload-XXXXXX";
    if (mkdtemp(folder)) setenv("XDG_CONFIG_HOME", folder, 1);
    config_Open();
    config_SetString("HighscoreUploadAddress", "localhost");
  }
  config_SetInt("HighscoreUploadPort", port);
  g_name.clear();
  g_key.clear();
  // The whole answer is queued before the client connects; the server then
  // closes, so the exchange ends as soon as it has read everything.
  pid_t child = fork();
  if (child == 0) {
    int peer = ::accept(listener, nullptr, nullptr);
    if (peer >= 0) {
      ::send(peer, data, size, MSG_NOSIGNAL);
      ::shutdown(peer, SHUT_WR);
      char sink[4096];
      while (::recv(peer, sink, sizeof sink, 0) > 0) {
      }
      ::close(peer);
    }
    _exit(0);
  }
  QuietUi ui;
  { HighscoreUploader up(&ui, 1); }
  int status = 0;
  waitpid(child, &status, 0);
  return 0;
}
