#include "core/engine/ordering.h"

#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace quistrel::engine {

namespace {

// Plain letters are ASCII or Cyrillic; appendPlainKey() looks up every
// code point of lead bytes up to 0xD1, which ends at U+047F.
constexpr char32_t kPlainBound = 0x480;

icu::UnicodeString single(char32_t cp) { return icu::UnicodeString(static_cast<UChar32>(cp)); }

}  // namespace

struct Alphabet::Collator {
  std::unique_ptr<icu::Collator> icu;
  // Rank in the collation of each plain letter or digit (upper case
  // sharing the rank of its lower case); 0 for every other code point.
  std::array<std::uint8_t, kPlainBound> rank{};
  std::array<bool, kPlainBound> upper{};
  bool plain = false;  // the ranks hold for this collator

  void rankPlainLetters(bool withYo);
};

// Ranks hold when every plain character is one collation element with a
// primary weight of its own (its upper case differing only at the tertiary
// level, after it) and no contraction is made of them alone: then the
// collation compares such items letter by letter, case last. Each of these
// is checked with the collator at hand rather than assumed.
void Alphabet::Collator::rankPlainLetters(bool withYo) {
  std::vector<char32_t> lower;
  std::vector<std::pair<char32_t, char32_t>> cases;  // upper, lower
  lower.push_back(' ');  // joins the words of an item of several words
  for (char32_t c = '0'; c <= '9'; ++c) lower.push_back(c);
  for (char32_t c = 'a'; c <= 'z'; ++c) {
    lower.push_back(c);
    cases.emplace_back(c - 0x20, c);
  }
  for (char32_t c = 0x430; c <= 0x44F; ++c) {
    lower.push_back(c);
    cases.emplace_back(c - 0x20, c);
  }
  // Without the tailoring "ё" shares the primary weight of "е"; the items
  // then hold neither.
  if (withYo) {
    lower.push_back(0x451);
    cases.emplace_back(0x401, 0x451);
  }
  UErrorCode status = U_ZERO_ERROR;
  std::sort(lower.begin(), lower.end(), [&](char32_t a, char32_t b) {
    return icu->compare(single(a), single(b), status) == UCOL_LESS;
  });
  std::unique_ptr<icu::Collator> primary(icu->clone()), secondary(icu->clone());
  if (!primary || !secondary) return;
  primary->setStrength(icu::Collator::PRIMARY);
  secondary->setStrength(icu::Collator::SECONDARY);
  for (std::size_t k = 1; k < lower.size(); ++k)
    if (primary->compare(single(lower[k - 1]), single(lower[k]), status) != UCOL_LESS) return;
  for (const auto& [up, low] : cases)
    if (secondary->compare(single(up), single(low), status) != UCOL_EQUAL ||
        icu->compare(single(low), single(up), status) != UCOL_LESS)
      return;
  auto* rules = dynamic_cast<icu::RuleBasedCollator*>(icu.get());
  if (!rules) return;
  icu::UnicodeSet set, contractions, expansions;
  for (char32_t c : lower) set.add(static_cast<UChar32>(c));
  for (const auto& item : cases) set.add(static_cast<UChar32>(item.first));
  ucol_getContractionsAndExpansions(rules->toUCollator(), contractions.toUSet(), expansions.toUSet(), true,
                                    &status);
  if (U_FAILURE(status) || expansions.containsSome(set)) return;
  for (icu::UnicodeSetIterator it(contractions); it.next();)
    if (it.isString() && set.containsAll(it.getString())) return;
  for (std::size_t k = 0; k < lower.size(); ++k) rank[lower[k]] = static_cast<std::uint8_t>(k + 1);
  for (const auto& [up, low] : cases) {
    rank[up] = rank[low];
    upper[up] = true;
  }
  plain = true;
}

Alphabet::Alphabet(bool withYo) : collator_(std::make_unique<Collator>()) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> russian(icu::Collator::createInstance(icu::Locale("ru"), status));
  if (U_SUCCESS(status) && withYo) {
    // In the common collation "ё" sorts with "е"; here it is a letter of its own after "е".
    if (auto* rules = dynamic_cast<icu::RuleBasedCollator*>(russian.get())) {
      icu::UnicodeString tailored = rules->getRules();
      tailored += icu::UnicodeString::fromUTF8("&е<ё<<<Ё");
      UErrorCode tailorStatus = U_ZERO_ERROR;
      auto tailoredCollator = std::make_unique<icu::RuleBasedCollator>(tailored, tailorStatus);
      if (U_SUCCESS(tailorStatus)) russian = std::move(tailoredCollator);
    }
  }
  if (!russian) {
    status = U_ZERO_ERROR;
    russian.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  collator_->icu = std::move(russian);
  if (collator_->icu) collator_->rankPlainLetters(withYo);
}

Alphabet::~Alphabet() = default;

std::string Alphabet::sortKey(std::string_view utf8) const {
  std::string key;
  if (!collator_->icu) return std::string(utf8);
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  key.resize(utf8.size() * 4 + 16);
  int32_t length = collator_->icu->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()),
                                              static_cast<int32_t>(key.size()));
  if (length > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(length));
    length = collator_->icu->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
  }
  key.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  // Equal keys (items that differ only in ignorable characters) fall back to bytes.
  key.append(utf8);
  return key;
}

