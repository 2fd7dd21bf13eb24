// The postings of a run (which texts hold an item, how often) when they
// outgrow their buffer and go to files: they come back exactly as counted,
// the same as when kept in memory, and a refused file ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/engine/tabulation.h"
#include "core/engine/textcounts.h"
#include "tests/support/files.h"

namespace quistrel::engine {
namespace {

using PostingList = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

struct Row {
  std::string item;
  std::uint64_t frequency;
  std::uint32_t texts;
  PostingList postings;
  bool operator==(const Row&) const = default;
};

// Every row with its postings, read by one reader from `firstRow` on (up
// to row `end`).
std::vector<Row> rowsWithPostings(const Tabulation& tabulation, std::size_t firstRow = 0,
                                  PostingShare* share = nullptr, std::size_t end = SIZE_MAX) {
  std::vector<Row> rows;
  PostingReader reader = tabulation.postings(firstRow, share);
  std::span<const Posting> postings;
  end = std::min(end, tabulation.items.size());
  for (std::size_t k = firstRow; k < end; ++k) {
    EXPECT_TRUE(reader.next(postings)) << "row " << k << ": " << reader.error();
    Row row{std::string(tabulation.items[k].text),
            tabulation.items[k].frequency,
            tabulation.items[k].texts,
            {}};
    for (const Posting& posting : postings) row.postings.emplace_back(posting.text, posting.count);
    rows.push_back(std::move(row));
  }
  if (end == tabulation.items.size()) {
    EXPECT_FALSE(reader.next(postings)) << "a row beyond the last";
  }
  return rows;
}

class EnginePostingsTest : public ::testing::Test {
 protected:
  // Texts of words "w0".."w299", each text its own mix, so that items are
  // held by different texts with different counts; the last text is long
  // enough to be counted in parts.
  EnginePostingsTest() {
    for (int t = 0; t < 7; ++t) {
      std::string words;
      const int length = t == 6 ? 6000 : 400 + 50 * t;
      for (int k = 0; k < length; ++k) {
        const int word = (k * (t + 3) + k / (t + 1)) % (100 + 30 * t);
        words += "w" + std::to_string(word) + (k % 13 == 0 ? "\n" : " ");
        ++expected_[word][static_cast<std::uint32_t>(t)];
      }
      paths_.push_back(folder_.file("t" + std::to_string(t) + ".txt", words));
    }
    std::filesystem::create_directory(folder_.path() / "scratch");
    request_.options.CodePage = "UTF8";
    request_.options.XOperation = kExclusionNone;
    request_.inputFiles = paths_;
    request_.partSize =
        512;  // the long text in parts: postings of one text written out between them
  }

  Tabulation run(bool writtenOut) {
    RunRequest request = request_;
    if (writtenOut) {
      request.scratchFolder = (folder_.path() / "scratch").string();
      request.postingMemory = 256;  // 16 postings
    }
    return tabulate(request, nullptr);
  }

  test::TempFolder folder_;
  std::vector<std::string> paths_;
  std::map<int, std::map<std::uint32_t, std::uint64_t>> expected_;  // word -> text -> count
  RunRequest request_;
};

TEST_F(EnginePostingsTest, PostingsWrittenOutComeBackAsCounted) {
  request_.options.Order = kOrderAlphabetical;
  const Tabulation tabulation = run(true);
  ASSERT_EQ(tabulation.error, "");
  ASSERT_EQ(tabulation.items.size(), expected_.size());
  for (const Row& row : rowsWithPostings(tabulation)) {
    const auto& texts = expected_.at(std::stoi(row.item.substr(1)));
    // Highest count first, ties in text order.
    PostingList byCount(texts.begin(), texts.end());
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    EXPECT_EQ(row.postings, byCount) << row.item;
    EXPECT_EQ(row.texts, texts.size()) << row.item;
  }
  // Nothing is left in the folder: the files have no names.
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "scratch"));
}

// Every order, operation and top mode gives the same rows and postings
// whether the postings were written out or kept, from any row a reader
// starts at.
TEST_F(EnginePostingsTest, WrittenOutOrKeptGiveTheSameRows) {
  request_.inputFiles = {paths_[0], paths_[2], paths_[6], paths_[4]};
  request_.exclusionFiles = {paths_[1], paths_[5], paths_[3]};
  struct Case {
    int order, operation, topMode, minimumFrequency;
  };
  for (const Case c : {Case{0, 3, 0, 1}, Case{1, 0, 0, 1}, Case{2, 1, 0, 2}, Case{2, 2, 0, 1},
                       Case{1, 2, 40, 1}, Case{2, 2, -25, 3}, Case{0, 1, 7, 1}}) {
    SCOPED_TRACE(::testing::Message()
                 << "order " << c.order << ", operation " << c.operation << ", top " << c.topMode);
    request_.options.Order = c.order;
    request_.options.XOperation = c.operation;
    request_.options.TopMode = c.topMode;
    request_.options.MinWordFreq = c.minimumFrequency;
    const Tabulation kept = run(false);
    const Tabulation writtenOut = run(true);
    ASSERT_EQ(writtenOut.error, "");
    ASSERT_FALSE(kept.items.empty());
    const std::vector<Row> rows = rowsWithPostings(kept);
    EXPECT_EQ(rowsWithPostings(writtenOut), rows);
    for (std::size_t from : {std::size_t{1}, rows.size() / 2, rows.size() - 1})
      EXPECT_EQ(rowsWithPostings(writtenOut, from),
                std::vector<Row>(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end()))
          << "from row " << from;
  }
}

