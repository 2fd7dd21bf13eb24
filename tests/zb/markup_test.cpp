// The marker through its library: matching, the two page kinds, encodings,
// the copy's name and a whole run in a temporary folder.
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "core/markup/item_matcher.h"
#include "core/markup/markup.h"
#include "core/text/strings.h"
#include "tests/support/utf16.h"
#include "tests/zb/zb_test_support.h"

namespace quistrel::markup {
// gtest finds this overload by argument-dependent lookup, so it must sit in the namespace of
// EncodingChoice; with it, a failed comparison of two choices prints both code pages as their enum
// numbers instead of the struct's raw bytes.
void PrintTo(const EncodingChoice& c, std::ostream* out) {
  *out << "{source " << static_cast<int>(c.source) << ", item " << static_cast<int>(c.item) << "}";
}
}  // namespace quistrel::markup

namespace {

using namespace quistrel;
using namespace quistrel::markup;
using namespace zbtest;

// Each occurrence comes back as the exact slice of text between its begin and end offsets, so the
// cases compare what a reader would see highlighted, with blanks, soft hyphens and character
// references included. With entities set, the text is read as HTML text, and references count as
// the characters they stand for.
std::vector<std::string> matchedTexts(std::string_view item, std::string_view text, bool entities) {
  std::vector<Occurrence> found;
  ItemMatcher(item).find(text, entities, found);
  std::vector<std::string> texts;
  for (const Occurrence& o : found) texts.emplace_back(text.substr(o.begin, o.end - o.begin));
  return texts;
}

// A deliberately plain reference: fold everything, try every position.
int referenceCount(std::string_view item, std::string_view text) {
  // Each call decodes one code point and folds its case. The loop relies on decodeUtf8 moving pos
  // past what it read, since it has no other step.
  const auto fold = [](std::string_view s) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < s.size()) out.push_back(foldLetterCase(decodeUtf8(s, pos)));
    return out;
  };
  // The folded item is split into words at blank characters. Leading, trailing and repeated blanks
  // give no empty words, so an item with blanks and a line break around дама yields the single
  // word дама.
  std::vector<std::u32string> words;
  std::u32string current;
  for (const char32_t cp : fold(item)) {
    if (isBlankCharacter(cp)) {
      if (!current.empty()) words.push_back(current);
      current.clear();
    } else {
      current.push_back(cp);
    }
  }
  if (!current.empty()) words.push_back(current);
  const std::u32string t = fold(text);
  int count = 0;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t j = i;
    // Left boundary: an item that starts with a word character cannot start just after another
    // word character. The item must hold at least one non-blank character, because words.front()
    // is read without a check.
    bool ok = !(isWordCharacter(words.front().front()) && i > 0 && isWordCharacter(t[i - 1]));
    // At least one blank must come between consecutive words (j > blanksFrom). So пиковаядама
    // never matches пиковая дама, while any run of blanks, tabs or line breaks does. compare runs
    // only while ok holds, which keeps j within t.
    for (std::size_t w = 0; ok && w < words.size(); ++w) {
      if (w > 0) {
        const std::size_t blanksFrom = j;
        while (j < t.size() && isBlankCharacter(t[j])) ++j;
        ok = j > blanksFrom;
      }
      ok = ok && t.compare(j, words[w].size(), words[w]) == 0;
      j += words[w].size();
    }
    // Right boundary, the mirror of the left one: дама is not matched inside дамами.
    ok = ok && !(isWordCharacter(words.back().back()) && j < t.size() && isWordCharacter(t[j]));
    // A match moves i past its end, so occurrences never overlap and the leftmost one wins: "а а"
    // in "а а а" counts once. A miss moves on by one code point.
    if (ok) {
      ++count;
      i = j;
    } else {
      ++i;
    }
  }
  return count;
}

// expected lists, in order, the slices of text that matchedTexts must return for item.
struct MatchCase {
  const char* name;
  const char* item;
  const char* text;
  std::vector<std::string> expected;
};

