// Where the program and the engine put their files when the user names none.
#pragma once

#include <string>
#include <string_view>

#include "core/project/options.h"

namespace quistrel {

// "TMP"; when empty "TEMP"; when empty "TMPDIR"; when empty "/tmp".
std::string temporaryFolder();

// The program's own folder in `tempDir` ("/tmp" when empty), private to
// this user: "quistrel-<user id>". The program's run files go there, and
// the engine's scratch files.
std::string workingFolder(std::string_view tempDir);

// The index a run writes: the options' output file, else "qs$index.htm" in
// the temporary folder.
std::string indexPath(const Options& options, std::string_view tempDir);

}  // namespace quistrel
