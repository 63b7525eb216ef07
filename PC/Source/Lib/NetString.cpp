/*
 * Keeps text in a heap buffer that one object owns alone, sized to the text plus its terminator.
 * Apart from the default constructor, whatever sets the contents ends in Assign, which swaps in a
 * fresh copy. Length is not stored: each call counts up to the first zero byte.
 */
#include "PC/Source/Lib/NetString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

String::String() : text_(new char[1]{0}) {}

String::String(const char* text, uint32_t length) : text_(nullptr) {
  if (!text) {
    Assign("", 0);
    return;
  }
  Assign(text, length == 0 ? static_cast<uint32_t>(std::strlen(text)) : length);
}

String::String(const String& other) : text_(nullptr) { Assign(other.text_, other.Length()); }

String::~String() { delete[] text_; }

void String::Assign(const char* text, uint32_t length) {
  // The copy is filled before the old buffer goes, so text may point into this very string, as in
  // s = s.c_str() + 1.
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  delete[] text_;
  text_ = copy;
}

String& String::operator=(const String& other) {
  if (this != &other) Assign(other.text_, other.Length());
  return *this;
}

String& String::operator=(const char* text) {
  if (!text) text = "";
  Assign(text, static_cast<uint32_t>(std::strlen(text)));
  return *this;
}

void String::Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Assign(buffer, static_cast<uint32_t>(std::strlen(buffer)));
}

uint32_t String::Length() const { return static_cast<uint32_t>(std::strlen(text_)); }

int operator!=(const String& a, const char* b) { return std::strcmp(a.c_str(), b ? b : "") != 0 ? 1 : 0; }
