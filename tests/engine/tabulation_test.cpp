// Whole runs over small hand-checked fixtures: item types, orders, top mode,
// templates, exclusion operations, code pages, letter case, unreadable texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/engine/tabulation.h"
#include "core/text/codepage.h"
#include "tabulation_rows.h"
#include "tests/support/files.h"
#include "tests/support/utf16.h"

namespace quistrel::engine {
namespace {

using testing::Rows;
using testing::rowsOf;

// Each test starts from three small texts in a temporary folder and a request set to UTF-8 input
// with items listed in order of first occurrence; a test changes request_ and then calls run() as
// often as it needs.
class EngineTabulationTest : public ::testing::Test {
 protected:
  EngineTabulationTest() {
    // Input: two texts; exclusions: one.
    first_ = folder_.file("first.txt", "Дом дом house. Кот дом!\n\nHouse кот");
    // Seven distinct words, each met once; ёлка, ель and еда check that ё sorts and matches apart
    // from е.
    second_ = folder_.file("second.txt", "ёлка ель еда жук яма apple кот");
    // кот and жук also occur in second_, while mouse occurs in neither input text.
    excluded_ = folder_.file("excluded.txt", "кот жук mouse");
    request_.options.CodePage = "UTF8";
    request_.options.Order = kOrderNone;
  }

  // Only the input and exclusion lists are replaced on each call, so options and templates set
  // earlier in a test carry over to every later run in it.
  Rows run(std::vector<std::string> inputs, std::vector<std::string> exclusions = {}) {
    request_.inputFiles = std::move(inputs);
    request_.exclusionFiles = std::move(exclusions);
    // The null callback asks for no per-text reports; only the finished table is turned into rows.
    return rowsOf(tabulate(request_, nullptr));
  }

