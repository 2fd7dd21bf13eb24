// The HTML reader: what text a page yields, streamed in chunks of any size,
// and how a text's code page and kind are recognised.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/engine/htmltext.h"
#include "core/engine/textreader.h"
#include "core/markup/pagesyntax.h"
#include "tests/support/utf16.h"

namespace quistrel::engine {
namespace {

std::string textOf(std::string_view html) { return markup::pageText(html); }

// The cases show the reader's rules: a <p> gives two line breaks on each side and a <br> one.
// Comments, script and style are dropped whole, even the tag-like text inside them. A quoted
// attribute may hold '>'. A numeric reference decodes without its ';', but a named one needs it.
// An unknown or cut-off reference stays as written. A tag left open drops the rest of the page.
TEST(EngineHtmlTextTest, StripsMarkupAndDecodesReferences) {
  struct Case {
    const char* html;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"<b>wo</b>rd", "word"},
      {"<p>one</p><p>two</p>", "\n\none\n\n\n\ntwo\n\n"},
      {"a<br>b<br/>c", "a\nb\nc"},
      {"<!-- a comment -- with dashes --> text", " text"},
      {"<script>var s = \"<b>not</b>\"; if (a<b) x();</script>after", "after"},
      {"<STYLE type=\"text/css\">p{color:red}</STYLE>x", "x"},
      {"<a title=\"x>y\" href='q>r'>link</a>", "link"},
      {"&amp;&lt;&gt;&quot;&nbsp;&#1025;&#x451;&laquo;", "&<>\"\u00A0Ёё«"},
      {"&unknown; &amp &#1025 &#xZZ;", "&unknown; &amp Ё &#xZZ;"},
      {"&#0;&#x110000;", "\uFFFD\uFFFD"},
      {"a < b and c<1", "a < b and c<1"},
      {"<!DOCTYPE html><?xml version=\"1.0\"?>x", "  x"},  // a declaration ends a run
      {"broken <b attr=\"never closed", "broken "},
      {"tail &am", "tail &am"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOf(c.html), c.text) << c.html;
  }
}

// The charset is found both in the http-equiv content form and in a charset attribute. It may be
// quoted with either quote or not quoted, and may have spaces around '='. Names match in any
// letter case. A name outside the known code pages gives nullopt, the same as a page without a
// declaration.
TEST(EngineHtmlTextTest, FindsTheDeclaredCharset) {
  EXPECT_EQ(declaredCharset(
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"),
            CodePage::Windows1251);
  EXPECT_EQ(declaredCharset("<meta charset=\"KOI8-R\">"), CodePage::Koi8R);
  EXPECT_EQ(declaredCharset("<meta charset='utf-8'>"), CodePage::Utf8);
  EXPECT_EQ(declaredCharset("<meta charset = ibm866>"), CodePage::Cp866);
  EXPECT_EQ(declaredCharset("<meta charset=\"shift_jis\">"), std::nullopt);
  EXPECT_EQ(declaredCharset("<p>no declaration</p>"), std::nullopt);
}

// A byte-order mark outranks the configured page. A UTF-8 mark gives Fixed reading in UTF-8, while
// a UTF-16 mark picks the byte order and leaves the page as configured. In HTML, a declared
// charset outranks the configuration in the same way and also gives Fixed. Without either, lines
// are read one by one in the configured page.
TEST(EngineHtmlTextTest, RecognisesTheKindAndCodePageOfAText) {
  const std::string cyrillicUtf8 = "Привет";
  // The same word in Windows-1251 bytes, so one case can set UTF-8 and still be given code-page
  // bytes.
  const std::string cyrillicWin = fromUtf8(cyrillicUtf8, CodePage::Windows1251);
  struct Case {
    const char* name;
    std::string path, head;
    CodePage configured;
    bool html;
    Reading reading;
    CodePage page;  // of the lines that are not UTF-8, when read by line
  };
  const std::vector<Case> cases = {
      {"plain text in the set page", "a.txt", cyrillicWin, CodePage::Windows1251, false,
       Reading::ByLine, CodePage::Windows1251},
      {"KOI8 as set", "a.txt", fromUtf8(cyrillicUtf8, CodePage::Koi8R), CodePage::Koi8R, false,
       Reading::ByLine, CodePage::Koi8R},
      {"the UTF-8 setting reads other lines as Windows-1251", "a.txt", cyrillicWin, CodePage::Utf8,
       false, Reading::ByLine, CodePage::Windows1251},
      {"ASCII keeps the set page", "a.txt", "plain", CodePage::Cp866, false, Reading::ByLine,
       CodePage::Cp866},
      {"a UTF-8 byte-order mark", "a.txt", "\xEF\xBB\xBF" + cyrillicWin, CodePage::Koi8R, false,
       Reading::Fixed, CodePage::Utf8},
      {"UTF-16 LE", "a.txt", "\xFF\xFE<\0p\0>\0", CodePage::Koi8R, false, Reading::Utf16Le,
       CodePage::Koi8R},
      {"UTF-16 BE page by content", "a.txt", std::string("\xFE\xFF\0<\0h\0t\0m\0l\0>", 14),
       CodePage::Koi8R, true, Reading::Utf16Be, CodePage::Koi8R},
      {"HTML by extension", "a.HTM", "text", CodePage::Windows1251, true, Reading::ByLine,
       CodePage::Windows1251},
      {"HTML by content", "a.txt", "  <!doctype html><p>", CodePage::Windows1251, true,
       Reading::ByLine, CodePage::Windows1251},
      {"declared charset wins", "a.html", "<meta charset=\"utf-8\">" + cyrillicWin, CodePage::Koi8R,
       true, Reading::Fixed, CodePage::Utf8},
      {"declared charset in a UTF-8 setting", "a.htm", "<meta charset=windows-1251>" + cyrillicUtf8,
       CodePage::Utf8, true, Reading::Fixed, CodePage::Windows1251},
  };
  for (const Case& c : cases) {
    const TextFormat format = detectFormat(c.path, c.head, c.configured);
    EXPECT_EQ(format.html, c.html) << c.name;
    EXPECT_EQ(format.reading, c.reading) << c.name;
    EXPECT_EQ(format.page, c.page) << c.name;
  }
}

// UTF-16 without a byte-order mark is recognised when it plainly is that,
// and a text in UTF-8 or a code page, or binary data, is never taken for it.
TEST(EngineTextFormat, RecognisesUtf16WithoutAMarkAndNothingElse) {
  using namespace std::string_literals;
  using test::utf16Bytes;
  std::string junk;
  // A fixed seed keeps the 3000 bytes of junk the same on every run, so a failure repeats.
  std::mt19937 random(7);
  for (int k = 0; k < 3000; ++k) junk.push_back(static_cast<char>(random() & 0xFF));
  std::string counters;
  // Bytes 1 to 39, each followed by a zero: laid out like UTF-16 LE, but made only of control
  // characters, which must still not be taken for UTF-16.
  for (char c = 1; c < 40; ++c) counters += std::string{c, '\0'};
  struct Case {
    const char* name;
    std::string head;
    Reading reading;
    // Defaults to false, so only the page case needs to set it.
    bool html = false;
  };
  // A single letter, a few scattered or spaced-apart NULs, all zeros, and a lone 0xD800 high
  // surrogate between valid UTF-16 LE units must all fall back to reading by line.
  const std::vector<Case> cases = {
      {"Latin, little endian", utf16Bytes("Hello, world\r\n", false, false), Reading::Utf16Le},
      {"Cyrillic, big endian", utf16Bytes("Привет, мир! Как дела?\n", true, false),
       Reading::Utf16Be},
      {"two letters", utf16Bytes("ab", false, false), Reading::Utf16Le},
      {"beyond the BMP", utf16Bytes("Smile 😀 — the text goes on", false, false), Reading::Utf16Le},
      {"a page", utf16Bytes("<html><body>Дом</body></html>", false, false), Reading::Utf16Le, true},
      {"UTF-8", "Привет, мир! hello", Reading::ByLine},
      {"one letter", "a", Reading::ByLine},
      {"Windows-1251", fromUtf8("Привет, мир! Как дела?", CodePage::Windows1251), Reading::ByLine},
      {"UTF-8 with a few NULs", "hello\0world, привет\0мир\0"s, Reading::ByLine},
      {"Latin-1 with NULs apart", "a\0b\0c\0\xE9\xE9\xE9\xE9xyzw"s, Reading::ByLine},
      {"binary junk", junk, Reading::ByLine},
      {"zeros", std::string(64, '\0'), Reading::ByLine},
      {"small numbers", counters, Reading::ByLine},
      {"an unpaired surrogate",
       "a\0b\0\x00\xD8"
       "c\0d\0"s,
       Reading::ByLine},
  };
  // With the name a.txt, an HTML result can only come from the content. Since no head starts with
  // a byte-order mark, skip must stay 0.
  for (const Case& c : cases) {
    const TextFormat format = detectFormat("a.txt", c.head, CodePage::Windows1251);
    EXPECT_EQ(format.reading, c.reading) << c.name;
    EXPECT_EQ(format.html, c.html) << c.name;
    EXPECT_EQ(format.skip, 0u) << c.name;
  }
}

}  // namespace
}  // namespace quistrel::engine
