/*
 * Runs the best-times upload against a ranking server played by a thread in the same process. The
 * Upload fixture points the configuration at an empty store and at localhost, RankingServer takes
 * a free port and runs a script of sends and reads, and constructing a HighscoreUploader carries
 * out the exchange, with ScriptedUi in place of dialogs. The image and account are globals behind
 * the hiscore functions, so a test can check what was sent and tagged. A server must be running
 * before its port goes into the configuration.
 */
#include "PC/Source/Lib/HighscoreUploader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Main/Config.h"
#include "Source/g_hiscore.h"
#include "tests/support/TempFolder.h"

// The best-times image the uploader reads: a fixture image with its account.
namespace {
// 56328 bytes are 450624 bits, exactly 75104 groups of 6, so the cipher leaves no short last group
// and the image can be decrypted in full.
std::vector<uint8_t> g_image(56328);
std::string g_accountName, g_accountKey;
}  // namespace
const void* hiscore_GetTable(uint32_t* size) {
  *size = static_cast<uint32_t>(g_image.size());
  return g_image.data();
}
const char* hiscore_GetAccountName() { return g_accountName.c_str(); }
const char* hiscore_GetAccountKey() { return g_accountKey.c_str(); }
void hiscore_SetAccountName(const char* t) { g_accountName = t; }
void hiscore_SetAccountKey(const char* t) { g_accountKey = t; }

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The ranking server's side of the exchange, on the loopback address: a
// script of what it sends and checks, run on its own thread.
class RankingServer {
 public:
  using Script = std::function<void(RankingServer&)>;
  // Port 0 in the zeroed address lets the system pick a free port, which getsockname reads back.
  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns, even if accept has not run yet.
  explicit RankingServer(Script script) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 1);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script] {
      peer_ = ::accept(listen_, nullptr, nullptr);
      if (peer_ >= 0) script(*this);
      if (peer_ >= 0) ::close(peer_);
    });
  }
  // Shutting down the listening socket wakes a thread still blocked in accept, so the join ends
  // even if no client came. The descriptor is closed after the join because the thread uses it.
  ~RankingServer() {
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  uint16_t port() const { return port_; }

  // Frames a message as a 16-bit length, low byte first, a 32-bit type and the body. The length
  // counts the 6 header bytes too: an empty body gives 6, a U32 body 10.
  void Send(uint32_t type, const Bytes& body) {
    Bytes m(6 + body.size());
    m[0] = static_cast<uint8_t>(m.size());
    m[1] = static_cast<uint8_t>(m.size() >> 8);
    std::memcpy(m.data() + 2, &type, 4);
    if (!body.empty()) std::memcpy(m.data() + 6, body.data(), body.size());
    SendRaw(m);
  }
  // The client may have hung up already; without MSG_NOSIGNAL the send could then raise SIGPIPE
  // and end the test program.
  void SendRaw(const Bytes& b) { ::send(peer_, b.data(), b.size(), MSG_NOSIGNAL); }
  static Bytes U32(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
  // The next framed message, or type 0 when the client closed.
  std::pair<uint32_t, Bytes> Read() {
    uint8_t h[6];
    if (!ReadRaw(h, 6)) return {0, {}};
    uint32_t length = h[0] | h[1] << 8, type;
    std::memcpy(&type, h + 2, 4);
    Bytes body(length - 6);
    if (!ReadRaw(body.data(), body.size())) return {0, {}};
    return {type, body};
  }
  bool ReadRaw(uint8_t* p, size_t n) { return n == 0 || ::recv(peer_, p, n, MSG_WAITALL) == ssize_t(n); }

  std::vector<std::pair<uint32_t, Bytes>> received;
  Bytes upload;  // the encrypted bytes

 private:
  int listen_ = -1, peer_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

class ScriptedUi : public HighscoreUploadUi {
 public:
  std::string user = "racer@example.org", password = "s3cret";
  uint32_t newUser = 0;
  int logins = 0, pumps = 0, cancelAtPump = 0;
  std::vector<uint32_t> positions;
  std::vector<std::pair<uint32_t, std::string>> boxes;
  void Login(String* u, String* p, uint32_t* n) override {
    ++logins;
    *u = user.c_str();
    *p = password.c_str();
    *n = newUser;
  }
  void ProgressOpen(const char*) override {}
  void ProgressCaption(const char*) override {}
  void ProgressRange(uint32_t) override {}
  void ProgressPosition(uint32_t bytes) override { positions.push_back(bytes); }
  // Returns 0, which cancels, on the pump whose number equals cancelAtPump and 1 otherwise. The
  // count is raised before the comparison, so the default 0 cancels nothing.
  int32_t ProgressPump() override { return ++pumps != cancelAtPump; }
  void ProgressClose() override {}
  void Message(uint32_t id, const char* text, const char*, int32_t) override { boxes.emplace_back(id, text); }
};

// The server's inverse of the upload cipher (exponent 77 modulo 119).
Bytes Decrypt(const Bytes& data, uint32_t plain) {
  Bytes out(plain, 0);
  auto bit = [&](uint64_t at) { return (data[at >> 3] >> (at & 7)) & 1u; };
  uint64_t in = 0, at = 0;
  for (uint64_t left = uint64_t{plain} * 8; left > 0;) {
    uint32_t g = left < 6 ? uint32_t(left) : 6;
    uint64_t c = 0, v = 1;
    for (uint32_t i = 0; i <= g; ++i) c |= uint64_t{bit(in++)} << i;
    // Plain 2 was sent as 2^5 = 32, and 32^77 mod 119 gives 2 again, since 5 * 77 = 385 = 4 * 96 +
    // 1. Reducing after each step keeps v below 119.
    for (int e = 0; e < 77; ++e) v = v * c % 119;
    for (uint32_t i = 0; i < g; ++i, ++at)
      if ((v >> i) & 1) out[at >> 3] |= uint8_t(1u << (at & 7));
    left -= g;
  }
  return out;
}

// The exchange as a server that knows the user runs it.
void FullExchange(RankingServer& s) {
  s.Send(HIGHSCORE_MSG_LOGIN_REQUEST, {});
  for (int i = 0; i < 3; ++i) s.received.push_back(s.Read());
  s.Send(HIGHSCORE_MSG_TEXT, {'H', 'i', 0});
  s.Send(HIGHSCORE_MSG_UPLOAD_REQUEST, RankingServer::U32(1));
  auto sizes = s.Read();
  s.received.push_back(sizes);
  // A client that closes gives type 0 and an empty body, which must not be read for sizes.
  if (sizes.first != HIGHSCORE_MSG_UPLOAD) return;
  uint32_t encrypted;
  // The encrypted size is the second of two 32-bit words. The bytes themselves follow without a
  // frame: 65716 of them would not fit a 16-bit length.
  std::memcpy(&encrypted, sizes.second.data() + 4, 4);
  s.upload.resize(encrypted);
  s.ReadRaw(s.upload.data(), encrypted);
  s.Send(HIGHSCORE_MSG_RESULT, RankingServer::U32(1));
}

class Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_MakeTempFolder("kt-upload-");
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    host_RegistryForget();
    ASSERT_EQ(config_Open(), 1);
    config_SetString("HighscoreUploadAddress", "localhost");
    // The pattern repeats after 256 bytes, and i >> 9 shifts it by one every 512 bytes, so a
    // displaced block shows: byte 0 is 0, byte 512 is 1.
    for (size_t i = 0; i < g_image.size(); ++i) g_image[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    g_accountName.clear();
    g_accountKey.clear();
  }
  void TearDown() override {
    config_Close();
    host_RegistryForget();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(Upload, TheWholeExchangeDeliversTheImageAndTagsTheAccount) {
  RankingServer server(FullExchange);
  config_SetInt("HighscoreUploadPort", server.port());
  ScriptedUi ui;
  ui.user = "racer@exampl";  // 12 characters
  {
    HighscoreUploader up(&ui, 5);
    EXPECT_EQ(up.Uploaded(), 1);
  }
  ASSERT_GE(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes.front().second, "Hi");
  EXPECT_EQ(ui.boxes.back().first, 28u);
}

TEST_F(Upload, MessagesOnTheWireAndTheDecryptedImage) {
  std::vector<std::pair<uint32_t, Bytes>> got;
  Bytes upload;
  {
    // The script copies its findings out because the server is gone after the block. Locals are
    // destroyed in reverse order, so the uploader goes first and the server's destructor then
    // joins the thread; the checks below read finished data.
    RankingServer server([&](RankingServer& s) {
      FullExchange(s);
      got = s.received;
      upload = s.upload;
    });
    config_SetInt("HighscoreUploadPort", server.port());
    ScriptedUi ui;
    ui.user = "racer@exampl";
    HighscoreUploader up(&ui, 5);
  }
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].first, HIGHSCORE_MSG_VERSION);
  EXPECT_EQ(got[1].first, HIGHSCORE_MSG_USER);
  EXPECT_EQ(got[1].second.size(), 13u);  // 12 characters and the NUL: length field 19
  EXPECT_EQ(got[2].first, HIGHSCORE_MSG_PASSWORD);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[2].second.data())), "s3cret");
  ASSERT_EQ(got[3].first, HIGHSCORE_MSG_UPLOAD);
  uint32_t plain, encrypted;
  std::memcpy(&plain, got[3].second.data(), 4);
  std::memcpy(&encrypted, got[3].second.data() + 4, 4);
  EXPECT_EQ(plain, 56328u);
  // 75104 groups of 7 bits are 525728 bits, or 65716 bytes.
  EXPECT_EQ(encrypted, 65716u);
  EXPECT_EQ(Decrypt(upload, plain), g_image);

  // The image is tagged: the e-mail address and a hash, not the password.
  EXPECT_EQ(g_accountName, "racer@exampl");
  EXPECT_NE(g_accountKey, "s3cret");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix,
  // the crypt mark of a SHA-256 hash.
  EXPECT_EQ(g_accountKey.rfind("$5$", 0), 0u);
  EXPECT_EQ(highscore_LoginCheck("racer@exampl", "s3cret"), HIGHSCORE_LOGIN_ACCEPT);
  EXPECT_EQ(highscore_LoginCheck("racer@exampl", "other"), HIGHSCORE_LOGIN_TAGGED);
  EXPECT_EQ(highscore_LoginCheck("someone@else", "s3cret"), HIGHSCORE_LOGIN_TAGGED);
}

