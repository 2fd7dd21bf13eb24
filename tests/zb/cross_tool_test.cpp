// The engine and the markup tool read a text alike: for every item the
// engine counts in a text, the markup tool marks exactly that many
// occurrences, so a click on any row of the index finds its words.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/engine/tabulation.h"
#include "core/markup/markup.h"
#include "core/text/codepage.h"
#include "tests/support/files.h"
#include "tests/support/utf16.h"

namespace quistrel {
namespace {

using test::readFile;

// The items the engine counts in a UTF-8 page, as a run of the program
// with its default word rules would.
std::map<std::string, std::uint64_t> countedItems(std::string_view page) {
  const test::TempFolder folder;
  const std::string path = folder.file("page.htm", page);
  engine::RunRequest request;
  request.inputFiles = {path};
  request.options.CodePage = "UTF8";
  request.options.XOperation = kExclusionNone;
  std::map<std::string, std::uint64_t> items;
  for (const engine::IndexItem& item : engine::tabulate(request, nullptr).items)
    items[std::string(item.text)] = item.frequency;
  return items;
}

// Every `step`-th counted item against its marks; the differences, one a line.
std::string differences(std::string_view page, std::size_t step = 1) {
  std::string out;
  std::size_t k = 0;
  for (const auto& [item, count] : countedItems(page)) {
    if (k++ % step != 0) continue;
    const int anchors = markup::markHtml(page, item).anchors;
    if (static_cast<std::uint64_t>(anchors) != count)
      out += item + ": counted " + std::to_string(count) + ", marked " + std::to_string(anchors) +
             "\n";
  }
  return out;
}

TEST(CrossTool, EveryCountedItemIsMarkedAsOften) {
  const std::vector<std::string> pages = {
      "<p>S&atilde;o Paulo, S&Atilde;O, s&#227;o &#xE3;o &#1072;&#1073; аб</p>",
      "<p>caf&eacute; &amp; cafe&#769; &notanentity; caf&eacute</p>",
      "<p>a&#99999999999;b &#x110000;c &#0;d &#55296;e</p>",
      "<p>&Afr;x &mdash;word&hellip; &nbsp;word&nbsp;</p>",
      "<p>wo<b>rd</b> w<i>o</i>rd wo<!-- c -->rd wo<script>x</script>rd wo<style>y</style>rd</p>",
      "<html><head><title>title words</title></head><body>body words</body></html>",
      "<p>before<textarea>typed words</textarea>after</p><select><option>opt</option></select>",
      "<p>one<svg><text>drawn</text></svg>two<math><mi>x</mi></math>three</p>",
      "<p>a < b and c<d, <3 hearts, x<!y> z<?php echo 1 ?>w</p>",
      "<p title='quoted > here'>inside</p><a href=x'y>z</a><p>unclosed <b class=\"a",
      "<p>foo_bar foo-bar foo's it’s</p><br>line<br/>break<hr>rule",
      "<ul><li>one<li>two</ul><table><tr><td>cell<td>cell</table>",
      "<pre>Преформатированный   текст\n\nещё</pre><noscript>hidden</noscript>shown",
      "<p>ZB_1 <span id=\"ZB_1\">zb</span> </P><P>Ёлка ёлка ЁЛКА</p>",
      "<title>x</titles>y</title>z<textarea>a</textareas>b</textarea>c",
      "<p>пере&shy;нос пере&#173;нос пере\u00ADнос пере<i>&shy;</i>нос пере&shy; &shy;нос</p>",
  };
  for (const std::string& page : pages) EXPECT_EQ(differences(page), "") << page;
}

TEST(CrossTool, CorpusPagesAreMarkedAsCounted) {
  const std::filesystem::path corpus = QUISTREL_CORPUS_DIR "/legacy";
  const std::string utf8 = readFile(corpus / "pikovaya-utf8.html");
  // The Windows-1251 page in UTF-8, as the markup tool reads it; its
  // declaration said so too.
  std::string win = toUtf8(readFile(corpus / "pikovaya-cp1251.htm"), CodePage::Windows1251);
  for (std::size_t at; (at = win.find("windows-1251")) != std::string::npos;)
    win.replace(at, 12, "utf-8");
  ASSERT_GT(utf8.size(), 10000u);
  // Every seventh item: all of them would take a minute under the sanitizers.
  EXPECT_EQ(differences(utf8, 7), "");
  EXPECT_EQ(differences(win, 7), "");
}

using test::utf16Bytes;

// A text of any kind, counted under the project's code page and marked by a
// run of the tool with the item as the results window writes it.
TEST(CrossTool, EveryItemCountedInATextOfAnyEncodingIsMarkedAsOften) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* codePage;
    bool ignoreCase = true;
  };
  const std::vector<Case> cases = {
      {"le.txt", utf16Bytes("Мир и мир, hello\r\nМИР hello", false), "WIN"},
      {"be.txt", utf16Bytes("Мир и мир, hello\nМИР", true), "KOI8"},
      {"unmarked.txt", utf16Bytes("Мир и мир, hello\nМИР", false, false), "UTF8"},
      {"lines.txt", "строка utf8\n" + fromUtf8("ещё строка\n", CodePage::Windows1251), "WIN"},
      {"page.htm",
       fromUtf8("<meta charset=\"windows-1251\"><p>Пер<b>вый</b> и первый</p>",
                CodePage::Windows1251),
       "KOI8"},
      {"marks.txt", "a \u0301start start\u0301 e\u0301cole \u0301\u0301start\n", "UTF8"},
      {"shy.txt",
       fromUtf8("пере\u00ADнос пере\u00AD\u00ADнос \u00ADнос пере\u00AD", CodePage::Windows1251),
       "WIN"},
      // Counted with case kept: each spelling is an item of its own.
      {"case.txt", "Дом дом ДОМ дом. Ёж ёж; Straße STRASSE straße\n", "UTF8", false},
      {"case.htm", fromUtf8("<p>Дом <b>д</b>ом Д&#1054;М &#1044;ом</p>", CodePage::Windows1251),
       "WIN", false},
  };
  for (const Case& c : cases) {
    const test::TempFolder folder;
    const std::string path = folder.file(c.name, c.bytes);
    engine::RunRequest request;
    request.inputFiles = {path};
    request.options.CodePage = c.codePage;
    request.options.XOperation = kExclusionNone;
    request.options.IgnoreCase = c.ignoreCase;
    const engine::Tabulation counted = engine::tabulate(request, nullptr);
    ASSERT_FALSE(counted.items.empty()) << c.name;
    const markup::LetterCase letterCase =
        c.ignoreCase ? markup::LetterCase::Ignored : markup::LetterCase::Matched;
    folder.file("source.lst", path);
    for (const engine::IndexItem& item : counted.items) {
      const std::string words =
          markup::wordsListBytes(std::string(item.text), codePageFromSetting(c.codePage));
      folder.file("words.lst", words);
      const markup::Outcome marked = markup::runMarkup({folder.path().string(), "", letterCase});
      EXPECT_EQ(static_cast<std::uint64_t>(marked.anchors), item.frequency)
          << c.name << ": " << item.text << " " << marked.message;
    }
  }
}

}  // namespace
}  // namespace quistrel
