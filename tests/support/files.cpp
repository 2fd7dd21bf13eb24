/*
 * Backs the test helpers with plain POSIX and standard-library calls: a uniquely named folder made
 * by mkdtemp and deleted recursively when the object goes, whole-file reads and writes in binary
 * mode, and the text of a project file. TempFolder::file relies on writeFile after creating any
 * missing parent folders. Write failures become gtest expectation failures rather than exceptions.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quistrel::test {

TempFolder::TempFolder(const std::filesystem::path& parent) {
  std::string pattern = (parent / "quistrel-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so pattern then names the created folder.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Owner rights go back onto real folders first, else remove_all cannot empty a folder a test
  // locked; symlinks are skipped, and errors are swallowed so the destructor never throws.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempFolder::file(std::string_view relative, std::string_view bytes) const {
  const std::filesystem::path where = path_ / relative;
  std::filesystem::create_directories(where.parent_path());
  writeFile(where, bytes);
  return where.string();
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check lets a failed final flush show in the stream state.
  out.close();
  EXPECT_TRUE(out) << "cannot write " << path;
}

std::string projectText(const std::vector<std::string>& inputs,
                        const std::vector<std::string>& exclusions, std::string_view options) {
  std::string text = "[InputWordsSet]\r\n{0:Input Texts Set}\r\n";
  for (const std::string& path : inputs) text += path + "\r\n";
  text += "[ExcludedWordsSet]\r\n{0:Exclusions Set}\r\n";
  for (const std::string& path : exclusions) text += path + "\r\n";
  text += "[SearchTemplates]\r\n[SearchWordForms]\r\n[Options]\r\n";
  return text.append(options);
}

}  // namespace quistrel::test
