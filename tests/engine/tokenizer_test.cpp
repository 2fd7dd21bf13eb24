// The tokenizer against hand-checked tables and a naive counter, at several
// chunk sizes so that words and letters cut by a chunk's end are caught.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/engine/textreader.h"
#include "core/engine/tokenizer.h"
#include "tests/support/files.h"

namespace quistrel::engine {
namespace {

using Table = std::map<std::string, std::uint64_t>;

constexpr std::size_t kChunkSizes[] = {1, 7, 64 * 1024};

struct Setting {
  ItemRules rules;
  std::string extended;
  std::string delimeters;
};

Setting with(ItemRules rules, std::string extended = "", std::string delimeters = ".,!?:;") {
  return Setting{rules, std::move(extended), std::move(delimeters)};
}

template <typename Counts>
std::uint64_t feedInChunks(std::string_view text, const Setting& setting, std::size_t chunk,
                           Counts& counts) {
  const WordChars chars(setting.extended, setting.delimeters);
  Tokenizer tokenizer(chars, setting.rules, counts);
  for (std::size_t at = 0; at < text.size(); at += chunk) tokenizer.feed(text.substr(at, chunk));
  tokenizer.finish();
  return tokenizer.runningWords();
}

// Also checks that a text's table, which single words reach on a path of
// their own (whole runs of ASCII and Cyrillic letters at a time), counts
// the same.
Table tokenize(std::string_view text, const Setting& setting, std::size_t chunk,
               std::uint64_t* running = nullptr) {
  ItemCounts counts;
  const std::uint64_t words = feedInChunks(text, setting, chunk, counts);
  if (running) *running = words;
  Table table;
  for (const auto& entry : counts.entries()) table[std::string(entry.key)] = entry.value;
  if (setting.rules.wordType == kItemWord) {
    TextCounts textCounts;
    EXPECT_EQ(feedInChunks(text, setting, chunk, textCounts), words);
    Table inTextTable;
    const CountedItems items = textCounts.take();
    for (const auto& item : items.entries()) inTextTable[std::string(item.key)] += item.value;
    EXPECT_EQ(inTextTable, table) << "counted in a text's table, chunk " << chunk;
  }
  return table;
}

// The plain reference: whole text, one code point at a time, ICU's own
// categories and lower-casing; words only.
Table naiveWords(std::string_view text, bool ignoreCase, std::uint64_t& running) {
  Table table;
  std::string word;
  running = 0;
  const auto flush = [&] {
    if (word.empty()) return;
    ++running;
    if (ignoreCase) {
      std::string lower;
      icu::UnicodeString::fromUTF8(word).toLower(icu::Locale::getRoot()).toUTF8String(lower);
      word = lower;
    }
    ++table[word];
    word.clear();
  };
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 cp;
    U8_NEXT(text.data(), i, length, cp);
    const int8_t type = cp < 0 ? int8_t{U_UNASSIGNED} : u_charType(cp);
    const bool letter = cp >= 0 && (u_isalpha(cp) || type == U_DECIMAL_DIGIT_NUMBER) &&
                        type != U_LETTER_NUMBER && type != U_OTHER_NUMBER;
    const bool mark =
        type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
    if (letter || (mark && !word.empty()))
      word.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    else
      flush();
  }
  flush();
  return table;
}

ItemRules rules(int wordType, int minLen, bool ignoreCase) {
  ItemRules r;
  r.wordType = wordType;
  r.minWordLen = minLen;
  r.ignoreCase = ignoreCase;
  return r;
}

struct Case {
  const char* name;
  std::string text;
  Setting setting;
  Table expected;
};

TEST(EngineTokenizerTest, HandCheckedTablesAtEveryChunkSize) {
  const std::vector<Case> cases = {
      {"case folded",
       "Дом дом ДОМ house House",
       with(rules(kItemWord, 1, true)),
       {{"дом", 3}, {"house", 2}}},
      {"case kept",
       "Дом дом house House",
       with(rules(kItemWord, 1, false)),
       {{"Дом", 1}, {"дом", 1}, {"house", 1}, {"House", 1}}},
      {"capitals past the first letter are folded too",
       "дОм доМ ДоМ hoUSe HOUSE ѐжиК Ѐжик ўЖ ЎЖ ѣТЬ ѢТЬ àB ÀB",
       with(rules(kItemWord, 1, true)),
       {{"дом", 3}, {"house", 2}, {"ѐжик", 2}, {"ўж", 2}, {"ѣть", 2}, {"àb", 2}}},
      {"yo stays yo",
       "Ёлка ёлка елка",
       with(rules(kItemWord, 1, true)),
       {{"ёлка", 2}, {"елка", 1}}},
      {"combining accent stays with its letter",
       "за\u0301мок замок \u0301ы",
       with(rules(kItemWord, 1, true)),
       {{"за\u0301мок", 1}, {"замок", 1}, {"ы", 1}}},
      {"full case mapping: final sigma", "ΟΔΟΣ", with(rules(kItemWord, 1, true)), {{"οδος", 1}}},
      {"digits and letters of other scripts",
       "1812 год 中文 𝐀b",
       with(rules(kItemWord, 1, false)),
       {{"1812", 1}, {"год", 1}, {"中文", 1}, {"𝐀b", 1}}},
      {"soft hyphens between letters are dropped, cut anywhere",
       "пере\u00ADнос Пере\u00AD\u00ADнос soft\u00ADware \u00ADнос пере\u00AD \u00AD",
       with(rules(2, 1, true)),
       {{"перенос перенос", 1}, {"перенос software", 1}, {"software нос", 1}, {"нос пере", 1}}},
      {"apostrophe separates", "don't", with(rules(kItemWord, 1, true)), {{"don", 1}, {"t", 1}}},
      {"extended symbols join words",
       "don't a-b",
       with(rules(kItemWord, 1, true), "'-"),
       {{"don't", 1}, {"a-b", 1}}},
      {"invalid bytes separate",
       "ab\xFF"
       "cd\xC3",
       with(rules(kItemWord, 1, true)),
       {{"ab", 1}, {"cd", 1}}},
      {"minimum length in letters",
       "a bb ccc за\u0301мок ёж Ежи ёжb",
       with(rules(kItemWord, 3, true)),
       {{"ccc", 1}, {"за\u0301мок", 1}, {"ежи", 1}, {"ёжb", 1}}},
      {"pairs inside syntagmas",
       "a b c. d e",
       with(rules(2, 1, true)),
       {{"a b", 1}, {"b c", 1}, {"d e", 1}}},
      {"a line end does not end a syntagma",
       "a b\nc",
       with(rules(2, 1, true)),
       {{"a b", 1}, {"b c", 1}}},
      {"an empty line ends a syntagma",
       "a b\n  \t\nc d",
       with(rules(2, 1, true)),
       {{"a b", 1}, {"c d", 1}}},
      {"triples",
       "Мы шли домой вечером",
       with(rules(3, 1, true)),
       {{"мы шли домой", 1}, {"шли домой вечером", 1}}},
      {"a short word spoils its runs", "a bb cc d", with(rules(2, 2, true)), {{"bb cc", 1}}},
      {"whole syntagmas",
       "Once upon a time. The end!\n\nNew  para\n",
       with(rules(kItemSyntagma, 1, true)),
       {{"once upon a time", 1}, {"the end", 1}, {"new para", 1}}},
      {"syntagma with a short word",
       "ab cd. e fg.",
       with(rules(kItemSyntagma, 2, true)),
       {{"ab cd", 1}}},
      {"delimiters set by the user",
       "a;b c",
       with(rules(kItemSyntagma, 1, true), "", ";"),
       {{"a", 1}, {"b c", 1}}},
      {"extended symbols win over delimiters",
       "a.b c",
       with(rules(kItemWord, 1, true), ".", "."),
       {{"a.b", 1}, {"c", 1}}},
      {"a Russian letter as a delimiter",
       "Уж ил",
       with(rules(kItemSyntagma, 1, true), "", "ж"),
       {{"у", 1}, {"ил", 1}}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : kChunkSizes) {
      EXPECT_EQ(tokenize(c.text, c.setting, chunk), c.expected) << c.name << ", chunk " << chunk;
    }
  }
}

// Texts made of pieces that stress the edges: letters of one to four bytes,
// combining marks, invalid bytes, blanks, punctuation and line ends.
std::string randomText(std::mt19937& random, std::size_t pieces) {
  static const std::vector<std::string> kPieces = {
      "a",  "Z", "q", "7", "ж",    "Ё",    "ё",        "Я",      "\u0301", "\u0483",
      "中", "𝐀", "ß", "İ", "Σ",    " ",    " ",        "\n",     "\n\n",   "\t",
      ".",  ",", "'", "-", "\xFF", "\xD0", "\xE2\x80", "\u00A0", "\u2014"};
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string text;
  for (std::size_t k = 0; k < pieces; ++k) text += kPieces[pick(random)];
  return text;
}

TEST(EngineTokenizerTest, AgreesWithNaiveCounterAtEveryChunkSize) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 40; ++round) {
    const std::string text = randomText(random, 600);
    for (bool ignoreCase : {true, false}) {
      std::uint64_t expectedRunning = 0;
      const Table expected = naiveWords(text, ignoreCase, expectedRunning);
      for (std::size_t chunk : kChunkSizes) {
        std::uint64_t running = 0;
        const Setting setting = with(rules(kItemWord, 1, ignoreCase));
        EXPECT_EQ(tokenize(text, setting, chunk, &running), expected)
            << "round " << round << ", chunk " << chunk << ", ignore case " << ignoreCase;
        EXPECT_EQ(running, expectedRunning);
      }
    }
  }
}

