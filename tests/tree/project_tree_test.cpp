// The project tree of the main window: adding files and directories, folders
// and their labels, deleting and clearing, drag and drop, the keys, and the
// interface language.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>

#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "tabulationrun.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/test_support.h"

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using quistrel::Answer;
using quistrel::MessageButtons;
using quistrel::ScriptedDialogs;
using Kind = ScriptedDialogs::Request::Kind;

// Reads the literal as UTF-8 so that the Cyrillic names in these tests become the intended
// QString.
QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// Labels of node's direct children in order, without any grandchildren.
QStringList childTexts(const QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

// Builds on the main-window fixture and names the tree and its two top-level items, taking item 0
// as the input set and item 1 as the exclusions set.
class ProjectTreeTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    QDir::setCurrent(testFolder.path());  // a command run by a shell would leave its traces here
    // The directory listing runs this interpreter, the build's qscmd tool. Some tests replace it
    // with a script of their own.
    form->settings.commandInterpreter = QUISTREL_BIN_DIR "/qscmd";
    // The files handed to the desktop are recorded instead of opened.
    form->settings.documentOpener = [this](const QString& path) {
      opened << path;
      return true;
    };
    tree = form->tree;
    // The tree is expected to start with exactly these two roots, and later tests check that the
    // count stays at two.
    input = tree->topLevelItem(0);
    exclusions = tree->topLevelItem(1);
  }

  // Adds a child with folder images. Whether a node counts as a file item depends on its text and
  // the file system, not on these images.
  QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text) {
    auto* node = new QTreeWidgetItem(parent, QStringList(text));
    setNodeImages(node, kImageFolder, kImageOpenFolder);
    return node;
  }
  // Creates the file, one byte by writeFile's default, so that items naming this path are file
  // items.
  QString existingFile(const QString& name) {
    const QString path = testFolder.filePath(name);
    writeFile(path);
    return path;
  }
  void select(QTreeWidgetItem* node) { tree->setCurrentItem(node); }
  // One entry per line of the output pane. An empty pane gives one empty string, not an empty
  // list.
  QStringList outputLines() const { return form->outputPane->toPlainText().split('\n'); }

  QTreeWidget* tree = nullptr;
  QTreeWidgetItem* input = nullptr;
  QTreeWidgetItem* exclusions = nullptr;
  QStringList opened;
};

TEST_F(ProjectTreeTest, FileItemsAreRecognisedByTheFileSystemEachTime) {
  const QString file = existingFile("a.txt");
  QTreeWidgetItem* item = addNode(input, file);
  QTreeWidgetItem* folder = addNode(input, "folder");
  QTreeWidgetItem* directory = addNode(input, testFolder.path());
  // A top-level item is never a file item, even when it is labelled with the path of an existing
  // file.
  auto* rootNamedAsFile = new QTreeWidgetItem(tree, QStringList(file));

  EXPECT_TRUE(ProjectTree::isFileItem(item));
  EXPECT_FALSE(ProjectTree::isFileItem(folder));
  EXPECT_FALSE(ProjectTree::isFileItem(directory));
  EXPECT_FALSE(ProjectTree::isFileItem(rootNamedAsFile)) << "level 0 is always a root set";

  select(item);
  // targetNode is where new entries go: the parent of a file item, a folder itself, or the input
  // set when nothing is selected.
  EXPECT_EQ(form->tree->targetNode(), input) << "a selected file item gives its parent";
  QFile::remove(file);
  // The file system is checked on every call, so removing the file turns the same item into a
  // folder at once.
  EXPECT_FALSE(ProjectTree::isFileItem(item));
  EXPECT_EQ(form->tree->targetNode(), item) << "its file gone, the item is a folder";
  select(folder);
  EXPECT_EQ(form->tree->targetNode(), folder);
  tree->setCurrentItem(nullptr);
  EXPECT_EQ(form->tree->targetNode(), input);
}

// The extension picks one image number for .htm and .html, another for .txt and a third for
// everything else, ignoring case. Only the last extension of the last path part counts, so a
// dotted folder name or .htm.bak gets the third image.
TEST_F(ProjectTreeTest, ItemImagesFollowTheExtension) {
  const struct {
    const char* path;
    int image;
  } cases[] = {{"/t/a.htm", 14}, {"/t/A.HTML", 14}, {"/t/b.txt", 15}, {"/t/B.Txt", 15},
               {"/t/c.doc", 16}, {"/t/noext", 16},  {"/t.txt/x", 16}, {"/t/d.htm.bak", 16}};
  for (const auto& c : cases) {
    QTreeWidgetItem* node = addNode(input, c.path);
    setFileImage(node);
    EXPECT_EQ(nodeImage(node), c.image) << c.path;
    // File items show the same image whether selected or not.
    EXPECT_EQ(nodeSelectedImage(node), c.image) << c.path;
    EXPECT_FALSE(node->icon(0).isNull()) << c.path;
  }
}

