// One MiB of game-like text (words, tabs, line ends and numbers drawn from a
// short list): the container benchmark's input, and one of the inputs whose
// encoded stream the container tests fix.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

inline const std::vector<uint8_t>& test_GameText() {
  static const std::vector<uint8_t> text = [] {
    static const char* words[] = {"begin\t", "race\t", "gravel ", "tarmac ", "Sweden ", "st1 ",
                                  "menu\tmain\r\n", "12.50 ", "extra3 ", "snow\r\n"};
    std::mt19937 rng(4078);
    std::vector<uint8_t> b;
    while (b.size() < (1u << 20)) {
      const char* w = words[rng() % 10];
      b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(1u << 20);
    return b;
  }();
  return text;
}