// ASCII extended symbols are taken with the letters, 64 bytes at a time,
// when single words are counted in a text's table: there each text must
// count as it does character by character (tokenize() compares the two),
// whatever the symbols, the minimum length and the letter case.
TEST(EngineTokenizerTest, ExtendedSymbolsCountTheSameOnEveryPath) {
  std::mt19937 random(20261214);
  for (const char* extended : {"-", "'-", "-'_#", "-'_#@", "-\u00AB"}) {
    for (int round = 0; round < 8; ++round) {
      const std::string text =
          randomText(random, 400) + " a-b 'Кот' _y_ #z@ --- Ёж-Ёж «x» " + randomText(random, 400);
      for (bool ignoreCase : {true, false})
        for (std::size_t chunk : kChunkSizes)
          tokenize(text, with(rules(kItemWord, round % 3, ignoreCase), extended), chunk);
    }
  }
}

// Long words of Cyrillic letters (every letter of U+0400..U+047F:
// capitals, small letters and the old ones in turn) or of ASCII letters and
// digits, taken many bytes at a time, cut by what ends or spoils such a
// run: blanks, punctuation, a lead byte without its follower, a combining
// mark, a letter of the other alphabet.
TEST(EngineTokenizerTest, LongWordsAgreeWithNaiveCounter) {
  std::mt19937 random(20261213);
  std::vector<std::string> cyrillic;
  for (char32_t cp = 0x400; cp < 0x480; ++cp) {
    std::string letter;
    icu::UnicodeString(static_cast<UChar32>(cp)).toUTF8String(letter);
    cyrillic.push_back(letter);
  }
  std::vector<std::string> ascii;
  for (const char* range : {"09", "AZ", "az"})
    for (char c = range[0]; c <= range[1]; ++c) ascii.emplace_back(1, c);
  const std::vector<std::string> breaks = {" ", "\n", "\xD0",   "\xD0z", "\u0483",
                                           "x", "ж",  "\u00A0", "@",     "_"};
  std::uniform_int_distribution<int> percent(0, 99);
  for (int round = 0; round < 20; ++round) {
    // The capitals: U+0400..U+042F, or A..Z after the digits.
    const bool inCyrillic = round % 4 < 2;
    const std::vector<std::string>& letters = inCyrillic ? cyrillic : ascii;
    const std::size_t firstCapital = inCyrillic ? 0 : 10, capitalCount = inCyrillic ? 48 : 26;
    // Mostly small letters, so that a word's only capital may lie anywhere in it.
    const int capitals = round % 2 == 0 ? 2 : 30;
    std::string text;
    for (int k = 0; k < 3000; ++k) {
      const int roll = percent(random);
      const std::size_t pick = random();
      if (roll < 7) {
        text += breaks[pick % breaks.size()];
      } else if (roll < 7 + capitals) {
        text += letters[pick % letters.size()];
      } else {
        const std::size_t small = pick % (letters.size() - capitalCount);
        text += letters[small < firstCapital ? small : small + capitalCount];
      }
    }
    for (bool ignoreCase : {true, false}) {
      std::uint64_t expectedRunning = 0;
      const Table expected = naiveWords(text, ignoreCase, expectedRunning);
      for (std::size_t chunk : kChunkSizes) {
        std::uint64_t running = 0;
        EXPECT_EQ(tokenize(text, with(rules(kItemWord, 1, ignoreCase)), chunk, &running), expected)
            << "round " << round << ", chunk " << chunk << ", ignore case " << ignoreCase;
        EXPECT_EQ(running, expectedRunning);
      }
    }
  }
}