TEST_F(ProjectTreeTest, AddFilesAppendsTheChosenFilesUnderTheTarget) {
  const QString page = existingFile("page.HTM");
  const QString missing = testFolder.filePath("typed name.txt");
  QTreeWidgetItem* folder = addNode(exclusions, "folder");
  QTreeWidgetItem* item = addNode(folder, existingFile("in folder.txt"));
  addNode(folder, "sub");
  select(item);

  // The same existing file twice and a name that does not exist: all three are added just as
  // given.
  dialogs.chooseFiles({page, missing, page});
  form->tree->addFiles();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  const auto& request = dialogs.requests[0];
  EXPECT_EQ(request.kind, Kind::OpenFiles);
  EXPECT_EQ(request.title, "Add Text File(s)");
  // The filter lists label and pattern pairs separated by bars.
  EXPECT_EQ(request.text, "HTML Files|*.htm;*.html|Text Files|*.txt|All Files|*.*");
  EXPECT_TRUE(request.file.multiSelect);

  ASSERT_EQ(folder->childCount(), 5)
      << "into the folder holding the selected item, no duplicate check";
  // mid(2) skips the two children made before the command, the selected item and sub.
  EXPECT_EQ(childTexts(folder).mid(2), (QStringList{page, missing, page}));
  EXPECT_EQ(nodeImage(folder->child(2)), kImageWebPage);
  EXPECT_EQ(nodeImage(folder->child(3)), kImageTextFile);
  // The image comes from the extension alone, so the missing .txt gets the text image but is still
  // not a file item.
  EXPECT_FALSE(ProjectTree::isFileItem(folder->child(3))) << "a typed name that does not exist";
  EXPECT_FALSE(folder->isExpanded());

  // The reply queue is empty now, so the dialog returns no files and nothing is added or reported.
  form->tree->addFiles();  // cancelled
  EXPECT_EQ(folder->childCount(), 5);
  EXPECT_TRUE(form->outputPane->toPlainText().isEmpty());

  // A name with a line break cannot be a line of the project file.
  const QString broken = existingFile("two\nlines.txt");
  // A lone carriage return counts as a line break too.
  const QString carriage = existingFile("[Options]\rOrder=2.txt");
  dialogs.chooseFiles({broken, page, carriage});
  form->tree->addFiles();
  // The valid name between the two refused ones is still added. mid(5) skips the five children
  // from before.
  EXPECT_EQ(childTexts(folder).mid(5), (QStringList{page}));
  // Each refused name is reported on its own line, with its break shown as \n or \r.
  EXPECT_EQ(
      outputLines(),
      (QStringList{
          testFolder.filePath("two\\nlines.txt: not added, the name holds a line break"),
          testFolder.filePath("[Options]\\rOrder=2.txt: not added, the name holds a line break")}));
}

