#include "core/morph/qsm_settings.h"

#include "core/morph/file_text.h"
#include "core/text/strings.h"

namespace quistrel::morph {

std::variant<DictionaryList, std::string> parseQsmSettings(std::string_view text,
                                                           const std::filesystem::path& folder) {
  DictionaryList dictionaries;
  bool inDictionaries = false;
  int lineNumber = 0;
  std::size_t pos = 0;
  if (text.starts_with("\xEF\xBB\xBF")) pos = 3;  // a BOM left by a Windows editor
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      inDictionaries = equalsIgnoringCase(line, "[Dictionaries]");
      if (!inDictionaries)
        return where + "unknown section " + std::string(line) + ", expected [Dictionaries]";
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
      return where + "expected name=path, found \"" + std::string(line) + "\"";
    if (!inDictionaries) return where + "dictionary line before the [Dictionaries] section";
    const std::string_view name = trimBlanks(line.substr(0, equals));
    std::string base(trimBlanks(line.substr(equals + 1)));
    if (name.empty() || base.empty())
      return where + "expected name=path, found \"" + std::string(line) + "\"";
    if (base.ends_with(".aff") || base.ends_with(".dic")) base.resize(base.size() - 4);
    std::filesystem::path path(base);
    if (path.is_relative()) path = folder / path;
    dictionaries.push_back({std::string(name), std::filesystem::path(path.string() + ".aff"),
                            std::filesystem::path(path.string() + ".dic")});
  }
  if (dictionaries.empty()) return std::string("no dictionary named under [Dictionaries]");
  return dictionaries;
}

std::variant<DictionaryList, std::string> readQsmSettings(const std::filesystem::path& iniPath) {
  std::string error;
  const auto text = readFileText(iniPath, error);
  if (!text) return "cannot read settings file " + iniPath.string() + ": " + error;
  std::filesystem::path folder = iniPath.parent_path();
  if (folder.empty()) folder = ".";
  auto parsed = parseQsmSettings(*text, folder);
  if (auto* message = std::get_if<std::string>(&parsed)) return iniPath.string() + ": " + *message;
  return parsed;
}

}  // namespace quistrel::morph
