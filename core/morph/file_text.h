// Whole-file reading for the dictionary and settings loaders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quistrel::morph {

// The bytes of a regular file, or nullopt with `error` set to the reason.
std::optional<std::string> readFileText(const std::filesystem::path& path, std::string& error);

}  // namespace quistrel::morph