// These cases match without reading references, since entities is false. A \x1F in an item
// separates a list of items, each matched on its own. Where several start at one place the longest
// wins, so "Пиковая дама" is taken whole and its дама is not found again; дама and пиковая are
// found later in the text.
TEST(ZbMatcher, FindsWholeWordsIgnoringCase) {
  const std::vector<MatchCase> cases = {
      {"punctuation around", "слово", "Слово, слово; (СЛОВО)!", {"Слово", "слово", "СЛОВО"}},
      {"not inside longer words", "слово", "словом пословица слово1 слово", {"слово"}},
      {"yo folds with its capital", "ёлка", "ЁЛКА Ёлка ёлка елка", {"ЁЛКА", "Ёлка", "ёлка"}},
      {"latin beyond ASCII", "émile", "ÉMILE Émile emile", {"ÉMILE", "Émile"}},
      {"a sign that folds to a letter", "kelvin", "\u212Aelvin", {"\u212Aelvin"}},
      {"at start and end", "конец", "конец: и вот конец", {"конец", "конец"}},
      {"words across blanks and line breaks",
       "пиковая дама",
       "Пиковая\r\n  дама и пиковая\tдама, пиковаядама, пиковая, дама",
       {"Пиковая\r\n  дама", "пиковая\tдама"}},
      {"blanks around the item ignored", "  дама \r\n", "дама", {"дама"}},
      {"hyphen is a boundary", "кто", "Кто-то кто", {"Кто", "кто"}},
      {"item with a hyphen", "кто-то", "Кто-то пришёл, ктото нет", {"Кто-то"}},
      {"digits are word characters", "1812", "в 1812 году, 18120", {"1812"}},
      {"no overlap, leftmost first", "а а", "а а а", {"а а"}},
      {"partial match restarts", "аа аб", "аа аа аб", {"аа аб"}},
      {"rejected at the end, found later", "а а", "а аб а а", {"а а"}},
      {"markup characters", "<b>&\"", "x <b>&\" y", {"<b>&\""}},
      {"empty item", "   ", "что угодно", {}},
      {"a list: each item",
       "дом\x1F дома\x1Fдомом",
       "Дом и дома, домом; домовой",
       {"Дом", "дома", "домом"}},
      {"a list: overlapping items, leftmost then longest",
       "дама\x1Fпиковая\x1Fпиковая дама",
       "Пиковая дама, дама пиковая",
       {"Пиковая дама", "дама", "пиковая"}},
      {"a list of blanks", "\x1F \x1F", "что угодно", {}},
      {"a soft hyphen inside a word is not there",
       "перенос",
       "пере\u00ADнос Пере\u00AD\u00ADнос перенос",
       {"пере\u00ADнос", "Пере\u00AD\u00ADнос", "перенос"}},
      {"the parts of a soft-hyphenated word are no words",
       "нос",
       "пере\u00ADнос \u00ADнос нос\u00AD",
       {"нос", "нос"}},
      {"a soft hyphen at the end joins nothing", "пере", "пере\u00ADнос пере\u00AD", {"пере"}},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matchedTexts(c.item, c.text, false), c.expected) << c.name;
  }
}

// With references read, a decimal or hex numeric reference to a letter is that letter, &nbsp; is a
// blank between words, and &amp; is an ampersand that at&t can match. An unknown name such as
// &bogus; stays literal text. &shy; and &#173; are soft hyphens, which vanish inside a word, and
// each slice keeps the references as written.
TEST(ZbMatcher, ReadsCharacterReferencesInHtmlText) {
  EXPECT_EQ(matchedTexts("дама", "д&#1072;ма &#x414;АМА д&amp;ма", true),
            (std::vector<std::string>{"д&#1072;ма", "&#x414;АМА"}));
  EXPECT_EQ(matchedTexts("пиковая дама", "Пиковая&nbsp;дама", true),
            (std::vector<std::string>{"Пиковая&nbsp;дама"}));
  EXPECT_EQ(matchedTexts("at&t", "AT&amp;T at&bogus;t", true),
            (std::vector<std::string>{"AT&amp;T"}));
  EXPECT_EQ(matchedTexts("перенос", "пере&shy;нос пере&#173;нос", true),
            (std::vector<std::string>{"пере&shy;нос", "пере&#173;нос"}));
  // Only the second нос matches. After пере the soft hyphen joins the two parts into one word,
  // while a soft hyphen with no letter before it joins nothing.
  EXPECT_EQ(matchedTexts("нос", "пере&shy;нос &shy;нос", true), (std::vector<std::string>{"нос"}));
  // A reference to a letter joins the word; one out of range is no letter.
  EXPECT_EQ(matchedTexts("ама", "&#1076;ама", true), (std::vector<std::string>{}));
  // 1114112 is one past U+10FFFF, the last code point, so the reference is no letter and дама
  // right after it still starts a word.
  EXPECT_EQ(matchedTexts("дама", "&#1114112;дама", true), (std::vector<std::string>{"дама"}));
}

TEST(ZbMatcher, AgreesWithAPlainSearchOverARealText) {
  // The corpus text is decoded from Windows-1251 first, so the matcher and the reference see the
  // same UTF-8. The items mix short common words, a two-word phrase and one with runs of blanks.
  // EXPECT_GT keeps each comparison from agreeing on zero.
  const std::string text = toUtf8(readFile(corpus("dochka-cp1251.txt")), CodePage::Windows1251);
  for (const char* item : {"Гринев", "я", "и", "Савельич", "капитанская дочка", "в    то  время",
                           "Пугачев", "а", "не"}) {
    std::vector<Occurrence> found;
    ItemMatcher(item).find(text, false, found);
    EXPECT_EQ(static_cast<int>(found.size()), referenceCount(item, text)) << item;
    EXPECT_GT(found.size(), 0u) << item;
  }
  // A repetitive item over a repetitive text: the answer, and in linear time.
  std::string repeated;
  // This builds 200000 copies of "а ", 600000 bytes, since а takes two bytes in UTF-8.
  for (int i = 0; i < 200000; ++i) repeated += "а ";
  std::vector<Occurrence> found;
  // The item matches for many words at every start and fails only at its last word. The text holds
  // no б, so nothing is found; how long this takes shows only in the test's run time.
  ItemMatcher("а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а б")
      .find(repeated, false, found);
  EXPECT_TRUE(found.empty());
  // The first 300 bytes are exactly 100 copies of "а " and end on a blank, so no character is cut.
  // Non-overlapping runs of three а give 100 / 3 = 33, with one а left over.
  EXPECT_EQ(referenceCount("а а а", repeated.substr(0, 300)), 33);
  found.clear();
  ItemMatcher("а а а").find(repeated.substr(0, 300), false, found);
  EXPECT_EQ(found.size(), 33u);
}

