// Replaying a fuzzer's inputs as tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quistrel::test {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// Runs every seed of the fuzz target `target` (fuzz/TARGET/corpus) and every
// input that once made it fail (fuzz/TARGET/crashes) through `entry`, the
// entry point the fuzzer uses; returns how many it ran.
int replayFuzzInputs(std::string_view target, FuzzEntry entry);

}  // namespace quistrel::test
