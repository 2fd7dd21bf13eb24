#include "core/engine/tokenizer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/codepage.h"

namespace quistrel::engine {

namespace {

// Decodes one code point of `[p, end)`; invalid input is U+FFFD of one byte.
inline char32_t decodeAt(const unsigned char*& p, const unsigned char* end) {
  const unsigned char lead = *p;
  if ((lead & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80 && lead >= 0xC2) {
    const char32_t cp = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    p += 2;
    return cp;
  }
  std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
  std::size_t pos = 0;
  const char32_t cp = decodeUtf8(rest, pos);
  p += pos;
  return cp;
}

// ASCII upper case to lower case in every byte of a word at once (all bytes
// below 0x80, so no byte carries into the next).
template <typename Word>
inline Word lowerBytes(Word v) {
  constexpr Word kOnes = ~Word{0} / 0xFF;
  const Word fromA = v + kOnes * (0x80 - 'A');
  const Word pastZ = v + kOnes * (0x80 - 'Z' - 1);
  return v | (((fromA ^ pastZ) & (kOnes * 0x80)) >> 2);
}

template <typename Word>
inline void lowerAt(const char* from, char* to) {
  Word v;
  std::memcpy(&v, from, sizeof v);
  v = lowerBytes(v);
  std::memcpy(to, &v, sizeof v);
}

// Writes in the same 4- and 8-byte pieces that hashing and the item table
// then read, so those reads are served from the stores at once.
inline void lowerAscii(std::string_view raw, char* out) {
  const char* p = raw.data();
  const std::size_t n = raw.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) lowerAt<std::uint64_t>(p + i, out + i);
    if (n % 8) lowerAt<std::uint64_t>(p + n - 8, out + n - 8);
  } else if (n >= 4) {
    lowerAt<std::uint32_t>(p, out);
    lowerAt<std::uint32_t>(p + n - 4, out + n - 4);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      out[i] = static_cast<char>(p[i] | ((p[i] >= 'A' && p[i] <= 'Z') ? 0x20 : 0));
  }
}

// Which letters of ASCII and of U+0400..U+047F lower-casing changes, as the
// folding of whole words decides it: worked out once, not for each text
// (100,000 small texts: a quarter of their run).
class FoldingLetters {
 public:
  FoldingLetters() {
    for (char32_t cp = 0; cp < 0x80; ++cp) {
      ascii_[cp] = changes(cp);
      cyrillic_[cp] = changes(0x400 + cp);
    }
  }
  bool of(char32_t cp) const { return cp < 0x80 ? ascii_[cp] : cyrillic_[cp - 0x400]; }

 private:
  static bool changes(char32_t cp) {
    std::string letter, lower;
    appendUtf8(letter, cp);
    appendLowerCase(lower, letter);
    return lower != letter;
  }
  bool ascii_[0x80];
  bool cyrillic_[0x80];
};

const FoldingLetters& foldingLetters() {
  static const FoldingLetters letters;
  return letters;
}

}  // namespace

Tokenizer::Tokenizer(const WordChars& chars, const ItemRules& rules, ItemCounts& counts)
    : Tokenizer(chars, rules, &counts, nullptr, nullptr) {}

Tokenizer::Tokenizer(const WordChars& chars, const ItemRules& rules, TextCounts& counts)
    : Tokenizer(chars, rules, nullptr, &counts, nullptr) {}

Tokenizer::Tokenizer(const WordChars& chars, const ItemRules& rules, ItemObserver& observer)
    : Tokenizer(chars, rules, nullptr, nullptr, &observer) {}

