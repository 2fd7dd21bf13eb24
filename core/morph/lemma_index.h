// The lemmas of every word the dictionaries know, compiled once into a file
// that a run maps and reads in place: counting by dictionary form then asks
// one table probe a word instead of working out its lemmas by the rules, and
// loads no dictionary at all.
//
// The index holds WordFormsGenerator::countingLemmasOf() of each word of
// wordsWithLemmas() (lower case) that has lemmas and, where they differ, of
// the word capitalized: a word in lower case it does not hold has no lemmas,
// a capitalized one those of its lower case. A word in another case of
// letters (ДОМ, McDonald) is left to the rules.
//
// It names what it was made from: the program that made it (a stamp, the
// build's own), the dictionaries and settings, and the size, time and
// content hash of each file they name. An index whose sources differ from
// the run's (a dictionary updated, other settings, another build) is not
// used; nor is one whose header, sizes or offsets do not add up, and a
// record pointing outside the file is never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/morph/qsm_settings.h"
#include "core/morph/word_forms.h"

namespace quistrel::morph {

// The index of `generator`, loaded from `dictionaries` (named in a settings
// file in `folder`), as the bytes of its file; `threads` work at once. Empty
// with `error` set when a file it names cannot be read.
std::string compileLemmaIndex(const WordFormsGenerator& generator,
                              const DictionaryList& dictionaries,
                              const std::filesystem::path& folder, std::string_view stamp,
                              unsigned threads, std::string& error);

// Where the index of a settings file lies: beside it, "qsm.ini" -> "qsm.lemmas".
std::filesystem::path lemmaIndexPathOf(const std::filesystem::path& settingsPath);

class LemmaIndex {
 public:
  // The index at `path` when it was made from these dictionaries and
  // settings by the program stamped `stamp`; else null, with `whyNot` saying
  // why (a missing file, other sources, a damaged file).
  static std::unique_ptr<LemmaIndex> open(const std::filesystem::path& path,
                                          const DictionaryList& dictionaries,
                                          const std::filesystem::path& folder,
                                          std::string_view stamp, std::string& whyNot);
  ~LemmaIndex();
  LemmaIndex(const LemmaIndex&) = delete;
  LemmaIndex& operator=(const LemmaIndex&) = delete;

  // Sets `lemmas` to countingLemmasOf(word); false when the index cannot
  // answer (the word in an odd case of letters, a damaged record) and the
  // rules must. Safe to call from several threads at once.
  bool lemmasOf(std::string_view word, std::vector<std::string>& lemmas) const;

  struct Slot;  // one word of the table, as the file holds it

 private:
  LemmaIndex(const unsigned char* data, std::size_t size);
  const Slot* find(std::string_view word) const;
  bool read(const Slot& slot, std::vector<std::string>& lemmas) const;

  const unsigned char* map_;
  std::size_t mapSize_;
  const Slot* slots_ = nullptr;
  std::uint32_t slotMask_ = 0;
  const std::uint32_t* lemmaRefs_ = nullptr;  // (offset, length) pairs into text_
  std::size_t lemmaRefCount_ = 0;
  std::string_view text_;
};

}  // namespace quistrel::morph
