// The run a project file asks for, read the way the engine takes it.
#pragma once

#include <optional>
#include <string>

#include "core/engine/tabulation.h"

namespace quistrel::engine {

// The options of the file at `projectPath`, the files of its input and
// exclusions sets in tree order, and its templates: the search templates
// followed by their word forms. Nullopt with `error` set when the file cannot
// be read.
std::optional<RunRequest> readRunRequest(const std::string& projectPath, std::string& error);

}  // namespace quistrel::engine
