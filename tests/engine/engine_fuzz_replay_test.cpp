// Runs every seed of the engine fuzzer, and every input that once made it
// fail, through the same entry point the fuzzer uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "tests/support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quistrel::engine {
namespace {

TEST(EngineFuzzReplay, SeedsAndSavedCrashesPass) {
  const std::filesystem::path root = std::filesystem::path(QUISTREL_SOURCE_DIR) / "fuzz/engine";
  int replayed = 0;
  for (const char* folder : {"corpus", "crashes"}) {
    if (!std::filesystem::is_directory(root / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      SCOPED_TRACE(entry.path().string());
      const std::string bytes = test::readFile(entry.path());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "the seed corpus is missing";
}

}  // namespace
}  // namespace quistrel::engine
