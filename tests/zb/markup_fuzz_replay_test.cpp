// Runs every seed of the marker's fuzzer, and every input that once made it
// fail, through the same entry point the fuzzer uses.
#include <cstdint>

#include "tests/zb/zb_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(ZbFuzzReplay, SeedsAndSavedCrashesPass) {
  const zbtest::fs::path root = zbtest::fs::path(QUISTREL_SOURCE_DIR) / "fuzz/markup";
  int replayed = 0;
  for (const char* folder : {"corpus", "crashes"}) {
    if (!zbtest::fs::is_directory(root / folder)) continue;
    for (const auto& entry : zbtest::fs::directory_iterator(root / folder)) {
      SCOPED_TRACE(entry.path().string());
      const std::string bytes = zbtest::readFile(entry.path());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "the seed corpus is missing";
}

}  // namespace
