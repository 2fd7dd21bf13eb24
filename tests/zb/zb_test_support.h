// Temporary folders, files and checks of the anchors shared by the zb tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace zbtest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline fs::path corpus(const std::string& name) {
  return fs::path(QUISTREL_CORPUS_DIR) / "legacy" / name;
}

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zbtest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

// The ids are ZB_1 .. ZB_n in document order, and every one sits on a SPAN.
inline void expectAnchorsNumbered(const std::string& html, int expected) {
  const std::regex id(R"re(<span id="ZB_(\d+)")re");
  int next = 1;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), id); it != std::sregex_iterator();
       ++it) {
    EXPECT_EQ(std::stoi((*it)[1]), next) << "ids must run without gaps";
    ++next;
  }
  EXPECT_EQ(next - 1, expected);
  const std::regex anyId(R"re(id="ZB_)re", std::regex::icase);
  EXPECT_EQ(
      std::distance(std::sregex_iterator(html.begin(), html.end(), anyId), std::sregex_iterator()),
      expected)
      << "no other element may carry a ZB_ id";
}

}  // namespace zbtest
