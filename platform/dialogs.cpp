/*
 * Routes every message box and common dialog through one replaceable interface: dialogs() hands
 * out the installed Dialogs object, or else a single QtDialogs made on first use, and
 * installDialogs swaps it and returns the previous one so a caller can put it back. QtDialogs maps
 * the program's own icon, button and answer enums onto QMessageBox, and a FileDialogRequest onto
 * QFileDialog, QFontDialog or a folder chooser. Setting up a file dialog (prepareOpenDialog,
 * prepareSaveDialog) is kept apart from showing it, so the settings can be applied to a dialog
 * that is never run. saveFile also writes the chosen filter back into the request.
 */
#include "platform/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

namespace quistrel {

namespace {

// Null until installDialogs is called. The object is not owned here, so the caller must keep a
// replacement alive while it is installed.
Dialogs* installed = nullptr;

// Function-local static: built by the first call that finds nothing installed, and the same object
// is returned on every later call.
QtDialogs& qtDialogs() {
  static QtDialogs instance;
  return instance;
}

// "Text|*.txt;*.htm|All|*.*" -> "Text (*.txt *.htm);;All (*)"
QStringList qtFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // Parts are read in pairs of caption and patterns. A trailing caption with no patterns is
  // dropped because i + 1 must stay in range, so "A|*.a|B" gives only "A (*.a)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Only a whole pattern list of exactly "*.*" becomes "*"; "*.txt;*.*" becomes "*.txt *.*" as
    // it stands.
    if (patterns == "*.*") patterns = "*";
    out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return out;
}

}  // namespace

Dialogs& dialogs() { return installed ? *installed : qtDialogs(); }

Dialogs* installDialogs(Dialogs* replacement) {
  Dialogs* before = installed;
  installed = replacement;
  return before;
}

Answer QtDialogs::message(QWidget* owner, const QString& title, const QString& text,
                          MessageIcon icon, MessageButtons buttons) {
  QMessageBox box(owner);
  box.setWindowTitle(title);
  box.setText(text);
  switch (icon) {
    case MessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case MessageIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  switch (buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // Any result other than Ok, Yes or No, Cancel included, is reported as Answer::Cancel.
  switch (box.exec()) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return Answer::Cancel;
  }
}

void prepareOpenDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setWindowTitle(request.title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(qtFilters(request.filter));
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (request.mustExist) {
    // mustExist picks one of the existing-file modes, and multiSelect alone decides between one
    // file and several.
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
  } else {
    // Any typed name is taken; Qt's own dialog still lets several be chosen.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (request.multiSelect) {
      // Qt's own dialog is forced so that its child views, found by the names listView and
      // treeView, can be switched to extended selection. This lets several files be chosen in
      // AnyFile mode.
      dialog.setOption(QFileDialog::DontUseNativeDialog, true);
      for (auto* view : dialog.findChildren<QAbstractItemView*>(QStringLiteral("listView")) +
                            dialog.findChildren<QAbstractItemView*>(QStringLiteral("treeView"))) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
      }
    }
  }
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
}

QStringList QtDialogs::openFiles(QWidget* owner, const FileDialogRequest& request) {
  QFileDialog dialog(owner);
  prepareOpenDialog(dialog, request);
  // A cancelled dialog gives an empty list, which is how the interface signals a cancel.
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

void prepareSaveDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setWindowTitle(request.title);
  const QStringList filters = qtFilters(request.filter);
  dialog.setNameFilters(filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The program asks its own overwrite question where it wants one.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // filterIndex is 1-based. Zero, negative or too-large values select nothing, so the dialog keeps
  // its default filter. With two filters, index 2 selects filters[1].
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size()) {
    dialog.selectNameFilter(filters[request.filterIndex - 1]);
  }
  QString suffix = request.defaultExtension;
  // ".qs" becomes "qs" because QFileDialog takes the suffix without its dot; an empty extension
  // sets no suffix.
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
}

std::optional<QString> QtDialogs::saveFile(QWidget* owner, FileDialogRequest& request) {
  QFileDialog dialog(owner);
  prepareSaveDialog(dialog, request);
  // The filter texts are read back before exec so that the chosen filter can be found by its text
  // afterwards.
  const QStringList filters = dialog.nameFilters();
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // A chosen filter text that is not in the list gives indexOf -1, so filterIndex becomes 0.
  request.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::fontFace(QWidget* owner, const QString& initialFace) {
  bool ok = false;
  // When the dialog is cancelled, ok stays false. Only the family of the chosen font is kept; size
  // and style are dropped.
  const QFont font = QFontDialog::getFont(&ok, QFont(initialFace), owner);
  if (!ok) return std::nullopt;
  return font.family();
}

std::optional<QString> QtDialogs::folder(QWidget* owner, const QString& title,
                                         const QString& startFolder) {
  const QString chosen = QFileDialog::getExistingDirectory(owner, title, startFolder);
  // Qt signals a cancel with an empty path, which becomes nullopt here.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

}  // namespace quistrel
