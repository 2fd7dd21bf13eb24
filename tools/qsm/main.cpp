// qsm, the word-forms generator: answers word-form queries on its standard
// streams; the dialogue is described in core/morph/dialogue.h.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "core/morph/dialogue.h"
#include "core/morph/qsm_settings.h"
#include "core/morph/word_forms.h"

namespace {

// One write call per answer where the pipe allows it, so that a reader polling
// the pipe usually gets the whole answer in one chunk. False once the reader
// is gone.
bool writeAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int fail(const std::string& message, int status) {
  std::fprintf(stderr, "qsm: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quistrel::morph;
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "N")) {
    return fail("usage: qsm <settings.ini> [N]", 2);
  }
  std::string error;
  const std::optional<DictionaryList> settings = readQsmSettings(argv[1], error);
  if (!settings) return fail(error, 1);
  const std::unique_ptr<WordFormsGenerator> loaded = WordFormsGenerator::load(*settings, error);
  if (!loaded) return fail(error, 1);
  const WordFormsGenerator& generator = *loaded;

  if (!writeAll(readyLine(generator))) return 0;
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!writeAll(answerQuery(generator, line))) break;
  }
  // Ending without destructors skips freeing the dictionaries entry by entry,
  // which takes about 0.2 s; the system takes the memory back at once.
  std::exit(0);
}