// Words are read many bytes at a time: a word of any length at the very end
// of the bytes fed, in a block of its own size on the heap, is read within
// it (the sanitizer build sees a byte read beyond) and counted whole.
TEST(EngineTokenizerTest, WordsAtTheEndOfTheBytesFedAreReadWithinThem) {
  const WordChars chars("", ".,!?:;");
  for (const char* letter : {"Ж", "ж", "Q", "q", "7"}) {
    for (std::size_t letters = 1; letters <= 40; ++letters) {
      std::string word;
      for (std::size_t k = 0; k < letters; ++k) word += k == 0 ? letter : "ы";
      for (const std::string& text : {word, "а " + word + " ", std::string(70, ' ') + word + " "}) {
        const auto block = std::make_unique<char[]>(text.size());
        std::memcpy(block.get(), text.data(), text.size());
        TextCounts counts;
        Tokenizer tokenizer(chars, rules(kItemWord, 1, true), counts);
        tokenizer.feed(std::string_view(block.get(), text.size()));
        tokenizer.finish();
        Table table;
        const CountedItems items = counts.take();
        for (const auto& item : items.entries()) table[std::string(item.key)] += item.value;
        std::uint64_t running = 0;
        EXPECT_EQ(table, naiveWords(text, true, running)) << letters << " letters: " << text;
      }
    }
  }
}

