/*
 * Converts Russian text between Windows-1251, KOI8-R, code page 866 and UTF-8 using two kinds of
 * table. The 66-entry letter tables pair each letter's byte across pages by position and drive the
 * in-place, letter-only conversions; InitCodePageTables must fill them before Dos2Win, Win2Dos or
 * Win2Koi run. The 128-entry Unicode tables for each page's upper half drive the full conversions
 * toUtf8 and fromUtf8. Those rest on decodeUtf8 and appendUtf8 for the UTF-8 side. validUtf8Prefix
 * checks UTF-8 separately from decodeUtf8, sixteen bytes at a time when SSE2 is available.
 */
#include "core/text/codepage.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>

namespace quistrel {

// Positions follow the header's letter order; the entries mean nothing until InitCodePageTables
// fills them, so no letter conversion may run before it.
LetterTable DosLetters{};
LetterTable WinLetters{};
LetterTable KoiLetters{};

namespace {

// KOI8-R codes of А..Я in alphabetical order; а..я are these minus 32.
constexpr std::array<unsigned char, 32> kKoiCapitals = {
    225, 226, 247, 231, 228, 229, 246, 250, 233, 234, 235, 236, 237, 238, 239, 240,
    242, 243, 244, 245, 230, 232, 227, 254, 251, 253, 255, 249, 248, 252, 224, 241};

// Unicode for the upper halves of the three single-byte pages.
constexpr std::array<char16_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Indexed by byte minus 0x80, like the other two halves.
constexpr std::array<char16_t, 128> kKoi8R = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A};

constexpr std::array<char16_t, 128> kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

// Only Koi8R and Cp866 have tables of their own; every other page, Utf8 included, reads as
// Windows-1251, so callers that mean UTF-8 must handle it before asking.
const std::array<char16_t, 128>& upperHalf(CodePage page) {
  switch (page) {
    case CodePage::Koi8R:
      return kKoi8R;
    case CodePage::Cp866:
      return kCp866;
    default:
      return kCp1251;
  }
}

// Maps each byte through `from` -> `to` by the letters' positions; a byte is
// looked up once, so a replaced byte is never converted again.
void convertLetters(std::string& text, const LetterTable& from, const LetterTable& to) {
  // An identity map comes first, so ASCII and any byte that is not a letter of `from` pass through
  // unchanged.
  std::array<unsigned char, 256> map{};
  for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
  // The first occurrence wins, as a left-to-right search would find it.
  for (std::size_t k = from.size(); k-- > 0;) map[from[k]] = to[k];
  // One lookup per byte keeps replacements from chaining: in Dos2Win the byte 224 becomes 240, and
  // a byte 240 already in the text becomes 168, but the new 240 is not looked up again.
  for (char& c : text) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
}

}  // namespace

// The comparison is case-sensitive: "win", "Win" and an empty setting all give Utf8.
CodePage codePageFromSetting(std::string_view setting) {
  if (setting == "WIN") return CodePage::Windows1251;
  if (setting == "KOI8") return CodePage::Koi8R;
  if (setting == "DOS") return CodePage::Cp866;
  return CodePage::Utf8;
}

void InitCodePageTables() {
  // In code 866 the capitals run from 128 to 159, the first sixteen small letters from 160 to 175
  // and the other sixteen from 224 to 239. The small letters are split in two, hence three loops.
  for (int k = 0; k < 32; ++k) DosLetters[k] = static_cast<unsigned char>(128 + k);
  for (int k = 0; k < 16; ++k) DosLetters[32 + k] = static_cast<unsigned char>(160 + k);
  for (int k = 0; k < 16; ++k) DosLetters[48 + k] = static_cast<unsigned char>(224 + k);
  DosLetters[64] = 240;
  DosLetters[65] = 241;

  // Windows-1251 keeps all 64 letters in one run from 192 and holds Ё and ё apart.
  for (int k = 0; k < 64; ++k) WinLetters[k] = static_cast<unsigned char>(192 + k);
  WinLetters[64] = 168;
  WinLetters[65] = 184;

  for (int k = 0; k < 32; ++k) {
    KoiLetters[k] = kKoiCapitals[k];
    KoiLetters[32 + k] = static_cast<unsigned char>(kKoiCapitals[k] - 32);
  }
  // Indices 64 and 65 repeat the codes at indices 5 and 37, so a conversion from KoiLetters sends
  // those bytes to the earlier index.
  KoiLetters[64] = 229;  // Ё becomes Е
  KoiLetters[65] = 197;  // ё becomes е
}

// Win2Dos undoes Dos2Win on letters exactly, since each of the two tables lists 66 distinct bytes.
void Dos2Win(std::string& text) { convertLetters(text, DosLetters, WinLetters); }
void Win2Dos(std::string& text) { convertLetters(text, WinLetters, DosLetters); }
void Win2Koi(std::string& text) { convertLetters(text, WinLetters, KoiLetters); }

// ASCII maps to itself in every page; Utf8 falls to the Windows-1251 half through upperHalf.
char32_t singleByteToUnicode(unsigned char byte, CodePage page) {
  if (byte < 0x80) return byte;
  return upperHalf(page)[byte - 0x80];
}

// Picks the shortest form for the value. For example, U+0401 takes the second branch:
// 0xC0|(0x401>>6) is 0xD0, then 0x80|(0x401&0x3F) is 0x81.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Expects pos < text.size(). `minimum` is the least value a sequence of that length may carry, so
// an overlong form such as C0 80 (value 0, below 0x80) is refused.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte (80..BF) or a lead byte of F8 or above lands here.
    ++pos;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text is refused at its lead, and the tail bytes are then
  // read one at a time.
  if (pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      // Only one byte is consumed on error, so a good sequence that starts at the next byte is
      // still decoded.
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // Leads F5..F7 pass the lead test but give values above 0x10FFFF (F5 alone gives 0x140000), so
  // they are refused here along with overlong forms and surrogates.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return cp;
}

