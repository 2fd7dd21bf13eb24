// Runs every seed of the marker's fuzzer, and every input that once made it
// fail, through the same entry point the fuzzer uses.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/fuzz_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(ZbFuzzReplay, SeedsAndSavedCrashesPass) {
  EXPECT_GT(quistrel::test::replayFuzzInputs("markup", LLVMFuzzerTestOneInput), 0)
      << "the seed corpus is missing";
}

}  // namespace
