/*
 * Parses hunspell .aff text into suffix and prefix classes keyed by flag, then turns one
 * dictionary word and its flag field into its forms. parse() reads lines in order, tracking the
 * current SFX/PFX header and how many entry lines it still owns, and records the flag notation,
 * aliases, full stripping and the flags that keep a word from standing alone. expandWith() backs
 * expand() and inflect(): it decodes the word to code points, applies suffixes with one level of
 * continuation suffixes, then prefixes and cross products, collecting forms once each.
 * inflectionHashes() yields the suffix forms as hashes, carried on from per-character hash states
 * unless some suffix rule has continuation flags.
 */
#include "core/morph/affix_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <unordered_set>

#include "core/text/codepage.h"
#include "core/text/strings.h"

namespace quistrel::morph {

namespace {

// Fields are separated by blanks and tabs; a CR is one too, for files saved
// with CR LF line ends.
bool isFieldSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits on runs of separators, so leading, trailing and repeated blanks give no empty fields:
// "SFX A  Y 2\r" gives four fields.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && isFieldSeparator(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !isFieldSeparator(line[pos])) ++pos;
    if (pos > start) fields.push_back(line.substr(start, pos - start));
  }
  return fields;
}

std::vector<ConditionUnit> parseCondition(std::string_view text) {
  std::vector<ConditionUnit> units;
  // A lone "." yields no units, which matches every word, even an empty one; a "." inside a longer
  // condition becomes an any-character unit.
  if (text == ".") return units;
  const std::u32string cps = codePointsOf(text);
  // One unit per position: "[^aeiou]y" gives a negated set of five vowels, then a literal y, two
  // units in all.
  for (std::size_t i = 0; i < cps.size(); ++i) {
    ConditionUnit unit;
    if (cps[i] == U'.') {
      unit.any = true;
    } else if (cps[i] == U'[') {
      ++i;
      if (i < cps.size() && cps[i] == U'^') {
        unit.negated = true;
        ++i;
      }
      // An unclosed set runs to the end of the condition, as hunspell reads it.
      while (i < cps.size() && cps[i] != U']') unit.chars.push_back(cps[i++]);
    } else {
      unit.chars.push_back(cps[i]);
    }
    units.push_back(std::move(unit));
  }
  return units;
}

bool conditionMatchesEnd(const std::vector<ConditionUnit>& condition, std::u32string_view word) {
  // The condition is tested against the last characters of the word before stripping: for
  // "[^aeiou]y" and "lady" the offset is 2, so 'd' is checked against the set and 'y' against the
  // literal.
  if (condition.size() > word.size()) return false;
  const std::size_t offset = word.size() - condition.size();
  for (std::size_t i = 0; i < condition.size(); ++i) {
    if (!condition[i].matches(word[offset + i])) return false;
  }
  return true;
}

bool conditionMatchesStart(const std::vector<ConditionUnit>& condition, std::u32string_view word) {
  // Prefix conditions are tested against the first characters of the root, again before stripping.
  if (condition.size() > word.size()) return false;
  for (std::size_t i = 0; i < condition.size(); ++i) {
    if (!condition[i].matches(word[i])) return false;
  }
  return true;
}

// The root must keep at least one character of its own after stripping,
// unless the .aff file allows full stripping.
std::optional<std::u32string> applySuffix(const AffixRule& rule, std::u32string_view root,
                                          bool fullStrip) {
  // A strip longer than the root never applies; with strip "y" and root "y" the sizes are equal,
  // so the rule applies only under FULLSTRIP.
  if (root.size() < rule.strip.size() || (root.size() == rule.strip.size() && !fullStrip))
    return std::nullopt;
  if (!root.ends_with(rule.strip) || !conditionMatchesEnd(rule.condition, root))
    return std::nullopt;
  // For root "lady", strip "y" and append "ies", "lad" is kept and "ladies" is returned.
  std::u32string form(root.substr(0, root.size() - rule.strip.size()));
  form += rule.append;
  return form;
}

