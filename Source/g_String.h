// String, number and small math routines that the game code uses in place of
// the standard library's.
//
// Case tables: 'a'..'z' map to upper case, '|' maps to 0 in the upper-case
// table (so '|' ends a string wherever that table is consulted), every other
// byte (0x80..0xFF too) maps to itself.
#pragma once

#include <cstdint>

extern const uint8_t (&string_UpperTable)[256];
extern const uint8_t (&string_LowerTable)[256];

enum { STRING_WORD_SIZE = 512 };  // the word buffer of string_WordGet: 511 characters + terminator
enum { STRING_WORD_COUNT_MAX = 32768 };
// A buffer of this size holds any result of string_FromFloat.
enum { STRING_FLOAT_SIZE = 128 };

uint32_t string_Length(const char* text);
// Copies src with its terminator; dest must be large enough. Returns 1.
int string_Copy(char* dest, const char* src);
// Copies src with its terminator to the end of dest; dest must be large enough.
void string_Append(char* dest, const char* src);
// Copies a 16-bit string with its terminator; returns its length in units.
uint32_t string_CopyWide(uint16_t* dest, const uint16_t* src);
// Copies at most size - 1 units and always terminates; size 0 writes nothing.
void string_CopyNWide(uint16_t* dest, const uint16_t* src, uint32_t size);

float math_FAbs(float x);
float math_Sqrt(float x);
// a * b / c with a 64-bit product, rounded toward zero. A zero divisor gives 0.
int32_t math_MulDiv(int32_t a, int32_t b, int32_t c);

// 1 when a and b agree after mapping through the upper-case table up to the
// end of a. A '|' compares equal to a terminator or to another '|'; the walk
// ends at the end of either string, so "a|x" equals "a" but not "a|y".
int string_EqualNoCase(const char* a, const char* b);
// Upper case for each letter that starts the text or follows a non-letter,
// lower case for everything else. Returns 1.
int string_CapitalizeWords(char* text);
// Bounded copy keeping at most size - 2 characters of src and always a
// terminator: size 2 gives "", size 6 keeps 4 characters. Size 1 gives "",
// size 0 writes nothing. Returns 1.
int string_CopyN(char* dest, const char* src, uint32_t size);
// Decimal digits to an unsigned value (modulo 2^32). A non-digit reports
// "Illegal char in string" ("Warning!") and returns the value read so far.
// Callers that take numbers from outside must range-check the result.
uint32_t string_ToUInt(const char* text);
// Reads a number: an optional leading '-', digits, '.' or ',' as the decimal
// separator (a second separator makes the result 0.0), and an exponent
// 'E'/'e' that counts only when followed by a digit, '+', '-', '.' or ','.
// A '-' after the mark makes the exponent negative; a '+' is not skipped and
// ends the number ("1E+3" is 1.0). Separators after the mark still count as
// separators, and digits after the mark always go to the exponent. The
// exponent is limited to 400 in magnitude.
double string_ToFloat(const char* text);
// Writes value with decimals decimals (trailing zeros of the fraction dropped,
// at least one fraction digit; a value too small to show gets decimals until
// its first significant digit). "inf", "-inf" and "nan" for those values;
// decimals are limited to 64. dest must hold STRING_FLOAT_SIZE bytes for any
// value. Returns the length written.
uint32_t string_FromFloat(char* dest, float value, int32_t decimals);
// The same into a buffer of size bytes; a longer result is cut (and always
// terminated). Size 0 writes nothing. Returns the length written.
uint32_t string_FromFloatN(char* dest, uint32_t size, float value, int32_t decimals);
// Increments the decimal number nearest the end of text (the end being the
// terminator or a '|'); the carry passes over non-digits. Returns 0 when no
// digit could take the carry.
int string_NumberIncrement(char* text);
// Words of a line (which ends at the terminator, LF or CR): blanks are codes
// 1..32; '"' and '\'' open a stretch in which blanks do not separate. A line
// that begins with blanks has an empty word 0. Counting stops at 32768.
uint32_t string_WordCount(const char* line);
// The index-th word (from 0) in a static 512-byte buffer that the next call
// overwrites; a quoted word loses its quotes. An index past the last word
// gives "". Words longer than 511 characters are cut.
char* string_WordGet(const char* line, uint32_t index);
