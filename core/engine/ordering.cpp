#include "core/engine/ordering.h"

#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace quistrel::engine {

namespace {

// Plain letters are ASCII or Cyrillic; appendPlainKey() looks up every
// code point of lead bytes up to 0xD1, which ends at U+047F.
constexpr char32_t kPlainBound = 0x480;

// The plain characters in the order of the Russian collation with "ё" a
// letter of its own: the blank (which joins the words of a longer item),
// digits, Russian letters, English letters. Each has a primary weight of
// its own there, its upper case differs only at the tertiary level, and
// none takes part in a contraction or expansion; so such items compare
// letter by letter, case last. A test holds this table to ICU's collation,
// so a run over plain items needs no collator at all (building one costs
// more than ordering an English text's items).
struct PlainAlphabet {
  std::array<std::uint8_t, kPlainBound> rank{};  // 0: not plain
  std::array<bool, kPlainBound> upper{};

  PlainAlphabet() {
    std::uint8_t next = 1;
    const auto add = [&](char32_t lower, char32_t upperCase) {
      rank[lower] = next;
      if (upperCase) {
        rank[upperCase] = next;
        upper[upperCase] = true;
      }
      ++next;
    };
    add(' ', 0);
    for (char32_t c = '0'; c <= '9'; ++c) add(c, 0);
    for (char32_t c = 0x430; c <= 0x435; ++c) add(c, c - 0x20);  // а..е
    add(0x451, 0x401);                                           // ё
    for (char32_t c = 0x436; c <= 0x44F; ++c) add(c, c - 0x20);  // ж..я
    for (char32_t c = 'a'; c <= 'z'; ++c) add(c, c - 0x20);
  }
};

const PlainAlphabet kPlain;

}  // namespace

struct Alphabet::Collator {
  std::unique_ptr<icu::Collator> icu;
};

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
}

Alphabet::~Alphabet() = default;