  test::TempFolder folder_;
  std::string first_, second_, excluded_;
  RunRequest request_;
};

TEST_F(EngineTabulationTest, ItemTypes) {
  // With letter case ignored, first_ gives дом three times (Дом, дом, дом), house twice (house,
  // House) and кот twice, listed in the order each was first met.
  EXPECT_EQ(run({first_}), (Rows{{"дом", 3}, {"house", 2}, {"кот", 2}}));
  request_.options.WordType = 2;
  // Pairs never cross a syntagma's end: "Дом дом house" gives two pairs, while "Кот дом" and
  // "House кот", cut off by "!" and the empty line, give one each.
  EXPECT_EQ(run({first_}),
            (Rows{{"дом дом", 1}, {"дом house", 1}, {"кот дом", 1}, {"house кот", 1}}));
  request_.options.WordType = kItemSyntagma;
  // A whole syntagma is one item, so the same three spans become three items met once each.
  EXPECT_EQ(run({first_}), (Rows{{"дом дом house", 1}, {"кот дом", 1}, {"house кот", 1}}));
  request_.options.WordType = -4;  // taken as words
  EXPECT_EQ(run({first_}).size(), 3u);
}

TEST_F(EngineTabulationTest, LetterCase) {
  // With case kept, дом is counted apart from Дом, and the listing follows first occurrence: Дом,
  // дом, house, Кот, House, кот.
  request_.options.IgnoreCase = false;
  EXPECT_EQ(run({first_}),
            (Rows{{"Дом", 1}, {"дом", 2}, {"house", 1}, {"Кот", 1}, {"House", 1}, {"кот", 1}}));
}

TEST_F(EngineTabulationTest, Orders) {
  request_.options.Order = kOrderAlphabetical;  // ё right after е; Cyrillic before Latin
  EXPECT_EQ(
      run({second_}),
      (Rows{
          {"еда", 1}, {"ель", 1}, {"ёлка", 1}, {"жук", 1}, {"кот", 1}, {"яма", 1}, {"apple", 1}}));
  request_.options.Order = 7;  // any other value: alphabetical
  EXPECT_EQ(run({second_}).front().first, "еда");
  request_.options.Order = kOrderFrequency;  // by frequency, ties alphabetical
  // кот reaches 3 as two occurrences in first_ plus one in second_; дом and кот tie at 3 and so
  // keep alphabetical order, as do the six items met once.
  EXPECT_EQ(run({first_, second_}), (Rows{{"дом", 3},
                                          {"кот", 3},
                                          {"house", 2},
                                          {"еда", 1},
                                          {"ель", 1},
                                          {"ёлка", 1},
                                          {"жук", 1},
                                          {"яма", 1},
                                          {"apple", 1}}));
  request_.options.Order = kOrderNone;  // first occurrence across texts in their order
  EXPECT_EQ(run({second_, first_}).front().first, "ёлка");
}

TEST_F(EngineTabulationTest, TopModeAndMinimumFrequency) {
  request_.options.Order = kOrderFrequency;
  // With frequency order, a positive top mode keeps that many rows from the head of the table and
  // a negative one keeps as many from its tail.
  request_.options.TopMode = 2;
  EXPECT_EQ(run({first_, second_}), (Rows{{"дом", 3}, {"кот", 3}}));
  request_.options.TopMode = -2;
  EXPECT_EQ(run({first_, second_}), (Rows{{"яма", 1}, {"apple", 1}}));
  // A limit larger than the table, here 100 against nine items, keeps every row.
  request_.options.TopMode = 100;
  EXPECT_EQ(run({first_, second_}).size(), 9u);
  request_.options.TopMode = 0;
  // Top mode 0 applies no limit; the minimum frequency of 2 then drops the six items met once.
  request_.options.MinWordFreq = 2;
  EXPECT_EQ(run({first_, second_}), (Rows{{"дом", 3}, {"кот", 3}, {"house", 2}}));
}

TEST_F(EngineTabulationTest, Templates) {
  struct Case {
    const char* name;
    std::vector<std::string> templates;
    bool ignoreCase;
    Rows expected;
  };
  // Expected rows follow the order of second_, not the order of the templates; ёлка fails "е*"
  // because ё is a letter of its own, "%" stands for several letters as "*" does, and "?" and "_"
  // each stand for one.
  const std::vector<Case> cases = {
      {"star", {"е*"}, true, {{"ель", 1}, {"еда", 1}}},
      {"percent", {"%а"}, true, {{"ёлка", 1}, {"еда", 1}, {"яма", 1}}},
      {"question mark and underscore", {"?ук", "е_а"}, true, {{"еда", 1}, {"жук", 1}}},
      {"plain template and word forms match equal items",
       {"ЯМА", "кот", "apple"},
       true,
       {{"яма", 1}, {"apple", 1}, {"кот", 1}}},
      {"case kept: template must match case", {"ЯМА", "яма"}, false, {{"яма", 1}}},
      {"only wildcards",
       {"*"},
       true,
       {{"ёлка", 1}, {"ель", 1}, {"еда", 1}, {"жук", 1}, {"яма", 1}, {"apple", 1}, {"кот", 1}}},
      {"no match", {"zzz"}, true, {}},
  };
  // Templates and letter case are both set on every pass, so no case inherits the previous one's
  // settings.
  for (const Case& c : cases) {
    request_.templates = c.templates;
    request_.options.IgnoreCase = c.ignoreCase;
    EXPECT_EQ(run({second_}), c.expected) << c.name;
  }
}

TEST_F(EngineTabulationTest, ExclusionOperations) {
  struct Case {
    int operation;
    bool xquery;
    std::vector<std::string> templates;
    Rows expected;
  };
  // With excluded_ holding кот, жук and mouse: operation 0 removes the shared items, 1 keeps only
  // them, 2 joins both sets and sums counts (жук and кот become 2, mouse is added), 3 lists the
  // input alone, and -1 gives the same rows as 0.
  const std::vector<Case> cases = {
      {0, false, {}, {{"ёлка", 1}, {"ель", 1}, {"еда", 1}, {"яма", 1}, {"apple", 1}}},
      {1, false, {}, {{"жук", 1}, {"кот", 1}}},
      {2,
       false,
       {},
       {{"ёлка", 1},
        {"ель", 1},
        {"еда", 1},
        {"жук", 2},
        {"яма", 1},
        {"apple", 1},
        {"кот", 2},
        {"mouse", 1}}},
      {3,
       false,
       {},
       {{"ёлка", 1}, {"ель", 1}, {"еда", 1}, {"жук", 1}, {"яма", 1}, {"apple", 1}, {"кот", 1}}},
      // Templates: without XQuery the exclusions set is read whole.
      {2, false, {"к*"}, {{"жук", 1}, {"кот", 2}, {"mouse", 1}}},
      {2, true, {"к*"}, {{"кот", 2}}},
      {0, true, {"ж*", "к*"}, {}},
      {-1,
       false,
       {},
       {{"ёлка", 1}, {"ель", 1}, {"еда", 1}, {"яма", 1}, {"apple", 1}}},  // as subtraction
  };
  // XQuery decides whether templates filter the exclusions too: without it к* leaves only кот of
  // the input but all of excluded_ is joined; with it only кот is joined, giving 2, and
  // subtracting ж* and к* leaves nothing.
  for (const Case& c : cases) {
    request_.options.XOperation = c.operation;
    request_.options.XQuery = c.xquery;
    request_.templates = c.templates;
    EXPECT_EQ(run({second_}, {excluded_}), c.expected)
        << "operation " << c.operation << " xquery " << c.xquery;
  }
}

TEST_F(EngineTabulationTest, CodePagesGiveTheSameTable) {
  const std::string sentence = "Съешь же ещё этих мягких французских булок. ЁЖ ёж\n";
  // The UTF-8 reading is the reference: eight distinct words, since ЁЖ and ёж fold to one item.
  const Rows expected = [&] {
    request_.options.CodePage = "UTF8";
    return run({folder_.file("utf8.txt", sentence)});
  }();
  ASSERT_EQ(expected.size(), 8u);
  const std::vector<std::pair<const char*, CodePage>> pages = {
      {"WIN", CodePage::Windows1251}, {"KOI8", CodePage::Koi8R}, {"DOS", CodePage::Cp866}};
  for (const auto& [setting, page] : pages) {
    request_.options.CodePage = setting;
    // The same sentence re-encoded in the named single-byte page must give rows identical to the
    // UTF-8 reading.
    EXPECT_EQ(run({folder_.file(std::string(setting) + ".txt", fromUtf8(sentence, page))}),
              expected)
        << setting;
    // A UTF-8 text is recognised whatever the setting.
    EXPECT_EQ(run({folder_.file("utf8.txt", sentence)}), expected) << setting;
  }
  // With the ASCII setting, a Windows-1251 file still reads as the reference table.
  request_.options.CodePage = "ASCII";
  EXPECT_EQ(run({folder_.file("win.txt", fromUtf8(sentence, CodePage::Windows1251))}), expected);
  // A UTF-16 file without a byte-order mark is recognised in both byte orders.
  for (const bool bigEndian : {false, true})
    EXPECT_EQ(run({folder_.file("utf16.txt", test::utf16Bytes(sentence, bigEndian, false))}),
              expected)
        << "UTF-16 without a byte-order mark, big endian " << bigEndian;
}

// A soft hyphen is invisible: between letters it joins them, elsewhere it
// belongs to no word. In Windows-1251 it is the byte 0xAD.
TEST_F(EngineTabulationTest, SoftHyphensInsideWordsAreDropped) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* codePage;
    Rows expected;
  };
  // In plain.txt two soft hyphens in a row still join the halves; in edges.txt hyphens at a word's
  // start or end or standing alone are dropped; in page.htm the named and numeric entities, even
  // wrapped in a <b> tag, join like the character itself.
  const std::vector<Case> cases = {
      {"plain.txt",
       "пере\u00ADнос, Пере\u00AD\u00ADнос. hy\u00ADphen\n",
       "UTF8",
       {{"перенос", 2}, {"hyphen", 1}}},
      {"edges.txt",
       "\u00ADнос пере\u00AD \u00AD пере\u00AD нос\n",
       "UTF8",
       {{"нос", 2}, {"пере", 2}}},
      {"win.txt",
       fromUtf8("пере\u00ADнос \u00ADнос", CodePage::Windows1251),
       "WIN",
       {{"перенос", 1}, {"нос", 1}}},
      {"page.htm",
       "<p>пере&shy;нос пере&#173;нос пере<b>&shy;</b>нос &shy;нос</p>",
       "UTF8",
       {{"перенос", 3}, {"нос", 1}}},
  };
  for (const Case& c : cases) {
    request_.options.CodePage = c.codePage;
    EXPECT_EQ(run({folder_.file(c.name, c.bytes)}), c.expected) << c.name;
  }
  // Where the project makes it a word character, it stays in the word.
  request_.options.CodePage = "UTF8";
  request_.options.ExtendedSymbols = "\u00AD";
  // Made an extended symbol, the soft hyphen is kept inside the item, so it differs from перенос.
  EXPECT_EQ(run({folder_.file("kept.txt", "пере\u00ADнос")}), (Rows{{"пере\u00ADнос", 1}}));
}

