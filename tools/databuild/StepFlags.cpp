// Build step "flags": the checkpoint flag object "Data\Objects\990.PKO"
// beside the main package, a single-object package.
#include <filesystem>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/PackageFile.h"
#include "tools/databuild/PropGen.h"

// Generates the checkpoint flag's geometry in memory, pairs it with a table of contents and writes
// both straight to disk under the data root, returning the package writer's result.
int databuild_StepFlags(DATABUILD_CONTEXT* ctx) {
  const std::filesystem::path folder = std::filesystem::path(ctx->dataRoot) / "Data" / "Objects";
  // With an error code passed, a failure here doesn't throw, and a folder that already exists is
  // no error.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The table refers to the object by name, so both "flag.xo" strings must change together.
  const std::vector<DATABUILD_PACKAGE_ENTRY> entries = {
      {"index.toc", geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "flag.xo")}), 0},
      {"flag.xo", geo_WriteObjectFile(propgen_CheckpointFlag(), {}), ZPK_WRITE_COMPRESS}};
  return databuild_WritePackage((folder / "990.PKO").string(), entries, ctx->fileTime);
}
