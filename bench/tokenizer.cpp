// Where the engine's time per word goes, on one core: scanning texts for
// words, then folding their case, then counting them, either in one table
// for all the texts, in a fresh item table for each text, or in the
// per-text table the engine counts each text in (then listed for the merge).
// Usage: bench_tokenizer RUNS FILE...; each FILE is one text, held in memory;
// prints the best of RUNS for each stage, in thread CPU time.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/engine/textcounts.h"
#include "core/engine/tokenizer.h"

namespace {

using quistrel::engine::ItemCounts;
using quistrel::engine::ItemRules;
using quistrel::engine::TextCounts;
using quistrel::engine::Tokenizer;
using quistrel::engine::WordChars;

enum class Counting { None, OneTable, TablePerText, TextCounts };

struct Stage {
  const char* name;
  bool fold;
  Counting counting;
};

double threadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr std::size_t kChunk = 1 << 20;  // as the engine reads

void feedText(Tokenizer& tokenizer, std::string_view text) {
  for (std::size_t at = 0; at < text.size(); at += kChunk) tokenizer.feed(text.substr(at, kChunk));
  tokenizer.finish();
}

// One pass over the texts; the number of words and of items listed.
std::pair<std::uint64_t, std::size_t> countTexts(const std::vector<std::string>& texts,
                                                 const WordChars& chars, const ItemRules& rules,
                                                 Counting counting) {
  std::uint64_t words = 0;
  std::size_t items = 0;
  ItemCounts all;
  TextCounts perText;
  for (const std::string& text : texts) {
    if (counting == Counting::TextCounts) {
      Tokenizer tokenizer(chars, rules, perText);
      feedText(tokenizer, text);
      words += tokenizer.runningWords();
      items += perText.take().entries().size();
      continue;
    }
    ItemCounts own;
    Tokenizer tokenizer(chars, rules, counting == Counting::OneTable ? all : own);
    feedText(tokenizer, text);
    words += tokenizer.runningWords();
    items += own.size();
  }
  return {words, items + all.size()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_tokenizer RUNS FILE...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (int k = 2; k < argc; ++k) {
    std::ifstream file(argv[k], std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    bytes += texts.back().size();
  }
  const WordChars chars("", ".,!?:;+=/'\"(){}[]<>\\");
  const char* only = std::getenv("ONLY");
  for (const Stage& stage :
       {Stage{"scan", false, Counting::None}, Stage{"scan + fold case", true, Counting::None},
        Stage{"+ count, one table", true, Counting::OneTable},
        Stage{"+ count, table a text", true, Counting::TablePerText},
        Stage{"+ count, text counts", true, Counting::TextCounts}}) {
    if (only && std::string(only) != stage.name) continue;
    ItemRules rules;
    rules.ignoreCase = stage.fold;
    // Words shorter than their minimum length are found and folded, not counted.
    rules.minWordLen = stage.counting != Counting::None ? 1 : 1 << 30;
    double best = 1e9;
    std::pair<std::uint64_t, std::size_t> tally;
    for (int run = 0; run < runs; ++run) {
      const double start = threadSeconds();
      tally = countTexts(texts, chars, rules, stage.counting);
      best = std::min(best, threadSeconds() - start);
    }
    std::printf("%-22s %8.1f ms %7.1f ns/word %7.0f MB/s  (%llu words, %zu items listed)\n",
                stage.name, best * 1e3,
                best * 1e9 / static_cast<double>(std::max<std::uint64_t>(tally.first, 1)),
                static_cast<double>(bytes) / best / 1e6,
                static_cast<unsigned long long>(tally.first), tally.second);
  }
  return 0;
}
