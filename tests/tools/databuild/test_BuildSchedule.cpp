// The builder's scheduling: steps side by side on the shared workers, their
// files stored in table order whatever order they finish in, the chain and
// the after lists kept, a failure waiting for the steps still running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/BuildPool.h"
#include "tools/databuild/DataBuild.h"
#include "tools/pack/PackTool.h"

namespace fs = std::filesystem;

namespace {

// A signal one fake step gives another. The wait has a bound only so that
// a broken scheduler fails the test instead of hanging it.
struct Signal {
  std::mutex lock;
  std::condition_variable changed;
  bool given = false;
  void Give() {
    const std::lock_guard<std::mutex> hold(lock);
    given = true;
    changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [&] { return given; });
  }
  void Reset() { given = false; }
};

Signal g_secondDone;
std::atomic<int> g_firstSawSecond{0};
std::atomic<int> g_chainDone{0}, g_nextSawChain{0}, g_afterSawChain{0};
std::atomic<int> g_slowFinished{0};

int add(DATABUILD_CONTEXT* ctx, const char* name, const std::string& text) {
  return databuild_AddFile(ctx, name, text.data(), uint32_t(text.size()));
}

// Finishes only after "second", which comes later in the table.
int stepFirst(DATABUILD_CONTEXT* ctx) {
  g_firstSawSecond = g_secondDone.Wait();
  return add(ctx, "Data\\Same.txt", "first") && add(ctx, "Data\\First.txt", "1");
}
int stepSecond(DATABUILD_CONTEXT* ctx) {
  const int ok = add(ctx, "Data\\Same.txt", "second");
  g_secondDone.Give();
  return ok;
}

int stepChain(DATABUILD_CONTEXT* ctx) {
  g_chainDone = 1;
  return add(ctx, "Data\\Chain.txt", "chain");
}
int stepNext(DATABUILD_CONTEXT*) {
  g_nextSawChain = g_chainDone.load();
  return 1;
}
int stepAfter(DATABUILD_CONTEXT*) {
  g_afterSawChain = g_chainDone.load();
  return 1;
}

Signal g_brokenDone;
int stepBroken(DATABUILD_CONTEXT* ctx) {
  add(ctx, "Data\\Broken.txt", "half");
  g_brokenDone.Give();
  return 0;
}
// Still running when the failure is seen.
int stepSlow(DATABUILD_CONTEXT* ctx) {
  g_brokenDone.Wait();
  const int ok = add(ctx, "Data\\Slow.txt", "slow");
  g_slowFinished = 1;
  return ok;
}

std::string fileOf(const fs::path& package, const char* name) {
  ZPK310_PakFileHandler pack;
  if (pack_Open(&pack, package.c_str(), true, stderr) != PACK_OK) return "<no package>";
  uint32_t size = 0;
  if (pack.GetFileSize(name, &size, 0) != ZPK_OK) return "<none>";
  std::string text(size, '\0');
  if (pack.ReadWhole(name, text.data(), size) != ZPK_OK) return "<unread>";
  return text;
}

std::vector<char> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(BuildSchedule, FilesGoInTableOrderWhateverOrderTheStepsFinish) {
  if (buildpool_Workers() < 2) GTEST_SKIP() << "needs two workers";
  const DATABUILD_STEP table[] = {{"first", stepFirst, true}, {"second", stepSecond, true}};
  const fs::path root = test_ProcessTempFolder() / "order";
  g_secondDone.Reset();
  ASSERT_EQ(databuild_RunTable(root.c_str(), table, 2), 1);
  EXPECT_TRUE(g_firstSawSecond) << "the steps did not run side by side";
  const fs::path package = root / "Data" / "KvollTrenbok.DTA";
  // "second" is stored after "first" although it finished first.
  EXPECT_EQ(fileOf(package, "Data\\Same.txt"), "second");
  EXPECT_EQ(fileOf(package, "Data\\First.txt"), "1");
}

TEST(BuildSchedule, ChainAndAfterListsAreKept) {
  const DATABUILD_STEP table[] = {
      {"chain", stepChain}, {"after", stepAfter, true, "chain"}, {"next", stepNext}};
  const fs::path root = test_ProcessTempFolder() / "chain";
  g_chainDone = 0;
  ASSERT_EQ(databuild_RunTable(root.c_str(), table, 3), 1);
  EXPECT_TRUE(g_nextSawChain);
  EXPECT_TRUE(g_afterSawChain);
  EXPECT_EQ(fileOf(root / "Data" / "KvollTrenbok.DTA", "Data\\Chain.txt"), "chain");

  // Waiting for a later step is refused; the package is not touched.
  LogCapture log;
  const DATABUILD_STEP backwards[] = {{"after", stepAfter, true, "chain"}, {"chain", stepChain}};
  const std::vector<char> before = bytesOf(root / "Data" / "KvollTrenbok.DTA");
  EXPECT_EQ(databuild_RunTable(root.c_str(), backwards, 2), 0);
  EXPECT_TRUE(log.contains("a step must come after the steps it waits for: after"));
  EXPECT_EQ(bytesOf(root / "Data" / "KvollTrenbok.DTA"), before);
}

TEST(BuildSchedule, AFailedStepWaitsForTheRunningOnesAndKeepsTheOldPackage) {
  if (buildpool_Workers() < 2) GTEST_SKIP() << "needs two workers";
  const fs::path root = test_ProcessTempFolder() / "failed";
  const DATABUILD_STEP good[] = {{"chain", stepChain}};
  ASSERT_EQ(databuild_RunTable(root.c_str(), good, 1), 1);
  const std::vector<char> before = bytesOf(root / "Data" / "KvollTrenbok.DTA");

  LogCapture log;
  const DATABUILD_STEP table[] = {{"broken", stepBroken, true}, {"slow", stepSlow, true}, {"chain", stepChain}};
  g_brokenDone.Reset();
  g_slowFinished = 0;
  EXPECT_EQ(databuild_RunTable(root.c_str(), table, 3), 0);
  EXPECT_TRUE(g_slowFinished) << "returned while a step still ran";
  EXPECT_TRUE(log.contains("databuild: step failed: broken"));
  EXPECT_EQ(bytesOf(root / "Data" / "KvollTrenbok.DTA"), before);
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(root / "Data")) left += e.path().filename() != "KvollTrenbok.DTA";
  EXPECT_EQ(left, 0u) << "a temporary package was left behind";
}

// Loops inside loops (a step's loop inside the steps, a track's inside a
// step's) each call every index once and return.
TEST(BuildSchedule, NestedLoopsCallEveryIndexOnce) {
  constexpr size_t kOuter = 12, kInner = 40;
  std::vector<std::atomic<int>> calls(kOuter * kInner);
  databuild_ForEachParallel(kOuter, [&](size_t o) {
    databuild_ForEachParallel(kInner, [&](size_t i) { ++calls[o * kInner + i]; });
  });
  for (size_t k = 0; k < calls.size(); ++k) ASSERT_EQ(calls[k].load(), 1) << k;
  databuild_ForEachParallel(0, [](size_t) { FAIL(); });
}
