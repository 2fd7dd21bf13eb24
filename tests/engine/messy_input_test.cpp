// Texts as real collections hold them: mixed code pages, UTF-16, texts that
// are not files, crafted words, odd options. Each row is a whole run whose
// table must come out exactly, and the same on one to three workers and with
// texts cut into tiny parts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/engine/itemtable.h"
#include "core/engine/tabulation.h"
#include "core/text/codepage.h"
#include "tabulation_rows.h"
#include "tests/support/files.h"

namespace quistrel::engine {
namespace {

using testing::Rows;
using testing::rowsOf;

// Concatenates `times` copies of `piece`; zero or a negative count gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += piece;
  return out;
}

// Writes a byte-order mark, then each UTF-16 code unit as two bytes. A character outside the basic
// plane is already a surrogate pair in the u16 literal, so it comes out as four bytes.
std::string utf16(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    // For example U+041F splits into high 0x04 and low 0x1F. Big-endian writes 04 1F and
    // little-endian writes 1F 04.
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// One row of the parameterized test. `fault` labels failure messages, `options` adjusts the
// defaults the test sets first, and `expected` holds item and count pairs.
struct MessyCase {
  const char* fault;
  std::string name;   // of the one text
  std::string bytes;  // its content
  std::function<void(Options&)> options;
  Rows expected;  // in order of first occurrence
};

std::vector<MessyCase> messyCases() {
  // 6000 copies of a 12-byte piece, so the Russian lines start past 72000 bytes of ASCII.
  const std::string ascii = repeated("filler text ", 6000);  // 72 KB
  const std::string russian = repeated("привет мир\n", 50);
  return {
      {"UTF-8 Russian after 70 KB of ASCII under WIN",
       "a.txt",
       ascii + "\n" + russian,
       [](Options& o) { o.CodePage = "WIN"; },
       {{"filler", 6000}, {"text", 6000}, {"привет", 50}, {"мир", 50}}},
      {"Windows-1251 Russian after 70 KB of ASCII under UTF8",
       "b.txt",
       ascii + "\n" + fromUtf8(russian, CodePage::Windows1251),
       [](Options&) {},
       {{"filler", 6000}, {"text", 6000}, {"привет", 50}, {"мир", 50}}},
      {"lines of UTF-8 and of KOI8-R in one text under KOI8",
       "c.txt",
       "ёлка дом\n" + fromUtf8("дом ёлка\n", CodePage::Koi8R) + "café\n",
       [](Options& o) { o.CodePage = "KOI8"; },
       {{"ёлка", 2}, {"дом", 2}, {"café", 1}}},
      {"a no-break space between words on one endless line",
       "d.txt",
       repeated("слово\u00A0", 200000),
       [](Options&) {},
       {{"слово", 200000}}},
      {"a blank made a word character",
       "e.txt",
       repeated("alpha beta gamma\n", 3000),
       [](Options& o) { o.ExtendedSymbols = " "; },
       {{"alpha beta gamma", 3000}}},
      {"UTF-16 LE with a byte-order mark",
       "f.txt",
       utf16(u"Привет мир, привет \U0001D11E café!\r\n", false),
       [](Options&) {},
       {{"привет", 2}, {"мир", 1}, {"café", 1}}},
      {"UTF-16 BE with a byte-order mark",
       "g.txt",
       utf16(u"Привет мир, привет café", true),
       [](Options& o) { o.CodePage = "WIN"; },
       {{"привет", 2}, {"мир", 1}, {"café", 1}}},
      {"UTF-16 page",
       "h.htm",
       utf16(u"<p>S&atilde;o <b>Pa</b>ulo</p>", false),
       [](Options&) {},
       {{"são", 1}, {"paulo", 1}}},
      {"a UTF-8 byte-order mark",
       "i.txt",
       "\xEF\xBB\xBFслово word",
       [](Options&) {},
       {{"слово", 1}, {"word", 1}}},
      {"MinWordLen below 1",
       "j.txt",
       "a bb a",
       [](Options& o) { o.MinWordLen = -1; },
       {{"a", 2}, {"bb", 1}}},
      {"MinWordLen 0",
       "k.txt",
       "a bb a",
       [](Options& o) { o.MinWordLen = 0; },
       {{"a", 2}, {"bb", 1}}},
      {"words whose lengths take one, two and three bytes to store, some stored apart", "n.txt",
       [] {
         std::string text;
         for (int round = 0; round < 3; ++round)
           for (std::size_t length : {127, 128, 16381, 16382, 16383, 20000, 70000})
             text += std::string(length, static_cast<char>('a' + length % 26)) + " x\n";
         return text;
       }(),
       [](Options&) {},
       [] {
         Rows rows;
         for (std::size_t length : {127, 128, 16381, 16382, 16383, 20000, 70000}) {
           rows.emplace_back(std::string(length, static_cast<char>('a' + length % 26)), 3);
           // "x" first occurs right after the first long word, so it is the second row. It follows
           // each of the seven words in each of three rounds, hence 21.
           if (rows.size() == 1) rows.emplace_back("x", 21);
         }
         return rows;
       }()},
      {"a huge WordType", "l.txt", "a b c d", [](Options& o) { o.WordType = INT_MAX; }, {}},
      {"a numeric reference beyond Unicode",
       "m.htm",
       "<p>a&#99999999999;b &#x110000;c</p>",
       [](Options&) {},
       {{"a", 1}, {"b", 1}, {"c", 1}}},
  };
}

class MessyInputTest : public ::testing::TestWithParam<MessyCase> {};

TEST_P(MessyInputTest, ExactTableOnAnyNumberOfWorkersAndParts) {
  const MessyCase& c = GetParam();
  test::TempFolder folder;
  RunRequest request;
  // CodePage and Order are set before c.options, so a case can override them. No order keeps rows
  // in first-occurrence order, matching `expected`.
  request.options.CodePage = "UTF8";
  request.options.Order = kOrderNone;
  c.options(request.options);
  request.inputFiles = {folder.file(c.name, c.bytes)};
  struct Split {
    unsigned threads;
    std::uint64_t partSize;
    std::size_t blockSize;
  };
  // The last two splits cut the text into parts of 4096 or 100 bytes and blocks of 1000 or 77.
  // That is far below the 70000-byte words, so single words span many cuts.
  for (const Split split : {Split{1, 0, 1 << 20}, Split{2, 8u << 20, 1 << 20}, Split{2, 4096, 1000},
                            Split{3, 100, 77}}) {
    request.threads = split.threads;
    request.partSize = split.partSize;
    request.blockSize = split.blockSize;
    // The same request is reused. Each split sets all three fields, so nothing carries over from
    // the split before.
    EXPECT_EQ(rowsOf(tabulate(request, nullptr)), c.expected)
        << c.fault << "; " << split.threads << " workers, parts of " << split.partSize
        << ", blocks of " << split.blockSize;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, MessyInputTest, ::testing::ValuesIn(messyCases()));

TEST(MessyInput, OddOptionsAreNoted) {
  test::TempFolder folder;
  RunRequest request;
  request.inputFiles = {folder.file("a.txt", repeated("a b c d\n", 10))};
  request.options.WordType = INT_MAX;
  const Tabulation tabulation = tabulate(request, nullptr);
  // Exactly one note, and it names the value as INT_MAX prints in decimal.
  ASSERT_EQ(tabulation.notes.size(), 1u);
  EXPECT_NE(tabulation.notes[0].find("WordType 2147483647"), std::string::npos)
      << tabulation.notes[0];
  request.options.WordType = 3;
  EXPECT_TRUE(tabulate(request, nullptr).notes.empty());
}

TEST(MessyInput, TextsThatAreNotRegularFilesAreRefused) {
  test::TempFolder folder;
  const std::string fifo = (folder.path() / "fifo.txt").string();
  // Stops the test at once if the FIFO cannot be made.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Should the reader wait on the FIFO, a writer comes by and lets it go,
  // so the fault shows as a wrong report rather than a hang.
  std::promise<void> counted;
  // The writer waits until tabulation has ended or three seconds pass. Opening a FIFO for writing
  // then blocks until some reader opens it, which frees a reader stuck on it.
  std::thread writer([&, done = counted.get_future()] {
    done.wait_for(std::chrono::seconds(3));
    std::FILE* unblock = std::fopen(fifo.c_str(), "w");
    if (unblock) std::fclose(unblock);
  });
  RunRequest request;
  // /dev/null is a character device, so the first two inputs are not regular files. The reports
  // are checked in input order.
  request.inputFiles = {fifo, "/dev/null", folder.file("a.txt", "word")};
  std::vector<TextReport> reports;
  tabulate(request, [&](const TextReport& report) { reports.push_back(report); });
  // Set only after tabulate returns, so in the normal case the writer stops waiting at once.
  counted.set_value();
  // Unblock the writer when the reader never opened the FIFO.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // join returns only once the writer's open has found a reader. The nonblocking open above must
  // therefore come before it, or the join could hang.
  writer.join();
  if (reader >= 0) ::close(reader);
  ASSERT_EQ(reports.size(), 3u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_FALSE(reports[k].read) << reports[k].path;
    EXPECT_EQ(reports[k].error, "it is not a regular file") << reports[k].path;
  }
  EXPECT_TRUE(reports[2].read);
}

// Words chosen so that their hashes under one fixed key fall in one slot of
// a table of 4,096 are spread over the slots by the run's own key: a text
// made of them cannot make counting quadratic, whoever crafted it.
TEST(MessyInput, CraftedCollisionsSpreadUnderTheRunKey) {
  constexpr std::uint64_t kKnownKey = 0x243F6A8885A308D3ull;
  std::vector<std::string> colliding;
  // Tries w0, w1, and so on until 200 words fall in slot 0 under the fixed key. About one word in
  // 4096 does, so roughly 800000 candidates are hashed.
  for (std::uint64_t n = 0; colliding.size() < 200; ++n) {
    const std::string word = "w" + std::to_string(n);
    if ((hashItem(word, hashKeyFrom(kKnownKey)) & 0xFFF) == 0) colliding.push_back(word);
  }
  std::set<std::uint64_t> slots;
  // hashItem without a key; the set keeps each distinct slot once.
  for (const std::string& word : colliding) slots.insert(hashItem(word) & 0xFFF);
  // Spread evenly, 200 words would fill about 195 of 4096 slots, with about five pairs colliding.
  // More than 150 shows the clustering under the fixed key is gone.
  EXPECT_GT(slots.size(), 150u);
}

}  // namespace
}  // namespace quistrel::engine