std::string Alphabet::sortKey(std::string_view utf8) const {
  std::string key;
  if (!collator_->icu) return std::string(utf8);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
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

bool appendPlainKey(std::string_view utf8, std::string& key) {
  const PlainAlphabet& c = kPlain;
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

namespace {

// An item's place in the sort. Entries are sorted by value, not by index, so
// a comparison reads one place in memory; the frequency (0 for the
// alphabetical order) and the first 8 key bytes as numbers settle most.
struct SortEntry {
  std::uint64_t rarity;  // ~frequency: more frequent first
  std::uint64_t head;
  std::uint32_t offset, length;  // the key in the keys' buffer
  std::uint32_t index;
};

// Sorts `entries` on two cores: the lower half of the order goes before
// the middle, the upper after it, and each half is sorted on a core of its
// own. Unlike merging two sorted halves, this needs no buffer beside the
// entries (5 M items: 80 MB).
template <typename Less>
void sortOnTwoCores(std::vector<SortEntry>& entries, const Less& less) {
  const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 2);
  std::nth_element(entries.begin(), middle, entries.end(), less);
  std::thread helper([&] { std::sort(entries.begin(), middle, less); });
  std::sort(middle, entries.end(), less);
  helper.join();
}

// The items of two sorted runs in one order. Keys of the two kinds do not
// compare with each other: across them `acrossLess` (the collator) decides.
// Each other item finds its place in the plain run by bisection: a plain
// merge would ask the collator once per plain item of the same frequency
// (12 ms on the Russian corpus).
template <typename Less>
std::vector<std::uint32_t> weave(const std::vector<SortEntry>& plain,
                                 const std::vector<SortEntry>& other, const Less& acrossLess) {
  std::vector<std::uint32_t> order;
  order.reserve(plain.size() + other.size());
  auto next = plain.begin();
  for (const SortEntry& item : other) {
    const auto place = std::lower_bound(next, plain.end(), item, acrossLess);
    for (; next != place; ++next) order.push_back(next->index);
    order.push_back(item.index);
  }
  for (; next != plain.end(); ++next) order.push_back(next->index);
  return order;
}

bool hasYo(std::string_view text) {
  return text.find("\xD1\x91") != std::string_view::npos ||
         text.find("\xD0\x81") != std::string_view::npos;
}

}  // namespace

// Items made of Russian and English letters only (nearly all of them; the
// blank between the words of a longer item is a plain character too) get
// plain keys, the rest collator keys; each kind is sorted by its keys and
// the two runs are merged, which asks the collator only for the items met
// along the seam. On the Russian corpus (122,785 items, 478 of them not
// plain) ordering took 0.10 s with collator keys for all, then 0.03 s, of
// which 13 ms built the collator; that is now built only when some item
// needs it, on another core while the keys are made and sorted.
std::vector<std::uint32_t> orderItems(std::span<const std::string_view> texts,
                                      std::span<const std::uint64_t> frequencies) {
  const std::function<std::uint64_t(std::size_t)> frequencyOf = [&](std::size_t k) {
    return frequencies[k];
  };
  return orderItems(
      texts.size(), [&](std::size_t k) { return texts[k]; },
      frequencies.empty() ? nullptr : &frequencyOf);
}

std::vector<std::uint32_t> orderItems(
    std::size_t count, const std::function<std::string_view(std::size_t)>& textOf,
    const std::function<std::uint64_t(std::size_t)>* frequencyOf) {
  std::string bytes;  // all keys
  bytes.reserve(count * 12);
  std::vector<SortEntry> plain, other;
  plain.reserve(count);
  const auto entryOf = [&](std::size_t k, std::size_t offset) {
    SortEntry entry{frequencyOf ? ~(*frequencyOf)(k) : 0, 0, static_cast<std::uint32_t>(offset),
                    static_cast<std::uint32_t>(bytes.size() - offset),
                    static_cast<std::uint32_t>(k)};
    for (std::size_t b = 0; b < 8; ++b)
      entry.head =
          entry.head << 8 | (b < entry.length ? static_cast<unsigned char>(bytes[offset + b]) : 0u);
    return entry;
  };
  // The collator is made on another core from the first item that needs
  // it on, while the other keys are made.
  std::unique_ptr<Alphabet> alphabet;
  std::thread collatorMaker;
  std::vector<std::uint32_t> notPlain;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t offset = bytes.size();
    if (appendPlainKey(textOf(k), bytes)) {
      plain.push_back(entryOf(k, offset));
      continue;
    }
    notPlain.push_back(static_cast<std::uint32_t>(k));
    if (collatorMaker.joinable()) continue;
    bool withYo = false;
    for (std::size_t y = 0; y < count && !withYo; ++y) withYo = hasYo(textOf(y));
    collatorMaker =
        std::thread([&alphabet, withYo] { alphabet = std::make_unique<Alphabet>(withYo); });
  }
  const auto sameKindLess = [&](const SortEntry& x, const SortEntry& y) {
    if (x.rarity != y.rarity) return x.rarity < y.rarity;
    if (x.head != y.head) return x.head < y.head;
    return std::string_view(bytes).substr(x.offset, x.length) <
           std::string_view(bytes).substr(y.offset, y.length);
  };
  sortOnTwoCores(plain, sameKindLess);
  if (notPlain.empty()) return weave(plain, other, sameKindLess);
  collatorMaker.join();
  for (std::uint32_t k : notPlain) {
    const std::size_t offset = bytes.size();
    bytes += alphabet->sortKey(textOf(k));
    other.push_back(entryOf(k, offset));
  }
  std::sort(other.begin(), other.end(), sameKindLess);
  return weave(plain, other, [&](const SortEntry& x, const SortEntry& y) {
    if (x.rarity != y.rarity) return x.rarity < y.rarity;
    return alphabet->compare(textOf(x.index), textOf(y.index)) < 0;
  });
}

}  // namespace quistrel::engine