TEST(ZbPlainText, EscapesTextKeepsLinesAndAnchorsOccurrences) {
  // The source is plain text, so the script is only text. Its quoted дама counts, together with
  // Дама and дама on the second line and the last дама, four in all. The file name goes into the
  // title escaped.
  const MarkedText marked = markPlainText(
      "<script>alert('дама')</script>\nДама & дама\n\nконец дама", "дама", "a<b>.txt");
  EXPECT_EQ(marked.anchors, 4);
  expectAnchorsNumbered(marked.html, 4);
  EXPECT_NE(marked.html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(marked.html.find("<title>a&lt;b&gt;.txt</title>"), std::string::npos);
  EXPECT_NE(marked.html.find("&lt;script&gt;alert(&#39;"), std::string::npos);
  // The last anchor of the second line closes right before the empty line, which stays as two raw
  // line breaks.
  EXPECT_NE(marked.html.find("</span>\n\nконец"), std::string::npos) << "line breaks kept";
  // Nothing from the source opens a script, because every < in it is escaped.
  EXPECT_EQ(marked.html.find("<script"), std::string::npos);
}

TEST(ZbPlainText, BinaryAndEmptySourcesGiveWellFormedPages) {
  // The length is given because the literal holds NUL bytes; built from the pointer alone, the
  // string would end at the first one and be empty. The 15 bytes are five control or invalid
  // bytes, a blank, the eight bytes of дама and a final NUL.
  const std::string binary("\x00\x01\x7f\xff\xfe дама\x00", 15);
  const MarkedText marked = markPlainText(toUtf8(binary, CodePage::Utf8), "дама", "b.bin");
  EXPECT_EQ(marked.anchors, 1);
  // Whatever toUtf8 made of the invalid bytes, the page holds no NUL and is valid UTF-8. дама, set
  // off by a blank and a NUL, is still one anchor.
  EXPECT_EQ(marked.html.find('\0'), std::string::npos);
  EXPECT_TRUE(isValidUtf8(marked.html));
  // An empty source still yields a complete page with no anchors.
  const MarkedText empty = markPlainText("", "дама", "e.txt");
  EXPECT_EQ(empty.anchors, 0);
  EXPECT_NE(empty.html.find("</html>"), std::string::npos);
}

// anchors is the expected count, and each string in mustContain must appear verbatim in the marked
// page.
struct HtmlCase {
  const char* name;
  const char* item;
  const char* html;
  int anchors;
  std::vector<std::string> mustContain;
};

TEST(ZbHtml, MarksTextOnly) {
  // This builds the opening tag of the n-th anchor; the first anchor is numbered 1.
  const auto numbered = [](int n) {
    return "<span id=\"ZB_" + std::to_string(n) +
           "\" style=\"background-color:#ffff00;color:#000000\">";
  };
  const std::string span = numbered(1);
  // This tag opens every later piece of an occurrence split by elements. Only the first piece
  // carries the id, so each occurrence has exactly one numbered id.
  const std::string more =
      "<span style=\"background-color:#ffff00;color:#000000\">";  // a later piece
  // In the first case only Дама in the paragraph is body text. The title, style, script, comment
  // and attribute values keep their дама unmarked, and the expected piece shows the < characters
  // inside the script's string replaced.
  const std::vector<HtmlCase> cases = {
      {"attributes, scripts, styles, comments and title unmarked; no markup opens in a script",
       "дама",
       "<html><head><title>дама</title><style>.дама{}</style>"
       "<script>var s = \"<p>дама</p>\";</script></head>"
       "<body><!-- дама --><p title=\"дама\" class='x > дама'>Дама!</p></body></html>",
       1,
       {"<title>дама</title>", "\"\xEF\xBC\x9Cp>дама\xEF\xBC\x9C/p>\"", "<!-- дама -->",
        "title=\"дама\" class='x > дама'>" + span + "Дама</span>!"}},
      {"closing tag names in any case",
       "дама",
       "<SCRIPT>дама</Script >дама",
       1,
       {"<SCRIPT>дама</Script >" + span}},
      {"select and svg keep their text",
       "дама",
       "<select><option>дама</select><svg><text>дама</text></svg>дама",
       1,
       {}},
      {"a bare < is text", "дама", "a < дама > b", 1, {"a < " + span + "дама</span> > b"}},
      {"cut-off tag marks nothing after it",
       "дама",
       "<p>дама <b title=\"дама>дама",
       1,
       {"<b title=\"дама>дама"}},
      {"cut-off comment", "дама", "дама <!-- дама", 1, {"<!-- дама"}},
      {"unclosed script", "дама", "дама <script>дама", 1, {"<script>дама"}},
      {"the page's own ZB_ ids renamed",
       "дама",
       "<p id=\"ZB_1\">x</p><span id=zb_2>дама</span>",
       1,
       {"id=\"page-ZB_1\"", "id=page-zb_2"}},
      // Text runs on across an element that breaks no line, as the engine reads it.
      {"words across an inline element",
       "пиковая дама",
       "<p>пиковая <b>дама</b></p>",
       1,
       {"<p>" + span + "пиковая </span><b>" + more + "дама</span></b></p>"}},
      {"a word split by inline elements",
       "word",
       "<i>w</i>o<a href=\"#\">rd</a>, words, word",
       2,
       {"<i>" + span + "w</span></i>" + more + "o</span><a href=\"#\">" + more + "rd</span></a>",
        "words, " + numbered(2) + "word</span>"}},
      {"a word cut by a paragraph or a line break is two",
       "word",
       "<p>wo</p><p>rd</p>wo<br>rd",
       0,
       {}},
      {"across comments and scripts, which are not shown",
       "дама",
       "да<!-- x -->ма да<script>x</script>ма",
       2,
       {span + "да</span><!-- x -->" + more + "ма</span>",
        "<script>x</script>" + more + "ма</span>"}},
      {"not across text shown unmarked",
       "дама",
       "да<title>x</title>ма да<textarea>x</textarea>ма",
       0,
       {}},
  };
  // SCOPED_TRACE adds the case name to every failure inside the loop, since all the cases share
  // one set of assertions.
  for (const HtmlCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MarkedText marked = markHtml(c.html, c.item);
    EXPECT_EQ(marked.anchors, c.anchors);
    expectAnchorsNumbered(marked.html, c.anchors);
    for (const std::string& piece : c.mustContain)
      EXPECT_NE(marked.html.find(piece), std::string::npos) << piece;
  }
}

// Ids a page could slip past the marker, each read here as the viewer's parser
// reads it: every id that viewer would take for "ZB_..." must be renamed, or
// the anchors counted and the first one moved to would be the page's.
TEST(ZbHtml, LeavesNoIdTheViewerWouldTakeForAnAnchor) {
  // Each forged id must come out prefixed with page-. After marking, the only ids of that spelling
  // are then the two the marker added.
  struct ForgedCase {
    const char* name;
    const char* snippet;    // put before two real occurrences
    const char* rewritten;  // how the copy must hold it
  };
  const std::vector<ForgedCase> cases = {
      {"two ids: the viewer keeps the first", "<b id=ZB_1 ID='zB_9'>forged</b>",
       "<b id=page-ZB_1 ID='page-zB_9'>"},
      {"a decimal reference", "<span id=\"&#90;B_1\">forged</span>", "<span id=\"page-&#90;B_1\">"},
      {"a hex reference without semicolon and a named one",
       "<span id=&#x7a;b&lowbar;1>forged</span>", "<span id=page-&#x7a;b&lowbar;1>"},
      {"a comment closed at once", "<!--><span id=ZB_1>forged</span><!-- -->",
       "<!--><span id=page-ZB_1>"},
      {"a comment closed by --!>", "<!-- x --!><span id=ZB_1>forged</span><!-- -->",
       "--!><span id=page-ZB_1>"},
      {"noscript, markup to a viewer without scripts",
       "<noscript><span id=ZB_1>forged</span></noscript>", "<noscript><span id=page-ZB_1>"},
      {"svg", "<svg><span id=ZB_1>forged</span></svg>", "<svg><span id=page-ZB_1>"},
      {"math", "<math><mi><span id=ZB_1>forged</span></mi></math>", "<mi><span id=page-ZB_1>"},
      {"foreignObject", "<svg><foreignObject><p id=zb_1>forged</p></foreignObject></svg>",
       "<foreignObject><p id=page-zb_1>"},
      {"a style inside svg, which is no raw text there",
       "<svg><style><span id=ZB_1>forged</span></style></svg>",
       "<style>\\3c span id=ZB_1>forged\\3c /span></style>"},
      {"a script whose escaped text hides a </script>",
       "<script><!--<script></script><a title=\"--></script><span id=ZB_1>\">",
       "</script><span id=page-ZB_1>"},
      {"an option of a select", "<select><option id=ZB_1>forged</select>", "<option id=page-ZB_1>"},
      {"a link's name, which a fragment reaches too", "<a name=ZB_1>forged</a>",
       "<a name=page-ZB_1>"},
  };
  for (const ForgedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two real occurrences of word follow each snippet, and the count must stay 2 whatever the
    // snippet holds.
    const MarkedText marked =
        markHtml(std::string(c.snippet) + "<p>one word, another word</p>", "word");
    EXPECT_EQ(marked.anchors, 2);
    expectAnchorsNumbered(marked.html, 2);
    EXPECT_NE(marked.html.find(c.rewritten), std::string::npos) << marked.html;
  }
  // What is not an anchor's spelling stays as written.
  for (const char* kept : {"<b id=ZB1>", "<b id=\"&#90;B1\">", "<b id=\" ZB_1\">", "<b id=&lowbar>",
                           "<b data-id=ZB_1>", "<b name=ZB_1>"}) {
    // These spellings stay as written. ZB1 and &#90;B1 lack the underscore, " ZB_1" starts with a
    // blank, &lowbar stands alone, and data-id, or name on an element that is no link, is not an
    // id a fragment reaches. Each must survive byte for byte.
    EXPECT_NE(markHtml(std::string(kept) + "word", "word").html.find(kept), std::string::npos)
        << kept;
  }
}

// Every charset declaration in the source is removed, in either form and any letter case. One
// UTF-8 meta goes after the head's opening tag, after the doctype when there is no head, or at the
// very start. Counting charset in the lower-cased output catches a leftover declaration written in
// any case.
TEST(ZbHtml, DeclaresUtf8InPlaceOfTheSourceCharset) {
  const std::string meta = "<meta charset=\"utf-8\">";
  struct Case {
    const char* html;
    const char* expectedStart;
  };
  for (const Case& c : std::vector<Case>{
           {"<!DOCTYPE html><html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
            "charset=windows-1251\"><meta charset=koi8-r></head>",
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"},
           {"<!doctype html><p>no head", "<!doctype html><meta charset=\"utf-8\"><p>"},
           {"<p>no doctype either", "<meta charset=\"utf-8\"><p>"},
           {"<html><head lang=ru><title>t</title>",
            "<html><head lang=ru><meta charset=\"utf-8\"><title>"},
       }) {
    const std::string out = markHtml(c.html, "x").html;
    EXPECT_TRUE(out.starts_with(c.expectedStart)) << out;
    EXPECT_EQ(countOf(asciiLower(out), "charset"), 1) << out;
  }
}

// chooseEncodings returns the code page it reads the source in and the one it reads the item in.
// Here the item is written in the file's own page, so both must be that page. An ASCII item reads
// alike in all four pages and cannot decide, so only the source is checked for it.
TEST(ZbEncoding, PrefersTheEncodingInWhichTheItemOccurs) {
  struct Case {
    const char* file;
    CodePage page;
  };
  for (const Case& c : std::vector<Case>{{"dochka-cp1251.txt", CodePage::Windows1251},
                                         {"dochka-koi8r.txt", CodePage::Koi8R},
                                         {"dochka-cp866.txt", CodePage::Cp866},
                                         {"pikovaya-cp1251.htm", CodePage::Windows1251},
                                         {"pikovaya-utf8.html", CodePage::Utf8}}) {
    const std::string bytes = readFile(corpus(c.file));
    const bool html = looksLikeHtml(c.file, bytes);
    EXPECT_EQ(chooseEncodings(bytes, fromUtf8("Гринев", c.page), html),
              (EncodingChoice{c.page, c.page}))
        << c.file;
    EXPECT_EQ(chooseEncodings(bytes, "english", html).source, c.page)
        << c.file << ": an ASCII item";
  }
  // Too short for the detector to be sure: the item and the letters decide
  // (KOI8-R read as Windows-1251 swaps capitals and small letters, and the
  // item still occurs in that reading).
  for (const CodePage page :
       {CodePage::Windows1251, CodePage::Koi8R, CodePage::Cp866, CodePage::Utf8}) {
    for (const auto& [sample, item] : {std::pair{"Дама. Пиковая дама, и ещё раз ДАМА.", "дама"},
                                       std::pair{"Пиковая\n дама", "пиковая дама"},
                                       std::pair{"Сталь и стали, ДАМА", "стали\x1Fдама"}}) {
      std::string decoded;
      // Each short sample is encoded in each page. decoded receives the source as UTF-8 under the
      // chosen page and must give back the sample.
      EXPECT_EQ(chooseEncodings(fromUtf8(sample, page), fromUtf8(item, page), false, &decoded),
                (EncodingChoice{page, page}))
          << sample;
      EXPECT_EQ(decoded, sample);
    }
  }
}

// The forms of a row go to the tool as one list in the texts' code page; a
// form holding the list's separator (page text can hold anything) is left out.
TEST(ZbEncoding, WritesAListOfItemsForTheTool) {
  // ста\x1Fли holds the separator, so it is dropped and only the other two forms are joined by
  // \x1F.
  EXPECT_EQ(wordsListBytes(std::vector<std::string>{"сталь", "ста\x1Fли", "сталью"},
                           CodePage::Windows1251),
            fromUtf8("сталь\x1Fсталью", CodePage::Windows1251));
  // The expected literal is split so that the escape \x1F ends before "ca"; those are hex digits
  // and would otherwise be read into the escape.
  EXPECT_EQ(wordsListBytes(std::vector<std::string>{"сталь", "café"}, CodePage::Windows1251),
            "сталь\x1F"
            "café")
      << "a form the code page cannot hold keeps the list in UTF-8";
}

TEST(ZbEncoding, FindsAnItemWrittenInAnotherCodePage) {
  // A collection of mixed texts: the item comes in the project's code page.
  const std::string cp1251 = readFile(corpus("dochka-cp1251.txt"));
  // The source is Windows-1251, while the item literal is UTF-8 like this file's other literals,
  // so each side gets its own page.
  EXPECT_EQ(chooseEncodings(cp1251, "Гринев", false),
            (EncodingChoice{CodePage::Windows1251, CodePage::Utf8}));
  const std::string utf8 = readFile(corpus("pikovaya-utf8.html"));
  EXPECT_EQ(chooseEncodings(utf8, fromUtf8("Германн", CodePage::Koi8R), true),
            (EncodingChoice{CodePage::Utf8, CodePage::Koi8R}));
  // An item found nowhere leaves the detected encoding, and no harm done.
  std::string decoded;
  // This item is in no reading of the text, so the detected page stands for both sides, and
  // decoded is the whole text read as Windows-1251.
  EXPECT_EQ(chooseEncodings(cp1251, "\xC3\xF0\xE8\xED\xE5\xE2\xFF\xFF", false, &decoded),
            (EncodingChoice{CodePage::Windows1251, CodePage::Windows1251}));
  EXPECT_EQ(decoded, toUtf8(cp1251, CodePage::Windows1251));
}

TEST(ZbCopyPath, FollowsTheNameAndExtensionRules) {
  struct Case {
    const char* source;
    const char* outFolder;
    const char* expected;
  };
  // With an output folder the copy keeps the source's name there; without one it goes beside the
  // source with a zb$ prefix. .htm and .html keep their extension in its own case, while anything
  // else, including .xhtml and no extension, becomes .htm. Only the last extension counts, so
  // d.tar.gz gives zb$d.tar.htm. A dot in a folder name is no extension, so /te.xts/e gives
  // zb$e.htm.
  for (const Case& c :
       std::vector<Case>{{"/texts/a.TXT", "/tmp/", "/tmp/a.htm"},
                         {"/texts/b.HTML", "", "/texts/zb$b.HTML"},
                         {"/texts/b.HTML", "/tmp/", "/tmp/b.HTML"},
                         {"/t/f.Htm", "/o/", "/o/f.Htm"},
                         {"/texts/c", "/o/", "/o/c.htm"},
                         {"/texts/d.tar.gz", "", "/texts/zb$d.tar.htm"},
                         {"/te.xts/e", "", "/te.xts/zb$e.htm"},
                         {"/t/g.", "", "/t/zb$g.htm"},
                         {"/t/h.xhtml", "", "/t/zb$h.htm"},
                         {"rel.txt", "", "zb$rel.htm"},
                         {"/t/Дочка.txt", "/мой каталог/", "/мой каталог/Дочка.htm"}}) {
    EXPECT_EQ(markedCopyPath(c.source, c.outFolder), c.expected)
        << c.source << " -o" << c.outFolder;
  }
}

TEST(ZbCommandLine, TakesTheKeyAndAnOptionalFolder) {
  struct Case {
    std::vector<std::string> arguments;
    bool valid;
    const char* outFolder;
  };
  // The first argument must be the key the cases use, and -o starts the output folder. The
  // arguments after -o are joined with single blanks, so a folder name the shell split at blanks
  // comes back whole. A bare -o leaves the folder empty. No arguments, another first argument, or
  // a folder given without -o make the line invalid.
  for (const Case& c : std::vector<Case>{
           {{"dadu@vodedov.aze"}, true, ""},
           {{"dadu@vodedov.aze", "-o/tmp/"}, true, "/tmp/"},
           {{"dadu@vodedov.aze", "-o/tmp/my", "own", "dir/"}, true, "/tmp/my own dir/"},
           {{"dadu@vodedov.aze", "-o"}, true, ""},
           {{}, false, ""},
           {{"words.lst"}, false, ""},
           {{"dadu@vodedov.aze", "/tmp/"}, false, ""}}) {
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(line.outFolder, c.outFolder);
    }
  }
}

// Whole runs: the list files and the source in a temporary folder.
class ZbRun : public TempFolder {
 protected:
  // This writes the two list files the tool reads from its folder, the item into words.lst and the
  // source's line into source.lst, and then runs the tool on that folder.
  Outcome run(const std::string& item, const std::string& sourceLine,
              const std::string& outFolder) {
    writeFile(dir / "words.lst", item);
    writeFile(dir / "source.lst", sourceLine);
    return runMarkup({dir.string(), outFolder});
  }
};

// The engine reads UTF-16 without a byte-order mark, and so does the tool.
TEST_F(ZbRun, MarksUtf16WithoutAByteOrderMark) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
    // Without a byte-order mark the byte order has to be inferred in both directions. The three
    // spellings of мир give three anchors, and the copy holds the second one as UTF-8 before its
    // comma.
    writeFile(dir / "u.txt", test::utf16Bytes("Мир и мир, hello\nМИР", bigEndian, false));
    const Outcome outcome = run("мир", (dir / "u.txt").string(), "");
    ASSERT_EQ(outcome.status, Outcome::Status::Written) << outcome.message;
    EXPECT_EQ(outcome.anchors, 3);
    EXPECT_NE(readFile(outcome.copyPath).find(">мир</span>, hello"), std::string::npos);
  }
}

