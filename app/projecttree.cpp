// The project tree: nodes, their images, and the commands that fill it.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>
#include <vector>

#include "desktop.h"
#include "mainwindow.h"

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

int imageForPath(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == "htm" || extension == "html") return kImageWebPage;
  if (extension == "txt") return kImageTextFile;
  return kImageOtherFile;
}

// A file item not yet in the tree: thousands of them go in with one
// addChildren call.
QTreeWidgetItem* newFileNode(const QString& path) {
  auto* node = new QTreeWidgetItem(QStringList(path));
  const int image = imageForPath(path);
  setNodeImages(node, image, image);
  return node;
}

// The tree's selection is at most one node; a current node that is not
// selected (as after the view first takes the focus) counts as none.
QTreeWidgetItem* selectedNode(const QTreeWidget* tree) {
  QTreeWidgetItem* node = tree->currentItem();
  return node && node->isSelected() ? node : nullptr;
}

// Collapses the node and every node below it.
void collapseSubtree(QTreeWidgetItem* node) {
  std::vector<QTreeWidgetItem*> pending{node};
  while (!pending.empty()) {
    QTreeWidgetItem* next = pending.back();
    pending.pop_back();
    if (next->isExpanded()) next->setExpanded(false);
    for (int i = 0; i < next->childCount(); ++i) {
      if (next->child(i)->childCount() > 0) pending.push_back(next->child(i));
    }
  }
}

bool isInSubtree(const QTreeWidgetItem* node, const QTreeWidgetItem* top) {
  for (; node; node = node->parent()) {
    if (node == top) return true;
  }
  return false;
}

// The pattern as one word of a command line split by the Windows rules: a
// double quote in a folder name is escaped (with the backslashes before it
// doubled), so it stays inside the word instead of ending it.
std::string quotedWord(const std::string& word) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out.push_back(c);
  }
  out.append(backslashes, '\\');
  return out + "\"";
}

// Blocks until the child has ended, asleep between short polls: on its pidfd
// when the kernel gives one (woken the moment it ends), else on a timer. No
// events are processed, so the window does not repaint meanwhile.
void waitForChild(quistrel::ChildProcess& child) {
  constexpr int kPollMilliseconds = 20;
  // Called through syscall(): Debian 12's <sys/pidfd.h> lacks extern "C".
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.Process, 0));
  while (!quistrel::childHasEnded(child)) {
    pollfd entry{pidfd, POLLIN, 0};
    poll(&entry, pidfd >= 0 ? 1 : 0, kPollMilliseconds);
  }
  if (pidfd >= 0) close(pidfd);
}

bool ctrlAlone(Qt::KeyboardModifiers modifiers) {
  return (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) ==
             Qt::ControlModifier &&
         QApplication::mouseButtons() == Qt::NoButton;
}

bool english() { return AppSettings._Options.Language == "EN"; }

// Asks an OK/Cancel question when ShowPrompts is on; true when the command
// may go ahead.
bool confirmed(QWidget* owner, const char* englishText, const char* russianText) {
  if (!AppSettings._Options.ShowPrompts) return true;
  const QString text = QString::fromUtf8(english() ? englishText : russianText);
  return quistrel::dialogs().message(owner, QStringLiteral("Confirm"), text,
                                     quistrel::MessageIcon::Question,
                                     quistrel::MessageButtons::OkCancel) == quistrel::Answer::Ok;
}

// The label editor: a completed edit goes to MainWindow::TreeView1Edited, and
// the label turns read-only again when the editor closes, completed or not.
class LabelDelegate : public QStyledItemDelegate {
 public:
  LabelDelegate(MainWindow* form, QObject* parent) : QStyledItemDelegate(parent), form(form) {
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this] {
      if (QTreeWidgetItem* node = editedNode()) node->setFlags(node->flags() & ~Qt::ItemIsEditable);
      edited = {nullptr, QPersistentModelIndex()};
    });
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (QTreeWidgetItem* node = editedNode(); line && node)
      form->TreeView1Edited(node, line->text());
  }

  void startEditing(QTreeWidgetItem* node, const QModelIndex& index) { edited = {node, index}; }

 private:
  // The node being edited; null once its row has left the tree (the
  // persistent index of a removed row turns invalid).
  QTreeWidgetItem* editedNode() const { return edited.second.isValid() ? edited.first : nullptr; }

  MainWindow* form;
  std::pair<QTreeWidgetItem*, QPersistentModelIndex> edited;
};

}  // namespace

