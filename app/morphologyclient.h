// The program's side of the morphology module: its start and stop, and the
// word-forms dialogue a save holds with it.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/childprocess.h"

struct ProgramSettings;

class QWidget;

namespace morpho {

// The module's command line, run with the start folder as current directory.
inline constexpr const char* kCommandLine = "qsm.exe qsm.ini N";

// How long the module may stay silent in the middle of an answer before the
// program takes it for dead; generous, as a first query may touch a cold
// dictionary.
inline constexpr std::chrono::milliseconds kSilenceLimit = std::chrono::seconds(30);

// One answer of the module, put together from the reads it arrives in. The
// answer's first line is passed over; every further line, trimmed of blanks
// and control characters at both ends, is a form unless empty; a line that
// begins with ">" ends the answer (a ">" not yet ended by a line break ends it
// too), and so does a read that begins with ">", even the first. The other
// lines of the read that ends the answer are still forms. Lines break at LF,
// so CR LF and LF both serve.
class ModuleAnswer {
 public:
  void add(std::string_view chunk);
  bool complete() const { return done; }
  // The forms of the whole lines received so far, in the module's order.
  const std::vector<std::string>& forms() const { return collected; }

 private:
  void takeLine(std::string_view line);

  std::string partialLine;
  bool firstLinePassed = false;
  bool done = false;
  std::vector<std::string> collected;
};

// How a dialogue over a list of templates ended.
enum class DialogueEnd { Completed, ModuleEnded, ModuleSilent };

// Appends the word forms of `templates` to `forms`: a template holding any of
// "*", "%", "?", "_" as it stands, every other one replaced by the module's
// forms. A module that ends, or writes nothing for `silenceLimit` while an
// answer is awaited, is stopped; `forms` keeps what was received, and no
// further template is handled.
DialogueEnd askWordForms(quistrel::ChildProcess& module, const std::vector<std::string>& templates,
                         std::vector<std::string>& forms, std::chrono::milliseconds silenceLimit);

}  // namespace morpho

// The morphology module as the main window runs it: started from the
// preferences, awaited by its own timer until its first output, and asked for
// the word forms of the search templates whenever the project is saved.
class MorphologyClient : public QObject {
  Q_OBJECT
 public:
  // Reads the start folder and the language from `settings` when it acts.
  MorphologyClient(const ProgramSettings& settings, QWidget* owner);
  ~MorphologyClient() override;

  bool running() const { return module.Process != 0; }
  // Whether the module's program file lies in the start folder ("qsm.exe",
  // else "qsm").
  bool programPresent() const;
  // Starts the module and lets the timer await its first output (awaitStart),
  // under the wait cursor.
  void start();
  // Stops the running module and says so.
  void unload();
  // Stops a running module without a word (the program is closing).
  void stop();
  // One look at a starting module: reports its start, or its error, once it
  // has written something.
  void awaitStart();
  // Appends the word forms of `templates` to `forms` when the module runs
  // (see morpho::askWordForms), reporting a dialogue that broke off.
  void expand(const std::vector<std::string>& templates, std::vector<std::string>& forms);

  quistrel::ChildProcess module;
  QTimer* timer = nullptr;

 private:
  QString localized(const char* english, const char* russian) const;

  const ProgramSettings& settings;
  QWidget* owner;
  // Set from a start until awaitStart has seen the module's first output.
  bool startAwaited = false;
};