TEST_F(EngineTabulationTest, UnreadableTextsAreReportedAndTheRestCounted) {
  // A subfolder holding one file, passed below as though it were a text.
  const std::string folderText = (folder_.path() / "sub").string();
  folder_.file("sub/x.txt", "");
  // Five inputs: a readable text, a missing file, a folder, an empty file and a binary one.
  request_.inputFiles = {first_, (folder_.path() / "missing.txt").string(), folderText,
                         folder_.file("empty.txt", ""),
                         folder_.file("binary.bin", std::string("\0\1\2\x1B\x7F", 5))};
  request_.exclusionFiles = {excluded_};
  std::vector<TextReport> reports;
  const Tabulation tabulation =
      tabulate(request_, [&](const TextReport& r) { reports.push_back(r); });
  // Five reports for the inputs in their order, then one for the exclusion file.
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_TRUE(reports[0].read);
  EXPECT_FALSE(reports[1].read);
  EXPECT_NE(reports[1].error.find("No such file"), std::string::npos);
  EXPECT_FALSE(reports[2].read);
  EXPECT_TRUE(reports[3].read);
  EXPECT_TRUE(reports[4].read);
  EXPECT_EQ(reports[5].set, TextSet::Exclusions);
  // Three texts count as read (first_, the empty file and the binary one), and only first_'s seven
  // words are running words.
  EXPECT_EQ(tabulation.textsRead[0], 3u);
  EXPECT_EQ(tabulation.runningWords[0], 7u);
  // кот, listed in the exclusions, is removed, and the binary file adds no item.
  EXPECT_EQ(rowsOf(tabulation), (Rows{{"дом", 3}, {"house", 2}}));
}

