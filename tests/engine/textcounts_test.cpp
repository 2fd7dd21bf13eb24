// A text's own table: every item listed with its count in the order first
// seen, keys told apart whatever byte they differ in, and a full table
// listed and started afresh without losing or mixing counts.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/textcounts.h"

namespace quistrel::engine {
namespace {

using Listed = std::vector<std::pair<std::string, std::uint64_t>>;

Listed listOf(const CountedItems& items) {
  Listed listed;
  for (const CountedItems::Item& item : items.entries()) {
    EXPECT_EQ(item.hash, hashItem(item.key)) << item.key;
    listed.emplace_back(std::string(item.key), item.value);
  }
  return listed;
}

Listed count(TextCounts& counts, const std::vector<std::string>& words) {
  for (const std::string& word : words) counts.add(word);
  return listOf(counts.take());
}

// Each item once, in the order first seen, with its count.
Listed firstSeen(const std::vector<std::string>& words) {
  Listed listed;
  std::map<std::string, std::size_t> at;
  for (const std::string& word : words) {
    const auto [place, added] = at.emplace(word, listed.size());
    if (added) listed.emplace_back(word, 0);
    ++listed[place->second].second;
  }
  return listed;
}

// Keys of every length up to well past what a slot holds, and beside each
// the same key with one byte changed, at every place: a key differing only
// in its last byte, its 9th or 17th, or past the 24th must stay apart.
TEST(EngineTextCountsTest, KeysDifferingInAnyOneByteStayApart) {
  std::vector<std::string> keys;
  const std::string letters = "абвгдежзийклмнопрстуфхцчшщъыьэюя";  // two bytes each
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string key;
    for (std::size_t k = 0; k < length; ++k) key.push_back(static_cast<char>('a' + k % 26));
    keys.push_back(key);
    for (std::size_t k = 0; k < length; ++k) {
      std::string changed = key;
      changed[k] = 'Z';
      keys.push_back(changed);
    }
    keys.push_back(letters.substr(0, length % 2 ? length + 1 : length));
  }
  std::mt19937 random(7);
  std::vector<std::string> words;
  for (int k = 0; k < 20000; ++k) words.push_back(keys[random() % keys.size()]);
  TextCounts counts;
  EXPECT_EQ(count(counts, words), firstSeen(words));
}

// A full table is listed as it stands and the text goes on in an empty one:
// an item met again after that is listed again, after everything before.
TEST(EngineTextCountsTest, AFullTableIsListedAndStartedAfresh) {
  struct Case {
    std::size_t mostItems;
    std::vector<std::string> words;
    Listed listed;
  };
  const std::vector<Case> cases = {
      {2, {"a", "b", "a", "c", "a"}, {{"a", 2}, {"b", 1}, {"c", 1}, {"a", 1}}},
      {1, {"x", "x", "y", "x"}, {{"x", 2}, {"y", 1}, {"x", 1}}},
      {2,
       {"a word far longer than a slot holds", "b", "a word far longer than a slot holds", "c",
        "a word far longer than a slot holds"},
       {{"a word far longer than a slot holds", 2},
        {"b", 1},
        {"c", 1},
        {"a word far longer than a slot holds", 1}}},
  };
  for (const Case& c : cases) {
    TextCounts counts(c.mostItems);
    EXPECT_EQ(count(counts, c.words), c.listed) << "at most " << c.mostItems;
  }
}

// The table grows over a large text and is kept for the next: the next
// text starts with nothing counted, and a large text with more distinct
// items than the table holds loses none of its counts.
TEST(EngineTextCountsTest, TextsAfterALargeOneStartEmpty) {
  std::vector<std::string> large;
  for (int k = 0; k < 3 * 5000; ++k) large.push_back("слово" + std::to_string(k % 5000));
  TextCounts counts(4096);
  std::map<std::string, std::uint64_t> sums;
  for (const auto& [key, value] : count(counts, large)) sums[key] += value;
  EXPECT_EQ(sums.size(), 5000u);
  for (const auto& [key, sum] : sums) EXPECT_EQ(sum, 3u) << key;
  const std::vector<std::string> small = {"слово1", "дом", "слово1"};
  EXPECT_EQ(count(counts, small), firstSeen(small));
  EXPECT_EQ(count(counts, {}), Listed{});
}

// However large the text was expected to be, and then is, its items are
// listed as counted: a table sized too small grows word by word (moving
// long keys too), one sized too large is used as it is, and each text
// after it starts empty.
TEST(EngineTextCountsTest, ATableSizedForAnyTextCountsTheSame) {
  std::vector<std::string> words;
  for (int k = 0; k < 30000; ++k) {
    const int item = (k * 7919) % 12000;  // each met two or three times
    words.push_back((item % 7 == 0 ? "a word longer than a slot holds, number " : "слово") +
                    std::to_string(item));
  }
  const std::vector<std::string> next = {"дом", "a word longer than a slot holds, number 5", "дом"};
  TextCounts counts(1 << 14);
  for (const std::uint64_t bytes :
       {std::uint64_t{0}, std::uint64_t{1} << 40, std::uint64_t{50000}}) {
    SCOPED_TRACE(bytes);
    counts.expect(bytes);
    EXPECT_EQ(count(counts, words), firstSeen(words));
    counts.expect(bytes);
    EXPECT_EQ(count(counts, next), firstSeen(next));
  }
}

}  // namespace
}  // namespace quistrel::engine
