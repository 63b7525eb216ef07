// The reader of line-oriented texts (scripts, menu and language texts): splits
// a text held in memory into lines and words and calls a function once per
// line that has at least one word.
//
// Lines end at LF or CR. A run of line-end tokens counts as one line end as
// long as each token differs from the run's first: CR LF is one line end,
// LF LF two, LF CR one. Blanks are space and tab; "//" and ";" start a
// comment that runs to the line end. A word may be quoted with ' or "; inside
// the quotes blanks, comment markers and line ends belong to the word (line
// ends inside quotes are not counted, so later line numbers are one lower for
// each of them). A word right after a closing quote is a separate word;
// quote characters inside an unquoted word are ordinary bytes.
//
// The words are cut in place: the byte after each word is set to 0 for the
// callback and put back after it, so the text must be writable and is byte
// for byte the same after every return. The parser never reads or writes past
// length: a last word that runs to the very end of the text (no final line
// end) is handed over as a copy outside the text.
//
// A quote left open at the end of the text drops that quoted word: the parser
// reports "Warning!" with the line number, still passes the words before it
// and returns 1.
#pragma once

#include <cstdint>

enum { TEXT_WORDS_MAX = 64 };

// Called for each line with words: argv holds argc zero-terminated words
// (argv[argc] is null), valid only during the call. Return 0 to stop, 2 for
// an error, anything else to go on.
typedef int (*TEXT_LINE_CALLBACK)(void* user, uint32_t line, uint32_t argc, char** argv);

// Returns 0 on error (null text or callback, more than 64 words on a line),
// 1 when the whole text was parsed (also for length 0), 2 when the callback
// returned 2 (a trace line is reported), 3 when the callback returned 0.
int text_Parse(char* text, uint32_t length, TEXT_LINE_CALLBACK callback, void* user);

// Length of the first token of the null-terminated token list that text
// starts with, looking at no more than maxLength bytes; 0 when none matches.
uint32_t text_TokenMatch(const char* const* tokens, const char* text, uint32_t maxLength);

// Length of the line end at text (see above), or 0.
uint32_t text_LineEndLength(const char* text, uint32_t length);
