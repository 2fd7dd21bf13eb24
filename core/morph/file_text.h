// Whole-file reading for the dictionary and settings loaders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quistrel::morph {

// The file's bytes, or nullopt with `error` set to the system's reason.
std::optional<std::string> readFileText(const std::filesystem::path& path, std::string& error);

}  // namespace quistrel::morph
