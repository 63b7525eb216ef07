/*
 * Checks which targets win_ShellOpen hands to xdg-open and which it refuses, with a recording
 * spawner in place of a real process start.
 */
#include "PC/Source/Main/_Windows_Shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::vector<std::string>> g_calls;

bool Record(const std::vector<std::string>& argv) {
  g_calls.push_back(argv);
  return true;
}

TEST(ShellOpen, TheTargetIsOneArgumentOrRefused) {
  win_SetShellSpawner(Record);
  struct Case {
    const char* type;
    const char* target;
    bool opened;
  };
  // Quotes, spaces and semicolons pass unchanged since no shell splits them; a leading dash could
  // be read as an option. For "http" the scheme is compared without regard to case.
  const Case cases[] = {
      {".txt", "Languages/English/read me.txt", true},
      {".txt", "it's \"quoted\" %1; rm -rf ~", true},
      {".txt", "-version", false},
      {".txt", "", false},
      {".txt", "line\nbreak", false},
      {"http", "https://www.example.org/faq.html", true},
      {"http", "HTTP://www.example.org/", true},
      {"http", "file:///etc/passwd", false},
      {"http", "javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Cleared per row, so the size check counts this row's call alone.
    g_calls.clear();
    EXPECT_EQ(win_ShellOpen(c.type, c.target), c.opened ? 1 : 0);
    if (c.opened) {
      ASSERT_EQ(g_calls.size(), 1u);
      EXPECT_EQ(g_calls[0], (std::vector<std::string>{"xdg-open", c.target}));
    } else {
      EXPECT_TRUE(g_calls.empty());
    }
  }
  win_SetShellSpawner(nullptr);
}

}  // namespace
