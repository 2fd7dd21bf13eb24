// The project tree: nodes, their images, and the commands that fill it.
#include "projecttree.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/io/files.h"
#include "core/listing/dirlisting.h"
#include "core/text/strings.h"
#include "desktop.h"
#include "language.h"
#include "mainwindow.h"

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
constexpr int kNameBytesRole = Qt::UserRole + 3;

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
  setFileImage(node);
  return node;
}

// The largest list file Add Directory reads: far beyond any real listing.
constexpr std::size_t kListFileLimit = std::size_t{1} << 30;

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

// The lines of a list file as qscmd writes them (UTF-8, CR LF or LF); a last
// line without its line break still counts.
QList<QTreeWidgetItem*> fileNodesOfList(const std::string& text) {
  QList<QTreeWidgetItem*> nodes;
  for (std::string_view line : quistrel::TextLines(text)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    nodes << newFileNode(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  }
  return nodes;
}

// The label editor: a completed edit becomes the node's text, and the label
// turns read-only again when the editor closes, completed or not.
class LabelDelegate : public QStyledItemDelegate {
 public:
  explicit LabelDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this] {
      if (QTreeWidgetItem* node = editedNode()) node->setFlags(node->flags() & ~Qt::ItemIsEditable);
      edited = {nullptr, QPersistentModelIndex()};
    });
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (QTreeWidgetItem* node = editedNode(); line && node) node->setText(0, line->text());
  }

  void startEditing(QTreeWidgetItem* node, const QModelIndex& index) { edited = {node, index}; }

 private:
  // The node being edited; null once its row has left the tree (the
  // persistent index of a removed row turns invalid).
  QTreeWidgetItem* editedNode() const { return edited.second.isValid() ? edited.first : nullptr; }

  std::pair<QTreeWidgetItem*, QPersistentModelIndex> edited;
};

}  // namespace

const QIcon& treeImage(int index) {
  // Kept for the life of the process: icons must not outlive the application
  // object in static destructors.
  static const auto* icons = [] {
    auto* list = new QList<QIcon>;
    for (int i = 0; i < 18; ++i) {
      *list << QIcon(QStringLiteral(":/images/image%1.svg").arg(i, 2, 10, QChar('0')));
    }
    *list << QIcon();
    return list;
  }();
  return icons->at(index >= 0 && index < 18 ? index : 18);
}

// Also for nodes not yet in a tree, which the project loader builds whole
// before inserting them.
void setNodeImages(QTreeWidgetItem* node, int image, int selectedImage) {
  node->setData(0, kImageRole, image);
  node->setData(0, kSelectedImageRole, selectedImage);
  const bool selected = node->treeWidget() && node->isSelected();
  node->setIcon(0, treeImage(selected ? selectedImage : image));
}

int nodeImage(const QTreeWidgetItem* node) { return node->data(0, kImageRole).toInt(); }

int nodeSelectedImage(const QTreeWidgetItem* node) {
  return node->data(0, kSelectedImageRole).toInt();
}

void setFileImage(QTreeWidgetItem* node) {
  const int image = imageForPath(node->text(0));
  setNodeImages(node, image, image);
}

ProjectTree::ProjectTree(const ProgramSettings& settings, QWidget* parent)
    : QTreeWidget(parent), settings(settings) {
  setObjectName("TreeView1");
  setItemDelegate(new LabelDelegate(this));
  setHeaderHidden(true);
  setColumnCount(1);
  setIndentation(23);
  setIconSize(QSize(24, 24));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  // The selected node shows its selected image, the others their image.
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            if (previous) showNodeImage(previous, false);
            if (current) showNodeImage(current, true);
          });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { openItem(); });
}

ProjectTree::~ProjectTree() {
  if (lister.Process != 0) quistrel::StopChildProcess(lister);
  quistrel::CloseChildProcess(lister);
}

void ProjectTree::resetRoots() {
  clear();
  for (const char* text : {"Input Texts Set", "Exclusions Set"}) {
    auto* root = new QTreeWidgetItem(this, QStringList(QString::fromUtf8(text)));
    setNodeImages(root, kImageFolder, kImageOpenFolder);
  }
}

void ProjectTree::showNodeImage(QTreeWidgetItem* node, bool selected) {
  node->setIcon(0, treeImage(selected ? nodeSelectedImage(node) : nodeImage(node)));
}

QString ProjectTree::localized(const char* english, const char* russian) const {
  return inLanguage(settings.options.Language, english, russian);
}

bool ProjectTree::confirmed(const char* english, const char* russian) {
  if (!settings.options.ShowPrompts) return true;
  return quistrel::dialogs().message(this, QStringLiteral("Confirm"), localized(english, russian),
                                     quistrel::MessageIcon::Question,
                                     quistrel::MessageButtons::OkCancel) == quistrel::Answer::Ok;
}

