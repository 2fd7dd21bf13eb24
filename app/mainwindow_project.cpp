// Saving and loading the project file. The format itself lives in the core
// (core/project), shared with the engine; here the tree meets it.
#include <QApplication>
#include <QFileInfo>
#include <filesystem>

#include "core/project/projectfile.h"
#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"

namespace {

// The wait cursor for the life of a save or load, restored on every path.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

void showIoError(QWidget* owner, const std::string& error) {
  const WaitCursorLifted noWait;
  quistrel::dialogs().message(owner, QStringLiteral("Quistrel"), QString::fromStdString(error),
                              quistrel::MessageIcon::Error, quistrel::MessageButtons::Ok);
}

quistrel::ProjectNode toProjectNode(const QTreeWidgetItem* item) {
  quistrel::ProjectNode node{ProjectTree::nodeBytes(item), false, {}};
  node.children.reserve(static_cast<std::size_t>(item->childCount()));
  for (int i = 0; i < item->childCount(); ++i)
    node.children.push_back(toProjectNode(item->child(i)));
  return node;
}

}  // namespace

bool MainWindow::saveProject(const std::string& path) {
  WaitCursor wait;
  std::vector<quistrel::ProjectNode> roots;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    roots.push_back(toProjectNode(tree->topLevelItem(i)));
  }
  std::vector<std::string> wordForms;
  morphology->expand(settings.options.SearchTemplates, wordForms);
  const auto written = quistrel::formatProject(
      roots, settings.options, wordForms, settings.tempDir, [](const std::string& text) {
        std::error_code error;  // the name's own bytes, whatever their encoding
        return std::filesystem::is_regular_file(text, error);
      });

  // Written beside the target and renamed over it only when complete, so a
  // failed save never damages the project already on disk.
  std::string error;
  if (!quistrel::writeFileAtomically(path, written.bytes, error)) {
    showIoError(this, error);
    return false;
  }
  showProjectTitle(path);
  settings.textCount = written.inputFiles;
  if (quistrel::readsExclusions(settings.options)) {
    settings.textCount += written.exclusionFiles;
  }
  return true;
}

bool MainWindow::loadProject(const std::string& path) {
  WaitCursor wait;
  // The file is read whole before the tree is touched, so a file that cannot
  // be read leaves the current project as it was.
  quistrel::Options options = settings.options;
  std::string error;
  const auto contents = quistrel::readProjectFile(path, options, error);
  if (!contents) {
    showIoError(this, error);
    return false;
  }
  settings.options = std::move(options);

  tree->setUpdatesEnabled(false);
  tree->clear();
  const std::vector<quistrel::ProjectNode> roots = quistrel::buildProjectTree(contents->treeLines);
  // Depth-first with an explicit stack: nesting is bounded only by the file.
  std::vector<std::pair<const quistrel::ProjectNode*, QTreeWidgetItem*>> pending;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(&*it, nullptr);
  std::vector<QTreeWidgetItem*> topLevel;
  while (!pending.empty()) {
    const auto [node, parent] = pending.back();
    pending.pop_back();
    auto* item = new QTreeWidgetItem();
    ProjectTree::setNodeBytes(item, node->text);
    if (node->isFile) {
      setFileImage(item);
    } else {
      setNodeImages(item, kImageFolder, kImageOpenFolder);
    }
    if (parent) {
      parent->addChild(item);
    } else {
      topLevel.push_back(item);
    }
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
      pending.emplace_back(&*child, item);
    }
  }
  // The rest of the program relies on the two root sets; a file without them
  // gets them back (applyLanguage gives them their captions).
  while (topLevel.size() < 2) {
    auto* root = new QTreeWidgetItem(QStringList(QString()));
    setNodeImages(root, kImageFolder, kImageOpenFolder);
    topLevel.push_back(root);
  }
  tree->addTopLevelItems(QList<QTreeWidgetItem*>(topLevel.begin(), topLevel.end()));
  tree->setUpdatesEnabled(true);

  applyLanguage();
  showProjectTitle(path);
  return true;
}

void MainWindow::showProjectTitle(const std::string& path) {
  setWindowTitle(QString::fromUtf8(kTitlePrefix) + QString::fromStdString(path));
}