bool Alphabet::appendPlainKey(std::string_view utf8, std::string& key) const {
  const Collator& c = *collator_;
  if (!c.plain) return false;
  const std::size_t start = key.size();
  bool anyUpper = false;
  // Calls `take` with each code point; false at the first that is not plain.
  const auto forEach = [&](auto take) {
    for (std::size_t i = 0; i < utf8.size();) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      char32_t cp;
      if (lead < 0x80) {
        cp = lead;
        ++i;
      } else if ((lead == 0xD0 || lead == 0xD1) && i + 1 < utf8.size() &&
                 (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
        cp = (char32_t(lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
        i += 2;
      } else {
        return false;
      }
      if (!c.rank[cp]) return false;
      take(cp);
    }
    return true;
  };
  if (!forEach([&](char32_t cp) {
        key.push_back(static_cast<char>(c.rank[cp]));
        anyUpper = anyUpper || c.upper[cp];
      })) {
    key.resize(start);
    return false;
  }
  // Ranks are at least 1, so the 0 puts an item before any longer one
  // with the same letters; then lower case before upper case.
  if (anyUpper) {
    key.push_back('\0');
    forEach([&](char32_t cp) { key.push_back(c.upper[cp] ? '\2' : '\1'); });
  }
  return true;
}

int Alphabet::compare(std::string_view a, std::string_view b) const {
  if (collator_->icu) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order = collator_->icu->compareUTF8(
        icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
  }
  const int bytes = a.compare(b);  // as sortKey() breaks ties
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

// Items made of Russian and English letters only (nearly all of them; the
// blank between the words of a longer item is a plain character too) get
// plain keys, the rest collator keys; each kind is sorted by its keys and
// the two runs are merged, which asks the collator only for the items met
// along the seam. On the Russian corpus (122,785 items, 478 of them not
// plain) ordering took 0.10 s with collator keys for all, now 0.03 s, of
// which 13 ms build the collator.
std::vector<std::uint32_t> orderItems(std::span<const std::string_view> texts,
                                      std::span<const std::uint64_t> frequencies) {
  const bool withYo = std::any_of(texts.begin(), texts.end(), [](std::string_view text) {
    return text.find("\xD1\x91") != std::string_view::npos || text.find("\xD0\x81") != std::string_view::npos;
  });
  const Alphabet alphabet(withYo);
  // All keys in one buffer. Entries are sorted by value, not by index, so
  // a comparison reads one place in memory; the frequency (0 for the
  // alphabetical order) and the first 8 key bytes as numbers settle most.
  struct Entry {
    std::uint64_t rarity;  // ~frequency: more frequent first
    std::uint64_t head;
    std::uint32_t offset, length;
    std::uint32_t index;
  };
  std::string bytes;
  bytes.reserve(texts.size() * 12);
  std::vector<Entry> plain, other;
  plain.reserve(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::size_t offset = bytes.size();
    const bool isPlain = alphabet.appendPlainKey(texts[k], bytes);
    if (!isPlain) bytes += alphabet.sortKey(texts[k]);
    const Entry entry{frequencies.empty() ? 0 : ~frequencies[k], 0, static_cast<std::uint32_t>(offset),
                      static_cast<std::uint32_t>(bytes.size() - offset), static_cast<std::uint32_t>(k)};
    (isPlain ? plain : other).push_back(entry);
  }
  for (auto* kind : {&plain, &other})
    for (Entry& entry : *kind)
      for (std::size_t b = 0; b < 8; ++b)
        entry.head = entry.head << 8 |
                     (b < entry.length ? static_cast<unsigned char>(bytes[entry.offset + b]) : 0u);
  const auto sameKindLess = [&](const Entry& x, const Entry& y) {
    if (x.rarity != y.rarity) return x.rarity < y.rarity;
    if (x.head != y.head) return x.head < y.head;
    return std::string_view(bytes).substr(x.offset, x.length) < std::string_view(bytes).substr(y.offset, y.length);
  };
  // Keys of the two kinds do not compare with each other: across them the collator decides.
  const auto acrossLess = [&](const Entry& x, const Entry& y) {
    if (x.rarity != y.rarity) return x.rarity < y.rarity;
    return alphabet.compare(texts[x.index], texts[y.index]) < 0;
  };
  // The plain run in two halves, one on another core.
  const auto middle = plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2);
  std::thread helper([&] { std::sort(plain.begin(), middle, sameKindLess); });
  std::sort(middle, plain.end(), sameKindLess);
  std::sort(other.begin(), other.end(), sameKindLess);
  helper.join();
  std::inplace_merge(plain.begin(), middle, plain.end(), sameKindLess);
  // Each other item finds its place in the plain run by bisection: a
  // plain merge would ask the collator once per plain item of the same
  // frequency (12 ms on the Russian corpus).
  std::vector<std::uint32_t> order;
  order.reserve(texts.size());
  auto next = plain.begin();
  for (const Entry& item : other) {
    const auto place = std::lower_bound(next, plain.end(), item, acrossLess);
    for (; next != place; ++next) order.push_back(next->index);
    order.push_back(item.index);
  }
  for (; next != plain.end(); ++next) order.push_back(next->index);
  return order;
}

}  // namespace quistrel::engine