TEST_F(ZbRun, MarksEachCodePageAndKind) {
  struct Case {
    const char* file;
    CodePage page;
    const char* item;
  };
  for (const Case& c : std::vector<Case>{{"dochka-cp1251.txt", CodePage::Windows1251, "Гринев"},
                                         {"dochka-koi8r.txt", CodePage::Koi8R, "капитанская дочка"},
                                         {"dochka-cp866.txt", CodePage::Cp866, "Савельич"},
                                         {"pikovaya-cp1251.htm", CodePage::Windows1251, "германн"},
                                         {"pikovaya-utf8.html", CodePage::Utf8, "Германн"}}) {
    SCOPED_TRACE(c.file);
    // The file is copied into the temporary folder so that the copy, written beside its source,
    // lands there too.
    fs::copy_file(corpus(c.file), dir / c.file);
    // The item goes in the way the file's code page encodes it, and both sides of the choice must
    // come out as that page.
    const Outcome outcome = run(fromUtf8(c.item, c.page), (dir / c.file).string(), "");
    ASSERT_EQ(outcome.status, Outcome::Status::Written) << outcome.message;
    EXPECT_EQ(outcome.encodings.source, c.page);
    EXPECT_EQ(outcome.encodings.item, c.page);
    EXPECT_EQ(outcome.copyPath, markedCopyPath((dir / c.file).string(), ""));
    const std::string html = readFile(outcome.copyPath);
    EXPECT_TRUE(isValidUtf8(html));
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_GT(outcome.anchors, 0);
    expectAnchorsNumbered(html, outcome.anchors);
    // The plain reference knows no markup, so only plain texts are checked against it, each
    // decoded with its own page.
    if (!std::string(c.file).ends_with(".txt")) continue;
    EXPECT_EQ(outcome.anchors, referenceCount(c.item, toUtf8(readFile(corpus(c.file)), c.page)));
  }
}

