// Temporary folders and whole files for the tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quistrel::test {

// A fresh folder under `parent` (by default the system's temporary folder),
// removed with everything in it when it goes, folders a test locked included.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Writes `bytes` as the file `relative` below the folder, making the
  // folders on the way; returns its full path.
  std::string file(std::string_view relative, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// The bytes of the file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes `bytes` as the whole file; the test fails when it cannot.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The text of a project file: the two sets' texts, no templates, and the
// `options` lines (each ending in CR LF) as they stand.
std::string projectText(const std::vector<std::string>& inputs,
                        const std::vector<std::string>& exclusions, std::string_view options);

}  // namespace quistrel::test