// A folder tree whose names a shell would take for commands, quotes and
// variables, with hidden files, letter case and Cyrillic names.
class AddDirectory : public ProjectTreeTest {
 protected:
  // The root name starts with a dash and holds quotes, &, $HOME, ; and Cyrillic letters. The file
  // names hold $( ), ; and &, so a path passed unquoted through a shell would run or expand part
  // of its name.
  void SetUp() override {
    ProjectTreeTest::SetUp();
    root = testFolder.filePath(fromUtf8("-root q\\\"t & $HOME; ёж"));
    ASSERT_TRUE(QDir().mkpath(root + "/aaa"));
    ASSERT_TRUE(QDir().mkpath(root + "/sub \"q\" & ;/-deep"));
    for (const char* name :
         {"b.htm", "A.HTM", ".hidden.htm", "c.txt", "noext", "$(touch pwned).htm",
          "x; touch pwned2 &.htm", "-rf.htm", "quote\"d.htm", "Дом.htm", "арбуз.htm"}) {
      writeFile(root + "/" + fromUtf8(name));
    }
    writeFile(root + "/aaa/m.htm");
    writeFile(root + "/sub \"q\" & ;/z.htm");
    writeFile(root + "/sub \"q\" & ;/Inner.htm");
    writeFile(root + "/sub \"q\" & ;/-deep/deep.HTM");
  }
  // A file named pwned or pwned2 would mean that a name was run as a command. After each test the
  // list file must also be gone, the lister's Process field back at 0 and the override cursor
  // removed.
  void TearDown() override {
    EXPECT_FALSE(QFile::exists(testFolder.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(testFolder.filePath("pwned2")));
    EXPECT_FALSE(QFile::exists(testFolder.filePath("dir$$$.tmp"))) << "the list file is removed";
    EXPECT_EQ(form->tree->lister.Process, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ProjectTreeTest::TearDown();
  }
  // Joins each name onto root with one slash.
  QStringList paths(const QStringList& names) const {
    QStringList out;
    for (const QString& name : names) out << root + "/" + name;
    return out;
  }
  QString root;
};

TEST_F(AddDirectory, WithSubdirectoriesListsEveryMatchingFileInDirOrder) {
  form->settings.options.SubDirSearch = true;
  QTreeWidgetItem* folder = addNode(input, "target");
  select(folder);
  dialogs.choose(root);
  form->tree->addFolder();

  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].kind, Kind::Folder);
  EXPECT_EQ(dialogs.requests[0].title, "Select directory");
  EXPECT_TRUE(dialogs.requests[0].text.isEmpty()) << "no folder preselected";
  // Each folder's files are sorted by name ignoring case, so арбуз comes before Дом, and come
  // before the files of its subfolders. The filter leaves out c.txt and noext, matches deep.HTM
  // without regard to case, and includes .hidden.htm in this mode.
  const QStringList expected =
      paths({"$(touch pwned).htm", "-rf.htm", ".hidden.htm", "A.HTM", "b.htm", "quote\"d.htm",
             "x; touch pwned2 &.htm", fromUtf8("арбуз.htm"), fromUtf8("Дом.htm"), "aaa/m.htm",
             "sub \"q\" & ;/Inner.htm", "sub \"q\" & ;/z.htm", "sub \"q\" & ;/-deep/deep.HTM"});
  EXPECT_EQ(childTexts(folder), expected);
  EXPECT_EQ(nodeImage(folder->child(0)), kImageWebPage);
  // The report counts every added file, 13 here.
  EXPECT_EQ(outputLines(), QStringList{"13 file(s) found."});
}

TEST_F(AddDirectory, WithoutSubdirectoriesListsThisFolderSortedLeavingOutHiddenFiles) {
  form->settings.options.SubDirSearch = false;
  // The Russian interface language changes only the wording of the report.
  form->settings.options.Language = "RU";
  dialogs.choose(root);
  form->tree->addFolder();
  const QStringList expected =
      paths({"$(touch pwned).htm", "-rf.htm", "A.HTM", "b.htm", "quote\"d.htm",
             "x; touch pwned2 &.htm", fromUtf8("арбуз.htm"), fromUtf8("Дом.htm")});
  EXPECT_EQ(childTexts(input), expected);
  EXPECT_EQ(outputLines(), QStringList{fromUtf8("8 файл(ов) найдено.")});
}

TEST_F(AddDirectory, AnEmptyFilterListsEveryFile) {
  form->settings.options.FileFilter.clear();
  // Each pass adds aaa/m.htm. The file without an extension is written only after the first pass,
  // so only the second pass finds it, which shows that an empty filter also matches names without
  // a dot.
  for (const bool subfolders : {false, true}) {
    form->settings.options.SubDirSearch = subfolders;
    dialogs.choose(root + "/aaa");
    form->tree->addFolder();
    writeFile(root + "/aaa/no extension");
  }
  EXPECT_EQ(childTexts(input), paths({"aaa/m.htm", "aaa/m.htm", "aaa/no extension"}));
}

TEST_F(AddDirectory, AVanishedFolderACancelAndAMissingInterpreterFindNothing) {
  const struct {
    bool subfolders;
    const char* comSpec;
    const char* folder;
  } cases[] = {{true, QUISTREL_BIN_DIR "/qscmd", "/gone"},
               {false, QUISTREL_BIN_DIR "/qscmd", "/gone"},
               {true, "", ""},
               {true, "/nonexistent/qscmd", ""}};
  // Two cases choose a folder that does not exist, with and without subfolders. The other two
  // choose root but have an empty or a missing interpreter. Each of the four still reports a count
  // of zero.
  for (const auto& c : cases) {
    form->settings.options.SubDirSearch = c.subfolders;
    form->settings.commandInterpreter = c.comSpec;
    dialogs.choose(root + c.folder);
    form->tree->addFolder();
  }
  form->tree->addFolder();  // cancelled: nothing reported
  EXPECT_EQ(input->childCount(), 0);
  // Four reports, one per case, and none for the cancel.
  EXPECT_EQ(outputLines(), QStringList(4, "0 file(s) found."));
}