// Small texts are counted a batch at a time: each text is still reported in
// its place, and items keep the order of their first occurrence, beside a
// missing text and a large one counted in parts, however many workers count.
TEST_F(EngineTabulationTest, ManySmallTextsAreReportedAndCountedInOrder) {
  std::string big;
  for (int k = 0; k < 300; ++k) big += "большой текст " + std::to_string(k) + "\n";
  std::vector<std::string> inputs;
  // w0 and общее come first because the first text holds both; общее then counts once in each of
  // the 98 small texts read, that is 100 less the missing and the big one.
  Rows expected = {{"w0", 1}, {"общее", 98}};
  for (int k = 0; k < 100; ++k) {
    // The missing text at 40 and the big one at 60 sit among small texts, so their reports and
    // items must land in their places.
    if (k == 40) {
      inputs.push_back((folder_.path() / "missing.txt").string());
    } else if (k == 60) {
      inputs.push_back(folder_.file("big.txt", big));
      // The big text has 300 lines of three words: большой and текст 300 times and each number
      // once, 900 running words, listed after w59 and before w61.
      expected.push_back({"большой", 300});
      expected.push_back({"текст", 300});
      for (int n = 0; n < 300; ++n) expected.push_back({std::to_string(n), 1});
    } else {
      const std::string word = "w" + std::to_string(k);
      inputs.push_back(folder_.file(word + ".txt", word + " общее"));
      if (k > 0) expected.push_back({word, 1});
    }
  }
  request_.inputFiles = inputs;
  // A part size of 1024 bytes splits the big text, over 8 KB, into many parts, while each small
  // text is far below it.
  request_.partSize = 1024;
  for (unsigned threads : {1u, 2u, 3u}) {
    request_.threads = threads;
    std::vector<TextReport> reports;
    const Tabulation tabulation =
        tabulate(request_, [&](const TextReport& r) { reports.push_back(r); });
    // The same rows must come out for one, two and three workers.
    EXPECT_EQ(rowsOf(tabulation), expected) << threads << " threads";
    ASSERT_EQ(reports.size(), inputs.size());
    for (std::size_t k = 0; k < reports.size(); ++k) {
      EXPECT_EQ(reports[k].path, inputs[k]);
      EXPECT_EQ(reports[k].read, k != 40) << reports[k].path;
      EXPECT_EQ(reports[k].runningWords, k == 40 ? 0u : k == 60 ? 900u : 2u) << reports[k].path;
    }
  }
}

