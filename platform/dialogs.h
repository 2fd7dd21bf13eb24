// Every message box and common dialog of the program goes through Dialogs.
// The program uses QtDialogs; tests install a scripted interface that records
// what was asked and answers as the test chose, so no test waits on a box.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;
class QWidget;

namespace quistrel {

enum class MessageIcon { Information, Question, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

// A file dialog's settings. `filter` is written "Text|*.txt;*.htm|All|*.*".
struct FileDialogRequest {
  QString title;
  QString filter;
  int filterIndex = 1;       // 1-based, as chosen on return from saveFile
  QString defaultExtension;  // ".qs": added to a typed name without one
  QString fileName;          // preset name
  bool multiSelect = false;
  bool mustExist = true;  // open dialogs: a typed name must name an existing file
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual Answer message(QWidget* owner, const QString& title, const QString& text,
                         MessageIcon icon, MessageButtons buttons) = 0;
  // The chosen files; empty when cancelled.
  virtual QStringList openFiles(QWidget* owner, const FileDialogRequest& request) = 0;
  // The chosen path, with request.filterIndex set to the chosen filter.
  virtual std::optional<QString> saveFile(QWidget* owner, FileDialogRequest& request) = 0;
  virtual std::optional<QString> fontFace(QWidget* owner, const QString& initialFace) = 0;
  virtual std::optional<QString> folder(QWidget* owner, const QString& title,
                                        const QString& startFolder) = 0;
};

// The installed interface (QtDialogs until a test installs another).
Dialogs& dialogs();
// Installs `replacement` (nullptr: back to QtDialogs); returns the previous one.
Dialogs* installDialogs(Dialogs* replacement);

// The real file dialogs' settings for a request (QtDialogs shows them).
void prepareOpenDialog(QFileDialog& dialog, const FileDialogRequest& request);
void prepareSaveDialog(QFileDialog& dialog, const FileDialogRequest& request);

class QtDialogs : public Dialogs {
 public:
  Answer message(QWidget* owner, const QString& title, const QString& text, MessageIcon icon,
                 MessageButtons buttons) override;
  QStringList openFiles(QWidget* owner, const FileDialogRequest& request) override;
  std::optional<QString> saveFile(QWidget* owner, FileDialogRequest& request) override;
  std::optional<QString> fontFace(QWidget* owner, const QString& initialFace) override;
  std::optional<QString> folder(QWidget* owner, const QString& title,
                                const QString& startFolder) override;
};

}  // namespace quistrel
