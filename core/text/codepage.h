// Russian text in the four encodings the program meets: Windows-1251, KOI8-R,
// code page 866 and UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quistrel {

enum class CodePage { Windows1251, Koi8R, Cp866, Utf8 };

// The project option's value ("WIN", "KOI8", "DOS"; anything else is UTF-8,
// ASCII being part of it). Compared exactly, as every fixed setting is.
CodePage codePageFromSetting(std::string_view setting);

// The 66 letters in one order: А..Я without Ё, а..я without ё, Ё, ё.
using LetterTable = std::array<unsigned char, 66>;
extern LetterTable DosLetters;
extern LetterTable WinLetters;
extern LetterTable KoiLetters;

// Fills the three tables; everything below expects it to have run once.
void InitCodePageTables();

// Letter-only conversions over single bytes, in place; other bytes stay.
void Dos2Win(std::string& text);
void Win2Dos(std::string& text);
void Win2Koi(std::string& text);

// Full conversions of all 128 upper codes. A code the target lacks becomes
// `replacement`; invalid UTF-8 input becomes U+FFFD (or `replacement`).
std::string toUtf8(std::string_view bytes, CodePage from);
std::string fromUtf8(std::string_view utf8, CodePage to, char replacement = '?');

// The Unicode code point of an upper byte (0x80..0xFF) in a single-byte page.
char32_t singleByteToUnicode(unsigned char byte, CodePage page);

bool isValidUtf8(std::string_view bytes);
// The length of the longest start of `bytes` made of whole, valid UTF-8
// sequences.
std::size_t validUtf8Prefix(std::string_view bytes);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);

// Decodes one code point at `pos`, advancing it; invalid input gives U+FFFD
// and advances by one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);
// Every code point of `utf8`, decoded as decodeUtf8 does.
std::u32string codePointsOf(std::string_view utf8);
// The UTF-8 of code points, each as appendUtf8 writes it.
std::string utf8Of(std::u32string_view text);

}  // namespace quistrel