TEST(EngineTokenizerTest, EndlessWordIsCutInsteadOfHeldWhole) {
  const std::string text(Tokenizer::kMaxCarry * 3, 'x');
  std::uint64_t running = 0;
  const Table table = tokenize(text, with(rules(kItemWord, 1, true)), 64 * 1024, &running);
  EXPECT_GE(running, 3u);
  std::size_t letters = 0;
  for (const auto& [word, count] : table) letters += word.size() * count;
  EXPECT_EQ(letters, text.size());
}

// Reading files in blocks: UTF-8 letters and single-byte pages give the
// same table whatever the block size.
TEST(EngineTokenizerTest, FileBlocksOfAnySizeGiveTheSameTable) {
  test::TempFolder folder;
  const std::string words = "Съешь же ещё этих мягких французских булок, да выпей чаю. Ёж!\n";
  std::string repeated;
  for (int k = 0; k < 50; ++k) repeated += words;
  const std::string utf8 = folder.file("u.txt", repeated);
  const std::string win = folder.file("w.txt", fromUtf8(repeated, CodePage::Windows1251));
  const Setting setting = with(rules(kItemWord, 1, true));
  const Table expected = tokenize(repeated, setting, repeated.size());
  ASSERT_EQ(expected.at("ещё"), 50u);
  for (const auto& [path, page] :
       {std::pair{utf8, CodePage::Utf8}, std::pair{win, CodePage::Windows1251}}) {
    for (std::size_t block : kChunkSizes) {
      const WordChars chars(setting.extended, setting.delimeters);
      ItemCounts counts;
      Tokenizer tokenizer(chars, setting.rules, counts);
      ASSERT_FALSE(readText(path, TextFormat{page, Reading::Fixed, false, 0}, TextRange{}, block,
                            tokenizer));
      tokenizer.finish();
      Table table;
      for (const auto& entry : counts.entries()) table[std::string(entry.key)] = entry.value;
      EXPECT_EQ(table, expected) << path << ", block " << block;
    }
  }
}

}  // namespace
}  // namespace quistrel::engine
