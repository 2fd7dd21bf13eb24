// libFuzzer entry point over the marker. The input is an item, a line end and
// a source. Any bytes must mark without a crash; a plain text's page must
// carry exactly the anchors counted, numbered from 1 without gaps, and no tag
// but its own; every page must be valid UTF-8. And the marker against the
// engine: in a page, each of the first items the engine counts (and the item
// itself, when the engine reads it as one word) is marked exactly as often.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/engine/tokenizer.h"
#include "core/markup/markup.h"
#include "core/markup/pagesyntax.h"
#include "core/project/options.h"
#include "core/text/strings.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The plain-text page holds our own tags only: <!DOCTYPE>, html, head, meta,
// title, body, pre and the anchors.
void checkPlainPage(const quistrel::markup::MarkedText& page) {
  require(quistrel::isValidUtf8(page.html));
  constexpr std::string_view kAnchor = "<span id=\"ZB_";
  int next = 1;
  for (std::size_t at = page.html.find('<'); at != std::string::npos;
       at = page.html.find('<', at + 1)) {
    const std::string_view tag = std::string_view(page.html).substr(at);
    if (tag.starts_with(kAnchor)) {
      require(tag.substr(kAnchor.size()).starts_with(std::to_string(next) + "\""));
      ++next;
      continue;
    }
    bool known = false;
    for (const std::string_view own :
         {"<!DOCTYPE html>", "<html>", "<head>", "<meta charset=\"utf-8\">", "<title>", "</title>",
          "</head>", "<body>", "<pre ", "</span>", "</pre>", "</body>", "</html>"}) {
      known = known || tag.starts_with(own);
    }
    require(known);
  }
  require(next - 1 == page.anchors);
}

// The words of UTF-8 text (a page's text when `html`) as the engine counts
// them by default.
quistrel::engine::ItemCounts countWords(std::string_view utf8, bool html) {
  using namespace quistrel::engine;
  static const WordChars chars("", quistrel::kDefaultDelimeters);
  ItemCounts counts;
  Tokenizer tokenizer(chars, ItemRules{}, counts);
  std::string text;
  if (html) {
    text = quistrel::markup::pageText(utf8);
    utf8 = text;
  }
  tokenizer.feed(utf8);
  tokenizer.finish();
  return counts;
}

void checkAgainstTheEngine(std::string_view page, std::string_view item, int itemAnchors) {
  quistrel::engine::ItemCounts counts = countWords(page, true);
  std::size_t checked = 0;
  for (const auto& entry : counts.entries()) {
    if (checked++ == 3) break;
    require(static_cast<std::uint64_t>(quistrel::markup::markHtml(page, entry.key).anchors) ==
            entry.value);
  }
  quistrel::engine::ItemCounts itemWords = countWords(item, false);
  if (itemWords.size() == 1 && itemWords.entries()[0].value == 1 &&
      itemWords.entries()[0].key.size() == quistrel::trimBlanks(item).size()) {
    const auto& word = itemWords.entries()[0].key;
    std::uint64_t counted = 0;
    for (const auto& entry : counts.entries())
      if (entry.key == word) counted = entry.value;
    require(counted == static_cast<std::uint64_t>(itemAnchors));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const std::string_view item = input.substr(0, lineEnd);
  const std::string_view source =
      lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

  const bool isHtml = quistrel::markup::looksLikeHtml("source", source);
  std::string text;
  const auto encodings = quistrel::markup::chooseEncodings(source, item, isHtml, &text);
  require(quistrel::isValidUtf8(text));
  const std::string itemText = quistrel::toUtf8(item, encodings.item);

  checkPlainPage(quistrel::markup::markPlainText(text, itemText, item));
  const auto page = quistrel::markup::markHtml(text, itemText);
  require(quistrel::isValidUtf8(page.html));
  require(page.html.find("<meta charset=\"utf-8\">") != std::string::npos);
  if (isHtml) checkAgainstTheEngine(text, itemText, page.anchors);

  const std::string copy = quistrel::markup::markedCopyPath(item, "");
  const std::string lowerCopy = quistrel::asciiLower(copy);
  require(lowerCopy.ends_with(".htm") || lowerCopy.ends_with(".html"));
  return 0;
}
