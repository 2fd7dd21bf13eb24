/*
 * Parses the generator's settings text into a DictionaryList in one pass over its lines, tracking
 * which section each line falls in. Lines under [Dictionaries] append an entry with its .aff and
 * .dic paths. A later [name] section points at an entry already appended, so applyDictionaryKey
 * can fill that entry's optional keys. Relative paths are taken against the settings file's
 * folder. Any error text stops the parse, and parseQsmSettings then returns nothing.
 */
#include "core/morph/qsm_settings.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/morph/file_text.h"
#include "core/text/strings.h"

namespace quistrel::morph {

namespace {

std::filesystem::path resolved(std::string_view text, const std::filesystem::path& folder) {
  std::filesystem::path path{std::string(text)};
  // Absolute paths are kept as given; a relative one is joined to the folder, so "en_US" with
  // folder "/etc/q" gives "/etc/q/en_US".
  return path.is_relative() ? folder / path : path;
}

const std::array<std::pair<std::string_view, WordClass>, 4> kWordClassKeys{{
    {"nouns", WordClass::Noun},
    {"verbs", WordClass::Verb},
    {"adjectives", WordClass::Adjective},
    {"adverbs", WordClass::Adverb},
}};

// One key of a dictionary's own section; an error text when it is unknown.
std::string applyDictionaryKey(DictionaryFiles& files, std::string_view key, std::string_view value,
                               const std::filesystem::path& folder) {
  const std::string lowerKey = asciiLower(key);
  if (lowerKey == "inflections") {
    files.inflectionFlags = std::string(value);
    return {};
  }
  if (lowerKey == "irregular") {
    files.irregular.push_back({std::nullopt, resolved(value, folder)});
    return {};
  }
  // The key is already lower case and the rest after "not" is trimmed, so "Not Forms", "notforms"
  // and "not  forms" all match.
  if (lowerKey.starts_with("not") && trimBlanks(std::string_view(lowerKey).substr(3)) == "forms") {
    files.notForms.push_back(resolved(value, folder));
    return {};
  }
  // A bare "irregular" was handled above, so a key that starts with "irregular" and reaches this
  // loop must name a class, like "irregular verbs" or "irregularverbs".
  for (const auto& [name, wordClass] : kWordClassKeys) {
    if (lowerKey == name) {
      files.wordClasses.push_back({wordClass, resolved(value, folder)});
      return {};
    }
    if (lowerKey.starts_with("irregular") &&
        trimBlanks(std::string_view(lowerKey).substr(9)) == name) {
      files.irregular.push_back({wordClass, resolved(value, folder)});
      return {};
    }
  }
  return "unknown key " + std::string(key) +
         " (expected inflections, irregular, irregular verbs (nouns, adjectives, adverbs), not "
         "forms, nouns, verbs, adjectives or adverbs)";
}

}  // namespace

namespace {

// The dictionaries named in `text`, added to `dictionaries`; an error text
// naming the line at fault, or none.
std::string readDictionaries(std::string_view text, const std::filesystem::path& folder,
                             DictionaryList& dictionaries) {
  bool inDictionaries = false;
  // This stays valid while entries are appended, because entries are only appended when it is
  // null, and every section header resets it.
  DictionaryFiles* section = nullptr;  // the dictionary whose own section is being read
  int lineNumber = 0;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a BOM left by a Windows editor
  for (const std::string_view untrimmed : TextLines(text)) {
    const std::string_view line = trimBlanks(untrimmed);
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // Comments are recognised only at the start of a line; in "a=b ; c" the value keeps "; c".
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      inDictionaries = equalsIgnoringCase(line, "[Dictionaries]");
      section = nullptr;
      if (inDictionaries) continue;
      // A section may only name a dictionary listed earlier in the file. With duplicate names, the
      // first entry found gets the keys.
      const std::string_view name = trimBlanks(line.substr(1, line.size() - 2));
      const auto found = std::find_if(dictionaries.begin(), dictionaries.end(),
                                      [&](const DictionaryFiles& d) { return d.name == name; });
      if (!line.ends_with(']') || found == dictionaries.end())
        return where + "unknown section " + std::string(line) +
               ", expected [Dictionaries] or a dictionary named above it";
      section = &*found;
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
      return where + "expected name=path, found \"" + std::string(line) + "\"";
    const std::string_view name = trimBlanks(line.substr(0, equals));
    const std::string_view value = trimBlanks(line.substr(equals + 1));
    // Only "inflections" may be empty, and only inside a dictionary's section: an empty value sets
    // the flags to an empty string, meaning no suffix flag makes inflections.
    const bool emptyAllowed = section != nullptr && equalsIgnoringCase(name, "inflections");
    if (name.empty() || (value.empty() && !emptyAllowed))
      return where + "expected name=path, found \"" + std::string(line) + "\"";
    if (section != nullptr) {
      const std::string error = applyDictionaryKey(*section, name, value, folder);
      if (!error.empty()) return where + error;
      continue;
    }
    // A name=path line before any section header reaches here with neither flag set.
    if (!inDictionaries) return where + "dictionary line before the [Dictionaries] section";
    std::string base(value);
    // "ru_RU.dic" and "ru_RU" both give the base "ru_RU", to which both extensions are added after
    // resolving.
    if (base.ends_with(".aff") || base.ends_with(".dic")) base.resize(base.size() - 4);
    const std::filesystem::path path = resolved(base, folder);
    dictionaries.push_back({std::string(name),
                            std::filesystem::path(path.string() + ".aff"),
                            std::filesystem::path(path.string() + ".dic"),
                            {},
                            {},
                            {},
                            {}});
  }
  if (dictionaries.empty()) return "no dictionary named under [Dictionaries]";
  return {};
}

}  // namespace

std::optional<DictionaryList> parseQsmSettings(std::string_view text,
                                               const std::filesystem::path& folder,
                                               std::string& error) {
  DictionaryList dictionaries;
  error = readDictionaries(text, folder, dictionaries);
  if (!error.empty()) return std::nullopt;
  return dictionaries;
}

std::optional<DictionaryList> readQsmSettings(const std::filesystem::path& iniPath,
                                              std::string& error) {
  const auto text = readFileText(iniPath, error);
  if (!text) {
    error = "cannot read settings file " + iniPath.string() + ": " + error;
    return std::nullopt;
  }
  std::filesystem::path folder = iniPath.parent_path();
  // A bare "qsm.ini" has an empty parent, so relative paths resolve as "./name" rather than
  // against an empty path.
  if (folder.empty()) folder = ".";
  auto parsed = parseQsmSettings(*text, folder, error);
  if (!parsed) error = iniPath.string() + ": " + error;
  return parsed;
}

}  // namespace quistrel::morph