Tokenizer::Tokenizer(const WordChars& chars, const ItemRules& rules, ItemCounts* counts,
                     TextCounts* textCounts, ItemObserver* observer)
    : chars_(chars), rules_(rules), counts_(counts), textCounts_(textCounts), observer_(observer) {
  if (rules_.wordType < 0) rules_.wordType = kItemWord;
  const auto foldsAlone = [](char32_t cp) { return foldingLetters().of(cp) ? kFolds : 0; };
  for (int b = 0; b < 256; ++b) {
    asciiWord_[b] = b < 0x80 && chars_.ascii(static_cast<unsigned char>(b)) == CharClass::Word
                        ? kInWord | foldsAlone(static_cast<char32_t>(b))
                        : 0;
    safe_[b] = b < 0x80 && chars_.ascii(static_cast<unsigned char>(b)) != CharClass::Word &&
               chars_.ascii(static_cast<unsigned char>(b)) != CharClass::Mark;
  }
  for (char32_t k = 0; k < 0x80; ++k)
    cyrillicWord_[k] =
        chars_.of(0x400 + k) == CharClass::Word ? kInWord | foldsAlone(0x400 + k) : 0;
  // Sixteen bytes at a time take every letter of U+0400..U+047F as part of
  // a word, and each of U+0400..U+042F and U+0460..U+047F as one that may
  // change when lower-cased: only where the options leave them so.
  cyrillicBlocks_ = true;
  for (std::size_t k = 0; k < 0x80; ++k)
    if (!(cyrillicWord_[k] & kInWord) || (k >= 0x30 && k < 0x60 && (cyrillicWord_[k] & kFolds)))
      cyrillicBlocks_ = false;
  // Single words counted in a text's table, under options that leave every
  // ASCII letter and digit and every letter of U+0400..U+047F a word
  // letter, and of the rest of ASCII at most kPlainExtras characters
  // (extended symbols such as - or ', which lower-casing leaves): the bytes
  // between words matter only as the ends of words.
  bool plainAscii = true;
  for (int b = 0; b < 0x80; ++b) {
    const bool capital = b >= 'A' && b <= 'Z';
    const bool letterOrDigit = capital || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z');
    plainAscii = plainAscii && ((asciiWord_[b] & kFolds) != 0) == capital;
    if (letterOrDigit) {
      plainAscii = plainAscii && (asciiWord_[b] & kInWord);
    } else if (asciiWord_[b]) {
      plainAscii = plainAscii && asciiWord_[b] == kInWord && plainExtraCount_ < kPlainExtras;
      if (plainAscii) plainExtras_[plainExtraCount_++] = static_cast<std::uint8_t>(b);
    }
  }
  plainWords_ =
      textCounts_ && !observer_ && rules_.wordType == kItemWord && cyrillicBlocks_ && plainAscii;
  // ASCII letters and digits sixteen bytes at a time elsewhere too, where
  // they are the only ASCII word characters.
  asciiBlocks_ = plainAscii && plainExtraCount_ == 0;
}

#if defined(__SSE2__)
namespace {

// x - low <= span, byte by byte, unsigned: max(x - low, span) == span.
inline __m128i within(__m128i bytes, char low, char span) {
  const __m128i limit = _mm_set1_epi8(span);
  return _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8(low)), limit), limit);
}

inline unsigned maskOf(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

inline __m128i asciiLettersAndDigits(__m128i bytes) {
  return _mm_or_si128(within(bytes, '0', 9),
                      within(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 25));
}

// The classes of the sixteen bytes from `p` on, a bit for each (the byte
// after them is read too): ASCII letters and digits; lead bytes (D0, D1)
// of letters of U+0400..U+047F, followed by their continuation byte; bytes
// beyond ASCII; and the first bytes of letters that may change when
// lower-cased: A..Z, capitals (D0 80..AF) and the old letters (D1 A0..BF,
// capitals and small ones in turn).
struct LaneClasses {
  unsigned letters, pairs, high, folds;
};

inline LaneClasses classifyLane(const unsigned char* p, const std::uint8_t* extras,
                                unsigned extraCount) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i letters = asciiLettersAndDigits(bytes);
  for (unsigned k = 0; k < extraCount; ++k)
    letters =
        _mm_or_si128(letters, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(extras[k]))));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i isD0 = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xD0)));
  const __m128i isD1 = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xD1)));
  // A continuation byte less 0x80: 0x00..0x3F.
  const __m128i low = _mm_xor_si128(next, _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i continued =
      _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(static_cast<char>(0xC0))),
                     _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i capital = _mm_and_si128(isD0, _mm_cmplt_epi8(low, _mm_set1_epi8(0x30)));
  const __m128i old = _mm_and_si128(isD1, _mm_cmpgt_epi8(low, _mm_set1_epi8(0x1F)));
  return {maskOf(letters), maskOf(_mm_and_si128(_mm_or_si128(isD0, isD1), continued)),
          maskOf(bytes), maskOf(_mm_or_si128(_mm_or_si128(capital, old), within(bytes, 'A', 25)))};
}