std::optional<std::u32string> applyPrefix(const AffixRule& rule, std::u32string_view root,
                                          bool fullStrip) {
  if (root.size() < rule.strip.size() || (root.size() == rule.strip.size() && !fullStrip))
    return std::nullopt;
  if (!root.starts_with(rule.strip) || !conditionMatchesStart(rule.condition, root))
    return std::nullopt;
  // The append goes in front of what remains: root "undo" with strip "un" and append "re" gives
  // "redo".
  std::u32string form = rule.append;
  form += root.substr(rule.strip.size());
  return form;
}

bool contains(const std::vector<Flag>& flags, Flag flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool containsAny(const std::vector<Flag>& flags, const std::vector<Flag>& wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](Flag f) { return contains(flags, f); });
}

// Forms in first-seen order, each once.
class FormList {
 public:
  void add(const std::u32string& form) {
    // Empty forms are dropped, and a form already seen keeps its first position.
    if (!form.empty() && seen_.insert(form).second) order_.push_back(form);
  }
  std::vector<std::string> utf8() const {
    std::vector<std::string> out;
    out.reserve(order_.size());
    for (const auto& form : order_) out.push_back(utf8Of(form));
    return out;
  }

 private:
  std::vector<std::u32string> order_;
  std::unordered_set<std::u32string> seen_;
};

// The rule of an entry line: "SFX|PFX flag strip append[/flags] [condition]",
// its continuation flags read by `flagsOf`.
template <typename FlagParser>
AffixRule entryRule(const std::vector<std::string_view>& fields, const FlagParser& flagsOf) {
  AffixRule rule;
  // A "0" strip or append stands for none and leaves the field empty.
  if (fields[2] != "0") rule.strip = codePointsOf(fields[2]);
  std::string_view append = fields[3];
  // Continuation flags follow a slash in the append field: "ies/B" appends "ies" and hands on the
  // flags read from "B".
  if (const auto slash = append.find('/'); slash != std::string_view::npos) {
    rule.continuation = flagsOf(append.substr(slash + 1));
    append = append.substr(0, slash);
  }
  if (append != "0") {
    rule.append = codePointsOf(append);
    // Made from the code points, so that bytes that are no UTF-8 become
    // U+FFFD in hashed forms as in made ones.
    rule.appendUtf8 = utf8Of(rule.append);
  }
  // Without a fifth field the condition is ".", which accepts every root; callers must pass at
  // least four fields.
  rule.condition = parseCondition(fields.size() >= 5 ? fields[4] : std::string_view("."));
  return rule;
}

}  // namespace

bool ConditionUnit::matches(char32_t c) const {
  // Otherwise membership in the set decides, inverted for "[^...]"; a literal unit is a
  // one-character set.
  if (any) return true;
  const bool inSet = chars.find(c) != std::u32string::npos;
  return negated ? !inSet : inSet;
}

std::vector<Flag> AffixRules::parseFlagList(std::string_view text) const {
  std::vector<Flag> flags;
  switch (flagMode_) {
    case FlagMode::Byte:
      // Each byte is one flag, read as unsigned so bytes above 127 give 128 to 255 rather than
      // negative values.
      for (char c : text) flags.push_back(static_cast<unsigned char>(c));
      break;
    case FlagMode::Long:
      // Two bytes make one flag, the first in the high byte: "Aa" gives ('A' << 8) | 'a'; an odd
      // last byte is dropped.
      for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        flags.push_back(static_cast<Flag>(static_cast<unsigned char>(text[i])) << 8 |
                        static_cast<unsigned char>(text[i + 1]));
      }
      break;
    case FlagMode::Number:
      // Comma-separated decimals: "12,7" gives 12 and 7; a piece that is not wholly a number, such
      // as an empty one between two commas, is skipped.
      for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        Flag value = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
        if (ec == std::errc() && ptr == text.data() + end) flags.push_back(value);
        pos = end + 1;
      }
      break;
    case FlagMode::Utf8:
      for (char32_t c : codePointsOf(text)) flags.push_back(c);
      break;
  }
  return flags;
}

