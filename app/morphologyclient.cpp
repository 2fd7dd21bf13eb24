// The morphology module: its start and stop, its start-up wait and the word
// forms of a save.
#include "morphologyclient.h"

#include <poll.h>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "core/text/strings.h"
#include "desktop.h"
#include "language.h"
#include "mainwindow.h"

namespace {

// Between two looks at the module while an answer is awaited: short enough
// not to slow a dialogue down, long enough not to keep a core busy.
constexpr int kPollStepMs = 20;

bool isWildcardTemplate(const std::string& searchTemplate) {
  return searchTemplate.find_first_of("*%?_") != std::string::npos;
}

enum class Outcome { Answered, Ended, Silent };

// Waits until the module has written something or has ended, at most `limit`.
void awaitOutput(quistrel::ChildProcess& module, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until && !quistrel::childHasEnded(module)) {
    pollfd waiting{module.OutRead, POLLIN, 0};
    if (::poll(&waiting, 1, kPollStepMs) > 0) return;
  }
}

// Asks the module for the forms of one word and appends what it answers.
Outcome askOne(quistrel::ChildProcess& module, const std::string& word,
               std::vector<std::string>& forms, std::chrono::milliseconds silenceLimit) {
  // Output the module wrote between dialogues (its ready line, when the start
  // was never awaited) belongs to no answer.
  std::string stale;
  quistrel::ReadPipe(module.OutRead, stale);

  quistrel::WritePipe(module.InWrite, word + "\r\n");
  morpho::ModuleAnswer answer;
  auto lastHeard = std::chrono::steady_clock::now();
  Outcome outcome = Outcome::Answered;
  while (!answer.complete()) {
    std::string chunk;
    if (quistrel::ReadPipe(module.OutRead, chunk) > 0) {
      answer.add(chunk);
      lastHeard = std::chrono::steady_clock::now();
      continue;
    }
    if (quistrel::childHasEnded(module)) {
      // Its last words may have come after the read above.
      if (quistrel::ReadPipe(module.OutRead, chunk) > 0) answer.add(chunk);
      if (!answer.complete()) outcome = Outcome::Ended;
      break;
    }
    if (std::chrono::steady_clock::now() - lastHeard >= silenceLimit) {
      outcome = Outcome::Silent;
      break;
    }
    pollfd waiting{module.OutRead, POLLIN, 0};
    ::poll(&waiting, 1, kPollStepMs);
  }
  forms.insert(forms.end(), answer.forms().begin(), answer.forms().end());
  return outcome;
}

}  // namespace

namespace morpho {

void ModuleAnswer::add(std::string_view chunk) {
  if (done) return;
  // A read that begins with ">" ends the answer, the answer's first included;
  // the lines of the read that holds the end are all taken.
  if (chunk.starts_with('>')) done = true;
  partialLine.append(chunk);
  std::size_t start = 0;
  for (std::size_t end = partialLine.find('\n'); end != std::string::npos;
       end = partialLine.find('\n', start)) {
    takeLine(std::string_view(partialLine).substr(start, end - start));
    start = end + 1;
  }
  partialLine.erase(0, start);
  if (firstLinePassed && quistrel::trimBlanks(partialLine).starts_with('>')) done = true;
  if (done) {
    takeLine(partialLine);
    partialLine.clear();
  }
}

void ModuleAnswer::takeLine(std::string_view line) {
  if (!firstLinePassed) {
    firstLinePassed = true;
    return;
  }
  const std::string_view form = quistrel::trimBlanks(line);
  if (form.empty()) return;
  if (form.front() == '>') {
    done = true;
    return;
  }
  collected.emplace_back(form);
}

DialogueEnd askWordForms(quistrel::ChildProcess& module, const std::vector<std::string>& templates,
                         std::vector<std::string>& forms, std::chrono::milliseconds silenceLimit) {
  for (const auto& searchTemplate : templates) {
    if (isWildcardTemplate(searchTemplate)) {
      forms.push_back(searchTemplate);
      continue;
    }
    const Outcome outcome = askOne(module, searchTemplate, forms, silenceLimit);
    if (outcome != Outcome::Answered) {
      stopChild(module);
      return outcome == Outcome::Ended ? DialogueEnd::ModuleEnded : DialogueEnd::ModuleSilent;
    }
  }
  return DialogueEnd::Completed;
}

}  // namespace morpho