// The letters of a word: the bytes that do not continue a UTF-8 sequence.
std::size_t lettersIn(const unsigned char* p, std::size_t size) {
  std::size_t letters = 0;
  for (std::size_t k = 0; k < size; ++k) letters += (p[k] & 0xC0) != 0x80;
  return letters;
}

}  // namespace

// The bytes from `p` on that are two-byte letters of U+0400..U+047F, taken
// sixteen bytes at a time while they are all such letters: a letter's lead
// byte (D0 or D1) at each even place, a continuation byte at each odd one.
// Where fewer than sixteen bytes are left, or a block ends the run, the
// letters after it are left to the letter-by-letter loop.
[[gnu::always_inline]] inline std::size_t Tokenizer::cyrillicBlocks(const unsigned char* p,
                                                                    const unsigned char* end,
                                                                    std::uint8_t& flags) {
  const __m128i d0 = _mm_set1_epi8(static_cast<char>(0xD0));
  const __m128i d1 = _mm_set1_epi8(static_cast<char>(0xD1));
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i high = _mm_set1_epi8(static_cast<char>(0x80));
  std::size_t run = 0;
  while (end - p - static_cast<std::ptrdiff_t>(run) >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
    const __m128i isD0 = _mm_cmpeq_epi8(bytes, d0);
    const __m128i isD1 = _mm_cmpeq_epi8(bytes, d1);
    // A continuation byte less 0x80: 0x00..0x3F.
    const __m128i low = _mm_xor_si128(bytes, high);
    const __m128i isNext = _mm_cmpeq_epi8(_mm_and_si128(bytes, top), high);
    const auto lead = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isD0, isD1)));
    const auto next = static_cast<unsigned>(_mm_movemask_epi8(isNext));
    const unsigned pairs = (lead & 0x5555u) | (next & 0xAAAAu);
    const unsigned whole = static_cast<unsigned>(__builtin_ctz(~pairs | 0x10000u)) & ~1u;
    // Capitals (D0 80..AF) and the old letters (D1 A0..BF, capitals and
    // small ones in turn) may change when lower-cased.
    const __m128i capital =
        _mm_and_si128(_mm_slli_si128(isD0, 1), _mm_cmplt_epi8(low, _mm_set1_epi8(0x30)));
    const __m128i old =
        _mm_and_si128(_mm_slli_si128(isD1, 1), _mm_cmpgt_epi8(low, _mm_set1_epi8(0x1F)));
    const auto folding = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(capital, old)));
    if (folding & ((1u << whole) - 1)) flags |= kFolds;
    run += whole;
    if (whole < 16) break;
  }
  return run;
}

// The ASCII letters and digits from `p` on, sixteen bytes at a time while
// they are all such; the rest are left to the byte-by-byte loop.
[[gnu::always_inline]] inline std::size_t Tokenizer::asciiBlocks(const unsigned char* p,
                                                                 const unsigned char* end,
                                                                 std::uint8_t& flags) {
  std::size_t run = 0;
  while (end - p - static_cast<std::ptrdiff_t>(run) >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
    const unsigned word = maskOf(asciiLettersAndDigits(bytes));
    const auto whole = static_cast<unsigned>(__builtin_ctz(~word | 0x10000u));
    const auto capital = static_cast<unsigned>(_mm_movemask_epi8(within(bytes, 'A', 25)));
    if (capital & ((1u << whole) - 1)) flags |= kFolds;
    run += whole;
    if (whole < 16) break;
  }
  return run;
}
#endif

// Russian text is nearly all two-byte letters of U+0400..U+047F: these
// are taken a pair of bytes at a time, their class from a table, without
// decoding (scanning Tolstoy's texts, 16.6 MB, 42 -> 35 ms).
std::size_t Tokenizer::cyrillicRun(const unsigned char* p, const unsigned char* end,
                                   std::uint8_t& flags) const {
  std::size_t letters = 0;
#if defined(__SSE2__)
  if (cyrillicBlocks_) {
    const std::size_t run = cyrillicBlocks(p, end, flags);
    p += run;
    letters = run / 2;
  }
#endif
  for (; end - p >= 2 && (p[0] & 0xFE) == 0xD0 && (p[1] & 0xC0) == 0x80; p += 2) {
    const std::uint8_t letter = cyrillicWord_[((p[0] & 1u) << 6) | (p[1] & 0x3Fu)];
    if (!letter) break;
    flags |= letter;
    ++letters;
  }
  return letters;
}