// Readers that share the batches, each on a thread of its own, each get
// every row they read; one that stops early or starts late (as a page of
// the index does) holds none of the others up.
TEST_F(EnginePostingsTest, ReadersSharingTheBatchesGetTheSameRows) {
  request_.options.Order = kOrderFrequency;
  const Tabulation tabulation = run(true);
  ASSERT_EQ(tabulation.error, "");
  const std::vector<Row> rows = rowsWithPostings(tabulation);
  const std::size_t half = rows.size() / 2;
  ASSERT_GT(half, 10u);
  const std::vector<Row> firstHalf(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(half));
  const std::vector<Row> secondHalf(rows.begin() + static_cast<std::ptrdiff_t>(half), rows.end());
  for (int round = 0; round < 20; ++round) {
    PostingShare share(tabulation);
    std::vector<Row> all, early, late;
    std::thread whole([&] { all = rowsWithPostings(tabulation, 0, &share); });
    std::thread pages([&] {
      early = rowsWithPostings(tabulation, 0, &share, half);
      late = rowsWithPostings(tabulation, half, &share);
    });
    std::vector<Row> stopped = rowsWithPostings(tabulation, 0, &share, 3);
    whole.join();
    pages.join();
    EXPECT_EQ(all, rows);
    EXPECT_EQ(early, firstHalf);
    EXPECT_EQ(late, secondHalf);
    EXPECT_EQ(stopped, std::vector<Row>(rows.begin(), rows.begin() + 3));
  }
}

TEST_F(EnginePostingsTest, AFolderThatCannotTakeThemEndsTheRun) {
  RunRequest request = request_;
  request.scratchFolder = (folder_.path() / "missing").string();
  request.postingMemory = 256;
  std::size_t reported = 0;
  const Tabulation tabulation = tabulate(request, [&](const TextReport&) { ++reported; });
  EXPECT_NE(tabulation.error.find(request.scratchFolder), std::string::npos) << tabulation.error;
  EXPECT_LT(reported, paths_.size());
}

// A text with more distinct words than a worker's table holds is counted
// in several tables; its items keep the order of their first occurrence,
// and each holds one posting in it with the whole count, whichever table
// (and letter case) its occurrences fell in.
TEST(EngineTextTablesTest, ATextOutgrowingItsTableKeepsOrderAndOnePostingAnItem) {
  test::TempFolder folder;
  const std::size_t distinct = TextCounts::kMostItems + 1000;
  const auto wordOf = [](std::size_t k) {
    std::string word = "ж";  // then the number in letters а..п
    for (; k > 0; k /= 16) word += std::string("абвгдежзийклмноп", 2 * (k % 16), 2);
    return word;
  };
  std::string large = "Слово ";
  for (std::size_t k = 0; k < distinct; ++k) large += wordOf(k) + (k % 10 == 9 ? "\n" : " ");
  large += "СЛОВО " + wordOf(0) + " слово\n";
  const std::string path = folder.file("large.txt", large);
  const std::string next = folder.file("next.txt", "слово " + wordOf(distinct - 1));
  RunRequest request;
  request.options.CodePage = "UTF8";
  request.options.Order = kOrderNone;
  request.inputFiles = {path, next};
  const Tabulation tabulation = tabulate(request, nullptr);
  ASSERT_EQ(tabulation.error, "");
  std::vector<Row> expected = {{"слово", 4, 2, {{0, 3}, {1, 1}}}};
  for (std::size_t k = 0; k < distinct; ++k) {
    const bool last = k == distinct - 1;
    expected.push_back(
        Row{wordOf(k), k == 0 || last ? 2u : 1u, last ? 2u : 1u,
            last ? PostingList{{0, 1}, {1, 1}} : PostingList{{0, k == 0 ? 2u : 1u}}});
  }
  EXPECT_EQ(rowsWithPostings(tabulation), expected);
}

}  // namespace
}  // namespace quistrel::engine
