// The compiled lemma index against the rules it is made of: every word the
// rules answer, in every case of letters, gets the same lemmas from the
// index or is left to the rules; an index that no longer fits its sources,
// or is damaged, is refused or never read outside the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "core/morph/lemma_index.h"
#include "core/morph/word_forms.h"
#include "core/text/codepage.h"

namespace quistrel::morph {
namespace {

namespace fs = std::filesystem;

// A Russian dictionary with suffixes only (answered without hunspell) and an
// English one with a prefix (hunspell spells), with their lists: an
// ambiguous form (стали), a name (Москве), verb forms the rules leave out
// (читай, читав, читая), a plural-only genitive kept as an entry (ножниц),
// irregular forms (люди, шёл; went), a form that is none (стала), and
// English forms found by the word classes' endings.
const char* const kRuAff =
    "SET UTF-8\n"
    "SFX N Y 3\nSFX N 0 а [^ь]\nSFX N 0 ом [^ь]\nSFX N ь и ь\n"
    "SFX V Y 5\nSFX V ть л ть\nSFX V ть ла ть\nSFX V ть ли ть\nSFX V ть ют ать\n"
    "SFX V ть ет ать\n"
    "SFX M Y 2\nSFX M а ы а\nSFX M а е а\n"
    "SFX P Y 2\nSFX P ы ам ы\nSFX P ы ами ы\n";
const char* const kRuDic =
    "12\nсталь/N\nстать/V\nчитать/V\nчитай\nчитайте\nчитая\nМосква/M\nножницы/P\nножниц\n"
    "человек/N\nидти\nшёл\n";
const char* const kRuIrregular = "люди человек\nшёл идти\n";
const char* const kRuNotForms = "стала стать\n";
const char* const kEnAff = "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\nPFX R Y 1\nPFX R 0 re .\n";
const char* const kEnDic = "6\nwalk/SR\nday/S\ngo\nwent\nbe\nNATO\n";
const char* const kEnVerbs = "went go\ngone go\n";
const char* const kEnVerbIndex = "walk v 1 0 1 1 0\ngo v 1 0 1 1 0\nbe v 1 0 1 1 0\n";
const char* const kEnNounIndex = "day n 1 0 1 1 0\nwalk n 1 0 1 1 0\n";

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LemmaIndexTest : public testing::Test {
 protected:
  void TearDown() override { fs::remove_all(folder_); }
  void SetUp() override {
    // Tests of the suite may run side by side, each a process of its own.
    folder_ = fs::path(testing::TempDir()) / ("lemma_index_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::vector<std::pair<const char*, const char*>> files = {
        {"ru.aff", kRuAff},           {"ru.dic", kRuDic},           {"ru.irregular", kRuIrregular},
        {"ru.notforms", kRuNotForms}, {"en.aff", kEnAff},           {"en.dic", kEnDic},
        {"en.verbs", kEnVerbs},       {"index.verb", kEnVerbIndex}, {"index.noun", kEnNounIndex}};
    for (const auto& [name, text] : files) write(folder_ / name, text);
    dictionaries_ = {
        {"ru",
         folder_ / "ru.aff",
         folder_ / "ru.dic",
         std::nullopt,
         {{std::nullopt, folder_ / "ru.irregular"}},
         {folder_ / "ru.notforms"},
         {}},
        {"en",
         folder_ / "en.aff",
         folder_ / "en.dic",
         std::string(),
         {{WordClass::Verb, folder_ / "en.verbs"}},
         {},
         {{WordClass::Verb, folder_ / "index.verb"}, {WordClass::Noun, folder_ / "index.noun"}}}};
    std::string error;
    generator_ = WordFormsGenerator::load(dictionaries_, error);
    ASSERT_TRUE(generator_) << error;
    index_ = folder_ / "qsm.lemmas";
    write(index_, compileLemmaIndex(*generator_, dictionaries_, folder_, "build 1", 2, error));
    ASSERT_TRUE(error.empty()) << error;
  }

  std::unique_ptr<LemmaIndex> open(std::string& whyNot) const {
    return LemmaIndex::open(index_, dictionaries_, folder_, "build 1", whyNot);
  }

  fs::path folder_;
  fs::path index_;
  DictionaryList dictionaries_;
  std::unique_ptr<WordFormsGenerator> generator_;
};

std::string upperCased(std::string_view word) {
  std::string out;
  for (const char32_t c : codePointsOf(word))
    appendUtf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
  return out;
}

std::string capitalized(std::string_view word) {
  std::u32string letters = codePointsOf(word);
  if (!letters.empty()) letters[0] = static_cast<char32_t>(u_toupper(letters[0]));
  return utf8Of(letters);
}

TEST_F(LemmaIndexTest, AnswersAsTheRulesInEveryCase) {
  std::string whyNot;
  const auto index = open(whyNot);
  ASSERT_TRUE(index) << whyNot;
  // The words the rules know, every form hunspell's expansion makes of an
  // entry (prefixed ones too), words close to them and unknown ones.
  std::set<std::string> words = {"стали", "москве",  "читай",  "читав", "читая",  "ножниц",
                                 "люди",  "шёл",     "стала",  "went",  "walked", "walking",
                                 "days",  "rewalks", "домище", "xyz",   "nato",   "Nato",
                                 "NATO",  "ЧИТАЙ",   "чИтай",  "",      "ä",      "сталей"};
  for (const std::string& word : generator_->wordsWithLemmas()) words.insert(word);
  for (const std::string& word : std::set<std::string>(words)) {
    words.insert(capitalized(word));
    words.insert(upperCased(word));
  }
  std::size_t answered = 0;
  for (const std::string& word : words) {
    std::vector<std::string> lemmas;
    if (!index->lemmasOf(word, lemmas)) {
      // Left to the rules: only a word in an odd case of letters.
      EXPECT_NE(word, lowerCased(word)) << word;
      EXPECT_NE(word, capitalized(lowerCased(word))) << word;
      continue;
    }
    ++answered;
    EXPECT_EQ(lemmas, generator_->countingLemmasOf(word)) << word;
  }
  EXPECT_GT(answered, words.size() / 2);
  // The fixture holds every way of finding a lemma.
  const std::vector<std::pair<std::string, std::string>> known = {
      {"стали", "сталь"},  {"стали", "стать"},  {"Москве", "Москва"},  {"читай", "читать"},
      {"читав", "читать"}, {"читая", "читать"}, {"ножниц", "ножницы"}, {"люди", "человек"},
      {"шёл", "идти"},     {"went", "go"},      {"walks", "walk"},     {"days", "day"}};
  for (const auto& [word, lemma] : known) {
    std::vector<std::string> found;
    EXPECT_TRUE(index->lemmasOf(word, found)) << word;
    EXPECT_NE(std::find(found.begin(), found.end(), lemma), found.end()) << word << ": " << lemma;
  }
  std::vector<std::string> none;
  EXPECT_TRUE(index->lemmasOf("стала", none));
  EXPECT_EQ(none, std::vector<std::string>{}) << "not a form of стать";
}

struct StaleCase {
  const char* name;
  void (*change)(const fs::path& folder, DictionaryList& dictionaries, std::string& stamp);
  bool stillFits;
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

void setModified(const fs::path& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class LemmaIndexSourcesTest : public LemmaIndexTest,
                              public testing::WithParamInterface<StaleCase> {};

TEST_P(LemmaIndexSourcesTest, IsUsedOnlyWithWhatItWasMadeOf) {
  DictionaryList dictionaries = dictionaries_;
  std::string stamp = "build 1";
  GetParam().change(folder_, dictionaries, stamp);
  std::string whyNot;
  const auto index = LemmaIndex::open(index_, dictionaries, folder_, stamp, whyNot);
  EXPECT_EQ(index != nullptr, GetParam().stillFits) << whyNot;
  if (!index) {
    EXPECT_FALSE(whyNot.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LemmaIndexSourcesTest,
    testing::Values(
        StaleCase{"Unchanged", [](const fs::path&, DictionaryList&, std::string&) {}, true},
        // Copied elsewhere (installed): the times differ, the content does not.
        StaleCase{"TouchedOnly",
                  [](const fs::path& folder, DictionaryList&, std::string&) {
                    setModified(folder / "ru.dic", 1000000);
                    setModified(folder / "ru.irregular", 2000000);
                  },
                  true},
        StaleCase{"SameSizeOtherContent",
                  [](const fs::path& folder, DictionaryList&, std::string&) {
                    std::string dic = readAll(folder / "ru.dic");
                    dic.replace(dic.find("сталь"), 10, "столь");
                    write(folder / "ru.dic", dic);
                  },
                  false},
        StaleCase{"ListGrown",
                  [](const fs::path& folder, DictionaryList&, std::string&) {
                    write(folder / "ru.irregular", std::string(kRuIrregular) + "шла идти\n");
                  },
                  false},
        StaleCase{"FileMissing",
                  [](const fs::path& folder, DictionaryList&, std::string&) {
                    fs::remove(folder / "en.verbs");
                  },
                  false},
        StaleCase{"OtherInflections",
                  [](const fs::path&, DictionaryList& dictionaries, std::string&) {
                    dictionaries[0].inflectionFlags = "N";
                  },
                  false},
        StaleCase{"OtherDictionary",
                  [](const fs::path& folder, DictionaryList& dictionaries, std::string&) {
                    fs::copy_file(folder / "ru.dic", folder / "other.dic");
                    dictionaries[0].dic = folder / "other.dic";
                  },
                  false},
        StaleCase{"ListDropped",
                  [](const fs::path&, DictionaryList& dictionaries, std::string&) {
                    dictionaries[0].notForms.clear();
                  },
                  false},
        StaleCase{"OtherBuild",
                  [](const fs::path&, DictionaryList&, std::string& stamp) { stamp = "build 2"; },
                  false}));

// Damage the header cannot show is kept inside the file: slots whose words,
// lemma lists or lemmas lie beyond it, a table with no empty slot. The file
// is overwritten from each place on; where it still opens (the damage past
// its description), every answer is read inside it.
TEST_F(LemmaIndexTest, DamagedFileIsRefusedOrReadInsideItsBounds) {
  const std::string made = readAll(index_);
  const std::vector<std::string> words = {"стали", "Москве", "читай", "went", "xyz", "ЧИТАЙ"};
  std::size_t opened = 0;
  for (std::size_t from = made.size(); from-- > 0;) {
    for (const char fill : {'\x00', '\x5a', '\xff'}) {
      std::string damaged = made;
      std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(from), damaged.end(), fill);
      write(index_, damaged);
      std::string whyNot;
      const auto index = open(whyNot);
      if (!index) continue;
      ++opened;
      for (const std::string& word : words) {
        std::vector<std::string> lemmas;
        index->lemmasOf(word, lemmas);
        for (const std::string& lemma : lemmas) EXPECT_LE(lemma.size(), made.size());
      }
    }
  }
  EXPECT_GT(opened, 0u);
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{20}, made.size() / 2, made.size() - 1}) {
    write(index_, made.substr(0, size));
    std::string whyNot;
    EXPECT_FALSE(open(whyNot)) << "cut to " << size;
    EXPECT_FALSE(whyNot.empty());
  }
  write(index_, made + "x");
  std::string whyNot;
  EXPECT_FALSE(open(whyNot)) << "one byte more";
  fs::remove(index_);
  EXPECT_FALSE(open(whyNot));
  EXPECT_NE(whyNot.find("No such file"), std::string::npos) << whyNot;
}

// The index holds only the words wordsWithLemmas() lists: over the installed
// dictionaries, every form of the gold tables' words that has lemmas, and
// every word the gold tables write, must be among them (a new way of finding
// lemmas must list its words there too).
TEST(LemmaIndexWordsTest, ListEveryFormOfTheGoldWordsThatHasLemmas) {
  const std::string source = QUISTREL_SOURCE_DIR;
  std::string error;
  const auto settings = readQsmSettings(source + "/tools/qsm/qsm.ini", error);
  ASSERT_TRUE(settings) << error;
  const auto generator = WordFormsGenerator::load(*settings, error);
  ASSERT_TRUE(generator) << error;
  const std::vector<std::string> listed = generator->wordsWithLemmas();
  std::set<std::string> words;
  for (const char* language : {"en", "ru"}) {
    std::ifstream in(source + "/tests/qsm/gold/" + language + ".tsv");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line.front() == '#') continue;
      std::istringstream fields(line);
      for (std::string word; fields >> word;) words.insert(word);
    }
  }
  for (const std::string& word : std::set<std::string>(words))
    for (const std::string& form : generator->formsOf(word)) words.insert(form);
  int missing = 0;
  for (const std::string& word : words) {
    if (generator->countingLemmasOf(word).empty() ||
        std::binary_search(listed.begin(), listed.end(), lowerCased(word)))
      continue;
    if (++missing <= 10) ADD_FAILURE() << word << " has lemmas but is not listed";
  }
}

}  // namespace
}  // namespace quistrel::morph