std::vector<Flag> AffixRules::flagsOf(std::string_view field) const {
  // Only once AF lines were read is a wholly numeric field a 1-based alias index: "3" gives the
  // third alias, while "0" or a number beyond the aliases gives no flags; any other field is read
  // as a flag list.
  if (!aliases_.empty()) {
    std::size_t index = 0;
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), index);
    if (ec == std::errc() && ptr == field.data() + field.size()) {
      if (index >= 1 && index <= aliases_.size()) return aliases_[index - 1];
      return {};
    }
  }
  return parseFlagList(field);
}

namespace {

// Directives that change only suggestions, tokenizing or nothing hunspell
// spells, beside those parse() reads.
bool leavesSpellingToSuffixes(std::string_view key) {
  // Any key outside this list clears suffixesOnly_ in parse(); PFX and the COMPOUND keys are not
  // in it, so one such line is enough.
  static constexpr std::array<std::string_view, 20> kKeys{
      "SET",       "FLAG",      "SFX",          "AF",      "FULLSTRIP",   "TRY",        "KEY",
      "REP",       "MAP",       "PHONE",        "LANG",    "NAME",        "HOME",       "VERSION",
      "WORDCHARS", "NOSUGGEST", "MAXNGRAMSUGS", "MAXDIFF", "ONLYMAXDIFF", "NOSPLITSUGS"};
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

}  // namespace

AffixRules AffixRules::parse(std::string_view affText) {
  AffixRules rules;
  // The class whose entry lines are being read, and how many remain.
  AffixClass* current = nullptr;
  std::string_view currentKind;
  Flag currentFlag = 0;
  int entriesLeft = 0;
  bool aliasCountRead = false;
  // Flags are read in the notation of the FLAG line before them, as hunspell does.
  auto firstFlag = [&rules](std::string_view text, std::vector<Flag>& into) {
    const auto flags = rules.parseFlagList(text);
    // Only the first flag of the field counts; a field that yields no flag adds nothing.
    if (!flags.empty()) into.push_back(flags.front());
  };

  for (const std::string_view line : TextLines(affText)) {
    const auto fields = fieldsOf(line);
    if (fields.empty() || fields[0].starts_with('#')) continue;
    const std::string_view key = fields[0];
    // Checked before the key is handled, so even a malformed line of an unlisted directive clears
    // suffixesOnly_.
    if (!leavesSpellingToSuffixes(key)) rules.suffixesOnly_ = false;

    if (key == "SET" && fields.size() >= 2) {
      rules.encoding_ = fields[1];
    } else if (key == "FLAG" && fields.size() >= 2) {
      if (fields[1] == "long")
        rules.flagMode_ = FlagMode::Long;
      else if (fields[1] == "num")
        rules.flagMode_ = FlagMode::Number;
      else if (fields[1] == "UTF-8")
        rules.flagMode_ = FlagMode::Utf8;
    } else if (key == "FULLSTRIP") {
      rules.fullStrip_ = true;
    } else if ((key == "NEEDAFFIX" || key == "PSEUDOROOT" || key == "FORBIDDENWORD") &&
               fields.size() >= 2) {
      firstFlag(fields[1], rules.notStandalone_);
    } else if (key == "ONLYINCOMPOUND" && fields.size() >= 2) {
      firstFlag(fields[1], rules.onlyInCompound_);
      // An ONLYINCOMPOUND flag also goes into notStandalone_, so standsAlone() and suffixApplies()
      // reject it too.
      firstFlag(fields[1], rules.notStandalone_);
    } else if (key == "AF" && fields.size() >= 2) {
      // The first AF line gives the count; each later one an alias's flags.
      if (aliasCountRead) rules.aliases_.push_back(rules.parseFlagList(fields[1]));
      aliasCountRead = true;
    } else if ((key == "SFX" || key == "PFX") && fields.size() >= 4) {
      const auto flags = rules.parseFlagList(fields[1]);
      // The class flag must read as exactly one flag in the current notation; other lines are
      // skipped without touching the current class or its remaining count.
      if (flags.size() != 1) continue;
      const Flag flag = flags.front();
      auto& table = key == "SFX" ? rules.suffixes_ : rules.prefixes_;
      // A line is an entry only while the header's count lasts and its kind and flag match the
      // header; any other such line is read as a new header, as "SFX A Y 2" is before its two "SFX
      // A ..." entries.
      if (entriesLeft > 0 && current != nullptr && key == currentKind && flag == currentFlag) {
        --entriesLeft;
        AffixRule rule = entryRule(
            fields, [&rules](std::string_view text) { return rules.parseFlagList(text); });
        // Only suffix continuations set continues_; prefix continuation flags leave it as it is.
        rules.continues_ = rules.continues_ || (key == "SFX" && !rule.continuation.empty());
        current->rules.push_back(std::move(rule));
      } else {
        int count = 0;
        // A count that is not a number leaves 0 and a negative one is clamped to 0, so that header
        // owns no entry lines.
        std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), count);
        // table[flag] reuses an existing class, so a second header for the same flag adds to its
        // rules and resets crossProduct; the pointer stays valid as the map grows, since
        // unordered_map rehashing keeps element addresses.
        current = &table[flag];
        current->crossProduct = fields[2] == "Y";
        currentKind = key;
        currentFlag = flag;
        entriesLeft = std::max(count, 0);
      }
    }
  }

  // Continuation suffixes make forms of more than one suffix on an entry, so suffixesOnly() cannot
  // hold.
  if (rules.continues_) rules.suffixesOnly_ = false;
  return rules;
}

