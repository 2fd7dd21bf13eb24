// Counting by dictionary form over small hand-checked fixtures, with a
// table of lemmas in place of the dictionaries: the counts by lemma, the
// forms seen, the choice for a word of several lemmas, and the index rows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/indexwriter.h"
#include "core/engine/lemmas.h"
#include "core/engine/tabulation.h"
#include "core/engine/textcounts.h"
#include "tabulation_rows.h"
#include "tests/support/files.h"

namespace quistrel::engine {
namespace {

using testing::Rows;
using testing::rowsOf;

class TableLemmas final : public LemmaSource {
 public:
  std::vector<std::string> lemmasOf(std::string_view word) const override {
    const auto found = table_.find(std::string(word));
    return found == table_.end() ? std::vector<std::string>{} : found->second;
  }

 private:
  const std::map<std::string, std::vector<std::string>> table_ = {{"стали", {"стать", "сталь"}},
                                                                  {"сталь", {"сталь"}},
                                                                  {"сталью", {"сталь"}},
                                                                  {"стал", {"стать"}},
                                                                  {"стала", {"стать"}},
                                                                  {"дом", {"дом"}},
                                                                  {"дома", {"дом"}},
                                                                  {"Москве", {"Москва"}}};
};

// The forms of each row as "form count" or "form count (or others)".
std::vector<std::string> formsOf(const Tabulation& tabulation, std::size_t row) {
  std::vector<std::string> forms;
  for (const ItemForm& form : tabulation.forms.at(row)) {
    std::string text = form.form + " " + std::to_string(form.count);
    for (std::size_t k = 0; k < form.others.size(); ++k)
      text += (k == 0 ? " (or " : ", ") + form.others[k];
    if (!form.others.empty()) text += ")";
    forms.push_back(text);
  }
  return forms;
}

class EngineLemmaCountTest : public ::testing::Test {
 protected:
  EngineLemmaCountTest() {
    // A text on steel, one on becoming, and one that decides nothing.
    steel_ = folder_.file("steel.txt", "Сталь стали, стали сталью. Дом.");
    becoming_ = folder_.file("becoming.txt", "Стал, стала, стали дома.");
    undecided_ = folder_.file("undecided.txt", "стали в москве квазар");
    request_.options.CodePage = "UTF8";
    request_.options.Order = kOrderNone;
    request_.options.DictionaryForms = true;
    request_.options.XOperation = kExclusionNone;
    request_.lemmas = &lemmas_;
  }

  Tabulation run(std::vector<std::string> inputs, std::vector<std::string> exclusions = {}) {
    request_.inputFiles = std::move(inputs);
    request_.exclusionFiles = std::move(exclusions);
    return tabulate(request_, nullptr);
  }

