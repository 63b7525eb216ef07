/*
 * Uploads the best-times image to a ranking server and ties that image to the account used. The
 * constructor runs the whole exchange, so the outcome is settled when it returns and Uploaded()
 * gives it. It reads one framed message at a time and lets the type pick the step: Login asks the
 * player and sends the credentials, Upload encrypts and sends the image, and either ends the
 * exchange by returning 0. The typed name and password stay in the object between the two, because
 * Upload tags the image with them once the last byte is sent.
 */
#include "PC/Source/Lib/HighscoreUploader.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Host/Common/HostPasswordHash.h"
#include "Host/Time/HostTime.h"
#include "PC/Source/Lib/ModExpCipher.h"
#include "PC/Source/Lib/NetStreams.h"
#include "PC/Source/Main/Config.h"
#include "Source/g_hiscore.h"


const char highscore_TaggedText[] =
    "Highscore allready tagged with another account,\ndelete highscores in order to create and upload highscores "
    "with new account.";

namespace {

// The ranking server. The default names no real host: a build that talks to
// one sets "HighscoreUploadAddress".
const char kAddressDefault[] = "highscores.kvolltrenbok.invalid";
const int32_t kPortDefault = 54345;
const uint32_t kIdleDefault = 60;
// A server that keeps sending texts or unknown messages is not followed for
// ever.
const uint32_t kMessagesMax = 256;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Writes the lowest byte first whatever the machine's byte order: 700 goes out as BC 02 00 00.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened before its shift, because as an int a value of 128 or more would move
// into the sign bit.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

// An image lacking a name or a key accepts whatever is typed unless both fields are empty. On a
// tagged image the account test comes first, so two empty fields give TAGGED there, not NOTHING.
HIGHSCORE_LOGIN_CHECK highscore_LoginCheck(const char* user, const char* password) {
  if (!user) user = "";
  if (!password) password = "";
  const char* name = hiscore_GetAccountName();
  const char* key = hiscore_GetAccountKey();
  if (name && *name && key && *key) {
    // The image keeps a hash of the password; an image from before keeps the
    // password itself.
    const bool samePassword =
        host_IsPasswordHash(key) ? host_PasswordMatches(password, key) != 0 : std::strcmp(password, key) == 0;
    if (std::strcmp(user, name) != 0 || !samePassword) return HIGHSCORE_LOGIN_TAGGED;
  }
  if (!*user && !*password) return HIGHSCORE_LOGIN_NOTHING;
  return HIGHSCORE_LOGIN_ACCEPT;
}

HighscoreUploader::HighscoreUploader(HighscoreUploadUi* ui, uint32_t idleSeconds)
    : ui_(ui), idleSeconds_(idleSeconds ? idleSeconds : kIdleDefault) {
  host_ = config_GetString("HighscoreUploadAddress", kAddressDefault);
  int32_t port = config_GetInt("HighscoreUploadPort", kPortDefault);
  // Outside 1 to 65535 the default applies, so 70000 becomes 54345 and never reaches the 16-bit
  // cast below.
  port_ = port > 0 && port < 65536 ? static_cast<uint32_t>(port) : kPortDefault;
  if (!ui_) return;
  if (!socket_.Connect(host_.c_str(), static_cast<uint16_t>(port_))) {
    String caption;
    caption.Format("%s:%i", host_.c_str(), static_cast<int>(port_));
    ui_->Message(22, "Can't connect to server", caption.c_str(), 0);
    return;
  }
  bool going = true;
  uint32_t messages = 0;
  while (going && socket_.IsOpen()) {
    // The server leads: poll for the next header, but give a silent server
    // up after a while.
    uint8_t header[HIGHSCORE_HEADER_SIZE];
    // The short time-out lets Read return soon, so the loop can check the clock in between. Only
    // the first header byte is awaited this way.
    socket_.SetTimeout(0, 100);
    SocketReader reader(&socket_);
    const DWORD waitStart = timeGetTime();
    int32_t got = 0;
    while (socket_.IsOpen() && got <= 0) {
      got = reader.Read(header, 1);
      // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
      // gives 32.
      if (got <= 0 && timeGetTime() - waitStart > idleSeconds_ * 1000u) break;
    }
    if (got <= 0) {
      // A socket the peer closed between messages ends the exchange without a box; one still open
      // means the idle limit ran out.
      if (socket_.IsOpen()) ui_->Message(26, "Error, connection interrupted", "Error...", 0);
      break;
    }
    socket_.SetTimeout(5, 0);
    if (!ReadFully(header + 1, HIGHSCORE_HEADER_SIZE - 1)) {
      ui_->Message(26, "Error, connection interrupted", "Error...", 0);
      break;
    }
    const uint32_t length = header[0] | header[1] << 8;
    const uint32_t type = Get32(header + 2);
    // The length counts the header too: 6 means an empty body, 10 a single 32-bit value. Anything
    // less would make the subtraction below wrap to a huge size.
    if (length < HIGHSCORE_HEADER_SIZE || ++messages > kMessagesMax) {
      ui_->Message(26, "Error, connection interrupted", "Error...", 0);
      break;
    }
    // The body, with a terminator behind it for the texts.
    std::vector<uint8_t> body(length - HIGHSCORE_HEADER_SIZE + 1, 0);
    if (!ReadFully(body.data(), length - HIGHSCORE_HEADER_SIZE)) {
      ui_->Message(26, "Error, connection interrupted", "Error...", 0);
      break;
    }
    const uint32_t bodySize = length - HIGHSCORE_HEADER_SIZE;
    // A body under 4 bytes reads as 0, which the cases below take as a refusal: user not created,
    // user not found or upload failed.
    const uint32_t value = bodySize >= 4 ? Get32(body.data()) : 0;
    switch (type) {
      case HIGHSCORE_MSG_LOGIN_REQUEST:
        going = Login() != 0;
        break;
      case HIGHSCORE_MSG_USER_CREATED:
        if (value != 0)
          ui_->Message(24, "User successfully created.", "Success", 0);
        else
          ui_->Message(23, "Failed to create user.", "Failed", 0);
        break;
      case HIGHSCORE_MSG_UPLOAD_REQUEST:
        going = Upload(value) != 0;
        break;
      case HIGHSCORE_MSG_RESULT:
        if (value == 1) {
          uploaded_ = 1;
          ui_->Message(28, "Upload highscores successed", "Success...", 0);
        } else {
          ui_->Message(29, "Upload highscores failed (wrong version of highscore)", "Error...", 0);
        }
        going = false;
        break;
      case HIGHSCORE_MSG_TEXT:
        ui_->Message(0, reinterpret_cast<const char*>(body.data()), "Information", 1);
        break;
      // The body has already been read, so an unknown type is skipped with the stream at the next
      // header.
      default:
        break;
    }
  }
  socket_.Close();
}

HighscoreUploader::~HighscoreUploader() { socket_.Close(); }

int32_t HighscoreUploader::ReadFully(uint8_t* buffer, uint32_t size) {
  SocketReader reader(&socket_);
  uint32_t done = 0;
  while (done < size) {
    // One receive may bring only part of what was asked, say 200 of 300 bytes, so the next read
    // continues behind it.
    int32_t n = reader.Read(buffer + done, size - done);
    if (n <= 0) return 0;
    done += static_cast<uint32_t>(n);
  }
  return 1;
}

// Header and body go out in one Write. A failed Write closes the socket, which the constructor's
// loop notices through IsOpen. The length field has 16 bits, so size may be at most 65529.
void HighscoreUploader::SendMessage(uint32_t type, const void* body, uint32_t size) {
  std::vector<uint8_t> m(HIGHSCORE_HEADER_SIZE + size);
  Put16(m.data(), static_cast<uint32_t>(m.size()));
  Put32(m.data() + 2, type);
  if (size) std::memcpy(m.data() + HIGHSCORE_HEADER_SIZE, body, size);
  SocketWriter(&socket_).Write(m.data(), static_cast<uint32_t>(m.size()));
}

int32_t HighscoreUploader::Login() {
  String user, password;
  uint32_t newUser = 0;
  ui_->Login(&user, &password, &newUser);
  user_ = user;
  password_ = password;
  // One empty field is enough to end the exchange here, before anything is sent.
  if (user_.Length() == 0 || password_.Length() == 0) return 0;
  if (newUser) SendMessage(HIGHSCORE_MSG_NEW_USER, nullptr, 0);
  uint8_t version[8];
  Put32(version, 0);
  const float one = 1.0f;
  std::memcpy(version + 4, &one, 4);
  SendMessage(HIGHSCORE_MSG_VERSION, version, sizeof version);
  // The terminating zero travels too: a five-letter name makes a body of 6 and a message of 12
  // bytes.
  SendMessage(HIGHSCORE_MSG_USER, user_.c_str(), user_.Length() + 1);
  SendMessage(HIGHSCORE_MSG_PASSWORD, password_.c_str(), password_.Length() + 1);
  return 1;
}

int32_t HighscoreUploader::Upload(uint32_t known) {
  if (known == 0) {
    ui_->Message(25, "User not found.", "User not found.", 0);
    // Returning 1 keeps the exchange open, so further messages from the server are still handled.
    return 1;
  }
  uint32_t size = 0;
  const uint8_t* image = static_cast<const uint8_t*>(hiscore_GetTable(&size));
  ui_->ProgressOpen("Encrypting highscores");
  ModExpCipher cipher;
  cipher.SetExponent(HIGHSCORE_CIPHER_EXPONENT);
  cipher.SetModulus(HIGHSCORE_CIPHER_MODULUS);
  uint32_t encryptedSize = 0;
  // The modulus 119 has 7 bits, so 6-bit groups grow to 7 bits and a 600-byte image becomes 700
  // bytes.
  std::unique_ptr<uint8_t[]> encrypted(image ? cipher.Encrypt(image, size, &encryptedSize) : nullptr);
  ui_->ProgressRange(encryptedSize);
  ui_->ProgressCaption("Uploading highscores...");
  uint8_t sizes[8];
  Put32(sizes, size);
  Put32(sizes + 4, encryptedSize);
  // This message holds only the two sizes. The cipher text follows as raw bytes without a header,
  // so its announced size is what marks its end.
  SendMessage(HIGHSCORE_MSG_UPLOAD, sizes, sizeof sizes);
  const uint32_t chunk = socket_.GetSendBufferSize();
  SocketWriter writer(&socket_);
  uint32_t sent = 0;
  // The body runs at least once, so a missing image (null buffer, size 0) reaches the error
  // branch. With 700 bytes and a chunk of 512 the writes are 512 and 188.
  do {
    const uint32_t n = encryptedSize - sent < chunk ? encryptedSize - sent : chunk;
    if (chunk == 0 || !encrypted || writer.Write(encrypted.get() + sent, n) != n) {
      ui_->ProgressClose();
      ui_->Message(26, "Error, connection interrupted", "Error...", 0);
      return 0;
    }
    sent += n;
    ui_->ProgressPosition(sent);
    if (!ui_->ProgressPump()) {
      ui_->ProgressClose();
      ui_->Message(27, "Upload highscores aborted", "Abort...", 0);
      return 0;
    }
  } while (sent < encryptedSize);
  ui_->ProgressClose();
  // Reached once all bytes were handed to the socket, before the server's result arrives.
  // highscore_LoginCheck compares later logins with this name and hash.
  hiscore_SetAccountName(user_.c_str());
  char hash[HOST_PASSWORD_HASH_SIZE];
  if (host_PasswordHash(password_.c_str(), hash)) hiscore_SetAccountKey(hash);
  return 1;
}
