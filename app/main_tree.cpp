// The project tree: nodes, their images, and the commands that fill it.
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include "main.h"
#include "utils.h"

namespace {
// The two roles keep image indices in each node's column 0 data, beside its text: kImageRole holds
// the index shown normally, kSelectedImageRole the index shown while the node is selected.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
}  // namespace

// Stores both indices on the node, then sets its icon from ImageList1 of the TForm1 window that
// holds the tree, picking the index by the node's current selection. A node not yet in a tree, or
// in another window, keeps the indices but gets no icon until showNodeImage is called.
void setNodeImages(QTreeWidgetItem* node, int image, int selectedImage) {
  node->setData(0, kImageRole, image);
  node->setData(0, kSelectedImageRole, selectedImage);
  if (auto* form = qobject_cast<TForm1*>(node->treeWidget() ? node->treeWidget()->window() : nullptr)) {
    node->setIcon(0, form->ImageList1.value(node->isSelected() ? selectedImage : image));
  }
}

// Gives 0 for a node never passed to setNodeImages, since toInt of an empty value is 0.
int nodeImage(const QTreeWidgetItem* node) { return node->data(0, kImageRole).toInt(); }

int nodeSelectedImage(const QTreeWidgetItem* node) {
  return node->data(0, kSelectedImageRole).toInt();
}

// Swaps the icon when selection changes, leaving the stored indices as they are.
void TForm1::showNodeImage(QTreeWidgetItem* node, bool selected) {
  node->setIcon(0, ImageList1.value(selected ? nodeSelectedImage(node) : nodeImage(node)));
}

ProjectTreeWidget::ProjectTreeWidget(TForm1* form, QWidget* parent)
    : QTreeWidget(parent), form(form) {}

// TreeView1KeyDown sees each key first; the tree's own handling runs only when it returns false.
void ProjectTreeWidget::keyPressEvent(QKeyEvent* event) {
  if (!form->TreeView1KeyDown(event->key(), event->modifiers())) QTreeWidget::keyPressEvent(event);
}

void ProjectTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidget::dragMoveEvent(event);
}

void ProjectTreeWidget::dropEvent(QDropEvent* event) { QTreeWidget::dropEvent(event); }

bool ProjectTreeWidget::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  return QTreeWidget::edit(index, trigger, event);
}

// A root is never a file item. Other nodes are checked against the disk on each call, so a node
// whose file has since gone counts as a folder, and a relative text is taken against the current
// folder.
bool TForm1::isFileItem(const QTreeWidgetItem* node) {
  if (!node || !node->parent()) return false;
  const QFileInfo info(node->text(0));
  return info.exists() && info.isFile();
}

// The suffix is compared in lower case, e.g. "Notes.HTML" gives kImageWebPage, "a.txt"
// kImageTextFile, "a.doc" or "a" kImageOtherFile; the same index is used for the selected state.
void TForm1::SetItemImage(const QString& path, QTreeWidgetItem* node) {
  const QString extension = QFileInfo(path).suffix().toLower();
  int image = kImageOtherFile;
  if (extension == "htm" || extension == "html") {
    image = kImageWebPage;
  } else if (extension == "txt") {
    image = kImageTextFile;
  }
  setNodeImages(node, image, image);
}

// The folder new items go into: the current node, the folder holding it when it is a file, or the
// first root when nothing is current (null if the tree has no roots).
QTreeWidgetItem* TForm1::TargetNode() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node) return TreeView1->topLevelItem(0);
  if (isFileItem(node)) return node->parent();
  return node;
}

void TForm1::AddFiles() {}
void TForm1::AddFolders() {}
void TForm1::AddFilesFromFile(const QString&, int& count) { count = 0; }
void TForm1::CreateFolder() {}
void TForm1::RenameFolder() {}
void TForm1::DeleteItem() {}
void TForm1::ClearFolder() {}
void TForm1::OpenItem() {}
void TForm1::menuEditCollapseClick() {}
bool TForm1::TreeView1Editing(QTreeWidgetItem*) { return false; }
void TForm1::TreeView1Edited(QTreeWidgetItem*, const QString&) {}
bool TForm1::TreeView1DragOver(QTreeWidgetItem*, QTreeWidgetItem*) { return false; }
void TForm1::TreeView1DragDrop(QTreeWidgetItem*, QTreeWidgetItem*) {}
bool TForm1::TreeView1KeyDown(int, Qt::KeyboardModifiers) { return false; }
void TForm1::TreeView1DblClick() {}