// Also for nodes not yet in a tree, which the project loader builds whole
// before inserting them.
void setNodeImages(QTreeWidgetItem* node, int image, int selectedImage) {
  node->setData(0, kImageRole, image);
  node->setData(0, kSelectedImageRole, selectedImage);
  const bool selected = node->treeWidget() && node->isSelected();
  node->setIcon(0, imageListIcon(selected ? selectedImage : image));
}

int nodeImage(const QTreeWidgetItem* node) { return node->data(0, kImageRole).toInt(); }

int nodeSelectedImage(const QTreeWidgetItem* node) {
  return node->data(0, kSelectedImageRole).toInt();
}

void MainWindow::showNodeImage(QTreeWidgetItem* node, bool selected) {
  node->setIcon(0, ImageList1.value(selected ? nodeSelectedImage(node) : nodeImage(node)));
}

ProjectTreeWidget::ProjectTreeWidget(MainWindow* form, QWidget* parent)
    : QTreeWidget(parent), form(form) {
  setItemDelegate(new LabelDelegate(form, this));
}

// Keys a label editor passes on (its Enter among them) are not commands.
void ProjectTreeWidget::keyPressEvent(QKeyEvent* event) {
  if (state() == EditingState || !form->TreeView1KeyDown(event->key(), event->modifiers())) {
    QTreeWidget::keyPressEvent(event);
  }
}

// Only drags of our own nodes are accepted; where they land is decided by
// MainWindow::TreeView1DragDrop, never by the view's own move.
void ProjectTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidget::dragMoveEvent(event);
  QTreeWidgetItem* dragged = event->source() == this ? selectedNode(this) : nullptr;
  if (form->TreeView1DragOver(dragged, itemAt(event->position().toPoint()))) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void ProjectTreeWidget::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* dragged = event->source() == this ? selectedNode(this) : nullptr;
  if (dragged) form->TreeView1DragDrop(dragged, itemAt(event->position().toPoint()));
  // Reported as not moved, so the view does not remove the dragged rows itself.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
}

bool ProjectTreeWidget::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (trigger != AllEditTriggers && !(editTriggers() & trigger)) return false;
  QTreeWidgetItem* node = itemFromIndex(index);
  if (!node || !form->TreeView1Editing(node)) return false;
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  if (!QTreeWidget::edit(index, trigger, event)) {
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    return false;
  }
  static_cast<LabelDelegate*>(itemDelegate())->startEditing(node, index);
  return true;
}

bool MainWindow::isFileItem(const QTreeWidgetItem* node) {
  if (!node || !node->parent()) return false;
  const QFileInfo info(node->text(0));
  return info.exists() && info.isFile();
}

void MainWindow::SetItemImage(const QString& path, QTreeWidgetItem* node) {
  const int image = imageForPath(path);
  setNodeImages(node, image, image);
}

QTreeWidgetItem* MainWindow::TargetNode() {
  QTreeWidgetItem* node = selectedNode(TreeView1);
  if (!node) return TreeView1->topLevelItem(0);
  if (isFileItem(node)) return node->parent();
  return node;
}

void MainWindow::AddFiles() {
  QTreeWidgetItem* target = TargetNode();
  quistrel::FileDialogRequest request;
  request.title = QStringLiteral("Add Text File(s)");
  request.filter = QStringLiteral("HTML Files|*.htm;*.html|Text Files|*.txt|All Files|*.*");
  request.multiSelect = true;
  request.mustExist = false;  // a typed name is added as it stands
  const QStringList files = quistrel::dialogs().openFiles(this, request);
  if (files.isEmpty()) return;
  QList<QTreeWidgetItem*> nodes;
  nodes.reserve(files.size());
  for (const QString& file : files) nodes << newFileNode(file);
  target->addChildren(nodes);
}

