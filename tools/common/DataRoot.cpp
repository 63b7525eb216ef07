/*
 * Probes each candidate folder for the main package, so a folder the search picks does hold it,
 * while a given folder and the final "." may not.
 */
#include "tools/common/DataRoot.h"

#include <filesystem>
#include <system_error>

#include "Host/Files/HostProgram.h"

namespace {

namespace fs = std::filesystem;

const char kPackage[] = "Data/KvollTrenbok.DTA";

bool Holds(const fs::path& folder) {
  // Taking an error code keeps a folder that cannot be read from throwing; it counts as lacking
  // the package and the search goes on.
  std::error_code e;
  return fs::is_regular_file(folder / kPackage, e);
}

}  // namespace

std::string tool_FindDataRoot(const std::string& given, const char* argv0) {
  if (!given.empty()) return given;
  if (Holds(".")) return ".";
  std::error_code e;
  std::string program = hostprogram_Path();
  if (program.empty() && argv0 && *argv0) program = fs::weakly_canonical(fs::path(argv0), e).string();
  if (!program.empty())
    for (fs::path p = fs::path(program).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
      if (Holds(p)) return p.string();
#ifdef KT_DEMO_DATA_ROOT
  if (Holds(KT_DEMO_DATA_ROOT)) return KT_DEMO_DATA_ROOT;
#endif
  return ".";
}

std::string tool_DataPackage(const std::string& given, const char* argv0) {
  return tool_FindDataRoot(given, argv0) + "/" + kPackage;
}
