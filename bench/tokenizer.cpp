// Where the engine's time per word goes, on one core: scanning a text for
// words, then folding their case, then counting them in the item table.
// Usage: bench_tokenizer FILE [RUNS]; prints the best of RUNS for each stage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/engine/tokenizer.h"

namespace {

using quistrel::engine::ItemCounts;
using quistrel::engine::ItemRules;
using quistrel::engine::Tokenizer;
using quistrel::engine::WordChars;

struct Stage {
  const char* name;
  bool fold;
  bool count;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_tokenizer FILE [RUNS]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const WordChars chars("", ".,!?:;+=/'\"(){}[]<>\\");
  constexpr std::size_t kChunk = 1 << 20;  // as the engine reads
  for (const Stage& stage : {Stage{"scan", false, false}, Stage{"scan + fold case", true, false},
                             Stage{"scan + fold + count", true, true}}) {
    ItemRules rules;
    rules.ignoreCase = stage.fold;
    // Words shorter than their minimum length are found and folded, not counted.
    rules.minWordLen = stage.count ? 1 : 1 << 30;
    double best = 1e9;
    std::uint64_t words = 0;
    std::size_t items = 0;
    for (int run = 0; run < runs; ++run) {
      ItemCounts counts;
      const auto start = std::chrono::steady_clock::now();
      Tokenizer tokenizer(chars, rules, counts);
      for (std::size_t at = 0; at < text.size(); at += kChunk)
        tokenizer.feed(std::string_view(text).substr(at, kChunk));
      tokenizer.finish();
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      words = tokenizer.runningWords();
      items = counts.size();
    }
    std::printf("%-22s %8.1f ms %7.1f ns/word %7.0f MB/s  (%llu words, %zu items)\n", stage.name,
                best * 1e3, best * 1e9 / static_cast<double>(words ? words : 1),
                static_cast<double>(text.size()) / best / 1e6,
                static_cast<unsigned long long>(words), items);
  }
  return 0;
}
