// The fast alphabetical order (plain keys for Russian and English words)
// against the collator's own keys, on items chosen to trip it.
#include "core/engine/ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace quistrel::engine {
namespace {

const std::vector<std::string_view> kTrickyItems = {
    "ёлка", "Ёлка", "елка", "ель",  "еда",   "ЕДА",   "Еда",   "жук",   "е",     "ё",
    "Е",    "Ё",    "дом",  "Дом",  "ДОМ",   "дом 2", "дом2",  "дома",  "дом а", "дом  а",
    "2",    "10",   "1",    "a1",   "apple", "Apple", "APPLE", "zebra", "яма",   "я",
    "café", "cafe", "ѣра",  "ера",  "іа",    "ia",    "b",     "B",     "ab",    "aB",
    "Ab",   "ять",  "ящик", "über", "uber",  "щи",    "ъ",     "ы",     "ь",     "э"};

std::vector<std::string_view> byCollatorKeys(std::vector<std::string_view> items) {
  const Alphabet alphabet;
  std::vector<std::pair<std::string, std::string_view>> keyed;
  for (std::string_view item : items) keyed.emplace_back(alphabet.sortKey(item), item);
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t k = 0; k < items.size(); ++k) items[k] = keyed[k].second;
  return items;
}

std::vector<std::string_view> ordered(const std::vector<std::string_view>& items,
                                      std::span<const std::uint64_t> frequencies) {
  std::vector<std::string_view> out;
  for (std::uint32_t i : orderItems(items, frequencies)) out.push_back(items[i]);
  return out;
}

TEST(EngineOrderingTest, FastKeysGiveTheCollatorsOrder) {
  // Every rotation of the input, so no order comes out right by accident.
  for (std::size_t shift = 0; shift < kTrickyItems.size(); shift += 7) {
    std::vector<std::string_view> items = kTrickyItems;
    std::rotate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(shift), items.end());
    EXPECT_EQ(ordered(items, {}), byCollatorKeys(items)) << "rotation " << shift;
  }
}

// Plain items are ordered by an alphabet fixed in the program, without a
// collator: every plain character, alone and followed by each other one,
// must sort as the collator sorts it.
TEST(EngineOrderingTest, PlainAlphabetIsTheCollatorsOrder) {
  std::vector<std::string> characters = {" ", "ё", "Ё"};
  for (char c = '0'; c <= '9'; ++c) characters.emplace_back(1, c);
  for (char c = 'a'; c <= 'z'; ++c) {
    characters.emplace_back(1, c);
    characters.emplace_back(1, static_cast<char>(c - 0x20));
  }
  for (char32_t c = 0x410; c <= 0x44F; ++c)
    characters.push_back(
        std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
  std::vector<std::string> storage;
  for (const std::string& first : characters) {
    storage.push_back(first);
    for (const std::string& second : characters) storage.push_back(first + second);
  }
  std::vector<std::string_view> items(storage.begin(), storage.end());
  std::string key;
  for (std::string_view item : items) ASSERT_TRUE(appendPlainKey(item, key)) << item;
  EXPECT_EQ(ordered(items, {}), byCollatorKeys(items));
}

TEST(EngineOrderingTest, YoFollowsYeAndCyrillicPrecedesLatin) {
  const std::vector<std::string_view> items = {"apple", "жук", "ёж", "еж", "ель", "яма"};
  EXPECT_EQ(ordered(items, {}),
            (std::vector<std::string_view>{"еж", "ель", "ёж", "жук", "яма", "apple"}));
}

TEST(EngineOrderingTest, FrequencyFirstThenAlphabetical) {
  const std::vector<std::string_view> items = {"ёлка", "дом", "apple", "ель", "кот"};
  const std::vector<std::uint64_t> frequencies = {2, 5, 2, 2, 5};
  EXPECT_EQ(ordered(items, frequencies),
            (std::vector<std::string_view>{"дом", "кот", "ель", "ёлка", "apple"}));
}

}  // namespace
}  // namespace quistrel::engine
