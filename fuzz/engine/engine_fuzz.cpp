// libFuzzer entry point over the text reading path: any bytes, read as a
// page or as plain text in any code page, must give the same counts whether
// they arrive whole or in small chunks, in an item table or in a text's
// table, and never crash.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "core/engine/htmltext.h"
#include "core/engine/textcounts.h"
#include "core/engine/textreader.h"
#include "core/engine/tokenizer.h"
#include "core/markup/pagesyntax.h"

namespace {

using namespace quistrel;
using namespace quistrel::engine;

using Table = std::map<std::string, std::uint64_t>;

Table tableOf(const ItemCounts& counts) {
  Table table;
  for (const auto& entry : counts.entries()) table[std::string(entry.key)] = entry.value;
  return table;
}

// A text's table, which single words reach on a path of their own.
Table tableOf(TextCounts& counts) {
  Table table;
  const CountedItems items = counts.take();
  for (const auto& item : items.entries()) table[std::string(item.key)] += item.value;
  return table;
}

template <typename Counts>
Table countChunked(std::string_view bytes, CodePage page, bool html, const ItemRules& rules,
                   std::size_t chunk) {
  static const WordChars chars("'", ".,!?:;");
  Counts counts;
  Tokenizer tokenizer(chars, rules, counts);
  const Decoder decoder(page);
  std::string decoded, text;
  // A page is taken apart whole; its text then arrives in chunks.
  std::string_view whole = bytes;
  if (html) {
    text = markup::pageText(decoder.decode(bytes, decoded));
    whole = text;
  }
  for (std::size_t at = 0; at < whole.size(); at += chunk) {
    std::string_view piece = whole.substr(at, chunk);
    tokenizer.feed(html ? piece : decoder.decode(piece, decoded));
  }
  tokenizer.finish();
  return tableOf(counts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the settings; the rest is the text.
  const std::uint8_t mode = data[0];
  const std::size_t chunk = 1 + data[1] % 13;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  static const CodePage kPages[] = {CodePage::Utf8, CodePage::Windows1251, CodePage::Koi8R,
                                    CodePage::Cp866};
  const CodePage page = kPages[mode & 3];
  const bool html = (mode & 4) != 0;
  ItemRules rules;
  rules.ignoreCase = (mode & 8) != 0;
  rules.wordType = (mode >> 4) % 4;  // 0 syntagmas, 1 words, 2 and 3 runs
  rules.minWordLen = 1 + (mode >> 6);
  detectFormat("fuzz.txt", bytes, page);
  declaredCharset(bytes);
  const Table whole = countChunked<ItemCounts>(bytes, page, html, rules, bytes.size() + 1);
  if (countChunked<ItemCounts>(bytes, page, html, rules, chunk) != whole) std::abort();
  if (countChunked<TextCounts>(bytes, page, html, rules, chunk) != whole) std::abort();
  return 0;
}
