// One-way password hashes for passwords the game keeps to compare against
// later: a salted SHA-256 crypt string ("$5$...", at most 63 characters).
#pragma once

#include <cstdint>

enum { HOST_PASSWORD_HASH_SIZE = 64 };

// Hashes the password with a fresh random salt into out (64 bytes). 1, or 0.
int32_t host_PasswordHash(const char* password, char out[HOST_PASSWORD_HASH_SIZE]);
// 1 when stored is a hash made by host_PasswordHash of this password.
int32_t host_PasswordMatches(const char* password, const char* stored);
// 1 when the text has the form of such a hash.
int32_t host_IsPasswordHash(const char* text);
