#include "core/markup/item_matcher.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <algorithm>

#include "core/engine/wordchars.h"
#include "core/text/codepage.h"
#include "core/text/htmlreferences.h"

namespace quistrel::markup {

namespace {

// Never a code point, so it cannot collide with a folded letter.
constexpr char32_t kBlankRun = 0xFFFFFFFF;

bool isAsciiAlnum(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
}

}  // namespace

char32_t foldLetterCase(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // Russian letters are most of the text: skip the library call for them.
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 32;
  if (cp >= 0x0430 && cp <= 0x044F) return cp;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
}

bool isWordCharacter(char32_t cp) {
  if (cp < 0x80) return isAsciiAlnum(cp);  // as the engine reads words: "_" parts them
  if (cp >= 0x0400 && cp <= 0x045F) return true;
  if (cp > 0x10FFFF) return false;
  // Letters, combining marks (stress accents) and digits of any script.
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) !=
         0;
}

namespace {

using engine::kSoftHyphen;

// Whether the character at `at` belongs to a word as the engine reads words:
// a letter or digit, or a combining mark that follows one (a mark after a
// blank stands alone). A soft hyphen before a letter counts as what precedes
// it, as it joins that to the letter.
bool inWord(std::string_view text, std::size_t at, char32_t cp) {
  while (cp == kSoftHyphen ||
         (cp <= 0x10FFFF && (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_M_MASK) != 0)) {
    if (at == 0) return false;
    do --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    cp = decodeCharacter(text, at, false).cp;
  }
  return isWordCharacter(cp);
}

// Whether a word character follows at `pos`, past any soft hyphens.
bool wordFollows(std::string_view text, std::size_t pos, bool entities) {
  while (pos < text.size()) {
    const Decoded d = decodeCharacter(text, pos, entities);
    if (d.cp != kSoftHyphen) return isWordCharacter(d.cp);
    pos = d.next;
  }
  return false;
}

}  // namespace

bool isBlankCharacter(char32_t cp) {
  switch (cp) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f':
    case '\v':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

Decoded decodeCharacter(std::string_view text, std::size_t pos, bool entities) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    if (entities && lead == '&') {
      if (const auto reference = referenceAt(text, pos)) return {reference->cp, reference->next};
    }
    return {lead, pos + 1};
  }
  // Cyrillic takes two bytes: decoded here, the rest by the shared decoder.
  if (lead >= 0xC2 && lead < 0xE0 && pos + 1 < text.size()) {
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    if ((trail & 0xC0) == 0x80)
      return {static_cast<char32_t>(((lead & 0x1F) << 6) | (trail & 0x3F)), pos + 2};
  }
  std::size_t next = pos;
  const char32_t cp = decodeUtf8(text, next);
  return {cp, next};
}

ItemMatcher::ItemMatcher(std::string_view item, LetterCase letterCase) : letterCase_(letterCase) {
  if (item.find(kItemSeparator) != std::string_view::npos) {
    std::size_t start = 0;
    while (start <= item.size()) {
      const std::size_t end = std::min(item.find(kItemSeparator, start), item.size());
      if (ItemMatcher one(item.substr(start, end - start), letterCase); !one.empty())
        alternatives_.push_back(std::move(one));
      start = end + 1;
    }
    return;
  }
  std::size_t pos = 0;
  bool pendingBlank = false;
  while (pos < item.size()) {
    const Decoded d = decodeCharacter(item, pos, false);
    pos = d.next;
    if (isBlankCharacter(d.cp)) {
      pendingBlank = !pattern_.empty();
      continue;
    }
    if (pendingBlank) pattern_.push_back(kBlankRun);
    pendingBlank = false;
    pattern_.push_back(folded(d.cp));
  }
  if (!pattern_.empty()) {
    needsBoundaryBefore_ = isWordCharacter(pattern_.front());
    needsBoundaryAfter_ = isWordCharacter(pattern_.back());
    const char32_t first = pattern_.front();
    std::string encoded;
    const auto allowLead = [&](unsigned lead) {
      for (unsigned second = 0; second < 256; ++second) startPairs_.set(lead << 8 | second);
    };
    // Every character that folds to `first` is in its case closure.
    USet* variants = uset_open(static_cast<UChar32>(first), static_cast<UChar32>(first));
    if (letterCase == LetterCase::Ignored) uset_closeOver(variants, USET_CASE_INSENSITIVE);
    for (int32_t i = 0; i < uset_getItemCount(variants); ++i) {
      UChar32 start = 0;
      UChar32 end = 0;
      UErrorCode status = U_ZERO_ERROR;
      if (uset_getItem(variants, i, &start, &end, nullptr, 0, &status) != 0) continue;  // a string
      for (UChar32 cp = start; cp <= end; ++cp) {
        encoded.clear();
        appendUtf8(encoded, static_cast<char32_t>(cp));
        if (encoded.size() == 1) {
          allowLead(static_cast<unsigned char>(encoded[0]));
        } else {
          startPairs_.set(static_cast<unsigned char>(encoded[0]) << 8 |
                          static_cast<unsigned char>(encoded[1]));
        }
      }
    }
    uset_close(variants);
    for (unsigned lead = 0xF0; lead < 0x100; ++lead) allowLead(lead);  // beyond the BMP
    allowLead('&');
    // Malformed bytes read as U+FFFD wherever they stand.
    if (first == 0xFFFD) startPairs_.set();
  }
  recent_.resize(pattern_.size() + 1);
  failure_.assign(pattern_.size(), 0);
  for (std::size_t i = 1, k = 0; i < pattern_.size(); ++i) {
    while (k > 0 && pattern_[i] != pattern_[k]) k = failure_[k - 1];
    if (pattern_[i] == pattern_[k]) ++k;
    failure_[i] = k;
  }
}

