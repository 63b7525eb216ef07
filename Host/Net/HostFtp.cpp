/*
 * Sends one block of memory as a file to an FTP server through libcurl and sorts the outcome into
 * a few results. host_FtpUpload builds the URL with the special bytes of the path escaped, then
 * runs one blocking transfer on a handle of its own. During the transfer libcurl calls ReadChunk,
 * which hands out the data piece by piece and keeps its position in a Source on the uploading
 * function's stack. The data is not copied beforehand, so it must stay unchanged until the call
 * returns.
 */
#include "Host/Net/HostFtp.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
};

// libcurl asks for up to size × count bytes at a time; 0 tells it the data is over. With a
// 16384-byte buffer, 40000 bytes go as 16384, 16384 and 7232. The position never passes the size,
// so the subtraction cannot wrap.
size_t ReadChunk(char* buffer, size_t size, size_t count, void* user) {
  Source* s = static_cast<Source*>(user);
  size_t n = size * count;
  if (n > s->size - s->at) n = s->size - s->at;
  std::memcpy(buffer, s->data + s->at, n);
  s->at += n;
  return n;
}

// Escapes every byte of a URL path component that is not unreserved, so a
// name can never change the URL's meaning.
std::string EscapePath(const char* path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
    if (std::isalnum(*p) || *p == '-' || *p == '_' || *p == '.' || *p == '~' || *p == '/') {
      out += static_cast<char>(*p);
    } else {
      // A space, 0x20, becomes %20. The unsigned pointer keeps bytes above 127 from giving a
      // negative index.
      out += '%';
      out += hex[*p >> 4];
      out += hex[*p & 15];
    }
  }
  return out;
}

}  // namespace

HOST_FTP_RESULT host_FtpUpload(const HOST_FTP_TARGET& target, const void* data, uint32_t size) {
  static std::once_flag started;
  static bool ok = false;
  // libcurl's global start-up runs once per process, and a failure is remembered for all later
  // calls.
  std::call_once(started, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!ok || !target.host || !*target.host || !target.remotePath) return HOST_FTP_NO_LIBRARY;
  CURL* curl = curl_easy_init();
  if (!curl) return HOST_FTP_NO_LIBRARY;

  std::string path = target.remotePath[0] == '/' ? target.remotePath : std::string("/") + target.remotePath;
  // "ftp://host:port/%2F..." would make the path absolute; a path relative to
  // the login folder is what FTP servers give a user, as the transfer expects.
  std::string url = std::string("ftp://") + target.host + ":" + std::to_string(target.port ? target.port : 21) +
                    EscapePath(path.c_str());
  Source src{static_cast<const uint8_t*>(data), size, 0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_USERNAME, target.user ? target.user : "anonymous");
  curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password ? target.password : "");
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadChunk);
  curl_easy_setopt(curl, CURLOPT_READDATA, &src);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  // Keeps libcurl's timeouts from using signals, which would disturb other threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(target.timeoutSeconds > 0 ? target.timeoutSeconds : 60));
  CURLcode code = curl_easy_perform(curl);
  curl_off_t sent = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
  curl_easy_cleanup(curl);

  switch (code) {
    case CURLE_OK:
      // Even a reported success is checked against the byte count.
      return static_cast<uint64_t>(sent) < size ? HOST_FTP_SHORT : HOST_FTP_OK;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_WEIRD_SERVER_REPLY:
      return HOST_FTP_NO_CONNECTION;
    case CURLE_OPERATION_TIMEDOUT:  // silent before the data went: no connection to speak of
      return sent == 0 ? HOST_FTP_NO_CONNECTION : HOST_FTP_WRITE_FAILED;
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return HOST_FTP_NO_REMOTE_FILE;
    case CURLE_PARTIAL_FILE:
      return HOST_FTP_SHORT;
    default:
      return HOST_FTP_WRITE_FAILED;
  }
}
