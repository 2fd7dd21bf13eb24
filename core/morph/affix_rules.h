// Hunspell affix rules (the .aff file) and the expansion of one dictionary
// entry into every form its flags allow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quistrel::morph {

using Flag = std::uint32_t;

// How flags are written, after the .aff file's FLAG line: one byte each
// (the default), two bytes each ("long"), comma-separated decimal numbers
// ("num"), or one Unicode character each ("UTF-8").
enum class FlagMode { Byte, Long, Number, Utf8 };

// One position of an affix condition: any character ("."), a character set
// ("[abc]" or, negated, "[^abc]"), or one literal character.
struct ConditionUnit {
  bool any = false;
  bool negated = false;
  std::u32string chars;

  bool matches(char32_t c) const;
};

struct AffixRule {
  std::u32string strip;
  std::u32string append;
  std::string appendUtf8;
  std::vector<Flag> continuation;  // flags the affixed form carries on
  std::vector<ConditionUnit> condition;
};

struct AffixClass {
  bool crossProduct = false;  // may combine with a cross-product affix of the other side
  std::vector<AffixRule> rules;
};

// A 64-bit hash of a form's UTF-8 bytes that can be carried on from the
// bytes of a prefix (FNV-1a, finished with a mix of the length): forms are
// hashed without being made.
struct FormHash {
  static constexpr std::uint64_t kStart = 0xcbf29ce484222325ull;
  static std::uint64_t extend(std::uint64_t state, std::string_view bytes) {
    for (const char c : bytes) state = (state ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return state;
  }
  static std::uint64_t finish(std::uint64_t state, std::size_t length) {
    state ^= length * 0x9E3779B97F4A7C15ull;
    state = (state ^ (state >> 33)) * 0xff51afd7ed558ccdull;
    state = (state ^ (state >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return state ^ (state >> 33);
  }
  static std::uint64_t of(std::string_view bytes) {
    return finish(extend(kStart, bytes), bytes.size());
  }
};

class AffixRules {
 public:
  // Reads .aff text as hunspell does: directives it does not use here (TRY,
  // REP, COMPOUND*, ...) and malformed lines are passed over.
  static AffixRules parse(std::string_view affText);

  // The SET line's encoding as written ("UTF-8" when the file has none, as
  // every dictionary this program ships is UTF-8).
  const std::string& encoding() const { return encoding_; }
  FlagMode flagMode() const { return flagMode_; }

  // The flags of a .dic flag field; a number stands for an AF alias when the
  // file defines aliases.
  std::vector<Flag> flagsOf(std::string_view field) const;

  // Every form of `word` under the flags in `flagField`, each once, in this
  // order: the word itself (unless its flags forbid it standing alone), the
  // suffixed forms in rule order (a suffix's continuation suffixes right after
  // it), the prefixed forms, and the cross products of prefixes and suffixes.
  std::vector<std::string> expand(std::string_view word, std::string_view flagField) const;

  // The inflections of `word`: the word and the forms its own suffix rules of
  // the flags in `inflectional` make (every suffix flag when it is empty); no
  // prefix, so no cross product.
  std::vector<std::string> inflect(std::string_view word, std::string_view flagField,
                                   const std::vector<Flag>& inflectional) const;

  // Appends FormHash::of() of each form inflect() gives (some perhaps more
  // than once) without making the forms where no rule has continuation
  // flags: a whole dictionary's forms (1.4 million in hunspell-ru) are
  // hashed in a fraction of the time.
  void inflectionHashes(std::string_view word, std::string_view flagField,
                        const std::vector<Flag>& inflectional,
                        std::vector<std::uint64_t>& hashes) const;

  // Whether the suffix `rule` applies to an entry spelt `root` (as code
  // points), as inflect() applies it: the entry's flags aside.
  bool suffixApplies(const AffixRule& rule, std::u32string_view root) const;
  // Whether an entry of `flags` is a form on its own (no NEEDAFFIX and the
  // like), and whether it has forms at all outside compounds.
  bool standsAlone(const std::vector<Flag>& flags) const;
  bool onlyInCompounds(const std::vector<Flag>& flags) const;

  // Whether every word the dictionary spells is an entry standing alone or
  // one suffix rule applied to an entry of its flag: no prefixes, suffixes
  // handing on flags, compounding, input conversion or other directive that
  // hunspell would spell more or fewer words by.
  bool suffixesOnly() const { return suffixesOnly_; }

  // Flags written in the file's notation (as on a FLAG-mode SFX line).
  std::vector<Flag> parseFlagList(std::string_view text) const;

  // The suffix classes by flag, for finding the roots a form may come from.
  const std::unordered_map<Flag, AffixClass>& suffixClasses() const { return suffixes_; }

 private:
  std::vector<std::string> expandWith(std::string_view word, std::string_view flagField,
                                      const std::vector<Flag>* suffixFlags, bool prefixes) const;

  std::string encoding_ = "UTF-8";
  FlagMode flagMode_ = FlagMode::Byte;
  std::unordered_map<Flag, AffixClass> suffixes_;
  std::unordered_map<Flag, AffixClass> prefixes_;
  std::vector<std::vector<Flag>> aliases_;  // AF lines, alias n at n - 1
  bool fullStrip_ = false;
  bool suffixesOnly_ = true;
  bool continues_ = false;  // some suffix rule has continuation flags                  //
                            // FULLSTRIP: an affix may replace the whole root
  // Entry flags that keep the bare word from being a form of its own
  // (NEEDAFFIX, FORBIDDENWORD, ONLYINCOMPOUND), and the last of them alone.
  std::vector<Flag> notStandalone_;
  std::vector<Flag> onlyInCompound_;
};

}  // namespace quistrel::morph