TEST_F(ZbRun, ReadsFileAddressesAndRelativePaths) {
  fs::create_directory(dir / "мои тексты");
  fs::copy_file(corpus("pikovaya-utf8.html"), dir / "мои тексты" / "p.html");
  fs::create_directory(dir / "out");
  const std::string outFolder = (dir / "out").string() + "/";
  Outcome outcome =
      run("дама", "file://" + dir.string() + "/%D0%BC%D0%BE%D0%B8%20тексты/p.html\r\n", outFolder);
  ASSERT_EQ(outcome.status, Outcome::Status::Written) << outcome.message;
  EXPECT_EQ(outcome.copyPath, outFolder + "p.html");
  EXPECT_GT(outcome.anchors, 0);
  outcome = run("дама", "file://localhost" + dir.string() + "/мои тексты/p.html", outFolder);
  EXPECT_EQ(outcome.status, Outcome::Status::Written) << outcome.message;
  // A relative line is taken from the run's folder. With no output folder, the copy goes beside
  // the source with the zb$ prefix.
  outcome = run("дама", "мои тексты/p.html", "");
  ASSERT_EQ(outcome.status, Outcome::Status::Written) << outcome.message;
  EXPECT_EQ(outcome.copyPath, (dir / "мои тексты" / "zb$p.html").string());
}