bool Tokenizer::continuesWord(const unsigned char* p, const unsigned char* end) const {
  while (p < end) {
    const char32_t cp = decodeAt(p, end);
    const CharClass cls = chars_.of(cp);
    if (!isJoiningSoftHyphen(cp, cls)) return cls == CharClass::Word || cls == CharClass::Mark;
  }
  return false;
}

std::size_t Tokenizer::firstSafe(std::string_view text) const {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (safe_[static_cast<unsigned char>(text[i])]) return i;
  return std::string_view::npos;
}

std::size_t Tokenizer::lastSafe(std::string_view text) const {
  for (std::size_t i = text.size(); i-- > 0;)
    if (safe_[static_cast<unsigned char>(text[i])]) return i;
  return std::string_view::npos;
}

std::size_t Tokenizer::lastWordEnd(std::string_view text) const {
  for (std::size_t end = text.size(); end > 0;) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    std::size_t pos = start;
    const char32_t cp = decodeUtf8(text, pos);
    const CharClass cls = chars_.of(cp);
    // A letter cut by the end of the text is no place to cut, nor a soft
    // hyphen, which may join the letters around it.
    if (pos == end && cls != CharClass::Word && cls != CharClass::Mark &&
        !isJoiningSoftHyphen(cp, cls))
      return end;
    end = start;
  }
  return 0;
}

void Tokenizer::feed(std::string_view text) {
  std::uint64_t textBegin = fed_;
  fed_ += text.size();
  if (!carry_.empty()) {
    const std::size_t first = firstSafe(text);
    if (first == std::string_view::npos) {
      carry_.append(text);
      if (carry_.size() > kMaxCarry) {
        // Words here end only at characters beyond ASCII (a no-break space):
        // cut after the last of them. Only a single word longer than the
        // limit is cut, before a UTF-8 lead byte so no letter is split.
        std::size_t cut = lastWordEnd(carry_);
        if (cut == 0) {
          cut = carry_.size();
          while (cut > 0 && (static_cast<unsigned char>(carry_[cut - 1]) & 0xC0) == 0x80) --cut;
          if (cut > 0) --cut;
          if (cut == 0) cut = carry_.size();
        }
        scan(std::string_view(carry_).substr(0, cut), carryBegin_);
        carry_.erase(0, cut);
        carryBegin_ += cut;
      }
      return;
    }
    carry_.append(text.substr(0, first + 1));
    scan(carry_, carryBegin_);
    carry_.clear();
    text.remove_prefix(first + 1);
    textBegin += first + 1;
  }
  const std::size_t last = lastSafe(text);
  if (last == std::string_view::npos) {
    carry_.assign(text);
    carryBegin_ = textBegin;
    return;
  }
  scan(text.substr(0, last + 1), textBegin);
  carry_.assign(text.substr(last + 1));
  carryBegin_ = textBegin + last + 1;
}

void Tokenizer::finish() {
  if (!carry_.empty()) scan(carry_, carryBegin_);
  carry_.clear();
  carryBegin_ = fed_;
  endSyntagma();
}

std::uint64_t Tokenizer::earliestOpenItem() const {
  std::uint64_t earliest = carry_.empty() ? fed_ : carryBegin_;
  if (rules_.wordType == kItemSyntagma && !syntagma_.empty())
    earliest = std::min(earliest, syntagmaPlace_.begin);
  if (rules_.wordType > kItemWord && recentCount_ > 0) {
    const auto n = static_cast<std::size_t>(rules_.wordType);
    // The oldest word held that a later run still takes in.
    const std::size_t held = std::min(recentCount_, n - 1);
    earliest = std::min(earliest, recent_[(recentNext_ + n - held) % n].begin);
  }
  return earliest;
}

