#include "core/morph/dialogue.h"

#include "core/text/codepage.h"
#include "core/text/strings.h"

namespace quistrel::morph {

namespace {

// Shown in the first line only: invalid bytes become U+FFFD, so every line
// written is UTF-8.
std::string printable(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) appendUtf8(out, decodeUtf8(text, pos));
  return out;
}

}  // namespace

std::string answerQuery(const WordFormsGenerator& generator, std::string_view inputLine) {
  const std::string_view query = trimBlanks(inputLine);
  std::string answer = "? " + printable(query) + "\r\n";
  if (isValidUtf8(query)) {
    for (const std::string& form : generator.formsOf(query)) {
      // A form on a line of its own that could not be mistaken for the end.
      if (form.empty() || form.front() == '>' || form.find_first_of("\r\n") != std::string::npos)
        continue;
      answer += form;
      answer += "\r\n";
    }
  }
  answer += ">\r\n";
  return answer;
}

std::string readyLine(const WordFormsGenerator& generator) {
  return "qsm ready: " + generator.summary() + "\r\n";
}

}  // namespace quistrel::morph