MorphologyClient::MorphologyClient(const ProgramSettings& settings, QWidget* owner)
    : QObject(owner), settings(settings), owner(owner) {
  timer = new QTimer(this);
  timer->setObjectName("morphologyTimer");
  timer->setInterval(1000);
  connect(timer, &QTimer::timeout, this, &MorphologyClient::awaitStart);
}

MorphologyClient::~MorphologyClient() {
  stop();
  quistrel::CloseChildProcess(module);
}

QString MorphologyClient::localized(const char* english, const char* russian) const {
  return inLanguage(settings.options.Language, english, russian);
}

bool MorphologyClient::programPresent() const {
  return !quistrel::findProgram("qsm", settings.startDir).empty() ||
         QFileInfo(QString::fromStdString(quistrel::joinPath(settings.startDir, "qsm.exe")))
             .isFile() ||
         QFileInfo(QString::fromStdString(quistrel::joinPath(settings.startDir, "qsm"))).isFile();
}

void MorphologyClient::start() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  quistrel::StartChildProcess(morpho::kCommandLine, settings.startDir, module);
  startAwaited = true;
  timer->start();
}

void MorphologyClient::stop() {
  if (running()) stopChild(module);
}

void MorphologyClient::unload() {
  stop();
  ShowInfo(localized("Morphology module stopped.", "Морфологический модуль отключен."));
}

void MorphologyClient::awaitStart() {
  if (module.Process == 0) {
    startAwaited = false;
    quistrel::CloseChildProcess(module);
    QApplication::restoreOverrideCursor();
    timer->stop();
    ShowInfo(localized("Unable to start Morphology module.",
                       "Ошибка загрузки морфологического модуля."));
    return;
  }
  std::string output;
  if (quistrel::ReadPipe(module.OutRead, output) <= 0) return;
  startAwaited = false;
  timer->stop();
  QApplication::restoreOverrideCursor();
  if (!quistrel::childHasEnded(module)) {
    ShowInfo(
        localized("Morphology module started.\r\n[Word Forms Generator]\r\n\r\n"
                  "qsm, the Quistrel developers, over the hunspell dictionaries",
                  "Морфологический модуль загружен.\r\n[Генератор Словоформ]\r\n\r\n"
                  "qsm, разработчики Quistrel, по словарям hunspell"));
    return;
  }
  // The module's own error text; it writes UTF-8.
  ShowInfo(QString::fromStdString(output));
  quistrel::CloseChildProcess(module);
}

void MorphologyClient::expand(const std::vector<std::string>& templates,
                              std::vector<std::string>& forms) {
  if (module.Process == 0) return;
  // A module still loading would write its first output into the first
  // answer; the save waits for it and, while the start wait is still on,
  // completes that wait at once.
  if (startAwaited) {
    awaitOutput(module, morpho::kSilenceLimit);
    if (timer->isActive()) awaitStart();
    startAwaited = false;
    if (module.Process == 0) return;
  }
  switch (morpho::askWordForms(module, templates, forms, morpho::kSilenceLimit)) {
    case morpho::DialogueEnd::Completed:
      break;
    case morpho::DialogueEnd::ModuleEnded: {
      const WaitCursorLifted noWait;
      ShowInfo(localized(
          "Morphology module has ended. The word forms of this save are incomplete.",
          "Морфологический модуль завершил работу. Словоформы в этом сохранении неполные."));
      break;
    }
    case morpho::DialogueEnd::ModuleSilent: {
      const WaitCursorLifted noWait;
      ShowInfo(
          localized("Morphology module does not answer and has been stopped. The word forms of "
                    "this save are incomplete.",
                    "Морфологический модуль не отвечает и отключен. Словоформы в этом "
                    "сохранении неполные."));
      break;
    }
  }
}