void Tokenizer::scan(std::string_view region, std::uint64_t regionBegin) {
  const auto* base = reinterpret_cast<const unsigned char*>(region.data());
  const auto* p = base;
  const auto* end = p + region.size();
#if defined(__SSE2__)
  if (plainWords_) return scanPlainWords(p, end, base, regionBegin);
#endif
  while (p < end) p = step(p, end, base, regionBegin);
}

#if defined(__SSE2__)

// The ASCII letters and digits and the two-byte letters of U+0400..U+047F
// from `p` on, sixteen bytes at a time while a block holds only those: a
// letter is a lead byte D0 or D1 and the continuation byte after it, read
// from a second load one byte on, so a letter may straddle two blocks.
const unsigned char* Tokenizer::plainRun(const unsigned char* p, const unsigned char* end,
                                         WordSoFar& so) const {
  unsigned leads = 0;
  while (end - p >= 17) {
    const LaneClasses lane = classifyLane(p, plainExtras_, plainExtraCount_);
    const unsigned pairs = lane.pairs;
    const unsigned word = lane.letters | pairs | (pairs << 1);
    const auto whole = static_cast<unsigned>(__builtin_ctz(~word | 0x10000u));
    const unsigned folding = lane.folds;
    // A letter whose continuation byte begins the next block: the next
    // block begins at its lead byte.
    const unsigned taken = whole < 16 ? whole : 16 - (pairs >> 15);
    const unsigned mask = (1u << taken) - 1;
    leads |= pairs & mask;
    if (folding & mask) so.flags |= kFolds;
    p += taken;
    if (whole < 16) break;
  }
  for (;;) {
    if (p < end && asciiWord_[*p]) {
      so.flags |= asciiWord_[*p++];
    } else if (end - p >= 2 && (p[0] & 0xFE) == 0xD0 && (p[1] & 0xC0) == 0x80) {
      so.flags |= cyrillicWord_[((p[0] & 1u) << 6) | (p[1] & 0x3Fu)];
      so.ascii = false;
      p += 2;
    } else {
      break;
    }
  }
  if (leads) so.ascii = false;
  return p;
}

// The classes of the 64 bytes from `p` on, a bit for each byte (the byte
// after them is read too): the bytes of words (ASCII letters and digits,
// and the lead and continuation bytes of letters of U+0400..U+047F), the
// other bytes beyond ASCII, the bytes beyond ASCII at all, and those of
// letters that may change when lower-cased.
struct Tokenizer::PlainBlock {
  std::uint64_t word = 0, other = 0, high = 0, folds = 0;
};

Tokenizer::PlainBlock Tokenizer::classify(const unsigned char* p) const {
  std::uint64_t letters = 0, pairs = 0, high = 0, folds = 0;
  for (unsigned at = 0; at < 64; at += 16) {
    const LaneClasses lane = classifyLane(p + at, plainExtras_, plainExtraCount_);
    letters |= std::uint64_t{lane.letters} << at;
    pairs |= std::uint64_t{lane.pairs} << at;
    high |= std::uint64_t{lane.high} << at;
    folds |= std::uint64_t{lane.folds} << at;
  }
  PlainBlock block;
  // A letter whose lead byte is the last of the 64 ends there; so the word
  // touches the end of the block and is taken afresh from its start.
  block.word = letters | pairs | (pairs << 1);
  block.other = high & ~block.word;
  block.high = high;
  block.folds = folds;
  return block;
}

// Words are found 64 bytes at a time, from the bits of their bytes: found
// one by one, each word's end had to be known before the next could be
// looked for, and the time went in that chain.
void Tokenizer::scanPlainWords(const unsigned char* p, const unsigned char* end,
                               const unsigned char* base, std::uint64_t regionBegin) {
  while (end - p > 64) {
    const PlainBlock block = classify(p);
    std::uint64_t events = (block.word & ~(block.word << 1)) | block.other;
    const unsigned char* next = p + 64;
    while (events) {
      const auto start = static_cast<unsigned>(__builtin_ctzll(events));
      const std::uint64_t after = ~block.word >> start;  // bit k: byte start + k is no word's
      const unsigned stop = after ? start + static_cast<unsigned>(__builtin_ctzll(after)) : 64;
      if (((block.other >> start) & 1) || stop == 64 || ((block.other >> stop) & 1)) {
        // Another character, a word that may go on into one, or a word
        // that reaches the block's end: taken one by one from there.
        next = start > 0 && stop == 64 && !((block.other >> start) & 1)
                   ? p + start
                   : plainWordAt(p + start, end, base, regionBegin);
        break;
      }
      const std::uint64_t taken =
          ((std::uint64_t{1} << stop) - 1) & ~((std::uint64_t{1} << start) - 1);
      countPlainWord(p + start, stop - start, (block.high & taken) == 0, (block.folds & taken) != 0,
                     end);
      events &= ~((std::uint64_t{1} << stop) - 1);
    }
    p = next;
  }
  while (p < end) {
    while (p < end && *p < 0x80 && !asciiWord_[*p]) ++p;
    if (p == end) return;
    p = plainWordAt(p, end, base, regionBegin);
  }
}

