/*
 * Checks that KT_CD_ROOTS is split at colons into CD roots, with empty entries dropped and a slash
 * added, and that lookup ignores a trailing separator.
 */
#include "Host/Files/HostDrives.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(HostDrives, TheEnvironmentListReplacesTheMountTable) {
  setenv("KT_CD_ROOTS", "/media/cd0:/media/cd 1/::/mnt/disc", 1);
  EXPECT_EQ(host_ListCdRoots(), (std::vector<std::string>{"/media/cd0/", "/media/cd 1/", "/mnt/disc/"}));
  EXPECT_TRUE(host_IsCdRoot("/media/cd0"));
  EXPECT_TRUE(host_IsCdRoot("/mnt/disc\\"));
  EXPECT_FALSE(host_IsCdRoot("/media"));
  setenv("KT_CD_ROOTS", "", 1);
  EXPECT_TRUE(host_ListCdRoots().empty());
  unsetenv("KT_CD_ROOTS");
}