std::u32string codePointsOf(std::string_view utf8) {
  std::u32string out;
  // Each code point takes at least one byte, so the input length bounds the output.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(decodeUtf8(utf8, pos));
  return out;
}

// Checks 16 bytes of ASCII at a time and takes a two-byte letter (all of
// Russian) without decoding it: the engine judges every line of a text by
// this as it reads it, so it must cost little beside counting.
std::size_t validUtf8Prefix(std::string_view bytes) {
  const auto* const start = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = start + bytes.size();
  const auto* p = start;
  const auto continues = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  while (p < end) {
#ifdef __SSE2__
    // Sixteen bytes at a time while they hold ASCII and two-byte sequences
    // only: each continuation byte right after a lead byte (perhaps the
    // last byte of the sixteen before), and only there. The step is always
    // sixteen, so the loads do not wait for each other.
    int carry = 0;  // the sixteen before ended with a lead byte
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Bit i of `high` is set for each byte of 0x80 or more. The comparisons that follow are
      // signed: 80..BF read as -128..-65 and C2..DF as -62..-33.
      const int high = _mm_movemask_epi8(v);
      const int trail = _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64)));  // 80..BF
      const int lead = _mm_movemask_epi8(_mm_and_si128(
          _mm_cmpgt_epi8(v, _mm_set1_epi8(-63)), _mm_cmplt_epi8(v, _mm_set1_epi8(-32))));  // C2..DF
      // The first test fails on any other non-ASCII byte (C0, C1, E0 and above). The second
      // requires the trail bits to equal the lead bits shifted up one place, plus bit 0 when the
      // previous block ended with a lead byte. A lead at bit 15 is shifted out, and `carry` passes
      // it on to the next block.
      if ((trail | lead) != high || trail != (((lead << 1) | carry) & 0xFFFF)) break;
      carry = lead >> 15;
      p += 16;
    }
    // If a block ended with a lead byte and the next block fails, or fewer than sixteen bytes
    // remain, the scalar code starts on that lead byte. Starting on its continuation byte alone
    // would be refused.
    p -= carry;  // back to the lead byte whose sequence is not yet checked
#endif
    // The scalar code checks one sequence per pass and then returns to the block loop, so one odd
    // byte does not end the fast path for the rest of the text.
    if (p >= end) break;
    const unsigned char lead = *p;
    const std::ptrdiff_t left = end - p;
    // Leads are held to the ranges that can start a valid sequence. C2..DF: C0 and C1 could only
    // be overlong. E0 needs a second byte of A0 or more, to exclude overlong forms. ED needs one
    // below A0, to exclude surrogates. F0 needs 90 or more, and F4 below 90, so nothing lies past
    // U+10FFFF.
    if (lead < 0x80) {
      ++p;
    } else if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && continues(p[1])) {
      p += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && continues(p[1]) && continues(p[2]) &&
               (lead != 0xE0 || p[1] >= 0xA0) && (lead != 0xED || p[1] < 0xA0)) {
      p += 3;
    } else if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && continues(p[1]) && continues(p[2]) &&
               continues(p[3]) && (lead != 0xF0 || p[1] >= 0x90) && (lead != 0xF4 || p[1] < 0x90)) {
      p += 4;
    } else {
      // Any other byte, or a sequence cut short by the end of the text, ends the prefix where that
      // sequence starts, never inside it.
      break;
    }
  }
  return static_cast<std::size_t>(p - start);
}

// Empty input counts as valid, since its prefix length 0 equals its size.
bool isValidUtf8(std::string_view bytes) { return validUtf8Prefix(bytes) == bytes.size(); }

// Valid UTF-8 is copied as it is; otherwise each bad byte becomes U+FFFD and good sequences pass
// through.
std::string toUtf8(std::string_view bytes, CodePage from) {
  if (from == CodePage::Utf8) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) appendUtf8(out, decodeUtf8(bytes, pos));
    return out;
  }
  const auto& half = upperHalf(from);
  std::string out;
  // Each upper byte becomes two or three UTF-8 bytes, so twice the input size is an estimate, not
  // a bound.
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      appendUtf8(out, half[b - 0x80]);
    }
  }
  return out;
}

std::string fromUtf8(std::string_view utf8, CodePage to, char replacement) {
  // UTF-8 to UTF-8 also goes through toUtf8, so invalid bytes are replaced rather than copied.
  if (to == CodePage::Utf8) return toUtf8(utf8, CodePage::Utf8);
  const auto& half = upperHalf(to);
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = decodeUtf8(utf8, pos);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    // A linear search of the 128 entries; a found code point is written as 0x80 plus its index.
    const auto* found = std::find(half.begin(), half.end(), static_cast<char16_t>(cp));
    // The cast to char16_t keeps only the low 16 bits, so U+10410 would match U+0410 in the
    // search, and `cp <= 0xFFFF` refuses that match. U+FFFD, which decoding gives for bad input,
    // is refused as well, so bad input becomes `replacement`.
    if (cp <= 0xFFFF && cp != 0xFFFD && found != half.end()) {
      out.push_back(static_cast<char>(0x80 + (found - half.begin())));
    } else {
      out.push_back(replacement);
    }
  }
  return out;
}

std::string utf8Of(std::u32string_view text) {
  std::string out;
  // Two bytes per code point covers Cyrillic; longer forms only grow the string.
  out.reserve(text.size() * 2);
  for (const char32_t c : text) appendUtf8(out, c);
  return out;
}

}  // namespace quistrel
