// Loads arbitrary bytes as a registry store file, reads from it and writes
// it back; neither may crash, hang or touch memory out of bounds.
#include "Host/Registry/HostRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string g_file;
std::string g_home;

void quiet(const char*, const char*) {}

void setUp() {
  char tmpl[] = "/tmp/kt-fuzzreg-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  setenv("XDG_CONFIG_HOME", tmpl, 1);
  g_home = tmpl;
  std::atexit([] { std::filesystem::remove_all(g_home); });
  host_RegistrySetReport(quiet);
  HKEY k = nullptr;
  RegCreateKeyA(HKEY_CURRENT_USER, "Seed", &k);  // creates the folder and file
  RegCloseKey(k);
  char path[4096];
  g_file = host_RegistryFilePath(HKEY_CURRENT_USER, path, sizeof path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_file.empty()) setUp();
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  host_RegistryForget();

  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_ALL_ACCESS, &k) == 0) {
    uint8_t buf[64];
    uint32_t n = sizeof buf, type = 0;
    RegQueryValueExA(k, "s", nullptr, &type, buf, &n);
    n = 0;
    RegQueryValueExA(k, "d", nullptr, &type, nullptr, &n);
    RegCloseKey(k);
  }
  const uint8_t one[4] = {1, 0, 0, 0};
  RegSetValueExA(HKEY_CURRENT_USER, "w", 0, REG_DWORD, one, 4);  // rewrites what was loaded
  return 0;
}