// Only regular files are added (a link to one counts), with and without
// sub-folders: a FIFO or a dangling link named like a text is left out.
TEST_F(AddDirectory, OnlyRegularFilesAreAdded) {
  const QString special = testFolder.filePath("special");
  ASSERT_TRUE(QDir().mkpath(special));
  writeFile(special + "/text.htm");
  // A FIFO named like a page. Opening it for reading waits for a writer, so the test would hang if
  // the listing opened it.
  ASSERT_EQ(::mkfifo((special + "/pipe.htm").toLocal8Bit().constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(special + "/text.htm", special + "/link.htm"));
  ASSERT_TRUE(QFile::link(special + "/gone", special + "/dangling.htm"));
  for (const bool subfolders : {false, true}) {
    SCOPED_TRACE(subfolders);
    // Clears the input set between the passes so that each pass is checked on its own.
    qDeleteAll(input->takeChildren());
    form->settings.options.SubDirSearch = subfolders;
    dialogs.choose(special);
    form->tree->addFolder();
    // The link to a regular file is kept, while the dangling link and the pipe are left out. The
    // result is sorted by name.
    EXPECT_EQ(childTexts(input), (QStringList{special + "/link.htm", special + "/text.htm"}));
  }
}

// A list that cannot be read ends Add Directory with its error alone, shown
// without the wait cursor.
TEST_F(AddDirectory, AnUnreadableListEndsTheCommandWithItsError) {
  const QString lister = testFolder.filePath("lister");
  // A script used as the interpreter: it takes its last argument as the list word, strips the
  // leading >, and puts a link to /proc/self/mem where the list file should be, so reading the
  // list fails.
  writeFile(lister, "#!/bin/sh\nfor a; do list=\"$a\"; done\nln -s /proc/self/mem \"${list#>}\"\n");
  QFile::setPermissions(lister, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  form->settings.commandInterpreter = lister.toStdString();
  form->settings.options.SubDirSearch = true;
  dialogs.choose(root);
  form->tree->addFolder();
  // Two requests: the folder choice, then the error message.
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[1].kind, Kind::Message);
  EXPECT_TRUE(dialogs.requests[1].text.contains("dir$$$.tmp"))
      << dialogs.requests[1].text.toStdString();
  // The wait cursor is already removed when the message is shown.
  EXPECT_FALSE(dialogs.requests[1].underWaitCursor);
  EXPECT_TRUE(form->outputPane->toPlainText().isEmpty()) << "no count after the error";
}

// The words the lister receives, as a stand-in interpreter records them.
TEST_F(AddDirectory, TheListerGetsThePatternAsOneWordAndTheRootWithoutASecondSlash) {
  const QString recorder = testFolder.filePath("recorder");
  // The script writes each argument on its own line into args, so the test sees exactly how the
  // words were split.
  writeFile(recorder,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + testFolder.filePath("args").toUtf8() + "'\n");
  QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  form->settings.commandInterpreter = recorder.toStdString();
  // The list file dir$$$.tmp in the working folder is passed as a single word that starts with >.
  const std::string listWord = ">" + workingFile(testFolder.path().toStdString(), "dir$$$.tmp");
  const struct {
    QString folder;
    std::string filter;
    QString pattern;
  } cases[] = {{"/", "*.htm", "/*.htm"},
               {root, "", root + "/*.*"},
               {root + "\\", "*.txt", root + "\\/*.txt"}};
  for (const auto& c : cases) {
    form->settings.options.FileFilter = c.filter;
    dialogs.choose(c.folder);
    form->tree->addFolder();
    QFile args(testFolder.filePath("args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The switches come first, then the pattern and the list word. The final empty string is what
    // follows printf's last newline.
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n'),
              (QStringList{"/cdir", "/a-d", "/on", "/s", "/b", c.pattern,
                           QString::fromStdString(listWord), ""}));
  }
}

TEST_F(ProjectTreeTest, AddFilesFromFileAddsOneItemPerLine) {
  const QString list = testFolder.filePath("list");
  // Lines end with \r\n or \n, and both are removed. The empty line is kept as an item with empty
  // text, and the last line has no line feed.
  writeFile(list, QString("/a/one.htm\r\n\n/b/Дом два.txt\n/c/last").toUtf8());
  QTreeWidgetItem* folder = addNode(input, "folder");
  select(addNode(folder, existingFile("selected.txt")));
  int count = -1;
  // Returns how many items were added: 4, including the empty one.
  count = form->tree->addFilesFromList(list);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(childTexts(folder).mid(1),
            (QStringList{"/a/one.htm", "", fromUtf8("/b/Дом два.txt"), "/c/last"}));
  // child(3) is the Дом два.txt item, which gets the text image from its extension.
  EXPECT_EQ(nodeImage(folder->child(3)), kImageTextFile);
  // Tree updates are switched back on after the batch.
  EXPECT_TRUE(tree->updatesEnabled());

  // A missing file and a folder each add nothing and return 0, without showing a message.
  for (const QString& notAFile : {testFolder.filePath("missing"), testFolder.path()}) {
    count = form->tree->addFilesFromList(notAFile);
    EXPECT_EQ(count, 0);
  }
  // Five children: the selected item plus the four lines.
  EXPECT_EQ(folder->childCount(), 5);
  EXPECT_TRUE(dialogs.requests.empty());
}

// A list that is no plain file (here a pipe nobody writes) is refused at
// once rather than waited on.
TEST_F(ProjectTreeTest, AnUnreadableListFileIsAnInputOutputError) {
  const QString pipe = testFolder.filePath("list.fifo");
  ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
  const int count = form->tree->addFilesFromList(pipe);
  // -1 marks a list that could not be read, unlike the 0 of a missing file or a folder.
  EXPECT_EQ(count, -1) << "the list could not be read";
  EXPECT_EQ(input->childCount(), 0);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].kind, Kind::Message);
  // The message names the path of the list.
  EXPECT_TRUE(dialogs.requests[0].text.contains(pipe));
  EXPECT_TRUE(tree->updatesEnabled());
}

