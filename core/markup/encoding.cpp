// Which of the four code pages a source is written in, checked against the item.
#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/engine/textreader.h"
#include "core/markup/item_matcher.h"
#include "core/markup/markup.h"
#include "core/markup/pagesyntax.h"
#include "core/text/strings.h"

namespace quistrel::markup {

namespace {

constexpr CodePage kAllPages[] = {CodePage::Utf8, CodePage::Windows1251, CodePage::Koi8R,
                                  CodePage::Cp866};

std::optional<CodePage> codePageFromCharsetName(std::string_view name) {
  const std::string lower = asciiLower(name);
  if (lower == "utf-8" || lower == "utf8") return CodePage::Utf8;
  if (lower == "windows-1251" || lower == "cp1251" || lower == "win-1251" || lower == "x-cp1251") {
    return CodePage::Windows1251;
  }
  if (lower == "koi8-r" || lower == "koi8r" || lower == "koi8") return CodePage::Koi8R;
  if (lower == "ibm866" || lower == "cp866" || lower == "866" || lower == "x-cp866") {
    return CodePage::Cp866;
  }
  return std::nullopt;
}

// The detector costs about a microsecond a byte on single-byte text, so it
// sees two samples, the start and the middle (a page's start may be all
// markup); the check against the item corrects a wrong guess.
std::optional<CodePage> detectorGuess(std::string_view bytes) {
  constexpr std::size_t kSample = 16 * 1024;
  const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
      uchardet_new(), uchardet_delete);
  if (!detector) return std::nullopt;
  const auto feed = [&](std::string_view sample) {
    return uchardet_handle_data(detector.get(), sample.data(), sample.size()) == 0;
  };
  if (!feed(bytes.substr(0, kSample))) return std::nullopt;
  if (bytes.size() > 2 * kSample && !feed(bytes.substr(bytes.size() / 2, kSample)))
    return std::nullopt;
  uchardet_data_end(detector.get());
  const std::string_view name = uchardet_get_charset(detector.get());
  if (name == "ASCII") return CodePage::Utf8;
  return codePageFromCharsetName(name);
}

// Letters of Russian and of Latin-script languages, digits, blanks and the
// marks that join words: what an item of the index is made of.
bool readsAsItem(std::string_view utf8) {
  std::size_t pos = 0;
  bool anyLetter = false;
  while (pos < utf8.size()) {
    const Decoded d = decodeCharacter(utf8, pos, false);
    const char32_t cp = d.cp;
    pos = d.next;
    const bool cyrillic = cp >= 0x0400 && cp <= 0x04FF && isWordCharacter(cp);
    const bool latin = (cp < 0x80 || (cp >= 0xC0 && cp <= 0x024F)) && isWordCharacter(cp);
    if (cyrillic || latin) {
      anyLetter = true;
    } else if (!isBlankCharacter(cp) && cp != '-' && cp != '\'' && cp != 0x2019 && cp != '.' &&
               cp != static_cast<char32_t>(kItemSeparator)) {
      return false;
    }
  }
  return anyLetter;
}

// Russian prose has more small letters than capitals. KOI8-R read as
// Windows-1251, or the reverse, swaps the two, and yet an item in the same
// wrong reading still occurs: this tells the two readings apart.
bool capitalsOutnumberSmallLetters(std::string_view bytes, CodePage page) {
  if (page == CodePage::Utf8) return false;
  std::size_t capitals = 0;
  std::size_t small = 0;
  for (const char c : bytes.substr(0, 64 * 1024)) {
    const char32_t cp = singleByteToUnicode(static_cast<unsigned char>(c), page);
    if (cp >= 0x0410 && cp <= 0x042F) ++capitals;
    if (cp >= 0x0430 && cp <= 0x044F) ++small;
  }
  return capitals > small;
}

void addCandidate(std::vector<CodePage>& candidates, std::optional<CodePage> page) {
  if (!page) return;
  for (const CodePage known : candidates) {
    if (known == *page) return;
  }
  candidates.push_back(*page);
}

// The source in UTF-8 as the engine reads it under the project code page
// `page`: a byte-order mark or a page's charset decides for the whole text,
// otherwise each line that is not UTF-8 is read in `page`.
std::string engineReading(std::string_view bytes, const engine::TextFormat& format) {
  std::string text;
  text.reserve(bytes.size());
  engine::TextDecoder decoder(format, [&text](std::string_view piece) { text.append(piece); });
  decoder.feed(bytes.substr(std::min(format.skip, bytes.size())));
  decoder.finish();
  // The engine takes invalid bytes of a UTF-8 text as separators; the copy
  // shows them as U+FFFD.
  return toUtf8(text, CodePage::Utf8);
}

}  // namespace