namespace {

// One unit of the scanned text: a character, or a whole run of blanks
// (`key` kBlankRun); the matcher folds the key as its letter case asks.
struct Symbol {
  char32_t key;
  char32_t cp;
  std::size_t begin;
  std::size_t end;
};

Symbol nextSymbol(std::string_view text, std::size_t pos, bool entities) {
  const Decoded d = decodeCharacter(text, pos, entities);
  if (!isBlankCharacter(d.cp)) return {d.cp, d.cp, pos, d.next};
  std::size_t end = d.next;
  while (end < text.size()) {
    const Decoded more = decodeCharacter(text, end, entities);
    if (!isBlankCharacter(more.cp)) break;
    end = more.next;
  }
  return {kBlankRun, ' ', pos, end};
}

}  // namespace

bool ItemMatcher::canStartAt(std::string_view text, std::size_t pos) const {
  const unsigned second = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : 0;
  return startPairs_.test(static_cast<unsigned>(static_cast<unsigned char>(text[pos])) << 8 |
                          second);
}

// Knuth-Morris-Pratt over the symbols keeps the scan linear whatever the item
// ("а а а а" in a text of "а а а ..." would make a naive scan quadratic). A
// match waits for the next symbol to learn whether a word goes on after it.
void ItemMatcher::find(std::string_view text, bool entities, std::vector<Occurrence>& out) const {
  find(text, entities, [&out](const Occurrence& occurrence) {
    out.push_back(occurrence);
    return true;
  });
}

// Each item's occurrences, then the leftmost of those that overlap (the
// longest where they begin together).
void ItemMatcher::findAlternatives(
    std::string_view text, bool entities,
    const std::function<bool(const Occurrence&)>& onOccurrence) const {
  std::vector<Occurrence> all;
  for (const ItemMatcher& alternative : alternatives_) alternative.find(text, entities, all);
  std::ranges::sort(all, [](const Occurrence& a, const Occurrence& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
  });
  std::size_t acceptedEnd = 0;
  for (const Occurrence& occurrence : all) {
    if (occurrence.begin < acceptedEnd) continue;
    if (!onOccurrence(occurrence)) return;
    acceptedEnd = occurrence.end;
  }
}

void ItemMatcher::find(std::string_view text, bool entities,
                       const std::function<bool(const Occurrence&)>& onOccurrence) const {
  if (!alternatives_.empty()) return findAlternatives(text, entities, onOccurrence);
  const std::size_t length = pattern_.size();
  if (length == 0) return;
  std::size_t seen = 0;
  std::size_t state = 0;
  std::size_t acceptedEnd = 0;
  bool havePending = false;
  bool stopped = false;
  Occurrence pending{};
  const auto accept = [&] {
    stopped = !onOccurrence(pending);
    acceptedEnd = pending.end;
  };
  std::size_t pos = 0;
  while (pos < text.size() && !stopped) {
    if (state == 0 && !havePending && !canStartAt(text, pos)) {
      std::size_t skip = pos + 1;
      while (skip < text.size() && !canStartAt(text, skip)) ++skip;
      // Only the last skipped character matters: it is what precedes a match.
      std::size_t last = skip - 1;
      while (last > pos && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
      recent_[seen % recent_.size()] = {last, decodeCharacter(text, last, false).cp};
      ++seen;
      pos = skip;
      continue;
    }
    const Symbol symbol = nextSymbol(text, pos, entities);
    const char32_t key = symbol.key == kBlankRun ? kBlankRun : folded(symbol.key);
    pos = symbol.end;
    // A soft hyphen between letters is not there: "пере\u00ADнос" is one word.
    if (symbol.cp == kSoftHyphen && seen != 0) {
      const SeenSymbol& before = recent_[(seen - 1) % recent_.size()];
      if (inWord(text, before.begin, before.cp) && wordFollows(text, pos, entities)) continue;
    }
    if (havePending) {
      havePending = false;
      if (!(needsBoundaryAfter_ && isWordCharacter(symbol.cp))) accept();
    }
    recent_[seen % recent_.size()] = {symbol.begin, symbol.cp};
    while (state > 0 && pattern_[state] != key) state = failure_[state - 1];
    if (pattern_[state] == key) ++state;
    if (state == length) {
      const std::size_t first = seen + 1 - length;
      const std::size_t begin = recent_[first % recent_.size()].begin;
      bool wordBefore = false;
      if (first != 0) {
        const SeenSymbol& before = recent_[(first - 1) % recent_.size()];
        wordBefore = inWord(text, before.begin, before.cp);
      }
      if (begin >= acceptedEnd && !(needsBoundaryBefore_ && wordBefore)) {
        pending = {begin, symbol.end};
        havePending = true;
      }
      state = failure_[state - 1];
    }
    ++seen;
  }
  if (havePending && !stopped) accept();
}

}  // namespace quistrel::markup