  TableLemmas lemmas_;
  test::TempFolder folder_;
  std::string steel_, becoming_, undecided_;
  RunRequest request_;
};

TEST_F(EngineLemmaCountTest, WordsCountUnderTheLemmaTheirTextMakesMostLikely) {
  const Tabulation run = this->run({steel_, becoming_, undecided_});
  // стали goes to сталь in the text on steel (сталь, сталью), to стать in the
  // one on becoming (стал, стала), and to стать, the first lemma, where no
  // other word decides; unknown words count as they are; a word the
  // dictionaries know as a name only is found with a capital, and its lemma folded.
  EXPECT_EQ(rowsOf(run),
            (Rows{{"сталь", 4}, {"дом", 2}, {"стать", 4}, {"в", 1}, {"москва", 1}, {"квазар", 1}}));
  EXPECT_EQ(formsOf(run, 0),
            (std::vector<std::string>{"стали 2 (or стать)", "сталь 1", "сталью 1"}));
  EXPECT_EQ(formsOf(run, 1), (std::vector<std::string>{"дом 1", "дома 1"}));
  EXPECT_EQ(formsOf(run, 2), (std::vector<std::string>{"стали 2 (or сталь)", "стал 1", "стала 1"}));
  EXPECT_EQ(formsOf(run, 5), (std::vector<std::string>{"квазар 1"}));
  // Each text is one unit however large: its words decide its ambiguous ones.
  request_.partSize = 4;
  request_.threads = 2;
  EXPECT_EQ(rowsOf(this->run({steel_, becoming_, undecided_})), rowsOf(run));
}

// стали (of стать first, then сталь) goes to сталь only in the text on
// steel (text 0): each row notes the texts where its share of стали differs.
TEST_F(EngineLemmaCountTest, AnAmbiguousFormNotesTheTextsItWentElsewhereIn) {
  const Tabulation run = this->run({steel_, becoming_, undecided_});
  ASSERT_EQ(rowsOf(run).at(0).first, "сталь");
  ASSERT_EQ(rowsOf(run).at(2).first, "стать");
  const auto stali = [&](std::size_t row) {
    for (const ItemForm& form : run.forms.at(row))
      if (form.form == "стали") return std::pair(form.onlyIn, form.texts);
    return std::pair(false, std::vector<std::uint32_t>{99});
  };
  EXPECT_EQ(stali(0), std::pair(true, std::vector<std::uint32_t>{0}));   // there only
  EXPECT_EQ(stali(2), std::pair(false, std::vector<std::uint32_t>{0}));  // all but there
  for (const ItemForm& form : run.forms.at(1)) EXPECT_TRUE(form.texts.empty() && !form.onlyIn);
}

// A text of more distinct words than a worker's table holds lists some of
// them twice: стали, met before and after the table fills, is still counted
// and noted once for the text, under the lemma its words decide.
TEST_F(EngineLemmaCountTest, ATextOutgrowingItsTableCountsAndNotesEachFormOnce) {
  const auto fillerOf = [](std::size_t k) {
    std::string word = "ж";  // then the number in letters а..п
    for (; k > 0; k /= 16) word += std::string("абвгдежзийклмноп", 2 * (k % 16), 2);
    return word;
  };
  std::string large = "сталь стали ";
  for (std::size_t k = 0; k < TextCounts::kMostItems + 1000; ++k) large += fillerOf(k) + " ";
  large += "стали сталью\n";
  const Tabulation run = this->run({folder_.file("large.txt", large), becoming_});
  ASSERT_EQ(rowsOf(run).at(0), (std::pair<std::string, std::uint64_t>{"сталь", 4}));
  EXPECT_EQ(formsOf(run, 0),
            (std::vector<std::string>{"стали 2 (or стать)", "сталь 1", "сталью 1"}));
  for (const ItemForm& form : run.forms.at(0)) {
    if (form.form != "стали") continue;
    EXPECT_TRUE(form.onlyIn);
    EXPECT_EQ(form.texts, std::vector<std::uint32_t>{0});
  }
}

TEST_F(EngineLemmaCountTest, FormsAreCountedInTheSetsThatMakeTheFrequency) {
  const std::string excluded = folder_.file("excluded.txt", "дома дома квазар");
  struct Case {
    int operation;
    Rows rows;
    std::vector<std::string> houseForms;
  };
  const std::vector<Case> cases = {
      {kExclusionUnion, {{"стать", 3}, {"дом", 3}, {"квазар", 1}}, {"дома 3"}},
      {kExclusionIntersection, {{"дом", 1}}, {"дома 1"}},
      {kExclusionSubtraction, {{"стать", 3}}, {}},
  };
  for (const Case& c : cases) {
    request_.options.XOperation = c.operation;
    const Tabulation run = this->run({becoming_}, {excluded});
    EXPECT_EQ(rowsOf(run), c.rows) << "operation " << c.operation;
    for (std::size_t row = 0; row < run.items.size(); ++row) {
      if (run.items[row].text == "дом") {
        EXPECT_EQ(formsOf(run, row), c.houseForms) << "operation " << c.operation;
      }
    }
  }
}

TEST_F(EngineLemmaCountTest, OnlyWordsCountByDictionaryFormAndOnlyWithDictionaries) {
  request_.options.WordType = 2;
  Tabulation pairs = run({becoming_});
  EXPECT_EQ(rowsOf(pairs), (Rows{{"стали дома", 1}}));  // commas end a syntagma
  EXPECT_FALSE(pairs.byDictionaryForm);
  ASSERT_EQ(pairs.notes.size(), 1u);
  EXPECT_NE(pairs.notes[0].find("DictionaryForms"), std::string::npos);

  request_.options.WordType = kItemWord;
  request_.lemmas = nullptr;
  Tabulation words = run({becoming_});
  EXPECT_EQ(rowsOf(words).size(), 4u);
  EXPECT_EQ(words.notes.size(), 1u);
}

class MemoryOutput final : public IndexOutput {
 public:
  bool startPage(const std::string&) override { return true; }
  bool write(std::string_view bytes) override {
    page += bytes;
    return true;
  }
  bool endPage() override { return true; }
  std::string page;
};

TEST_F(EngineLemmaCountTest, IndexRowsListTheFormsAndMarkAmbiguousOnes) {
  const Tabulation run = this->run({steel_, becoming_});
  IndexSettings settings;
  settings.outputFile = (folder_.path() / "index.htm").string();
  settings.options = request_.options;
  MemoryOutput output;
  ASSERT_TRUE(renderIndex(run, settings, output));
  EXPECT_NE(output.page.find("<th>Freq.</th><th>Forms seen</th>"), std::string::npos);
  EXPECT_NE(output.page.find("<tr class=\"ambiguous\"><td>1</td><td>сталь</td><td>4</td>"
                             "<td class=\"f\">стали 2 (or стать), сталь 1, сталью 1</td>"),
            std::string::npos);
  EXPECT_NE(output.page.find("<tr><td>2</td><td>дом</td><td>2</td>"
                             "<td class=\"f\">дом 1, дома 1</td>"),
            std::string::npos);
}

}  // namespace
}  // namespace quistrel::engine