std::vector<std::string> AffixRules::expand(std::string_view word,
                                            std::string_view flagField) const {
  return expandWith(word, flagField, nullptr, true);
}

std::vector<std::string> AffixRules::inflect(std::string_view word, std::string_view flagField,
                                             const std::vector<Flag>& inflectional) const {
  // An empty list means every suffix class, passed on as a null filter.
  return expandWith(word, flagField, inflectional.empty() ? nullptr : &inflectional, false);
}

void AffixRules::inflectionHashes(std::string_view word, std::string_view flagField,
                                  const std::vector<Flag>& inflectional,
                                  std::vector<std::uint64_t>& hashes) const {
  // Continuation suffixes make forms of more than one rule, which the state-based path below
  // cannot follow, so the forms are made and hashed one by one.
  if (continues_) {
    for (const std::string& form : inflect(word, flagField, inflectional))
      hashes.push_back(FormHash::of(form));
    return;
  }
  const std::vector<Flag> flags = flagsOf(flagField);
  if (onlyInCompounds(flags)) return;
  if (standsAlone(flags)) hashes.push_back(FormHash::of(word));
  // The hash state after each whole character of the word: a suffix rule
  // strips characters and appends bytes.
  const std::u32string root = codePointsOf(word);
  // states[k] is the hash state after the first k code points and ends[k] their byte length; both
  // hold one more element than root has code points.
  std::vector<std::uint64_t> states{FormHash::kStart};
  std::vector<std::size_t> ends{0};
  for (std::size_t pos = 0; pos < word.size();) {
    const std::size_t start = pos;
    decodeUtf8(word, pos);
    states.push_back(FormHash::extend(states.back(), word.substr(start, pos - start)));
    ends.push_back(pos);
  }
  for (Flag flag : flags) {
    const auto found = suffixes_.find(flag);
    // The same filter as inflect(): an empty list lets every suffix flag through.
    if (found == suffixes_.end() || (!inflectional.empty() && !contains(inflectional, flag)))
      continue;
    for (const AffixRule& rule : found->second.rules) {
      if (!suffixApplies(rule, root)) continue;
      // kept counts code points: for "lady" and a rule stripping "y" and appending "ies", kept is
      // 3, so hashing "ies" on from states[3] with length 3 + 3 gives FormHash::of("ladies")
      // without building it.
      const std::size_t kept = root.size() - rule.strip.size();
      hashes.push_back(FormHash::finish(FormHash::extend(states[kept], rule.appendUtf8),
                                        ends[kept] + rule.appendUtf8.size()));
    }
  }
}

bool AffixRules::suffixApplies(const AffixRule& rule, std::u32string_view root) const {
  const std::size_t stripped = rule.strip.size();
  // The tests of applySuffix() under this file's FULLSTRIP setting, plus one: a rule handing on a
  // flag in notStandalone_ makes no form of its own.
  return (root.size() > stripped || (root.size() == stripped && fullStrip_)) &&
         root.ends_with(rule.strip) && conditionMatchesEnd(rule.condition, root) &&
         !containsAny(rule.continuation, notStandalone_);
}

