// The project tree: two root sets (input texts, exclusions) holding folders
// and file items, the commands that fill and tidy it, and its node images.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidget>

#include "platform/childprocess.h"

struct ProgramSettings;

// Images of the tree by role (indices into treeImage).
enum TreeImage {
  kImageFolder = 12,
  kImageOpenFolder = 13,
  kImageWebPage = 14,
  kImageTextFile = 15,
  kImageOtherFile = 16,
};

// Picture `index` of the program's 18 images (an empty icon outside 0..17).
const QIcon& treeImage(int index);

// A node's image and selected image (indices into treeImage).
void setNodeImages(QTreeWidgetItem* node, int image, int selectedImage);
int nodeImage(const QTreeWidgetItem* node);
int nodeSelectedImage(const QTreeWidgetItem* node);
// A file item's image by the file name's extension.
void setFileImage(QTreeWidgetItem* node);

class ProjectTree : public QTreeWidget {
  Q_OBJECT
 public:
  // Reads the options, the temporary folder and the command interpreter
  // from `settings` whenever a command runs.
  ProjectTree(const ProgramSettings& settings, QWidget* parent);
  ~ProjectTree() override;

  // The two root sets with their images (captions come from the window).
  void resetRoots();

  // The node that commands add to: the selected folder, a file item's folder,
  // or the input set when nothing is selected.
  QTreeWidgetItem* targetNode();
  void addFiles();
  void addFolder();
  // Adds the files named one a line in the list file; returns how many, or -1
  // (after its message) when the list exists but cannot be read.
  int addFilesFromList(const QString& listFile);
  void createFolder();
  void renameFolder();
  void deleteItem();
  void clearFolder();
  void openItem();
  void collapse();
  // A node is a file item exactly when its text names an existing file now.
  static bool isFileItem(const QTreeWidgetItem* node);
  // A node's text as the project file holds it. A file name that is not
  // UTF-8 keeps its own bytes (its caption shows them as U+FFFD), so that the
  // project still names that file when it is saved or run.
  static std::string nodeBytes(const QTreeWidgetItem* node);
  static void setNodeBytes(QTreeWidgetItem* node, const std::string& bytes);
  bool mayEdit(QTreeWidgetItem* node) const;
  bool mayDrop(QTreeWidgetItem* source, QTreeWidgetItem* target) const;
  void dropNode(QTreeWidgetItem* source, QTreeWidgetItem* target);
  // Returns whether the key was handled.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers);

 signals:
  void helpRequested();
  void openRequested();
  void saveAsRequested();
  // A line for the output pane.
  void report(const QString& line);

 public:
  // The directory lister of Add Directory with sub-folders.
  quistrel::ChildProcess lister;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  // Whether the user agrees (always, when prompts are off).
  bool confirmed(const char* english, const char* russian);
  QString localized(const char* english, const char* russian) const;
  // How many files were added; -1 when the working folder cannot be used or
  // the list cannot be read.
  int addListedFolder(const std::string& pattern);
  int addFolderFiles(const std::string& pattern);
  void showNodeImage(QTreeWidgetItem* node, bool selected);

  const ProgramSettings& settings;
};