TEST_F(Upload, LoginCheckWithoutAccount) {
  EXPECT_EQ(highscore_LoginCheck("a", "b"), HIGHSCORE_LOGIN_ACCEPT);
  EXPECT_EQ(highscore_LoginCheck("", ""), HIGHSCORE_LOGIN_NOTHING);
  g_accountName = "a";
  g_accountKey = "plain";  // an image tagged before passwords were hashed
  EXPECT_EQ(highscore_LoginCheck("a", "plain"), HIGHSCORE_LOGIN_ACCEPT);
  EXPECT_EQ(highscore_LoginCheck("a", "b"), HIGHSCORE_LOGIN_TAGGED);
}

// Servers that misbehave end the exchange with a box, within a bounded time.
TEST_F(Upload, BadServersAreCutOff) {
  struct Case {
    const char* name;
    RankingServer::Script script;
    // The id of the last box shown: 26 for an exchange that breaks off, 28 for an accepted result,
    // 29 for a refused one.
    uint32_t box;
  } cases[] = {
      {"silent", [](RankingServer& s) { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); (void)s; }, 26},
      {"length below the header", [](RankingServer& s) { s.SendRaw({3, 0, 1, 0, 0, 0}); }, 26},
      {"body cut short",
       [](RankingServer& s) {
         s.SendRaw({20, 0, 10, 0, 0, 0, 'a'});
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
       },
       26},
      {"unknown user", [](RankingServer& s) { s.Send(HIGHSCORE_MSG_LOGIN_REQUEST, {}); for (int i = 0; i < 3; ++i) s.Read();
                                            s.Send(HIGHSCORE_MSG_UPLOAD_REQUEST, RankingServer::U32(0));
                                            s.Send(HIGHSCORE_MSG_RESULT, RankingServer::U32(0)); }, 29},
      {"slow but correct",
       [](RankingServer& s) {
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         s.SendRaw({10, 0, 10, 0});  // a header split over two sends
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         // The last two type bytes and the 4-byte body complete the length of 10.
         s.SendRaw({0, 0, 'o', 'k', 0, 0});
         s.Send(HIGHSCORE_MSG_RESULT, RankingServer::U32(1));
       },
       28},
  };
  for (const Case& c : cases) {
    RankingServer server(c.script);
    config_SetInt("HighscoreUploadPort", server.port());
    ScriptedUi ui;
    const auto start = std::chrono::steady_clock::now();
    { HighscoreUploader up(&ui, 1); }
    // The server is destroyed at the end of the pass, after the time is taken, so waiting for its
    // thread does not count against the 8 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << c.name;
    ASSERT_FALSE(ui.boxes.empty()) << c.name;
    EXPECT_EQ(ui.boxes.back().first, c.box) << c.name;
  }
}

TEST_F(Upload, NoServerAndCancelledUpload) {
  // Nothing is expected to listen on port 1, so connecting fails and one box is all the user sees.
  config_SetInt("HighscoreUploadPort", 1);
  ScriptedUi ui;
  { HighscoreUploader up(&ui, 1); }
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].first, 22u);

  RankingServer server([](RankingServer& s) {
    s.Send(HIGHSCORE_MSG_LOGIN_REQUEST, {});
    for (int i = 0; i < 3; ++i) s.Read();
    s.Send(HIGHSCORE_MSG_UPLOAD_REQUEST, RankingServer::U32(1));
    s.Read();
  });
  config_SetInt("HighscoreUploadPort", server.port());
  ScriptedUi cancel;
  cancel.cancelAtPump = 1;
  { HighscoreUploader up(&cancel, 1); }
  ASSERT_FALSE(cancel.boxes.empty());
  EXPECT_EQ(cancel.boxes.back().first, 27u);
  EXPECT_TRUE(g_accountName.empty());  // nothing tagged
}

}  // namespace