// Keys a label editor passes on (its Enter among them) are not commands.
void ProjectTree::keyPressEvent(QKeyEvent* event) {
  if (state() == EditingState || !handleKey(event->key(), event->modifiers())) {
    QTreeWidget::keyPressEvent(event);
  }
}

// Only drags of our own nodes are accepted; where they land is decided by
// dropNode, never by the view's own move.
void ProjectTree::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidget::dragMoveEvent(event);
  QTreeWidgetItem* dragged = event->source() == this ? selectedNode(this) : nullptr;
  if (mayDrop(dragged, itemAt(event->position().toPoint()))) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void ProjectTree::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* dragged = event->source() == this ? selectedNode(this) : nullptr;
  if (dragged) dropNode(dragged, itemAt(event->position().toPoint()));
  // Reported as not moved, so the view does not remove the dragged rows itself.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
}

bool ProjectTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (trigger != AllEditTriggers && !(editTriggers() & trigger)) return false;
  QTreeWidgetItem* node = itemFromIndex(index);
  if (!node || !mayEdit(node)) return false;
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  if (!QTreeWidget::edit(index, trigger, event)) {
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    return false;
  }
  static_cast<LabelDelegate*>(itemDelegate())->startEditing(node, index);
  return true;
}

bool ProjectTree::isFileItem(const QTreeWidgetItem* node) {
  if (!node || !node->parent()) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(nodeBytes(node), error);
}

std::string ProjectTree::nodeBytes(const QTreeWidgetItem* node) {
  const QByteArray bytes = node->data(0, kNameBytesRole).toByteArray();
  // A caption changed since (a folder renamed) is the node's text now.
  if (!bytes.isEmpty() && node->text(0) == QString::fromUtf8(bytes)) return bytes.toStdString();
  return node->text(0).toStdString();
}

void ProjectTree::setNodeBytes(QTreeWidgetItem* node, const std::string& bytes) {
  const QString text = QString::fromStdString(bytes);
  node->setText(0, text);
  node->setData(
      0, kNameBytesRole,
      text.toStdString() == bytes ? QVariant() : QVariant(QByteArray::fromStdString(bytes)));
}

QTreeWidgetItem* ProjectTree::targetNode() {
  QTreeWidgetItem* node = selectedNode(this);
  if (!node) return topLevelItem(0);
  if (isFileItem(node)) return node->parent();
  return node;
}

void ProjectTree::addFiles() {
  QTreeWidgetItem* target = targetNode();
  quistrel::FileDialogRequest request;
  request.title = QStringLiteral("Add Text File(s)");
  request.filter = QStringLiteral("HTML Files|*.htm;*.html|Text Files|*.txt|All Files|*.*");
  request.multiSelect = true;
  request.mustExist = false;  // a typed name is added as it stands
  const QStringList files = quistrel::dialogs().openFiles(this, request);
  if (files.isEmpty()) return;
  QList<QTreeWidgetItem*> nodes;
  nodes.reserve(files.size());
  for (const QString& file : files) {
    // The project file holds a path a line: a line break in a name would
    // split it into lines the reader takes for other items or sections.
    if (file.contains(QLatin1Char('\n')) || file.contains(QLatin1Char('\r'))) {
      QString shown = file;
      shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"))
          .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
      emit report(shown + localized(": not added, the name holds a line break",
                                    ": не добавлен, в имени есть перевод строки"));
      continue;
    }
    nodes << newFileNode(file);
  }
  target->addChildren(nodes);
}

void ProjectTree::addFolder() {
  QString folder;
  if (!SelectFolder(QStringLiteral("Select directory"), folder, this)) return;
  const quistrel::Options& options = settings.options;
  std::string pattern = folder.toStdString();
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += options.FileFilter.empty() ? std::string("*.*") : options.FileFilter;
  const int found = options.SubDirSearch ? addListedFolder(pattern) : addFolderFiles(pattern);
  // No working folder, or a list that could not be read: the command ends
  // with the reason shown alone.
  if (found < 0) return;
  emit report(QString::number(found) + localized(" file(s) found.", " файл(ов) найдено."));
}

// The lister runs as "dir /s" would through the command interpreter and
// writes its list to a file in the temporary folder.
int ProjectTree::addListedFolder(const std::string& pattern) {
  const std::string folder = readyWorkingFolder(settings.tempDir, this);
  if (folder.empty()) return -1;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string listFile = quistrel::joinPath(folder, "dir$$$.tmp");
  // qscmd splits its command line as Windows does and never hands it to a
  // shell, so blanks, "&", ";" or "$" in the pattern are plain characters.
  const std::string commandLine = settings.commandInterpreter + " /c" + "dir /a-d /on /s /b " +
                                  quotedWord(pattern) + " >" + listFile;
  quistrel::StartChildProcess(commandLine, settings.startDir, lister);
  int found = 0;
  if (lister.Process != 0) {
    waitForChild(lister);
    quistrel::CloseChildProcess(lister);
    found = addFilesFromList(QString::fromStdString(listFile));
    QFile::remove(QString::fromStdString(listFile));
  } else {
    // The pipes of a start that failed stay in the record until closed.
    quistrel::CloseChildProcess(lister);
  }
  QApplication::restoreOverrideCursor();
  return found;
}

