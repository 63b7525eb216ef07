/*
 * Makes and checks salted password strings through libcrypt. A stored string carries its own salt,
 * so a check hashes the candidate with the stored string as its setting and compares the results.
 */
#include "Host/Common/HostPasswordHash.h"

#include <crypt.h>

#include <cstring>

int32_t host_PasswordHash(const char* password, char out[HOST_PASSWORD_HASH_SIZE]) {
  if (!password || !out) return 0;
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // The null source makes the library fetch its own random bytes.
  if (!crypt_gensalt_rn("$5$", 0, nullptr, 0, salt, sizeof salt)) return 0;
  crypt_data data{};
  const char* hash = crypt_rn(password, salt, &data, sizeof data);
  if (!hash || hash[0] != '$' || std::strlen(hash) >= HOST_PASSWORD_HASH_SIZE) return 0;
  std::memcpy(out, hash, std::strlen(hash) + 1);
  return 1;
}

int32_t host_PasswordMatches(const char* password, const char* stored) {
  if (!password || !host_IsPasswordHash(stored)) return 0;
  crypt_data data{};
  const char* hash = crypt_rn(password, stored, &data, sizeof data);
  return hash && hash[0] == '$' && std::strcmp(hash, stored) == 0 ? 1 : 0;
}

int32_t host_IsPasswordHash(const char* text) { return text && std::strncmp(text, "$5$", 3) == 0 ? 1 : 0; }
