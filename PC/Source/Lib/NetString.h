// An owning, NUL-terminated string of the network class library. Never
// holds a null buffer: an empty string owns one byte.
#pragma once

#include <cstdint>

class String {
 public:
  String();
  // A null text gives an empty string; length 0 copies the whole text,
  // otherwise exactly length characters (the text must hold them).
  String(const char* text, uint32_t length = 0);
  String(const String& other);
  ~String();
  String& operator=(const String& other);
  String& operator=(const char* text);
  // Replaces the contents with the formatted text (at most 1023 characters).
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* c_str() const { return text_; }
  uint32_t Length() const;

 private:
  void Assign(const char* text, uint32_t length);
  char* text_;
};

// 0 when the texts are equal, else 1.
int operator!=(const String& a, const char* b);