TEST_F(ZbRun, RefusesInputsItCannotRead) {
  fs::create_directory(dir / "folder");
  writeFile(dir / "big.txt", "");
  // The file becomes (256 << 20) + 1 = 268435457 bytes, one byte more than 256 MiB, without the
  // test writing them.
  fs::resize_file(dir / "big.txt", (std::uintmax_t{256} << 20) + 1);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::string& source :
       {(dir / "missing.txt").string(), (dir / "folder").string(), (dir / "fifo").string(),
        (dir / "big.txt").string(), std::string("http://example.org/a.txt"), std::string()}) {
    const Outcome outcome = run("дама", source, "");
    EXPECT_EQ(outcome.status, Outcome::Status::InputUnreadable) << source;
    EXPECT_FALSE(outcome.message.empty());
  }
  writeFile(dir / "a.txt", "дама");
  // A readable source succeeds, so the two refusals after it come from the missing list files
  // alone.
  EXPECT_EQ(run("дама", (dir / "a.txt").string(), "").status, Outcome::Status::Written);
  fs::remove(dir / "words.lst");
  EXPECT_EQ(runMarkup({dir.string(), ""}).status, Outcome::Status::InputUnreadable);
  writeFile(dir / "words.lst", "дама");
  fs::remove(dir / "source.lst");
  EXPECT_EQ(runMarkup({dir.string(), ""}).status, Outcome::Status::InputUnreadable);
}

