/*
 * Feeds every file in a fuzz target's corpus and crashes folders through the fuzzer's entry point
 * under gtest. Either folder may be absent and is then skipped.
 */
#include "tests/support/fuzz_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace quistrel::test {

int replayFuzzInputs(std::string_view target, FuzzEntry entry) {
  const std::filesystem::path root = std::filesystem::path(QUISTREL_SOURCE_DIR) / "fuzz" / target;
  int replayed = 0;
  for (const char* folder : {"corpus", "crashes"}) {
    if (!std::filesystem::is_directory(root / folder)) continue;
    for (const auto& input : std::filesystem::directory_iterator(root / folder)) {
      // Failures reported while this input runs name its file.
      SCOPED_TRACE(input.path().string());
      const std::string bytes = readFile(input.path());
      entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  return replayed;
}

}  // namespace quistrel::test