// The editor the view has open on node's label, or null when no edit is open.
QLineEdit* labelEditor(QTreeWidget* tree, QTreeWidgetItem* node) {
  return qobject_cast<QLineEdit*>(tree->indexWidget(tree->indexFromItem(node)));
}

// The editor finishes its edit on the next turn of the event loop.
void pressKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // processEvents lets the editor commit or drop its edit before the test reads the label.
  QCoreApplication::processEvents();
}

TEST_F(ProjectTreeTest, CreateFolderInTheItemsParentAndNameItAtOnce) {
  QTreeWidgetItem* folder = addNode(input, "folder");
  QTreeWidgetItem* inner = addNode(folder, "inner");
  addNode(inner, "deeper");
  select(addNode(folder, existingFile("f.txt")));

  // The new folder goes into the parent of the selected file item, after its other children, and
  // its label editor opens at once.
  form->tree->createFolder();
  ASSERT_EQ(folder->childCount(), 3);
  QTreeWidgetItem* created = folder->child(2);
  EXPECT_EQ(created->text(0), "new folder");
  EXPECT_EQ(nodeImage(created), kImageFolder);
  EXPECT_EQ(nodeSelectedImage(created), kImageOpenFolder);
  EXPECT_TRUE(folder->isExpanded());
  // Only the parent gets expanded; the subfolder holding deeper stays folded.
  EXPECT_FALSE(inner->isExpanded()) << "one level only";
  QLineEdit* editor = labelEditor(tree, created);
  ASSERT_NE(editor, nullptr);
  editor->setText(fromUtf8("Глава & 1"));
  pressKey(editor, Qt::Key_Return);
  EXPECT_EQ(created->text(0), fromUtf8("Глава & 1"));
  // Return goes to the editor rather than the tree, so no open command runs on the selection.
  EXPECT_TRUE(opened.isEmpty()) << "the editor's Enter opens nothing";
  // The item is editable only while its label is being edited and loses the flag afterwards.
  EXPECT_FALSE(created->flags() & Qt::ItemIsEditable) << "read-only again";

  select(created);
  form->tree->renameFolder();
  editor = labelEditor(tree, created);
  ASSERT_NE(editor, nullptr);
  editor->setText("discarded");
  // Escape keeps the old label and drops the typed text.
  pressKey(editor, Qt::Key_Escape);
  EXPECT_EQ(created->text(0), fromUtf8("Глава & 1"));
  EXPECT_FALSE(created->flags() & Qt::ItemIsEditable);

  // A node deleted while its label is edited takes the edit with it.
  form->settings.options.ShowPrompts = false;
  form->tree->renameFolder();
  ASSERT_NE(labelEditor(tree, created), nullptr);
  form->tree->deleteItem();
  // Lets the editor's end be handled after its node is gone.
  QCoreApplication::processEvents();
  // Two children are left, inner and the file item. The rename that follows shows the tree can
  // still edit after the dropped edit.
  ASSERT_EQ(folder->childCount(), 2);
  select(inner);
  form->tree->renameFolder();
  editor = labelEditor(tree, inner);
  ASSERT_NE(editor, nullptr);
  editor->setText("renamed");
  pressKey(editor, Qt::Key_Return);
  EXPECT_EQ(inner->text(0), "renamed");
}

