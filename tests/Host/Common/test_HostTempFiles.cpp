// Temporary files of atomic replacements: recognisable names, the replaced
// file's mode and owner, and removal of those whose writer died (and only
// those).
#include "Host/Common/HostTempFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs hosttemp_Create, hosttemp_IsTempName and hosttemp_RemoveStale on real files. Each test gets
// its own directory holding one existing target, and teardown deletes the directory with whatever
// the test left in it. The cleanup test ties a temporary's life to the descriptor hosttemp_Create
// returned: while that is open the file must stay, and once it is closed, or its process has died,
// the file may go.
class HostTempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kt_hosttemp_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    target = (dir / "Game.DTA").string();
    std::ofstream(target) << "old";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
  fs::path dir;
  std::string target;
};

TEST_F(HostTempFiles, NamesTellTheFileAndTheWriter) {
  std::string temp;
  const int fd = hosttemp_Create(target, "PKX", 0666, &temp);
  ASSERT_GE(fd, 0);
  const std::string name = fs::path(temp).filename().string();
  EXPECT_EQ(fs::path(temp).parent_path(), dir);
  EXPECT_TRUE(hosttemp_IsTempName(name, "Game.DTA", "PKX")) << name;
  EXPECT_EQ(name.rfind(".Game.DTA.PKX", 0), 0u) << name;
  // With an empty tag the hex digits must follow the file name directly, so the P of PKX already
  // rules this name out.
  EXPECT_FALSE(hosttemp_IsTempName(name, "Game.DTA", ""));
  EXPECT_FALSE(hosttemp_IsTempName(name, "Other.DTA", "PKX"));
  // The accepted form is a leading dot, the tag, exactly 12 lower-case hex digits and a lower-case
  // .tmp; the names here have, for example, 11 or 13 digits, capitals or no dot.
  for (const char* other : {".Game.DTA.PKX0123456789ab.TMP", ".Game.DTA.PKX0123456789a.tmp",
                            ".Game.DTA.PKX0123456789AB.tmp", "Game.DTA.PKX0123456789ab.tmp",
                            "PKX1A2B.TMP", ".Game.DTA.PKX0123456789abc.tmp"})
    EXPECT_FALSE(hosttemp_IsTempName(other, "Game.DTA", "PKX")) << other;
  EXPECT_TRUE(hosttemp_IsTempName(".Game.DTA.0123456789ab.tmp", "Game.DTA", ""));
  close(fd);
}

TEST_F(HostTempFiles, ReplacementTakesTheOldModeAndOwner) {
  // 0640 differs from the 0600 passed below, so the check shows that the target's mode wins over
  // the argument.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // Changing a file's owner needs root, so other users check the mode alone.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(target.c_str(), 1234, 4321), 0);
  }
  std::string temp;
  const int fd = hosttemp_Create(target, "", 0600, &temp);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
  close(fd);
  // A file that does not exist yet gets the mode asked for.
  const int fresh = hosttemp_Create((dir / "new.txt").string(), "", 0600, &temp);
  ASSERT_GE(fresh, 0);
  ASSERT_EQ(fstat(fresh, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  close(fresh);
}

TEST_F(HostTempFiles, OnlyTemporariesOfDeadWritersAreRemoved) {
  // A writer killed in the middle of its write.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string temp;
    const int fd = hosttemp_Create(target, "PKX", 0666, &temp);
    // SIGKILL cannot be caught, so no cleanup runs and the file stays behind. If creating or
    // writing fails, _exit ends the child before it can run the fixture's teardown on the shared
    // directory.
    if (fd >= 0 && write(fd, "half a package", 14) == 14) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // A writer still at work, a temporary of another file, another kind of
  // writer, and files that only look alike.
  std::string busy;
  const int busyFd = hosttemp_Create(target, "PKX", 0666, &busy);
  ASSERT_GE(busyFd, 0);
  std::string otherFile;
  const int otherFd = hosttemp_Create((dir / "Other.DTA").string(), "PKX", 0666, &otherFile);
  ASSERT_GE(otherFd, 0);
  // Closed, so this file survives the cleanup only because it belongs to another target.
  close(otherFd);
  for (const char* n : {"PKX1A2B.TMP", ".Game.DTA.0123456789ab.tmp", ".Game.DTA.PKXnotahexnumb.tmp"})
    std::ofstream(dir / n) << "x";
  const std::vector<std::string> before = names();
  // The target, the killed child's file, the busy one, the other target's and three look-alikes.
  ASSERT_EQ(before.size(), 7u);

  EXPECT_EQ(hosttemp_RemoveStale(target, "PKX"), 1);
  std::vector<std::string> after = names();
  EXPECT_EQ(after.size(), 6u);
  EXPECT_TRUE(std::find(after.begin(), after.end(), fs::path(busy).filename()) != after.end());
  EXPECT_TRUE(std::find(after.begin(), after.end(), fs::path(otherFile).filename()) != after.end());
  // Once its writer is gone, the last one goes too.
  close(busyFd);
  // This process still runs, so it is the closed descriptor that makes the file stale.
  EXPECT_EQ(hosttemp_RemoveStale(target, "PKX"), 1);
  EXPECT_EQ(names().size(), 5u);
  EXPECT_EQ(hosttemp_RemoveStale(target, "PKX"), 0);
  // A missing directory counts as nothing to remove.
  EXPECT_EQ(hosttemp_RemoveStale((dir / "missing" / "x").string(), "PKX"), 0);
}

}  // namespace
