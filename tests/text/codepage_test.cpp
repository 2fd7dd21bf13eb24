/*
 * Tests the code page conversions: the in-place Cyrillic letter converters between the Windows,
 * KOI and DOS tables, round trips of every upper byte through UTF-8, replacement of invalid UTF-8,
 * the fast valid-prefix scan against decoding one character at a time, and the names a setting may
 * give a page. The fixture calls InitCodePageTables before every test.
 */
#include "core/text/codepage.h"

#include <gtest/gtest.h>

namespace quistrel {
namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void SetUp() override { InitCodePageTables(); }
};

// Builds a byte string from values 0 to 255. The cast to char keeps the low eight bits, so 168
// becomes the byte 0xA8.
std::string bytes(std::initializer_list<int> codes) {
  std::string out;
  for (int c : codes) out.push_back(static_cast<char>(c));
  return out;
}

TEST_F(CodePageTest, LetterConversionsMapYoAsTheProgramDefinesThem) {
  struct Case {
    const char* name;
    void (*convert)(std::string&);
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"Win2Koi Ё ё become Е е", Win2Koi, bytes({168, 184}), bytes({229, 197})},
      {"Win2Dos Ё ё", Win2Dos, bytes({168, 184}), bytes({240, 241})},
      {"Dos2Win Ё ё", Dos2Win, bytes({240, 241}), bytes({168, 184})},
      {"Win2Koi А Я а я", Win2Koi, bytes({192, 223, 224, 255}), bytes({225, 241, 193, 209})},
      {"Win2Dos р..я to 224..239", Win2Dos, bytes({240, 255}), bytes({224, 239})},
      {"Dos2Win п р", Dos2Win, bytes({175, 224}), bytes({239, 240})},
      {"Latin and digits stay", Win2Koi, "Latin 0123 abc", "Latin 0123 abc"},
  };
  // Each case converts a copy of its input in place and compares all of its bytes. The Latin case
  // checks that bytes below 128 pass through unchanged.
  for (const auto& c : cases) {
    std::string text = c.input;
    c.convert(text);
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

TEST_F(CodePageTest, Dos2WinLeavesPseudographicsAlone) {
  std::string text;
  // The whole range 176 to 223 inclusive, 48 bytes, in one string.
  for (int b = 176; b <= 223; ++b) text.push_back(static_cast<char>(b));
  const std::string before = text;
  Dos2Win(text);
  EXPECT_EQ(text, before);
}

TEST_F(CodePageTest, EachByteIsConvertedOnce) {
  // Windows "р" (240) becomes DOS 224, which is Windows "а"; a second pass
  // over the converted byte would turn it into DOS 160.
  std::string text = bytes({240});
  Win2Dos(text);
  EXPECT_EQ(text, bytes({224}));
}

TEST_F(CodePageTest, AllUpperCodesRoundTripThroughUtf8) {
  for (auto page : {CodePage::Windows1251, CodePage::Koi8R, CodePage::Cp866}) {
    for (int b = 128; b < 256; ++b) {
      if (page == CodePage::Windows1251 && b == 0x98) continue;  // unassigned in 1251
      const std::string original(1, static_cast<char>(b));
      // Each byte is converted alone, checked to be valid UTF-8, and converted back. Getting the
      // same byte back for all 128 means that no two upper bytes of a page share one character.
      const std::string utf8 = toUtf8(original, page);
      EXPECT_TRUE(isValidUtf8(utf8));
      EXPECT_EQ(fromUtf8(utf8, page), original)
          << "page " << static_cast<int>(page) << " byte " << b;
    }
  }
}

TEST_F(CodePageTest, KnownLettersDecodeToCyrillic) {
  EXPECT_EQ(toUtf8(bytes({0xC4, 0xEE, 0xEC}), CodePage::Windows1251), "Дом");
  EXPECT_EQ(toUtf8(bytes({0xE4, 0xCF, 0xCD}), CodePage::Koi8R), "Дом");
  EXPECT_EQ(toUtf8(bytes({0x84, 0xAE, 0xAC}), CodePage::Cp866), "Дом");
  EXPECT_EQ(toUtf8(bytes({0xA8, 0xB8}), CodePage::Windows1251), "Ёё");
}

TEST_F(CodePageTest, InvalidUtf8IsReplacedNotKept) {
  // 0xC3 is a lead byte followed by b instead of a continuation byte. ED A0 80 encodes a UTF-16
  // surrogate, which UTF-8 does not allow.
  const std::string broken = "a" + bytes({0xC3}) + "b" + bytes({0xED, 0xA0, 0x80});
  EXPECT_FALSE(isValidUtf8(broken));
  const std::string fixed = toUtf8(broken, CodePage::Utf8);
  EXPECT_TRUE(isValidUtf8(fixed));
  // The lone lead byte becomes one U+FFFD (EF BF BD), and the surrogate sequence becomes one
  // U+FFFD per byte, three in all.
  EXPECT_EQ(fixed,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // The euro sign has no KOI8-R byte and is written as '?', while the three letters convert.
  EXPECT_EQ(fromUtf8("Дом€", CodePage::Koi8R), bytes({0xE4, 0xCF, 0xCD}) + "?");
}

// The fast check of sixteen bytes at a time against decoding one character
// after another, on texts of two-byte letters with every kind of fault
// placed at every offset.
TEST_F(CodePageTest, ValidPrefixAgreesWithDecodingAtEveryOffset) {
  // Reference scan: decodeUtf8 advances pos by one character. A U+FFFD result counts as a fault
  // unless three bytes were consumed, because a correctly encoded U+FFFD in the text is itself
  // three bytes. Returns where the first faulty character starts, or the whole length if there is
  // none.
  const auto decodedPrefix = [](std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t start = pos;
      if (decodeUtf8(text, pos) == 0xFFFD && pos - start != 3) return start;
    }
    return pos;
  };
  const std::string letters = "Съешь же ещё этих мягких булок, да выпей чаю. Ёж!";
  // Faults: a lone lead byte, a lone continuation byte, an overlong two-byte form, a truncated
  // three-byte form, an encoded surrogate and a code point above U+10FFFF. A valid three-byte and
  // a valid four-byte character, a literal U+FFFD and a plain 'a' must not be reported.
  for (const std::string& fault :
       {std::string("\xD0"), std::string("\xBF"), std::string("\xC1\xBF"), std::string("\xE2\x80"),
        std::string("\xE2\x80\x94"), std::string("\xED\xA0\x80"), std::string("\xF0\x9F\x98\x80"),
        std::string("\xF4\x90\x80\x80"), std::string("\xEF\xBF\xBD"), std::string("a")}) {
    // Offsets 0 to 40 span more than two sixteen-byte blocks. Many of them fall inside a two-byte
    // letter, so the fault also splits a character.
    for (std::size_t at = 0; at <= 40; ++at) {
      const std::string text = letters.substr(0, at) + fault + letters;
      EXPECT_EQ(validUtf8Prefix(text), decodedPrefix(text)) << at << " " << text;
      // The cut text ends right after the first byte of the fault, which checks how an incomplete
      // sequence at the very end of the text is judged.
      EXPECT_EQ(validUtf8Prefix(text.substr(0, at + 1)), decodedPrefix(text.substr(0, at + 1)));
    }
  }
}

TEST_F(CodePageTest, SettingNamesAreExact) {
  // Only the exact upper-case names WIN, KOI8 and DOS choose a Cyrillic page. A lower-case
  // spelling or any other name falls back to UTF-8.
  EXPECT_EQ(codePageFromSetting("WIN"), CodePage::Windows1251);
  EXPECT_EQ(codePageFromSetting("KOI8"), CodePage::Koi8R);
  EXPECT_EQ(codePageFromSetting("DOS"), CodePage::Cp866);
  EXPECT_EQ(codePageFromSetting("win"), CodePage::Utf8);
  EXPECT_EQ(codePageFromSetting("ASCII"), CodePage::Utf8);
  EXPECT_EQ(codePageFromSetting("UTF8"), CodePage::Utf8);
}

}  // namespace
}  // namespace quistrel
