/*
 * Works out the fallback temporary folder, the per-user working folder and the index path from the
 * environment, the effective user id and the options.
 */
#include "core/project/locations.h"

#include <unistd.h>

#include <cstdlib>

#include "core/text/strings.h"

namespace quistrel {

std::string temporaryFolder() {
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
    // A variable that is set but empty is skipped like an unset one.
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return "/tmp";
}

std::string workingFolder(std::string_view tempDir) {
  return joinPath(tempDir.empty() ? "/tmp" : tempDir, "quistrel-" + std::to_string(::geteuid()));
}

std::string indexPath(const Options& options, std::string_view tempDir) {
  // Unlike workingFolder(), an empty `tempDir` gets no "/tmp" fallback here.
  return options.OutputFile.empty() ? joinPath(tempDir, "qs$index.htm") : options.OutputFile;
}

}  // namespace quistrel