// A word from `at` on (or, where another character is, what step() takes);
// returns where it ends.
const unsigned char* Tokenizer::plainWordAt(const unsigned char* at, const unsigned char* end,
                                            const unsigned char* base, std::uint64_t regionBegin) {
  if (*at >= 0x80 && !(end - at >= 2 && (at[0] & 0xFE) == 0xD0 && (at[1] & 0xC0) == 0x80))
    return step(at, end, base, regionBegin);  // another character
  WordSoFar so{0, true, 0, false};
  const unsigned char* p = plainRun(at, end, so);
  const auto size = static_cast<std::size_t>(p - at);
  if (p < end && *p >= 0x80) {
    // Another character next: the word may go on, by the general rules.
    so.letters = lettersIn(at, size);
    p = continueWord(p, end, so);
    word(std::string_view(reinterpret_cast<const char*>(at), static_cast<std::size_t>(p - at)),
         so.letters, so.ascii, (so.flags & kFolds) != 0, so.softHyphens,
         regionBegin + static_cast<std::uint64_t>(at - base));
    return p;
  }
  countPlainWord(at, size, so.ascii, (so.flags & kFolds) != 0, end);
  return p;
}

// The 32 bytes from `p` lower-cased into `out`, where they begin a word of
// ASCII letters and digits and letters of U+0400..U+047F (what follows the
// word changes as it may): A..Z by 0x20; Ѐ..Џ (D0 80..8F) to ѐ..џ (D1
// 90..9F), А..П (D0 90..9F) to а..п (D0 B0..BF), Р..Я (D0 A0..AF) to р..я
// (D1 80..8F); of the old letters (D1 A0..BF) each capital, at an even
// place, to the small one after it. A word's capitals went letter by
// letter through a table, with a branch for each.
void Tokenizer::lowerPlain(const unsigned char* p, char* out) {
  const __m128i d0 = _mm_set1_epi8(static_cast<char>(0xD0));
  const __m128i d1 = _mm_set1_epi8(static_cast<char>(0xD1));
  for (unsigned half = 0; half < 32; half += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + half));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + half + 1));
    // The byte before each: a word begins with a letter's first byte, so
    // the first half's first byte follows no lead byte of the word.
    const __m128i before = half == 0
                               ? _mm_slli_si128(bytes, 1)
                               : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + half - 1));
    const __m128i afterD0 = _mm_cmpeq_epi8(before, d0);
    const __m128i afterD1 = _mm_cmpeq_epi8(before, d1);
    // Continuation bytes less 0x80 (0x00..0x3F), of this byte and the next.
    const __m128i low = _mm_xor_si128(bytes, _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i nextLow = _mm_xor_si128(next, _mm_set1_epi8(static_cast<char>(0x80)));
    const auto range = [](__m128i value, char from, char to) {  // from <= value < to, signed
      return _mm_and_si128(_mm_cmpgt_epi8(value, _mm_set1_epi8(static_cast<char>(from - 1))),
                           _mm_cmplt_epi8(value, _mm_set1_epi8(to)));
    };
    // A lead byte D0 before 80..8F or A0..AF becomes D1.
    const __m128i leadUp =
        _mm_and_si128(_mm_cmpeq_epi8(bytes, d0),
                      _mm_or_si128(range(nextLow, 0x00, 0x10), range(nextLow, 0x20, 0x30)));
    const __m128i one = _mm_set1_epi8(1);
    __m128i add = _mm_and_si128(leadUp, one);
    add = _mm_or_si128(
        add, _mm_and_si128(_mm_and_si128(afterD0, range(low, 0x00, 0x10)), _mm_set1_epi8(0x10)));
    add = _mm_or_si128(
        add, _mm_and_si128(_mm_and_si128(afterD0, range(low, 0x10, 0x20)), _mm_set1_epi8(0x20)));
    add = _mm_or_si128(add, _mm_and_si128(_mm_and_si128(afterD0, range(low, 0x20, 0x30)),
                                          _mm_set1_epi8(static_cast<char>(-0x20))));
    const __m128i even = _mm_cmpeq_epi8(_mm_and_si128(bytes, one), _mm_setzero_si128());
    add = _mm_or_si128(
        add,
        _mm_and_si128(_mm_and_si128(afterD1, _mm_and_si128(range(low, 0x20, 0x40), even)), one));
    const __m128i capital = within(bytes, 'A', 25);
    add = _mm_or_si128(add, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + half), _mm_add_epi8(bytes, add));
  }
}