// zb replaces only a copy it wrote itself: never a user's page, the word
// index or a link that happens to stand at the copy's path.
TEST_F(ZbRun, ReplacesOnlyItsOwnMarkedCopies) {
  const std::string folder = dir.string() + "/";
  struct Case {
    const char* source;
    const char* copy;
    std::function<void()> plant;  // what stands at the copy's path
    bool replaced;
  };
  // The cases are nothing at the path, a user's page, a page titled as the word index, a link to
  // another file, a link to nothing, and a copy an earlier run made; only the first and last are
  // replaced.
  const std::vector<Case> cases = {
      {"essay.txt", "essay.htm", [] {}, true},
      {"essay.txt", "essay.htm", [&] { writeFile(dir / "essay.htm", "<p>my essay</p>"); }, false},
      {"qs$index.txt", "qs$index.htm",
       [&] { writeFile(dir / "qs$index.htm", "<title>Word Index</title>"); }, false},
      {"essay.txt", "essay.htm", [&] { fs::create_symlink(dir / "victim", dir / "essay.htm"); },
       false},
      {"essay.txt", "essay.htm",
       [&] { fs::create_symlink(dir / "no such file", dir / "essay.htm"); }, false},
      {"other.txt", "other.htm", [&] { run("дама", (dir / "other.txt").string(), folder); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " over " + c.copy);
    // The source is written before plant runs, because the last plant marks it to make a copy of
    // zb's own.
    writeFile(dir / c.source, "дама");
    writeFile(dir / "victim", "keep me");
    // This removes the copy the previous case left, so only plant decides what stands at the path.
    fs::remove(dir / c.copy);
    c.plant();
    const bool wasLink = fs::is_symlink(dir / c.copy);
    // A link's target is not read, because reading through the dangling link would fail.
    const std::string before = wasLink ? "" : readFile(dir / c.copy);
    const Outcome outcome = run("дама", (dir / c.source).string(), folder);
    if (c.replaced) {
      ASSERT_EQ(outcome.status, Outcome::Status::Written) << outcome.message;
      EXPECT_NE(readFile(dir / c.copy).find("id=\"ZB_1\""), std::string::npos);
    } else {
      EXPECT_EQ(outcome.status, Outcome::Status::OutputUnwritable);
      EXPECT_EQ(outcome.message,
                (dir / c.copy).string() + " is not a marked copy made by zb; it is left as it is");
      EXPECT_EQ(fs::is_symlink(dir / c.copy), wasLink);
      if (!wasLink) {
        EXPECT_EQ(readFile(dir / c.copy), before);
      }
    }
    // In every case the link's target keeps its text, and a dangling link's target is never
    // created.
    EXPECT_EQ(readFile(dir / "victim"), "keep me");
    EXPECT_FALSE(fs::exists(dir / "no such file"));
  }
}

// The copy honours the umask and is never more open than its source.
TEST_F(ZbRun, CopyIsNeverMoreOpenThanItsSource) {
  struct Case {
    mode_t umask, source, copy;
  };
  // The expected mode is the source's mode with the umask's bits cleared. 0664 under 027 gives
  // 0640, 0644 under 077 gives 0600, and 0640 under 002 stays 0640, though the umask alone would
  // allow 0664.
  for (const Case& c : {Case{022, 0644, 0644}, Case{022, 0600, 0600}, Case{077, 0644, 0600},
                        Case{027, 0664, 0640}, Case{002, 0640, 0640}}) {
    SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << " source " << c.source);
    writeFile(dir / "a.txt", "дама");
    ASSERT_EQ(::chmod((dir / "a.txt").c_str(), c.source), 0);
    // umask is per process, so the old mask is put back right after the run, before any assertion
    // can leave the test.
    const mode_t old = ::umask(c.umask);
    const Outcome outcome = run("дама", (dir / "a.txt").string(), "");
    ::umask(old);
    ASSERT_EQ(outcome.status, Outcome::Status::Written) << outcome.message;
    struct stat info {};
    ASSERT_EQ(::stat(outcome.copyPath.c_str(), &info), 0);
    // The mask 07777 keeps the permission bits and setuid, setgid and sticky, and drops the file
    // type.
    EXPECT_EQ(info.st_mode & 07777, c.copy);
  }
}