TEST_F(ProjectTreeTest, OnlyFolderLabelsCanBeEdited) {
  const QString file = existingFile("f.htm");
  QTreeWidgetItem* folder = addNode(input, "folder");
  QTreeWidgetItem* item = addNode(input, file);
  const struct {
    QTreeWidgetItem* node;
    bool editable;
  } cases[] = {{input, false}, {exclusions, false}, {folder, true}, {item, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(form->tree->mayEdit(c.node), c.editable) << c.node->text(0).toStdString();
    select(c.node);
    form->tree->renameFolder();
    EXPECT_EQ(labelEditor(tree, c.node) != nullptr, c.editable) << c.node->text(0).toStdString();
    if (QLineEdit* editor = labelEditor(tree, c.node)) pressKey(editor, Qt::Key_Escape);
    tree->edit(tree->indexFromItem(c.node));  // the view's own way in asks the same rule
    EXPECT_EQ(labelEditor(tree, c.node) != nullptr, c.editable) << c.node->text(0).toStdString();
    if (QLineEdit* editor = labelEditor(tree, c.node)) pressKey(editor, Qt::Key_Escape);
  }
  // A folder renamed to the path of an existing file becomes a file item.
  folder->setText(0, file);
  // Whether a node is a file is read from its label each time, so the same node is now refused.
  EXPECT_FALSE(form->tree->mayEdit(folder));
  tree->setCurrentItem(nullptr);
  // With nothing selected the target is the input set, a root, so no editor opens.
  form->tree->renameFolder();
  EXPECT_EQ(labelEditor(tree, input), nullptr);
}

TEST_F(ProjectTreeTest, DeleteAndClearAskWhenPromptsAreOn) {
  const struct {
    bool clear;
    bool prompts;
    const char* language;
    Answer answer;
    const char* question;
    bool done;
  } cases[] = {
      {false, true, "EN", Answer::Ok, "Do you really want to delete selected item?", true},
      {false, true, "RU", Answer::Cancel, "Вы действительно хотите удалить выделенный элемент?",
       false},
      {false, false, "EN", Answer::Cancel, nullptr, true},
      {true, true, "EN", Answer::Cancel, "Do you really want to clear current folder?", false},
      {true, true, "XX", Answer::Ok, "Вы действительно хотите очистить текущий раздел?", true},
      {true, false, "RU", Answer::Cancel, nullptr, true},
  };
  // Any language other than EN, here XX, gives the Russian wording. With prompts off nothing is
  // asked and the command runs even though Cancel is queued.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clear ? "clear " : "delete ") + c.language);
    // Both the log and the queue are reset, so a reply a case leaves unused does not answer the
    // next case.
    dialogs.requests.clear();
    dialogs.replies.clear();
    form->settings.options.ShowPrompts = c.prompts;
    form->settings.options.Language = c.language;
    QTreeWidgetItem* folder = addNode(input, "folder");
    addNode(addNode(folder, "child"), "grandchild");
    select(folder);
    dialogs.answer(c.answer);
    c.clear ? form->tree->clearFolder() : form->tree->deleteItem();
    if (c.question) {
      ASSERT_EQ(dialogs.requests.size(), 1u);
      EXPECT_EQ(dialogs.requests[0].text, fromUtf8(c.question));
      // The question offers OK and Cancel.
      EXPECT_EQ(dialogs.requests[0].buttons, MessageButtons::OkCancel);
    } else {
      EXPECT_TRUE(dialogs.requests.empty());
    }
    if (c.clear) {
      EXPECT_EQ(input->indexOfChild(folder), 0) << "the folder itself stays";
      EXPECT_EQ(folder->childCount(), c.done ? 0 : 1);
    } else {
      EXPECT_EQ(input->childCount(), c.done ? 0 : 1);
    }
    // Removes whatever the case left so the next case builds its own folder.
    qDeleteAll(input->takeChildren());
  }
}