EncodingChoice chooseEncodings(std::string_view sourceBytes, std::string_view itemBytes,
                               bool isHtml, std::string* decoded) {
  const std::string_view head = sourceBytes.substr(0, engine::kHeadSize);
  std::vector<CodePage> candidates;
  const engine::TextFormat fixed = engine::detectFormat(head, CodePage::Windows1251, isHtml);
  const bool readByLine = fixed.reading == engine::Reading::ByLine;
  if (readByLine && isValidUtf8(sourceBytes)) {
    addCandidate(candidates, CodePage::Utf8);  // the same reading under every code page
  } else if (readByLine) {
    // Lines that are not UTF-8 are read in the project's code page, in
    // Windows-1251 when that is UTF-8: one candidate for the two.
    const auto guess = detectorGuess(sourceBytes);
    if (guess != CodePage::Utf8) addCandidate(candidates, guess);
    for (const CodePage page : kAllPages)
      if (page != CodePage::Utf8) addCandidate(candidates, page);
    std::stable_partition(candidates.begin(), candidates.end(), [&](CodePage page) {
      return !capitalsOutnumberSmallLetters(sourceBytes, page);
    });
  } else {
    // A byte-order mark or a declared charset: one reading whatever the project's page.
    addCandidate(candidates, fixed.reading == engine::Reading::Fixed ? fixed.page : CodePage::Utf8);
  }

  // Each reading is made once and kept, unless the source is so large that
  // keeping four of them would cost more than making one again.
  const bool keepReadings = sourceBytes.size() <= (std::size_t{16} << 20);
  std::vector<std::string> readings(candidates.size());
  std::string scratch;
  const auto textIn = [&](std::size_t k) -> std::string& {
    std::string& text = keepReadings ? readings[k] : scratch;
    if (!keepReadings || text.empty())
      text = engineReading(sourceBytes,
                           readByLine ? engine::detectFormat(head, candidates[k], isHtml) : fixed);
    return text;
  };
  const auto chosen = [&](std::size_t k, CodePage itemPage) {
    if (decoded) *decoded = std::move(textIn(k));
    return EncodingChoice{candidates[k], itemPage};
  };

  // An ASCII item reads the same in every candidate: nothing to tell them apart.
  const bool asciiItem = std::all_of(itemBytes.begin(), itemBytes.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (asciiItem) return chosen(0, candidates.front());

  // A page's words are those of its text, which runs on across elements
  // ("<b>wo</b>rd" is "word").
  std::vector<std::string> pageTexts(candidates.size());
  std::string scratchPage;
  const auto wordsIn = [&](std::size_t k) -> const std::string& {
    if (!isHtml) return textIn(k);
    std::string& page = keepReadings ? pageTexts[k] : scratchPage;
    if (!keepReadings || page.empty()) page = pageText(textIn(k));
    return page;
  };
  const auto occursIn = [&](std::size_t k, CodePage itemPage) {
    const std::string item = toUtf8(itemBytes, itemPage);
    if (!readsAsItem(item)) return false;
    std::vector<Occurrence> found;
    ItemMatcher(item).find(wordsIn(k), false, found);
    return !found.empty();
  };
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (occursIn(k, candidates[k])) return chosen(k, candidates[k]);
  }
  // The engine reads each text in the encoding it finds, while the item is
  // written in the project's code page: in a mixed collection the two differ.
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    for (const CodePage itemPage : kAllPages) {
      if (itemPage != candidates[k] && occursIn(k, itemPage)) return chosen(k, itemPage);
    }
  }
  return chosen(0, candidates.front());
}

std::string wordsListBytes(std::string_view item, CodePage page) {
  std::string bytes = fromUtf8(item, page);
  if (toUtf8(bytes, page) != item) bytes = std::string(item);
  return bytes;
}

std::string wordsListBytes(const std::vector<std::string>& items, CodePage page) {
  std::string list;
  for (const std::string& item : items) {
    if (item.find(kItemSeparator) != std::string::npos) continue;
    if (!list.empty()) list += kItemSeparator;
    list += item;
  }
  return wordsListBytes(list, page);
}

}  // namespace quistrel::markup