void MainWindow::AddFolders() {
  QString folder;
  if (!SelectFolder(QStringLiteral("Select directory"), folder, this)) return;
  const quistrel::Options& options = AppSettings._Options;
  std::string pattern = folder.toStdString();
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += options.FileFilter.empty() ? std::string("*.*") : options.FileFilter;

  int found = 0;
  bool listRead = true;
  if (options.SubDirSearch) {
    const std::string folder = readyWorkingFolder();
    if (folder.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string listFile = quistrel::joinPath(folder, "dir$$$.tmp");
    // qscmd splits its command line as Windows does and never hands it to a
    // shell, so blanks, "&", ";" or "$" in the pattern are plain characters.
    const std::string commandLine =
        AppSettings.ComSpec + " /c" + "dir /a-d /on /s /b " + quotedWord(pattern) + " >" + listFile;
    StartChildProcess(commandLine, AppSettings.EngineProcess);
    if (AppSettings.EngineProcess.Process != 0) {
      waitForChild(AppSettings.EngineProcess);
      CloseChildProcess(AppSettings.EngineProcess);
      listRead = AddFilesFromFile(QString::fromStdString(listFile), found);
      QFile::remove(QString::fromStdString(listFile));
    } else {
      // The pipes of a start that failed stay in the record until closed.
      CloseChildProcess(AppSettings.EngineProcess);
    }
    QApplication::restoreOverrideCursor();
  } else {
    QStringList files;
    ListFiles(QString::fromStdString(pattern), files);
    // Sorted without regard to case, ties by their bytes, as qscmd sorts.
    std::vector<std::pair<std::u32string, QString>> keyed;
    keyed.reserve(files.size());
    for (const QString& file : files) {
      keyed.emplace_back(quistrel::caseFoldedKey(file.toStdString()), file);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second.toUtf8() < b.second.toUtf8();
    });
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(static_cast<qsizetype>(keyed.size()));
    for (const auto& entry : keyed) nodes << newFileNode(entry.second);
    TargetNode()->addChildren(nodes);
    found = static_cast<int>(nodes.size());
  }
  // A list that could not be read ends the command with its error alone.
  if (!listRead) return;
  tOutput->appendPlainText(QString::number(found) +
                           QString::fromUtf8(english() ? " file(s) found." : " файл(ов) найдено."));
}

bool MainWindow::AddFilesFromFile(const QString& fileName, int& count) {
  count = 0;
  const QFileInfo info(fileName);
  if (!info.exists() || info.isDir()) return true;
  QTreeWidgetItem* target = TargetNode();
  QFile file(fileName);
  QByteArray text;
  bool failed = !file.open(QIODevice::ReadOnly);
  while (!failed) {
    const QByteArray block = file.read(1 << 16);
    if (block.isEmpty()) {
      failed = file.error() != QFileDevice::NoError;
      break;
    }
    text += block;
  }

  // The lines are UTF-8, as qscmd writes them: no Dos2Win is needed here. A
  // last line without its line break still counts; after a read error only the
  // whole lines read before it do.
  QList<QTreeWidgetItem*> nodes;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) {
      if (failed) break;
      end = text.size();
    }
    QByteArray line = text.mid(start, end - start);
    if (line.endsWith('\r')) line.chop(1);
    nodes << newFileNode(QString::fromUtf8(line));
    start = end + 1;
  }
  count = static_cast<int>(nodes.size());
  TreeView1->setUpdatesEnabled(false);
  target->addChildren(nodes);
  TreeView1->setUpdatesEnabled(true);

  if (failed) {
    const WaitCursorLifted noWait;
    quistrel::dialogs().message(
        this, QStringLiteral("Error"),
        QStringLiteral("I/O error reading %1: %2").arg(fileName, file.errorString()),
        quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
  }
  return !failed;
}