// A word of ASCII and Cyrillic letters only, ended by ASCII or the end of
// the text (at `end`).
void Tokenizer::countPlainWord(const unsigned char* at, std::size_t size, bool ascii, bool folds,
                               const unsigned char* end) {
  ++runningWords_;
  // Each letter takes one or two bytes.
  const auto least = static_cast<std::size_t>(rules_.minWordLen);
  if (size < 2 * least && lettersIn(at, size) < least) return;
  std::string_view text(reinterpret_cast<const char*>(at), size);
  char folded[kShortWord];
  if (rules_.ignoreCase && folds) {
    if (size <= 32 && end - at > 32) {  // lowerPlain() reads 33 bytes
      lowerPlain(at, folded);
      text = std::string_view(folded, size);
    } else {
      text = fold(text, ascii, folded);
      if (text.data() != folded) return textCounts_->add(text);
    }
  } else if (end - at < static_cast<std::ptrdiff_t>(TextCounts::kInline)) {
    return textCounts_->add(text);
  }
  textCounts_->addWithRoom(text);
}
#endif

const unsigned char* Tokenizer::step(const unsigned char* p, const unsigned char* end,
                                     const unsigned char* base, std::uint64_t regionBegin) {
  const unsigned char byte = *p;
  CharClass cls;
  const unsigned char* at = p;
  if (byte < 0x80) {
    cls = chars_.ascii(byte);
    ++p;
  } else {
    cls = chars_.of(decodeAt(p, end));
  }
  if (cls == CharClass::Word) {
    // Whether lower-casing changes the word: known for ASCII and Cyrillic
    // letters, assumed for any other.
    WordSoFar so{1, byte < 0x80, byte < 0x80 ? asciiWord_[byte] : kFolds, false};
    if (!so.ascii && p - at == 2 && (at[0] & 0xFE) == 0xD0)
      so.flags = cyrillicWord_[((at[0] & 1u) << 6) | (at[1] & 0x3Fu)];
    p = continueWord(p, end, so);
    lineHasText_ = true;
    word(std::string_view(reinterpret_cast<const char*>(at), static_cast<std::size_t>(p - at)),
         so.letters, so.ascii, (so.flags & kFolds) != 0, so.softHyphens,
         regionBegin + static_cast<std::uint64_t>(at - base));
    return p;
  }
  switch (cls) {
    case CharClass::Delimiter:
      lineHasText_ = true;
      endSyntagma();
      break;
    case CharClass::Newline:
      if (!lineHasText_) endSyntagma();
      lineHasText_ = false;
      break;
    case CharClass::Blank:
      break;
    default:
      lineHasText_ = true;
      break;
  }
  return p;
}

