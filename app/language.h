// The interface language: English for "EN", Russian for any other value.
#pragma once

#include <QString>
#include <string>

inline bool isEnglish(const std::string& language) { return language == "EN"; }

// The text in `language`.
inline QString inLanguage(const std::string& language, const char* english, const char* russian) {
  return QString::fromUtf8(isEnglish(language) ? english : russian);
}