TEST_F(ProjectTreeTest, DeleteLeavesRootsAloneAndClearEmptiesThemAfterAsking) {
  QTreeWidgetItem* folder = addNode(input, "folder");
  select(input);
  form->tree->deleteItem();
  EXPECT_TRUE(dialogs.requests.empty()) << "a root set is never deleted, nothing asked";
  select(folder);
  form->tree->clearFolder();
  // A folder without children is not cleared, and nothing is asked.
  EXPECT_TRUE(dialogs.requests.empty()) << "nothing to clear, nothing asked";
  tree->setCurrentItem(nullptr);
  // With nothing selected, delete and clear do nothing at all, not even ask.
  form->tree->deleteItem();
  form->tree->clearFolder();
  EXPECT_TRUE(dialogs.requests.empty());

  select(input);
  dialogs.answer(Answer::Ok);
  form->tree->clearFolder();
  EXPECT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(input->childCount(), 0);
  // Clearing a root removes its children but keeps both roots.
  EXPECT_EQ(tree->topLevelItemCount(), 2);
}

TEST_F(ProjectTreeTest, CollapseFoldsTheTargetAndEverythingBelowIt) {
  QTreeWidgetItem* folder = addNode(input, "folder");
  QTreeWidgetItem* inner = addNode(folder, "inner");
  addNode(inner, "leaf");
  QTreeWidgetItem* other = addNode(exclusions, "other");
  addNode(other, "leaf");
  for (QTreeWidgetItem* node : {input, folder, inner, exclusions, other}) node->setExpanded(true);
  select(folder);
  // Folds the selected folder and every folder below it, but not its parent or another branch.
  form->tree->collapse();
  EXPECT_FALSE(folder->isExpanded());
  EXPECT_FALSE(inner->isExpanded());
  EXPECT_TRUE(input->isExpanded());
  EXPECT_TRUE(other->isExpanded());
  tree->setCurrentItem(nullptr);
  // With nothing selected the target is the input set, so only that branch folds and the
  // exclusions stay open.
  form->tree->collapse();
  EXPECT_FALSE(input->isExpanded());
  EXPECT_TRUE(exclusions->isExpanded());
}

