// The concordance's lines against a plain search of the same texts: as many
// lines as occurrences, each with the text around it; texts read as the
// engine reads them (code pages, pages, word rules).
#include "core/concordance/concordance.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/engine/tabulation.h"
#include "core/markup/item_matcher.h"
#include "core/markup/markup.h"
#include "tests/support/files.h"

namespace quistrel::concordance {
namespace {

using test::readFile;
using test::TempFolder;

struct Found {
  std::string left, item, right;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "[" << f.left << "|" << f.item << "|" << f.right << "]";
}

// Runs the search over `texts` and keeps every line it hands over; the sink always returns true,
// so the search is never stopped early.
std::vector<Line> linesOf(const std::vector<std::string>& texts, const Query& query) {
  std::vector<Line> lines;
  findOccurrences(texts, query, [&](const Line& line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

// Keeps only the three context strings of each line, so a comparison with the plain search ignores
// the text index, position and occurrence number.
std::vector<Found> contextsOf(const std::vector<Line>& lines) {
  std::vector<Found> found;
  for (const Line& line : lines) found.push_back({line.left, line.item, line.right});
  return found;
}

// ASCII blanks and line ends as one blank: the fixtures use no others.
std::string oneLine(std::string_view text) {
  // Runs of blanks collapse to one space, and a leading blank is kept as one space: "\n\t x  y"
  // becomes " x y".
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out.push_back(blank ? ' ' : c);
  }
  return out;
}

// Counts UTF-8 characters, not bytes, by stepping over continuation bytes (10xxxxxx). For "Дом"
// (six bytes, two per letter) and n = 2, end stops at 4 and the result is "До". It stops early if
// the text is shorter.
std::string firstCharacters(std::string_view utf8, std::size_t n) {
  std::size_t end = 0;
  // Each pass moves at least one byte, then skips the continuation bytes of the same character.
  for (std::size_t k = 0; k < n && end < utf8.size(); ++k) do
      ++end;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80);
  return std::string(utf8.substr(0, end));
}

// Mirror of firstCharacters: walks back from the end and stops on a lead byte, so a character is
// never cut in half; n = 0 gives an empty string.
std::string lastCharacters(std::string_view utf8, std::size_t n) {
  std::size_t begin = utf8.size();
  for (std::size_t k = 0; k < n && begin > 0; ++k) do
      --begin;
    while (begin > 0 && (static_cast<unsigned char>(utf8[begin]) & 0xC0) == 0x80);
  return std::string(utf8.substr(begin));
}

// The plain search: the markup tool's whole-word matcher over UTF-8 text,
// every form in turn, the contexts cut from the text around each match.
std::vector<Found> plainSearch(std::string_view text, const std::vector<std::string>& forms,
                               std::size_t width) {
  // Matches of all forms are gathered, then sorted by start, so the expected list follows text
  // order as the concordance's lines do.
  std::vector<markup::Occurrence> all;
  for (const std::string& form : forms) markup::ItemMatcher(form).find(text, false, all);
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  std::vector<Found> found;
  // Bytes taken on each side before collapsing blanks: Cyrillic letters take two bytes and blank
  // runs shrink, so this leaves at least `width` characters after oneLine. For width 12 the reach
  // is 256 bytes.
  const std::size_t reach = 16 * width + 64;  // the fixtures hold no longer runs of blanks
  for (const markup::Occurrence& o : all) {
    // Clamped at the text's start so the subtraction cannot wrap below zero.
    const std::size_t from = o.begin > reach ? o.begin - reach : 0;
    // Left context is the last `width` characters of the collapsed text before the match. The item
    // is collapsed too, so "war\nand peace" reads "war and peace". A right slice past the end
    // simply ends at the text's end.
    found.push_back({lastCharacters(oneLine(text.substr(from, o.begin - from)), width),
                     oneLine(text.substr(o.begin, o.end - o.begin)),
                     firstCharacters(oneLine(text.substr(o.end, reach)), width)});
  }
  return found;
}

// Defaults are a 12-character context and UTF-8 text.
Query queryFor(std::vector<std::string> items, std::size_t width = 12,
               std::string codePage = "UTF8") {
  Query query;
  query.items = std::move(items);
  query.width = width;
  query.options.CodePage = std::move(codePage);
  return query;
}

// One fixture for all cases: mixed letter case, a run of blanks, a blank line, Cyrillic forms, and
// the phrase split once by a line end and once by commas.
constexpr std::string_view kStory =
    "The house stood on a hill. In the House lived\n"
    "an old man; the   houses below were empty.\n\n"
    "Домик у дома, ДОМ за домом: дома стояли пустые.\n"
    "He said: war and peace, war\nand peace; war, and peace.\n";

TEST(Concordance, LinesMatchAPlainSearch) {
  TempFolder folder;
  const std::string text = folder.file("story.txt", kStory);
  struct Case {
    const char* what;
    std::vector<std::string> query;
    std::vector<std::string> forms;  // what the plain search looks for
  };
  const std::vector<Case> cases = {
      {"a word, any letter case", {"house"}, {"house"}},
      {"a Cyrillic word", {"дом"}, {"дом"}},
      {"a phrase across a line end, not across a delimiter", {"war and peace"}, {"war and peace"}},
      {"a template", {"дом*"}, {"домик", "дома", "дом", "домом"}},
      {"a list of word forms", {"дом", "дома", "домом"}, {"дом", "дома", "домом"}},
      {"a template of one letter", {"hous?"}, {"house"}},
  };
  for (const Case& c : cases) {
    // The expected lines come from the same UTF-8 bytes the file holds, so both sides read
    // identical text.
    const std::vector<Found> expected = plainSearch(kStory, c.forms, 12);
    // Guards against a vacuous pass where both lists are empty.
    ASSERT_FALSE(expected.empty()) << c.what;
    EXPECT_EQ(contextsOf(linesOf({text}, queryFor(c.query))), expected) << c.what;
  }
}

TEST(Concordance, PositionsCountRunningWordsAndOccurrencesCountPerText) {
  TempFolder folder;
  const std::vector<std::string> texts = {folder.file("a.txt", "one two one\nthree one"),
                                          folder.file("b.txt", "One")};
  const std::vector<Line> lines = linesOf(texts, queryFor({"one"}));
  std::vector<std::tuple<std::size_t, std::uint64_t, std::uint64_t>> got;
  // In "one two one\nthree one", positions count running words from 1 (1, 3, 5) and occurrences
  // count 1, 2, 3. b.txt restarts both at 1 under text index 1.
  for (const Line& line : lines) got.emplace_back(line.text, line.position, line.occurrence);
  const std::vector<std::tuple<std::size_t, std::uint64_t, std::uint64_t>> expected = {
      {0, 1, 1}, {0, 3, 2}, {0, 5, 3}, {1, 1, 1}};
  EXPECT_EQ(got, expected);
}

// The engine's options change what an occurrence is, as they change what
// the index counts.
TEST(Concordance, ProjectWordRulesApply) {
  TempFolder folder;
  const std::string text = folder.file("t.txt", "Дом и дом; co-op and co op; the house it is\n");
  struct Case {
    const char* what;
    std::vector<std::string> items;
    void (*set)(Options&);
    std::vector<std::string> items_found;
  };
  const std::vector<Case> cases = {
      {"letter case kept", {"Дом"}, [](Options& o) { o.IgnoreCase = false; }, {"Дом"}},
      {"letter case ignored", {"Дом"}, [](Options& o) { o.IgnoreCase = true; }, {"Дом", "дом"}},
      {"an extended symbol joins words",
       {"co-op"},
       [](Options& o) { o.ExtendedSymbols = "-"; },
       {"co-op"}},
      {"no extended symbol", {"co op"}, [](Options&) {}, {"co-op", "co op"}},
      {"too short a word is no item", {"it"}, [](Options& o) { o.MinWordLen = 3; }, {}},
      {"runs of two words under the project's type",
       {"the house"},
       [](Options& o) { o.WordType = 2; },
       {"the house"}},
      {"a template over runs of two words",
       {"house *"},
       [](Options& o) { o.WordType = 2; },
       {"house it"}},
      {"whole syntagmas",
       {"co op and co op"},
       [](Options& o) { o.WordType = kItemSyntagma; },
       {"co-op and co op"}},
  };
  // Each case starts from queryFor's defaults and changes only the options its `set` touches.
  for (const Case& c : cases) {
    Query query = queryFor(c.items);
    c.set(query.options);
    std::vector<std::string> items;
    for (const Line& line : linesOf({text}, query)) items.push_back(line.item);
    EXPECT_EQ(items, c.items_found) << c.what;
  }
}

// As many lines as the index counts, for every item of a run over the
// test corpus (a sample of them).
TEST(Concordance, LinesPerItemEqualTheIndexFrequency) {
  const std::vector<std::string> texts = {
      QUISTREL_CORPUS_DIR "/ru/Лермонтов/Штосс.txt",
      QUISTREL_CORPUS_DIR "/legacy/pikovaya-cp1251.htm",
      QUISTREL_CORPUS_DIR "/legacy/dochka-koi8r.txt",
  };
  // Word type 1 tabulates single words, 2 runs of two words; each is checked against a concordance
  // of the same type.
  for (int wordType : {1, 2}) {
    engine::RunRequest request;
    request.inputFiles = texts;
    request.options.XOperation = kExclusionNone;
    request.options.WordType = wordType;
    request.options.CodePage = "KOI8";
    const engine::Tabulation tabulation = engine::tabulate(request, nullptr);
    ASSERT_GT(tabulation.items.size(), 100u);
    // Samples about forty items spread over the list: for 1000 items the step is 26, visiting 0,
    // 26, …, 988, which is 39 items.
    const std::size_t step = tabulation.items.size() / 40 + 1;
    for (std::size_t k = 0; k < tabulation.items.size(); k += step) {
      const engine::IndexItem& item = tabulation.items[k];
      // A narrow width is enough, since only the number of lines is compared.
      Query query = queryFor({std::string(item.text)}, 5, "KOI8");
      query.options.WordType = wordType;
      EXPECT_EQ(linesOf(texts, query).size(), item.frequency) << item.text;
    }
  }
}

// Decodes bytes in a single-byte code page to UTF-8 with iconv. The buffer allows four output
// bytes per input byte.
std::string fromCodePage(const std::string& bytes, const char* page) {
  iconv_t convert = ::iconv_open("UTF-8", page);
  std::string out(bytes.size() * 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size(), outLeft = out.size();
  char* to = out.data();
  ::iconv(convert, &in, &inLeft, &to, &outLeft);
  ::iconv_close(convert);
  // Trims the buffer to what iconv wrote: its size minus the room left.
  out.resize(out.size() - outLeft);
  return out;
}

TEST(Concordance, LegacyCodePagesReadAsTheirText) {
  struct Case {
    const char* file;
    const char* setting;
    const char* iconvName;
  };
  for (const Case& c :
       {Case{"dochka-cp1251.txt", "WIN", "CP1251"}, Case{"dochka-koi8r.txt", "KOI8", "KOI8-R"},
        Case{"dochka-cp866.txt", "DOS", "CP866"}}) {
    const std::string path = QUISTREL_CORPUS_DIR "/legacy/" + std::string(c.file);
    // The expected contexts come from iconv's decoding, while the concordance reads the raw file
    // under the project setting, so both decodings must agree.
    const std::string text = fromCodePage(readFile(path), c.iconvName);
    for (const char* item : {"капитан", "белогорской крепости"}) {
      const std::vector<Found> expected = plainSearch(text, {item}, 20);
      // More than two matches are required, so the comparison covers several lines.
      ASSERT_GT(expected.size(), 2u) << c.file << " " << item;
      EXPECT_EQ(contextsOf(linesOf({path}, queryFor({item}, 20, c.setting))), expected)
          << c.file << " " << item;
    }
  }
}

// A page is read as its text: character references decoded, markup and
// hidden text left out, and marked as often by the markup tool.
TEST(Concordance, PagesReadAsTheEngineAndTheMarkupToolReadThem) {
  const std::string utf8Page = QUISTREL_CORPUS_DIR "/legacy/pikovaya-utf8.html";
  const std::string legacyPage = QUISTREL_CORPUS_DIR "/legacy/pikovaya-cp1251.htm";
  for (const char* item : {"германн", "графиня", "пиковая дама", "слово"}) {
    const std::vector<Line> lines = linesOf({utf8Page}, queryFor({item}, 30));
    // The count of lines must equal the anchors the markup tool places for the same item in the
    // same page.
    EXPECT_EQ(static_cast<int>(lines.size()), markup::markHtml(readFile(utf8Page), item).anchors)
        << item;
    // The same story in a cp1251 page must yield exactly the contexts of the UTF-8 page.
    EXPECT_EQ(contextsOf(linesOf({legacyPage}, queryFor({item}, 30, "WIN"))), contextsOf(lines))
        << item;
    // No tag or comment delimiter may leak into any context string.
    for (const Line& line : lines)
      for (const std::string* context : {&line.left, &line.item, &line.right})
        for (const char* markup : {"<p", "<b", "<!--", "-->"})
          EXPECT_EQ(context->find(markup), std::string::npos) << *context;
  }
  TempFolder folder;
  // The page holds a named and a numeric reference, a tag splitting "cafés", and a script. Only
  // the first "café" is an occurrence: "cafés" is another word and the script text is hidden.
  const std::string page = folder.file(
      "p.htm", "<p>caf&eacute; &amp; caf<b>&#233;</b>s</p><script>caf\xC3\xA9</script>");
  EXPECT_EQ(contextsOf(linesOf({page}, queryFor({"café"}, 10))),
            (std::vector<Found>{{" ", "café", " & cafés "}}));
  // A soft hyphen inside a word leaves it one word.
  const std::string hyphenated = folder.file("s.htm", "<p>пере&shy;нос и нос</p>");
  // "пере&shy;нос" reads as "перенос", so "нос" is found only as the standalone word.
  EXPECT_EQ(linesOf({hyphenated}, queryFor({"перенос"}, 10)).size(), 1u);
  EXPECT_EQ(linesOf({hyphenated}, queryFor({"нос"}, 10)).size(), 1u);
}

// However a text is cut into blocks, and however far apart the lines lie,
// each line has the same context: the text is let go behind the lines only.
TEST(Concordance, LinesDoNotDependOnBlocksOrTextLength) {
  // Every seventh line (k = 0, 7, …, 5999) holds the phrase: 858 lines, plus the final one, 859
  // occurrences.
  std::string text;
  for (int k = 0; k < 6000; ++k)
    text += "Строка " + std::to_string(k) + (k % 7 == 0 ? " и слово здесь,\n" : " без него;\n");
  text += "и слово";  // the last line has no right context
  TempFolder folder;
  const std::string path = folder.file("long.txt", text);
  const std::vector<Found> expected = plainSearch(text, {"и слово"}, 25);
  // One block of 1 MiB holds the whole text. 4096 splits it in many places, and 7 bytes cuts
  // inside two-byte Cyrillic letters and inside the phrase.
  for (std::size_t block : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
    Query query = queryFor({"и слово"}, 25);
    query.blockSize = block;
    EXPECT_EQ(contextsOf(linesOf({path}, query)), expected) << block;
  }
}

// The markup tool marks an item in any letter case and across separators
// the engine's runs of words do not stop at: a line's anchor counts those.
TEST(Concordance, MarkNumbersCountWhatTheMarkupToolMarks) {
  TempFolder folder;
  const std::string text = folder.file("t.txt", "Он и он. ОН, он: war-and-peace, war and peace");
  struct Case {
    const char* item;
    bool ignoreCase;
    std::vector<std::uint64_t> anchors;  // of the lines, in order
  };
  const std::vector<Case> cases = {
      {"он", true, {1, 2, 3, 4}},
      {"он", false, {2, 4}},
      {"Он", false, {1}},
      {"war and peace", true, {1, 1}},
  };
  for (const Case& c : cases) {
    Query query = queryFor({c.item});
    query.options.IgnoreCase = c.ignoreCase;
    std::vector<std::uint64_t> anchors;
    for (const Line& line : linesOf({text}, query))
      anchors.push_back(markNumber(text, query.options, c.item, line.begin));
    EXPECT_EQ(anchors, c.anchors) << c.item << " " << c.ignoreCase;
  }
  // A text that cannot be read gives mark number 0.
  EXPECT_EQ(markNumber((folder.path() / "gone.txt").string(), Options{}, "он", 0), 0u);
}

TEST(Concordance, UnreadableTextsAreReportedAndTheRestSearched) {
  TempFolder folder;
  // A missing file, a folder and a readable file: the done callback reports each in order, and
  // only the last is searched.
  const std::vector<std::string> texts = {(folder.path() / "missing.txt").string(),
                                          folder.path().string(), folder.file("a.txt", "word")};
  std::vector<TextDone> done;
  const std::vector<Line> lines = [&] {
    std::vector<Line> out;
    findOccurrences(
        texts, queryFor({"word"}),
        [&](const Line& line) {
          out.push_back(line);
          return true;
        },
        [&](const TextDone& text) { done.push_back(text); });
    return out;
  }();
  ASSERT_EQ(done.size(), 3u);
  EXPECT_NE(done[0].error, "");
  EXPECT_EQ(done[1].error, "it is a folder");
  EXPECT_EQ(done[2].error, "");
  ASSERT_EQ(lines.size(), 1u);
  // The line's text index points at the third entry, a.txt.
  EXPECT_EQ(lines[0].text, 2u);
}

TEST(Concordance, ASinkThatRefusesStopsTheSearch) {
  TempFolder folder;
  const std::vector<std::string> texts = {folder.file("a.txt", "a b a b a"),
                                          folder.file("b.txt", "a a")};
  int handed = 0;
  // The sink accepts the first line (1 < 2) and refuses the second (2 < 2 is false). The search
  // then returns false, so the third "a" and b.txt are never handed over.
  EXPECT_FALSE(findOccurrences(texts, queryFor({"a"}), [&](const Line&) { return ++handed < 2; }));
  EXPECT_EQ(handed, 2);
}

TEST(Concordance, QueriesThatCannotRunAreRefused) {
  struct Case {
    std::vector<std::string> items;
    int wordType;
    std::size_t width;
    bool refused;
  };
  // Refused: no items, items of blanks only, items differing in word count under word type 1, and
  // a width above 10000. Word type 0 accepts the mixed counts, and a double blank still makes two
  // words.
  const std::vector<Case> cases = {
      {{}, 1, 40, true},
      {{"  ", "\t"}, 1, 40, true},
      {{"war", "war and peace"}, 1, 40, true},
      {{"war", "war and peace"}, 0, 40, false},
      {{"war  and", "peace and"}, 1, 40, false},
      {{"war"}, 1, 10001, true},
  };
  for (const Case& c : cases) {
    Query query = queryFor(c.items, c.width);
    query.options.WordType = c.wordType;
    // checkQuery gives a value only when it refuses the query.
    EXPECT_EQ(checkQuery(query).has_value(), c.refused) << ::testing::PrintToString(c.items);
  }
}

TEST(Concordance, SortKeysPutTheNearestWordFirst) {
  // Words run from the nearest to the farthest, lowercased, each ended by \x01; punctuation and
  // the ellipsis are dropped.
  EXPECT_EQ(leftSortKey("…the Quick, brown "), "brown\x01quick\x01the\x01");
  EXPECT_EQ(rightSortKey(" Brown, fox"),
            "brown\x01"
            "fox\x01");
  // A shorter word sorts before a longer one it begins; letter case aside.
  std::vector<std::string> rights = {" Дома стоят", " дом стоит", " дом, стоит", " дома"};
  std::vector<std::string> keys;
  for (const std::string& right : rights) keys.push_back(rightSortKey(right));
  EXPECT_LT(keys[1], keys[3]);
  EXPECT_EQ(keys[1], keys[2]);
  EXPECT_LT(keys[3], keys[0]);
}

}  // namespace
}  // namespace quistrel::concordance