TEST_F(EngineTabulationTest, LargeTextsCountedInPartsAgreeWithWholeReading) {
  std::string text;
  for (int k = 0; k < 400; ++k)
    text += "Мороз и солнце; день чудесный! word" + std::to_string(k % 37) + "\n";
  const std::string path = folder_.file("big.txt", text);
  request_.options.Order = kOrderNone;
  // This whole reading is the reference that every split reading must match exactly, order
  // included.
  request_.partSize = 0;  // never split
  const Rows whole = run({path});
  for (unsigned threads : {1u, 2u, 3u}) {
    // Part sizes from about one line up to many lines, each with a 100-byte read block, must all
    // reproduce the whole reading.
    for (std::uint64_t part : {64u, 1000u, 4096u}) {
      request_.threads = threads;  // the parts of a text are made as many for each worker
      request_.partSize = part;
      request_.blockSize = 100;
      EXPECT_EQ(run({path}), whole) << "part " << part << ", threads " << threads;
    }
  }
}

TEST_F(EngineTabulationTest, HtmlTextsInEitherEncodingGiveTheSameTable) {
  const std::string corpus = QUISTREL_CORPUS_DIR "/legacy/";
  // KOI8 is set against both files, so matching rows show that the charset declared in each page
  // was used instead.
  request_.options.CodePage = "KOI8";  // the declared charset wins
  // The Windows-1251 copy lost the French accents, so only Russian items are compared.
  const auto russian = [](Rows rows) {
    std::erase_if(rows,
                  [](const auto& row) { return static_cast<unsigned char>(row.first[0]) < 0xD0; });
    return rows;
  };
  const Rows win = russian(run({corpus + "pikovaya-cp1251.htm"}));
  const Rows utf8 = russian(run({corpus + "pikovaya-utf8.html"}));
  EXPECT_EQ(win, utf8);
  EXPECT_GT(win.size(), 1000u);
  // Words met only inside comments, scripts and styles must not be counted.
  for (const auto& [item, count] : win) {
    EXPECT_NE(item, "комментарий");  // inside a comment
    EXPECT_NE(item, "var");          // inside a script
    EXPECT_NE(item, "margin");       // inside a style
  }
  EXPECT_FALSE(win.empty());
}

}  // namespace
}  // namespace quistrel::engine