bool AffixRules::standsAlone(const std::vector<Flag>& flags) const {
  return !containsAny(flags, notStandalone_);
}

bool AffixRules::onlyInCompounds(const std::vector<Flag>& flags) const {
  return containsAny(flags, onlyInCompound_);
}

// `suffixFlags`, when given, limits the suffix classes applied (continuations
// included); `prefixes` false leaves out every prefix and cross product.
std::vector<std::string> AffixRules::expandWith(std::string_view word, std::string_view flagField,
                                                const std::vector<Flag>* suffixFlags,
                                                bool prefixes) const {
  const std::vector<Flag> flags = flagsOf(flagField);
  // Applied both to the entry's own suffix flags and to continuation flags.
  const auto applies = [suffixFlags](Flag flag) {
    return suffixFlags == nullptr || contains(*suffixFlags, flag);
  };
  // Hunspell accepts such a word and all its affixed forms inside compounds only.
  if (onlyInCompounds(flags)) return {};
  const std::u32string root = codePointsOf(word);
  FormList forms;
  if (standsAlone(flags)) forms.add(root);

  struct Suffixed {
    std::u32string form;
    bool crossProduct;
  };
  std::vector<Suffixed> suffixed;
  // A form is written unless its affix hands on a flag that keeps it from
  // standing alone; its own continuation suffixes still apply.
  auto addSuffixed = [&](std::u32string form, const AffixRule& rule, bool crossProduct) {
    // A form whose rule hands on an ONLYINCOMPOUND flag is neither written nor kept for cross
    // products.
    if (containsAny(rule.continuation, onlyInCompound_)) return;
    if (!containsAny(rule.continuation, notStandalone_)) forms.add(form);
    suffixed.push_back({std::move(form), crossProduct});
  };

  for (Flag flag : flags) {
    const auto found = suffixes_.find(flag);
    if (found == suffixes_.end() || !applies(flag)) continue;
    for (const AffixRule& rule : found->second.rules) {
      auto form = applySuffix(rule, root, fullStrip_);
      if (!form) continue;
      // Copied before addSuffixed() moves the form away, since the continuation suffixes below are
      // applied to it.
      const std::u32string base = *form;
      addSuffixed(std::move(*form), rule, found->second.crossProduct);
      // Twofold suffixes: the continuation flags apply to the suffixed form.
      for (Flag next : rule.continuation) {
        const auto outer = suffixes_.find(next);
        if (outer == suffixes_.end() || !applies(next)) continue;
        // Only one level: the outer class's rules are not followed to their own continuations.
        for (const AffixRule& outerRule : outer->second.rules) {
          if (auto twice = applySuffix(outerRule, base, fullStrip_)) {
            // The twice-suffixed form joins cross products only when both classes allow them.
            addSuffixed(std::move(*twice), outerRule,
                        found->second.crossProduct && outer->second.crossProduct);
          }
        }
      }
    }
  }

  // inflect() ends here with the word and its suffixed forms.
  if (!prefixes) return forms.utf8();
  for (Flag flag : flags) {
    const auto found = prefixes_.find(flag);
    if (found == prefixes_.end()) continue;
    for (const AffixRule& rule : found->second.rules) {
      // As with suffixes, a prefix handing on a compound-only flag is dropped entirely, while one
      // handing on a not-standalone flag still combines with suffixed forms.
      if (containsAny(rule.continuation, onlyInCompound_)) continue;
      if (!containsAny(rule.continuation, notStandalone_)) {
        if (auto form = applyPrefix(rule, root, fullStrip_)) forms.add(*form);
      }
      // Both the prefix class and the suffixed form's class must allow cross products: prefix "re"
      // on "doing", made from "do", gives "redoing".
      if (!found->second.crossProduct) continue;
      for (const Suffixed& s : suffixed) {
        if (!s.crossProduct) continue;
        if (auto form = applyPrefix(rule, s.form, fullStrip_)) forms.add(*form);
      }
    }
  }
  return forms.utf8();
}

}  // namespace quistrel::morph