// The folder's own files, hidden ones left out, in the lister's order.
int ProjectTree::addFolderFiles(const std::string& pattern) {
  QList<QTreeWidgetItem*> nodes;
  quistrel::listMatchingFiles(
      pattern, {},
      [&nodes](const std::string& path) {
        if (!path.substr(path.rfind('/') + 1).starts_with('.')) {
          nodes << newFileNode(QString::fromStdString(path));
        }
      },
      [](const quistrel::ListingProblem&) {});
  targetNode()->addChildren(nodes);
  return static_cast<int>(nodes.size());
}

int ProjectTree::addFilesFromList(const QString& listFile) {
  const QFileInfo info(listFile);
  if (!info.exists() || info.isDir()) return 0;
  QTreeWidgetItem* target = targetNode();
  std::string text;
  if (const auto failure =
          quistrel::io::readWholeFile(listFile.toStdString(), kListFileLimit, text)) {
    const WaitCursorLifted noWait;
    quistrel::dialogs().message(this, QStringLiteral("Error"),
                                QStringLiteral("I/O error reading %1: %2")
                                    .arg(listFile, QString::fromStdString(failure.reason)),
                                quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
    return -1;
  }
  const QList<QTreeWidgetItem*> nodes = fileNodesOfList(text);
  setUpdatesEnabled(false);
  target->addChildren(nodes);
  setUpdatesEnabled(true);
  return static_cast<int>(nodes.size());
}

void ProjectTree::createFolder() {
  QTreeWidgetItem* target = targetNode();
  auto* folder = new QTreeWidgetItem(target, QStringList(QStringLiteral("new folder")));
  setNodeImages(folder, kImageFolder, kImageOpenFolder);
  target->setExpanded(true);
  scrollToItem(folder);
  editItem(folder);
}

void ProjectTree::renameFolder() {
  QTreeWidgetItem* node = selectedNode(this);
  if (node && mayEdit(node)) editItem(node);
}

void ProjectTree::deleteItem() {
  QTreeWidgetItem* node = selectedNode(this);
  if (!node || !node->parent()) return;
  if (!confirmed("Do you really want to delete selected item?",
                 "Вы действительно хотите удалить выделенный элемент?")) {
    return;
  }
  delete node;
}

void ProjectTree::clearFolder() {
  QTreeWidgetItem* node = selectedNode(this);
  if (!node || node->childCount() == 0) return;
  if (!confirmed("Do you really want to clear current folder?",
                 "Вы действительно хотите очистить текущий раздел?")) {
    return;
  }
  setUpdatesEnabled(false);
  qDeleteAll(node->takeChildren());
  setUpdatesEnabled(true);
}

void ProjectTree::openItem() {
  QTreeWidgetItem* node = selectedNode(this);
  if (node && isFileItem(node)) OpenDocument(settings.documentOpener, node->text(0));
}

void ProjectTree::collapse() {
  QTreeWidgetItem* target = targetNode();
  setUpdatesEnabled(false);
  collapseSubtree(target);
  setUpdatesEnabled(true);
}

bool ProjectTree::mayEdit(QTreeWidgetItem* node) const {
  return node && node->parent() && !isFileItem(node);
}

bool ProjectTree::mayDrop(QTreeWidgetItem* source, QTreeWidgetItem*) const {
  return source != nullptr;
}

void ProjectTree::dropNode(QTreeWidgetItem* source, QTreeWidgetItem* target) {
  if (!source) return;
  QTreeWidgetItem* destination = target ? target : topLevelItem(0);
  if (isFileItem(destination)) destination = destination->parent();
  if (source == destination || source->parent() == destination || !source->parent()) return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);
  if (!isInSubtree(destination, source)) {
    const bool wasCurrent = currentItem() == source;
    source->parent()->removeChild(source);
    destination->addChild(source);
    if (wasCurrent) setCurrentItem(source);
  }
  setUpdatesEnabled(true);
  collapseSubtree(destination);
  QApplication::restoreOverrideCursor();
}

bool ProjectTree::handleKey(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      openItem();
      return true;
    case Qt::Key_F1:
      emit helpRequested();
      return true;
    case Qt::Key_Insert:
    case Qt::Key_F7:
      createFolder();
      return true;
    case Qt::Key_Delete:
    case Qt::Key_F8:
      deleteItem();
      return true;
    case Qt::Key_PageUp:
      if (!ctrlAlone(modifiers)) return false;
      collapse();
      return true;
    case Qt::Key_O:
      if (!ctrlAlone(modifiers)) return false;
      emit openRequested();
      return true;
    case Qt::Key_S:
      if (!ctrlAlone(modifiers)) return false;
      emit saveAsRequested();
      return true;
    default:
      return false;
  }
}
