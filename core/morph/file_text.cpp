#include "core/morph/file_text.h"

#include "core/io/files.h"

namespace quistrel::morph {

namespace {

// Far beyond the largest hunspell dictionary (Russian: 2.5 MB); a device or a
// runaway file is refused before it is read.
constexpr std::size_t kFileLimit = std::size_t{256} << 20;

}  // namespace

std::optional<std::string> readFileText(const std::filesystem::path& path, std::string& error) {
  std::string bytes;
  if (const io::FileError failure = io::readWholeFile(path.string(), kFileLimit, bytes)) {
    error = failure.reason;
    return std::nullopt;
  }
  return bytes;
}

}  // namespace quistrel::morph
