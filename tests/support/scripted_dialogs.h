// The dialog interface the GUI tests install: it records every request and
// answers from a queue the test fills, so no test waits on a box.
#pragma once

#include <deque>
#include <vector>

#include "platform/dialogs.h"

namespace quistrel {

// Answers from a queue the test fills; every request is recorded. An empty
// queue answers Cancel (or nothing chosen).
class ScriptedDialogs : public Dialogs {
 public:
  struct Request {
    enum class Kind { Message, OpenFiles, SaveFile, FontFace, Folder } kind;
    QString title;
    QString text;  // message text; for file dialogs the filter
    MessageButtons buttons = MessageButtons::Ok;
    FileDialogRequest file;
    bool underWaitCursor = false;  // a wait cursor was shown when it was asked
  };
  struct Reply {
    enum class Kind { None, Answer, Files, Text } kind = Kind::None;
    Answer answer = Answer::Cancel;
    QStringList files;
  };

  ScriptedDialogs();            // installs itself
  ~ScriptedDialogs() override;  // puts the previous interface back

  void answer(Answer a) { replies.push_back({Reply::Kind::Answer, a, {}}); }
  void chooseFiles(const QStringList& files) {
    replies.push_back({Reply::Kind::Files, Answer::Ok, files});
  }
  void choose(const QString& pathOrFace) {
    replies.push_back({Reply::Kind::Text, Answer::Ok, {pathOrFace}});
  }
  void chooseFilterIndex(int index) { nextFilterIndex = index; }

  std::vector<Request> requests;
  std::deque<Reply> replies;

  Answer message(QWidget* owner, const QString& title, const QString& text, MessageIcon icon,
                 MessageButtons buttons) override;
  QStringList openFiles(QWidget* owner, const FileDialogRequest& request) override;
  std::optional<QString> saveFile(QWidget* owner, FileDialogRequest& request) override;
  std::optional<QString> fontFace(QWidget* owner, const QString& initialFace) override;
  std::optional<QString> folder(QWidget* owner, const QString& title,
                                const QString& startFolder) override;

 private:
  Reply takeReply();
  std::optional<QString> chosenText();
  Dialogs* previous = nullptr;
  std::optional<int> nextFilterIndex;
};

}  // namespace quistrel
