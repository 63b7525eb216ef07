// The upload of the player's best times to the ranking server: a short TCP
// exchange that the server leads (login request, upload request, result),
// with a login dialog, a progress dialog and message boxes on the way.
//
// Settings: "HighscoreUploadAddress" (host), "HighscoreUploadPort" (54345).
// The best-times image keeps the account it was uploaded under: the e-mail
// address, and a salted hash of the password (never the password itself).
#pragma once

#include <cstdint>

#include "PC/Source/Lib/NetString.h"
#include "PC/Source/Lib/TcpSocket.h"

// The dialogs and boxes of the exchange; the launcher gives its own, tests a
// scripted one.
class HighscoreUploadUi {
 public:
  virtual ~HighscoreUploadUi() = default;
  // Shows the login dialog until it closes: what the player typed (both
  // empty when cancelled) and whether New User was pressed.
  virtual void Login(String* user, String* password, uint32_t* newUser) = 0;
  virtual void ProgressOpen(const char* caption) = 0;
  virtual void ProgressCaption(const char* caption) = 0;
  // The bar counts units of 20 bytes.
  virtual void ProgressRange(uint32_t total) = 0;
  virtual void ProgressPosition(uint32_t bytes) = 0;
  // Handles one message of the progress dialog; 0 once it was closed.
  virtual int32_t ProgressPump() = 0;
  virtual void ProgressClose() = 0;
  // A message box: the localised box id with its built-in text and caption;
  // information 1 for the server's own texts (id 0).
  virtual void Message(uint32_t id, const char* text, const char* caption, int32_t information) = 0;
};

// Message types of the exchange.
enum : uint32_t {
  HIGHSCORE_MSG_LOGIN_REQUEST = 1,
  HIGHSCORE_MSG_NEW_USER = 2,
  HIGHSCORE_MSG_USER = 3,
  HIGHSCORE_MSG_PASSWORD = 4,
  HIGHSCORE_MSG_USER_CREATED = 5,
  HIGHSCORE_MSG_UPLOAD_REQUEST = 6,
  HIGHSCORE_MSG_UPLOAD = 7,
  HIGHSCORE_MSG_RESULT = 8,
  HIGHSCORE_MSG_VERSION = 9,
  HIGHSCORE_MSG_TEXT = 10,
  HIGHSCORE_HEADER_SIZE = 6
};

// The upload's cipher key (public; the server holds the inverse).
enum : uint32_t { HIGHSCORE_CIPHER_MODULUS = 119, HIGHSCORE_CIPHER_EXPONENT = 5 };

// What the login dialog's Ok does with what was typed.
enum HIGHSCORE_LOGIN_CHECK {
  HIGHSCORE_LOGIN_ACCEPT = 0,  // the dialog closes
  HIGHSCORE_LOGIN_TAGGED = 1,  // the image belongs to another account: the box, the dialog stays
  HIGHSCORE_LOGIN_NOTHING = 2  // both empty: nothing happens
};
HIGHSCORE_LOGIN_CHECK highscore_LoginCheck(const char* user, const char* password);
extern const char highscore_TaggedText[];

class HighscoreUploader {
 public:
  // Runs the whole exchange. idleSeconds bounds how long the server may stay
  // silent before the exchange is given up (0 = 60 s).
  explicit HighscoreUploader(HighscoreUploadUi* ui, uint32_t idleSeconds = 0);
  ~HighscoreUploader();
  HighscoreUploader(const HighscoreUploader&) = delete;
  HighscoreUploader& operator=(const HighscoreUploader&) = delete;

  // 1 when the server accepted an upload.
  int32_t Uploaded() const { return uploaded_; }

 private:
  int32_t Login();
  int32_t Upload(uint32_t known);
  // Sends a header and body; the result is not checked by the exchange.
  void SendMessage(uint32_t type, const void* body, uint32_t size);
  // Reads exactly size bytes within the socket's time-out per read.
  int32_t ReadFully(uint8_t* buffer, uint32_t size);

  HighscoreUploadUi* ui_;
  TcpSocket socket_;
  uint32_t port_;
  String host_;
  String user_;
  String password_;
  uint32_t idleSeconds_;
  int32_t uploaded_ = 0;
};