// The rest of a word from `p` on: ASCII runs on the fast path, other
// letters decoded one by one.
const unsigned char* Tokenizer::continueWord(const unsigned char* p, const unsigned char* end,
                                             WordSoFar& so) const {
  for (;;) {
    const unsigned char* runStart = p;
#if defined(__SSE2__)
    if (asciiBlocks_ && p < end && asciiWord_[*p]) p += asciiBlocks(p, end, so.flags);
#endif
    while (p < end && asciiWord_[*p]) so.flags |= asciiWord_[*p++];
    so.letters += static_cast<std::size_t>(p - runStart);
    if (p == end || *p < 0x80) return p;
    if (const std::size_t run = cyrillicRun(p, end, so.flags)) {
      p += 2 * run;
      so.letters += run;
      so.ascii = false;
      continue;
    }
    const unsigned char* before = p;
    const char32_t cp = decodeAt(p, end);
    const CharClass next = chars_.of(cp);
    if (next == CharClass::Word) {
      ++so.letters;
    } else if (isJoiningSoftHyphen(cp, next) && continuesWord(p, end)) {
      so.softHyphens = true;
    } else if (next != CharClass::Mark) {
      return before;
    }
    so.ascii = false;
    so.flags |= kFolds;
  }
}

// The word lower-cased; most words fold into `shortWord`, without touching
// the heap.
std::string_view Tokenizer::fold(std::string_view raw, bool ascii, char (&shortWord)[kShortWord]) {
  if (ascii && raw.size() <= kShortWord) {
    lowerAscii(raw, shortWord);
    return {shortWord, raw.size()};
  }
  if (raw.size() <= kShortWord && lowerCaseShort(raw, shortWord)) return {shortWord, raw.size()};
  folded_.clear();
  appendLowerCase(folded_, raw);
  return folded_;
}

void Tokenizer::word(std::string_view raw, std::size_t letters, bool ascii, bool folds,
                     bool softHyphens, std::uint64_t begin) {
  const std::uint64_t number = ++runningWords_;
  const std::uint64_t end = begin + raw.size();
  if (softHyphens) {
    unhyphenated_.clear();
    for (std::size_t pos = 0; pos < raw.size();) {
      const std::size_t from = pos;
      if (decodeUtf8(raw, pos) != kSoftHyphen) unhyphenated_.append(raw, from, pos - from);
    }
    raw = unhyphenated_;
  }
  std::string_view text = raw;
  char shortWord[kShortWord];
  if (rules_.ignoreCase && folds) text = fold(raw, ascii, shortWord);
  const bool longEnough = letters >= static_cast<std::size_t>(rules_.minWordLen);
  if (rules_.wordType == kItemWord) {
    if (longEnough) countItem(text, ItemPlace{begin, end, number});
    return;
  }
  if (rules_.wordType == kItemSyntagma) {
    if (syntagma_.size() + text.size() > kMaxSyntagma && !syntagma_.empty()) endSyntagma();
    if (syntagma_.empty()) syntagmaPlace_ = ItemPlace{begin, end, number};
    if (!syntagma_.empty()) syntagma_.push_back(' ');
    syntagma_.append(text);
    syntagmaPlace_.end = end;
    syntagmaLongEnough_ = syntagmaLongEnough_ && longEnough;
    return;
  }
  const auto n = static_cast<std::size_t>(rules_.wordType);
  if (recentNext_ == recent_.size()) recent_.emplace_back();  // grows up to N, then reused
  RecentWord& latest = recent_[recentNext_];
  latest.text.assign(text);
  latest.longEnough = longEnough;
  latest.begin = begin;
  latest.number = number;
  recentNext_ = (recentNext_ + 1) % n;
  if (recentCount_ < n) ++recentCount_;
  if (recentCount_ < n) return;
  joined_.clear();
  bool all = true;
  for (std::size_t k = 0; k < n; ++k) {
    const RecentWord& w = recent_[(recentNext_ + k) % n];
    if (k > 0) joined_.push_back(' ');
    joined_.append(w.text);
    all = all && w.longEnough;
  }
  const RecentWord& first = recent_[recentNext_];
  if (all) countItem(joined_, ItemPlace{first.begin, end, first.number});
}

void Tokenizer::countItem(std::string_view text, const ItemPlace& place) {
  if (textCounts_)
    textCounts_->add(text);
  else if (counts_)
    ++counts_->find(text).value;
  if (observer_) observer_->item(text, place);
}

void Tokenizer::endSyntagma() {
  if (rules_.wordType == kItemSyntagma) {
    if (!syntagma_.empty() && syntagmaLongEnough_) countItem(syntagma_, syntagmaPlace_);
    syntagma_.clear();
    syntagmaLongEnough_ = true;
  } else if (rules_.wordType > kItemWord) {
    recentCount_ = 0;
  }
}

}  // namespace quistrel::engine
