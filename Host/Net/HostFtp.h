// Uploading one file by FTP (binary, passive) over libcurl, with the
// failure told apart as the game's transfer steps see it.
#pragma once

#include <cstdint>

enum HOST_FTP_RESULT {
  HOST_FTP_OK = 0,
  HOST_FTP_NO_LIBRARY = 1,  // the transfer library could not start
  HOST_FTP_NO_CONNECTION = 2,  // host not found, refused, or the login was denied
  HOST_FTP_NO_REMOTE_FILE = 3, // the server refused to create the file
  HOST_FTP_WRITE_FAILED = 4,   // the transfer broke off
  HOST_FTP_SHORT = 5           // fewer bytes arrived than were sent
};

struct HOST_FTP_TARGET {
  const char* host;
  uint16_t port;
  const char* user;
  const char* password;  // never logged
  const char* remotePath;  // absolute path on the server, "/" separated
  int32_t timeoutSeconds;  // whole transfer; 0 = 60
};

HOST_FTP_RESULT host_FtpUpload(const HOST_FTP_TARGET& target, const void* data, uint32_t size);
