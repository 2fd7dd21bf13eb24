#include "core/concordance/concordance.h"

#include <algorithm>
#include <bitset>
#include <deque>

#include "core/engine/tabulation.h"
#include "core/engine/templates.h"
#include "core/engine/textreader.h"
#include "core/engine/tokenizer.h"
#include "core/engine/wordchars.h"
#include "core/markup/item_matcher.h"
#include "core/text/codepage.h"
#include "core/text/strings.h"

namespace quistrel::concordance {

namespace {

// An item with its blanks as the engine joins words: one between words.
std::string normalizedItem(std::string_view written) {
  std::string out;
  bool blank = false;
  for (char c : trimBlanks(written)) {
    if (static_cast<unsigned char>(c) <= ' ') {
      blank = true;
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

std::size_t wordsIn(std::string_view item) {
  return item.empty() ? 0 : static_cast<std::size_t>(std::count(item.begin(), item.end(), ' ')) + 1;
}

std::vector<std::string> normalizedItems(const Query& query) {
  std::vector<std::string> items;
  for (const std::string& written : query.items)
    if (std::string item = normalizedItem(written); !item.empty()) items.push_back(std::move(item));
  return items;
}

// The item rules of the run, taken as the engine takes the options.
engine::ItemRules itemRules(const Options& options, const std::vector<std::string>& items) {
  engine::ItemRules rules;
  rules.wordType = std::clamp(options.WordType, 0, engine::kMostWordsInAnItem);
  if (options.WordType < 0) rules.wordType = kItemWord;
  rules.minWordLen = std::max(options.MinWordLen, 0);
  rules.ignoreCase = options.IgnoreCase;
  if (rules.wordType == kItemWord && !items.empty())
    rules.wordType =
        static_cast<int>(std::min<std::size_t>(wordsIn(items.front()), engine::kMostWordsInAnItem));
  return rules;
}

bool isLineBlank(char32_t cp) { return cp < 0x20 || cp == 0x7F || markup::isBlankCharacter(cp); }

// At most `most` characters of `bytes` on one line: every run of blanks,
// line ends and control characters is one blank; malformed bytes are U+FFFD.
// Stops before a letter that `bytes` cuts off when `cut` is set.
std::string onOneLine(std::string_view bytes, std::size_t most, bool cut = false) {
  std::string out;
  for (std::size_t pos = 0, taken = 0; pos < bytes.size() && taken < most;) {
    if (cut && bytes.size() - pos < 4) break;
    char32_t cp = decodeUtf8(bytes, pos);
    if (isLineBlank(cp)) {
      if (!out.empty() && out.back() == ' ') continue;
      cp = ' ';
    }
    appendUtf8(out, cp);
    ++taken;
  }
  return out;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first two bytes of every item the query can match, so that most
// words are passed over before the templates are asked. A template that
// begins with a wildcard lets every word through.
class FirstBytes {
 public:
  FirstBytes(const std::vector<std::string>& items, bool ignoreCase) {
    for (const std::string& written : items) {
      std::string item;
      if (ignoreCase)
        engine::appendLowerCase(item, written);
      else
        item = written;
      if (item.find_first_of("*%?_") < 2) {
        all_ = true;
        return;
      }
      pairs_.set(pairOf(item));
    }
  }
  bool mayMatch(std::string_view item) const { return all_ || pairs_.test(pairOf(item)); }

 private:
  static std::size_t pairOf(std::string_view item) {
    const auto byte = [&](std::size_t k) {
      return k < item.size() ? static_cast<std::size_t>(static_cast<unsigned char>(item[k])) : 0;
    };
    return byte(0) << 8 | byte(1);
  }
  std::bitset<65536> pairs_;
  bool all_ = false;
};

// The occurrences of one text, found as its text is read: the text is kept
// from the earliest byte a later line may still need.
class TextScan : public engine::ItemObserver {
 public:
  TextScan(std::size_t text, const Query& query, const FirstBytes& firstBytes,
           const engine::TemplateFilter& filter, const LineSink& onLine)
      : text_(text),
        width_(query.width),
        margin_(8 * query.width + 256),
        firstBytes_(firstBytes),
        filter_(filter),
        onLine_(onLine) {}

  bool stopped() const { return stopped_; }
  std::uint64_t lines() const { return lines_; }

  // A piece of the text, just before the tokenizer reads it.
  void keep(std::string_view piece) { kept_.append(piece); }

  // After the tokenizer has read a piece: lines whose right context is in
  // are handed over, and what no line needs any more is let go.
  void settle(std::uint64_t earliestOpen) {
    handOver(false);
    std::uint64_t needed = earliestOpen;
    if (!pending_.empty()) needed = std::min(needed, pending_.front().begin);
    needed = needed > margin_ ? needed - margin_ : 0;
    const std::uint64_t drop = needed > keptBegin_ ? needed - keptBegin_ : 0;
    if (drop > (1u << 16) && drop * 2 > kept_.size()) {
      kept_.erase(0, drop);
      keptBegin_ += drop;
    }
  }

  void finish() { handOver(true); }

  void item(std::string_view text, const engine::ItemPlace& place) override {
    if (stopped_ || !firstBytes_.mayMatch(text) || !filter_.matches(text)) return;
    Line line;
    line.text = text_;
    line.position = place.firstWord;
    line.occurrence = ++occurrences_;
    line.begin = place.begin;
    line.left = leftOf(place.begin);
    line.item = onOneLine(bytes(place.begin, place.end), SIZE_MAX);
    pending_.push_back(Pending{place.begin, place.end, std::move(line)});
  }

 private:
  struct Pending {
    std::uint64_t begin, end;
    Line line;
  };

  std::string_view bytes(std::uint64_t begin, std::uint64_t end) const {
    begin = std::max(begin, keptBegin_);
    end = std::min(end, keptBegin_ + kept_.size());
    if (end <= begin) return {};
    return std::string_view(kept_).substr(begin - keptBegin_, end - begin);
  }

  // Read from the item outwards, character by character, only as far as
  // the context reaches.
  std::string leftOf(std::uint64_t begin) const {
    const std::string_view before = bytes(begin > margin_ ? begin - margin_ : 0, begin);
    std::u32string reversed;
    std::size_t end = before.size();
    while (end > 0 && reversed.size() < width_) {
      std::size_t start = end - 1;
      while (start > 0 && end - start < 4 && isContinuationByte(before[start])) --start;
      std::size_t pos = start;
      char32_t cp = decodeUtf8(before, pos);
      if (pos != end) {  // a stray continuation byte
        start = end - 1;
        cp = 0xFFFD;
      }
      end = start;
      if (isLineBlank(cp)) {
        if (!reversed.empty() && reversed.back() == ' ') continue;
        cp = ' ';
      }
      reversed.push_back(cp);
    }
    std::string out;
    for (auto cp = reversed.rbegin(); cp != reversed.rend(); ++cp) appendUtf8(out, *cp);
    return out;
  }

  std::string rightOf(std::uint64_t end) const {
    const std::string_view after = bytes(end, end + margin_);
    // The margin may cut the last letter; it holds far more than a context.
    return onOneLine(after, width_, after.size() == margin_);
  }

  void handOver(bool atTextEnd) {
    const std::uint64_t keptEnd = keptBegin_ + kept_.size();
    while (!pending_.empty() && !stopped_) {
      Pending& next = pending_.front();
      if (!atTextEnd && next.end + margin_ > keptEnd) return;
      next.line.right = rightOf(next.end);
      ++lines_;
      stopped_ = !onLine_(next.line);
      pending_.pop_front();
    }
  }

  const std::size_t text_;
  const std::size_t width_;
  const std::uint64_t margin_;  // bytes kept for a context of `width_` characters
  const FirstBytes& firstBytes_;
  const engine::TemplateFilter& filter_;
  const LineSink& onLine_;
  std::string kept_;
  std::uint64_t keptBegin_ = 0;  // where kept_ begins in the text
  std::deque<Pending> pending_;  // found, waiting for their right context
  std::uint64_t occurrences_ = 0, lines_ = 0;
  bool stopped_ = false;
};

// Reads one text as the engine does; the reason when it cannot.
std::optional<std::string> scanText(const std::string& path, const Query& query,
                                    const engine::WordChars& chars, const engine::ItemRules& rules,
                                    TextScan& scan) {
  std::string head;
  std::uint64_t size = 0;
  if (auto error = engine::readHead(path, head, size)) return error;
  const engine::TextFormat format =
      engine::detectFormat(path, head, codePageFromSetting(query.options.CodePage));
  engine::Tokenizer tokenizer(chars, rules, scan);
  const auto error = engine::readText(path, format, engine::TextRange{}, query.blockSize,
                                      [&](std::string_view piece) {
                                        if (scan.stopped()) return;
                                        scan.keep(piece);
                                        tokenizer.feed(piece);
                                        scan.settle(tokenizer.earliestOpenItem());
                                      });
  if (error) return error;
  tokenizer.finish();
  scan.finish();
  return std::nullopt;
}

// The words of a context, case folded, each ended by a byte below every
// letter so that a shorter word sorts before a longer one it begins.
std::vector<std::string> foldedWords(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decodeUtf8(text, pos);
    if (markup::isWordCharacter(cp)) {
      appendUtf8(current, markup::foldLetterCase(cp));
    } else if (cp == engine::kSoftHyphen) {
      continue;  // invisible: it parts no words
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string joinedKey(const std::vector<std::string>& words) {
  std::string key;
  for (const std::string& word : words) {
    key += word;
    key.push_back('\x01');
  }
  return key;
}

}  // namespace

std::optional<std::string> checkQuery(const Query& query) {
  const std::vector<std::string> items = normalizedItems(query);
  if (items.empty()) return "no item to find";
  // Single words are the one item type that a query's length can change.
  const bool byLength = query.options.WordType == kItemWord || query.options.WordType < 0;
  for (const std::string& item : items)
    if (byLength && wordsIn(item) != wordsIn(items.front()))
      return "the items \"" + items.front() + "\" and \"" + item +
             "\" differ in their number of words";
  if (query.width > 10000) return "a context is at most 10000 characters wide";
  return std::nullopt;
}

bool findOccurrences(const std::vector<std::string>& texts, const Query& query,
                     const LineSink& onLine, const TextSink& onText) {
  if (checkQuery(query)) return true;
  const std::vector<std::string> items = normalizedItems(query);
  const engine::ItemRules rules = itemRules(query.options, items);
  const engine::WordChars chars(query.options.ExtendedSymbols, query.options.Delimeters);
  const engine::TemplateFilter filter(items, rules.ignoreCase);
  const FirstBytes firstBytes(items, rules.ignoreCase);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    TextScan scan(t, query, firstBytes, filter, onLine);
    const std::optional<std::string> error = scanText(texts[t], query, chars, rules, scan);
    if (onText) onText(TextDone{t, error.value_or(std::string()), scan.lines()});
    if (scan.stopped()) return false;
  }
  return true;
}

std::uint64_t markNumber(const std::string& path, const Options& options, std::string_view item,
                         std::uint64_t begin) {
  std::string head, text;
  std::uint64_t size = 0;
  if (engine::readHead(path, head, size)) return 0;
  const engine::TextFormat format =
      engine::detectFormat(path, head, codePageFromSetting(options.CodePage));
  if (engine::readText(path, format, engine::TextRange{}, 1 << 20,
                       [&text](std::string_view piece) { text.append(piece); }))
    return 0;
  std::uint64_t number = 0;
  markup::ItemMatcher(item).find(text, false, [&](const markup::Occurrence& match) {
    ++number;
    return match.end <= begin;
  });
  return number;
}

std::string leftSortKey(std::string_view left) {
  std::vector<std::string> words = foldedWords(left);
  std::reverse(words.begin(), words.end());
  return joinedKey(words);
}

std::string rightSortKey(std::string_view right) { return joinedKey(foldedWords(right)); }

}  // namespace quistrel::concordance