TEST_F(ProjectTreeTest, DropsMoveNodesIntoFoldersButNeverIntoThemselves) {
  QTreeWidgetItem* a = addNode(input, "a");
  QTreeWidgetItem* aChild = addNode(a, "a child");
  QTreeWidgetItem* aGrandchild = addNode(aChild, "a grandchild");
  QTreeWidgetItem* b = addNode(exclusions, "b");
  QTreeWidgetItem* bFile = addNode(b, existingFile("b.txt"));
  QTreeWidgetItem* loose = addNode(exclusions, existingFile("loose.htm"));

  EXPECT_FALSE(form->tree->mayDrop(nullptr, a)) << "from outside the tree";
  // A drop onto a file item is allowed; the node lands in that item's folder.
  EXPECT_TRUE(form->tree->mayDrop(loose, bFile));

  aChild->setExpanded(true);
  // A drop onto a node's own descendant leaves both where they were.
  form->tree->dropNode(a, aGrandchild);  // onto its own descendant
  EXPECT_EQ(a->parent(), input);
  EXPECT_EQ(aGrandchild->parent(), aChild);
  form->tree->dropNode(a, aChild);
  EXPECT_EQ(a->parent(), input);
  EXPECT_FALSE(aChild->isExpanded()) << "only collapses the descendant";

  form->tree->dropNode(loose, bFile);  // onto a file item: into its folder
  // The dropped item goes after the child that was already there.
  EXPECT_EQ(childTexts(b), (QStringList{bFile->text(0), loose->text(0)}));

  b->setExpanded(true);
  form->tree->dropNode(aChild, b);  // a folder with its subtree, onto a folder
  EXPECT_EQ(aChild->parent(), b);
  // Appended after the two file items, keeping its own subtree. The target folder ends up folded.
  EXPECT_EQ(b->child(2), aChild);
  EXPECT_EQ(aGrandchild->parent(), aChild);
  EXPECT_FALSE(b->isExpanded());

  form->tree->dropNode(b, nullptr);  // onto empty space: the end of the input set
  EXPECT_EQ(input->child(input->childCount() - 1), b);

  // None of these drops changes a parent or a position. Roots never move, b onto itself stays put,
  // and b is already last in the input set, which is where a drop onto input or onto empty space
  // would put it.
  for (auto [dragged, target] :
       {std::pair{input, b}, {b, b}, {b, input}, {b, nullptr}, {exclusions, a}}) {
    const auto before = std::pair{
        dragged->parent(), dragged->parent() ? dragged->parent()->indexOfChild(dragged) : -1};
    form->tree->dropNode(dragged, target);
    EXPECT_EQ(dragged->parent(), before.first) << dragged->text(0).toStdString();
    if (before.first) {
      EXPECT_EQ(before.first->indexOfChild(dragged), before.second);
    }
  }
  // Still exactly the two roots, and no drop left an override cursor behind.
  EXPECT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ProjectTreeTest, KeysRunTheirCommands) {
  form->settings.options.ShowPrompts = false;
  // The help file is qs.htm in startDir, and Shift+F1 opens it through the recorded opener.
  const QString helpFile = existingFile("qs.htm");
  form->settings.startDir = testFolder.path().toStdString();  // where the help file lies
  const QString file = existingFile("open me.txt");
  QTreeWidgetItem* folder = addNode(input, "folder");
  QTreeWidgetItem* item = addNode(folder, file);
  folder->setExpanded(true);

  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool handled;
  } unhandled[] = {{Qt::Key_PageUp, Qt::NoModifier, false},
                   {Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier, false},
                   {Qt::Key_O, Qt::NoModifier, false},
                   {Qt::Key_O, Qt::ControlModifier | Qt::AltModifier, false},
                   {Qt::Key_S, Qt::ShiftModifier, false},
                   {Qt::Key_A, Qt::ControlModifier, false}};
  // Keys without a command, or with extra modifiers, are declined and open no dialog.
  for (const auto& c : unhandled) EXPECT_FALSE(form->tree->handleKey(c.key, c.modifiers)) << c.key;
  EXPECT_TRUE(dialogs.requests.empty());

  select(item);
  // Return and Enter each open the selected file item, and openItem opens it once more: three
  // opens of the same path.
  for (int key : {Qt::Key_Return, Qt::Key_Enter})
    EXPECT_TRUE(form->tree->handleKey(key, Qt::NoModifier));
  form->tree->openItem();
  EXPECT_EQ(opened, QStringList(3, file));
  select(folder);
  EXPECT_TRUE(form->tree->handleKey(Qt::Key_Return, Qt::NoModifier));
  EXPECT_EQ(opened.size(), 3) << "a folder opens nothing";

  EXPECT_TRUE(form->tree->handleKey(Qt::Key_F1, Qt::ShiftModifier));
  EXPECT_EQ(opened.value(3), helpFile);

  // Insert and F7 both create a folder in the selected folder and open its label editor. Escape
  // drops the edit, so the label stays new folder.
  for (int key : {Qt::Key_Insert, Qt::Key_F7}) {
    EXPECT_TRUE(form->tree->handleKey(key, Qt::NoModifier));
    if (QLineEdit* editor = labelEditor(tree, folder->child(folder->childCount() - 1))) {
      pressKey(editor, Qt::Key_Escape);
    }
  }
  EXPECT_EQ(childTexts(folder), (QStringList{file, "new folder", "new folder"}));
  select(folder->child(1));
  // Delete and F8 both delete without asking, since prompts are off. After the first delete, child
  // 1 is the second new folder.
  EXPECT_TRUE(form->tree->handleKey(Qt::Key_Delete, Qt::NoModifier));
  select(folder->child(1));
  EXPECT_TRUE(form->tree->handleKey(Qt::Key_F8, Qt::NoModifier));
  EXPECT_EQ(childTexts(folder), QStringList{file});

  select(folder);
  folder->setExpanded(true);
  // Ctrl+PageUp folds the target even with the keypad modifier set.
  EXPECT_TRUE(form->tree->handleKey(Qt::Key_PageUp, Qt::ControlModifier | Qt::KeypadModifier));
  EXPECT_FALSE(folder->isExpanded());

  // Ctrl+O asks for a project to open and Ctrl+S for a name to save as. The empty reply queue
  // cancels both.
  EXPECT_TRUE(form->tree->handleKey(Qt::Key_O, Qt::ControlModifier));
  EXPECT_TRUE(form->tree->handleKey(Qt::Key_S, Qt::ControlModifier));
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].kind, Kind::OpenFiles) << "Open a project";
  EXPECT_EQ(dialogs.requests[1].kind, Kind::SaveFile) << "Save As";
}

TEST_F(ProjectTreeTest, AKeyPressedInTheTreeIsConsumedWhenHandled) {
  form->settings.options.ShowPrompts = false;
  QTreeWidgetItem* folder = addNode(input, "folder");
  select(folder);
  // The key is sent to the tree widget itself and removes the selected folder without a prompt.
  pressKey(tree, Qt::Key_Delete);
  EXPECT_EQ(input->childCount(), 0);
}

}  // namespace