TEST_F(ZbRun, NeverWritesOverTheSource) {
  Outcome outcome;
  // An HTML source marked into its own folder would be its own copy.
  writeFile(dir / "page.htm", "<p>дама</p>");
  // An HTML source keeps its name, so with its own folder as the output the copy's path is the
  // source's path.
  outcome = run("дама", (dir / "page.htm").string(), dir.string() + "/");
  EXPECT_EQ(outcome.status, Outcome::Status::OutputUnwritable);
  EXPECT_EQ(readFile(dir / "page.htm"), "<p>дама</p>");
  // ... and so would a source reached through a link that the copy's name hits.
  fs::create_directory(dir / "out");
  // The link in out has the source's name, so the copy's path in out is the link, and the link
  // leads to the source.
  fs::create_symlink(dir / "page.htm", dir / "out" / "page.htm");
  outcome = run("дама", (dir / "out" / "page.htm").string(), (dir / "out").string() + "/");
  EXPECT_EQ(outcome.status, Outcome::Status::OutputUnwritable);
  EXPECT_EQ(readFile(dir / "page.htm"), "<p>дама</p>");

  writeFile(dir / "a.txt", "дама");
  outcome = run("дама", (dir / "a.txt").string(), (dir / "no such folder").string() + "/");
  EXPECT_EQ(outcome.status, Outcome::Status::OutputUnwritable);
  EXPECT_FALSE(outcome.message.empty());
  // No file ending in .tmp may remain in the folder after these refusals.
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp"))
        << "temporary file left behind";
  }
}

}  // namespace