void MainWindow::CreateFolder() {
  QTreeWidgetItem* target = TargetNode();
  auto* folder = new QTreeWidgetItem(target, QStringList(QStringLiteral("new folder")));
  setNodeImages(folder, kImageFolder, kImageOpenFolder);
  target->setExpanded(true);
  TreeView1->scrollToItem(folder);
  TreeView1->editItem(folder);
}

void MainWindow::RenameFolder() {
  QTreeWidgetItem* node = selectedNode(TreeView1);
  if (node && TreeView1Editing(node)) TreeView1->editItem(node);
}

void MainWindow::DeleteItem() {
  QTreeWidgetItem* node = selectedNode(TreeView1);
  if (!node || !node->parent()) return;
  if (!confirmed(this, "Do you really want to delete selected item?",
                 "Вы действительно хотите удалить выделенный элемент?")) {
    return;
  }
  delete node;
}

void MainWindow::ClearFolder() {
  QTreeWidgetItem* node = selectedNode(TreeView1);
  if (!node || node->childCount() == 0) return;
  if (!confirmed(this, "Do you really want to clear current folder?",
                 "Вы действительно хотите очистить текущий раздел?")) {
    return;
  }
  TreeView1->setUpdatesEnabled(false);
  qDeleteAll(node->takeChildren());
  TreeView1->setUpdatesEnabled(true);
}

void MainWindow::OpenItem() {
  QTreeWidgetItem* node = selectedNode(TreeView1);
  if (node && isFileItem(node)) OpenDocument(this, node->text(0));
}

void MainWindow::menuEditCollapseClick() {
  QTreeWidgetItem* target = TargetNode();
  TreeView1->setUpdatesEnabled(false);
  collapseSubtree(target);
  TreeView1->setUpdatesEnabled(true);
}

bool MainWindow::TreeView1Editing(QTreeWidgetItem* node) {
  return node && node->parent() && !isFileItem(node);
}

void MainWindow::TreeView1Edited(QTreeWidgetItem* node, const QString& text) {
  node->setText(0, text);
}

bool MainWindow::TreeView1DragOver(QTreeWidgetItem* source, QTreeWidgetItem*) {
  return source != nullptr;
}

void MainWindow::TreeView1DragDrop(QTreeWidgetItem* source, QTreeWidgetItem* target) {
  if (!source) return;
  QTreeWidgetItem* destination = target ? target : TreeView1->topLevelItem(0);
  if (isFileItem(destination)) destination = destination->parent();
  if (source == destination || source->parent() == destination || !source->parent()) return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  TreeView1->setUpdatesEnabled(false);
  if (!isInSubtree(destination, source)) {
    const bool wasCurrent = TreeView1->currentItem() == source;
    source->parent()->removeChild(source);
    destination->addChild(source);
    if (wasCurrent) TreeView1->setCurrentItem(source);
  }
  TreeView1->setUpdatesEnabled(true);
  collapseSubtree(destination);
  QApplication::restoreOverrideCursor();
}

bool MainWindow::TreeView1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OpenItem();
      return true;
    case Qt::Key_F1:
      menuHelpContentsClick();
      return true;
    case Qt::Key_Insert:
    case Qt::Key_F7:
      CreateFolder();
      return true;
    case Qt::Key_Delete:
    case Qt::Key_F8:
      DeleteItem();
      return true;
    case Qt::Key_PageUp:
      if (!ctrlAlone(modifiers)) return false;
      menuEditCollapseClick();
      return true;
    case Qt::Key_O:
      if (!ctrlAlone(modifiers)) return false;
      menuFileOpenClick();
      return true;
    case Qt::Key_S:
      if (!ctrlAlone(modifiers)) return false;
      menuFileSaveAsClick();
      return true;
    default:
      return false;
  }
}

void MainWindow::TreeView1DblClick() { OpenItem(); }
