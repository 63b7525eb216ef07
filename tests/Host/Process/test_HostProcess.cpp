// The child process runner: arguments reach the program as they stand,
// output is collected, a missing program and a failing one are told apart.
#include "Host/Process/HostProcess.h"

#include <gtest/gtest.h>

#include <string>

TEST(HostProcess, ArgumentsPassUnchangedWithoutAShell) {
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_EQ(host_RunCapture({"printf", "%s|", "a; echo b", "$HOME", "*"}, &out, &error), HOST_PROCESS_OK) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), "a; echo b|$HOME|*|");
}

TEST(HostProcess, MissingAndFailingProgramsAreReported) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_EQ(host_RunCapture({"kt-no-such-program-here"}, &out, &error), HOST_PROCESS_NOT_FOUND);
  EXPECT_NE(error.find("kt-no-such-program-here"), std::string::npos);
  EXPECT_EQ(host_RunCapture({"false"}, &out, &error), HOST_PROCESS_FAILED);
  EXPECT_NE(error.find("status 1"), std::string::npos);
  EXPECT_EQ(host_RunCapture({}, &out, &error), HOST_PROCESS_FAILED);
}
