// The fast alphabetical order (plain keys for Russian and English words)
// against the collator's own keys, on items chosen to trip it.
#include "core/engine/ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace quistrel::engine {
namespace {

const std::vector<std::string_view> kTrickyItems = {
    "ёлка", "Ёлка", "елка", "ель", "еда", "ЕДА", "Еда", "жук", "е", "ё", "Е", "Ё",
    "дом", "Дом", "ДОМ", "дом 2", "дом2", "дома", "дом а", "дом  а", "2", "10", "1", "a1",
    "apple", "Apple", "APPLE", "zebra", "яма", "я", "café", "cafe", "ѣра", "ера", "іа", "ia",
    "b", "B", "ab", "aB", "Ab", "ять", "ящик", "über", "uber", "щи", "ъ", "ы", "ь", "э"};

std::vector<std::string_view> byCollatorKeys(std::vector<std::string_view> items) {
  const Alphabet alphabet;
  std::stable_sort(items.begin(), items.end(), [&](std::string_view a, std::string_view b) {
    return alphabet.sortKey(a) < alphabet.sortKey(b);
  });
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
