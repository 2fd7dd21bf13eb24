// Saving and loading through the main window: the tree, the options, the
// caption, the counts and what a failure must not destroy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "tabulationrun.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Adds a folder-type child under parent with closed and open folder images; callers that want a
// file node call setFileImage afterwards.
QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const std::string& text) {
  auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(text)));
  setNodeImages(item, kImageFolder, kImageOpenFolder);
  return item;
}

// The tree as indented lines, with each node's image.
std::string describe(const QTreeWidget* tree) {
  std::string out;
  std::vector<std::pair<const QTreeWidgetItem*, int>> stack;
  // Items are pushed in reverse so that popping yields them in order, giving a pre-order walk
  // indented two blanks per level.
  for (int i = tree->topLevelItemCount(); i-- > 0;) stack.emplace_back(tree->topLevelItem(i), 0);
  while (!stack.empty()) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    out += std::string(depth * 2, ' ') + item->text(0).toStdString() + " #" +
           std::to_string(nodeImage(item)) + "\n";
    for (int i = item->childCount(); i-- > 0;) stack.emplace_back(item->child(i), depth + 1);
  }
  return out;
}

class ProjectWindowTest : public MainWindowTest {
 protected:
  // Creates a.txt and b.htm in the test folder so that file nodes naming them exist.
  void SetUp() override {
    MainWindowTest::SetUp();
    writeFile(dir() + "/a.txt", "a");
    writeFile(dir() + "/b.htm", "b");
  }
  // The window's two top-level roots: 0 holds the input texts and 1 the exclusions.
  QTreeWidgetItem* root(int i) { return form->tree->topLevelItem(i); }
};

TEST_F(ProjectWindowTest, SaveLoadSaveGivesTheSameBytes) {
  QTreeWidgetItem* novels = addNode(root(0), "Романы");
  for (const char* name : {"/a.txt", "/b.htm", "/gone.txt"}) {
    auto* item = addNode(novels, dir() + name);
    setFileImage(item);
  }
  // The exclusions get a Стоп folder under the second root, holding a.txt as a file.
  auto* excluded = addNode(addNode(root(1), "Стоп"), dir() + "/a.txt");
  setFileImage(excluded);
  form->settings.options.SearchTemplates = {"house*", "дом"};
  form->settings.options.Language = "RU";
  form->applyLanguage();

  const std::string first = dir() + "/first.qs";
  ASSERT_TRUE(form->saveProject(first));
  EXPECT_EQ(form->windowTitle().toStdString(), "Quistrel v" QUISTREL_VERSION " " + first);
  // The count is a.txt and b.htm among the inputs plus a.txt in the exclusions; gone.txt does not
  // exist on disk.
  EXPECT_EQ(form->settings.textCount, 3) << "two input files and one exclusion file";
  form->settings.options.XOperation = quistrel::kExclusionNone;
  ASSERT_TRUE(form->saveProject(first));
  EXPECT_EQ(form->settings.textCount, 2) << "XOperation 3 leaves the exclusions out";
  form->settings.options.XOperation = quistrel::kExclusionSubtraction;
  // The file is saved a third time with subtraction, and this is the version reloaded below.
  ASSERT_TRUE(form->saveProject(first));

  const std::string before = describe(form->tree);
  // Options are reset to defaults so the checks below prove the values came from the file.
  form->settings.options = quistrel::Options{};
  ASSERT_TRUE(form->loadProject(first));
  EXPECT_EQ(form->settings.options.Language, "RU");
  EXPECT_EQ(form->settings.options.SearchTemplates, (std::vector<std::string>{"house*", "дом"}));
  EXPECT_EQ(form->settings.options.OutputFile, dir() + "/qs$index.htm");
  // The vanished file comes back as a folder-type node; everything else as it was.
  std::string expected = before;
  const std::string gone = dir() + "/gone.txt #15";
  expected.replace(expected.find(gone), gone.size(), dir() + "/gone.txt #12");
  EXPECT_EQ(describe(form->tree), expected);

  const std::string second = dir() + "/second.qs";
  ASSERT_TRUE(form->saveProject(second));
  // The rebuilt tree saves to exactly the same bytes as the first save.
  EXPECT_EQ(readFile(second), readFile(first));
}

// A text whose name is not UTF-8 (an old Windows-1251 collection) stays a
// text of the project through opening, saving and the run's copy.
TEST_F(ProjectWindowTest, AFileNamedInAnotherEncodingStaysATextOfTheProject) {
  const std::string legacy = dir() + "/\xE4\xEE\xEC.txt";  // "дом" in Windows-1251
  writeFile(legacy, "дом");
  const std::string first = dir() + "/first.qs";
  // The file holds a node line whose caption bytes are not UTF-8, followed by the legacy path;
  // XOperation=3 is its only option.
  writeFile(first, "[InputWordsSet]\r\n{0:In}\r\n{1:\xD0\xE0\xE7\xED\xEE\xE5}\r\n" + legacy +
                       "\r\n[Options]\r\nXOperation=3\r\n");
  ASSERT_TRUE(form->loadProject(first));
  QTreeWidgetItem* file = root(0)->child(0)->child(0);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(ProjectTree::isFileItem(file));
  EXPECT_EQ(root(0)->child(0)->text(0), "Разное") << "a legacy line that names no file";

  const std::string second = dir() + "/second.qs";
  ASSERT_TRUE(form->saveProject(second));
  // The legacy-named file counts as one text.
  EXPECT_EQ(form->settings.textCount, 1);
  // Its path is written back with its original bytes on a line of its own.
  EXPECT_NE(readFile(second).find("\r\n" + legacy + "\r\n"), std::string::npos) << readFile(second);
}

TEST_F(ProjectWindowTest, LoadReplacesRootCaptionsAndKeepsTwoRoots) {
  const std::string path = dir() + "/one-root.qs";
  // The file has just one root with an unrelated caption.
  writeFile(path, "[InputWordsSet]\r\n{0:Whatever}\r\n" + dir() +
                      "/a.txt\r\n[Options]\r\nLanguage=EN\r\n");
  ASSERT_TRUE(form->loadProject(path));
  ASSERT_EQ(form->tree->topLevelItemCount(), 2);
  // Loading restores the standard captions and still creates the second root.
  EXPECT_EQ(root(0)->text(0), "Input Texts Set");
  EXPECT_EQ(root(1)->text(0), "Exclusions Set");
  ASSERT_EQ(root(0)->childCount(), 1);
  // a.txt exists, so its node gets the text-file image.
  EXPECT_EQ(nodeImage(root(0)->child(0)), kImageTextFile);
  EXPECT_EQ(nodeImage(root(1)), kImageFolder);
}

TEST_F(ProjectWindowTest, AFileThatCannotBeReadLeavesTheProjectAlone) {
  addNode(root(0), "keep me");
  form->settings.options.Order = 2;
  const QString title = form->windowTitle();
  // A missing file raises exactly one message, shown without the wait cursor.
  EXPECT_FALSE(form->loadProject(dir() + "/missing.qs"));
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_FALSE(dialogs.requests[0].text.isEmpty());
  EXPECT_FALSE(dialogs.requests[0].underWaitCursor);
  // No override cursor is left set after the failure, and the tree, options and title stay as they
  // were.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form->tree->topLevelItemCount(), 2);
  EXPECT_EQ(root(0)->child(0)->text(0), "keep me");
  EXPECT_EQ(form->settings.options.Order, 2);
  EXPECT_EQ(form->windowTitle(), title);
}

TEST_F(ProjectWindowTest, AFailedSaveLeavesTheOldFileIntact) {
  const std::string path = dir() + "/kept.qs";
  writeFile(path, "old project");
  const QString title = form->windowTitle();
  // A target that is a folder cannot be replaced by a file.
  std::filesystem::create_directory(dir() + "/folder.qs");
  // The folder target and the missing parent folder each fail and each get their own dialog.
  EXPECT_FALSE(form->saveProject(dir() + "/folder.qs"));
  EXPECT_FALSE(form->saveProject(dir() + "/no-such-folder/p.qs"));
  ASSERT_EQ(dialogs.requests.size(), 2u) << "each failure is reported";
  for (const auto& request : dialogs.requests) EXPECT_FALSE(request.underWaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(readFile(path), "old project");
  EXPECT_EQ(form->windowTitle(), title);
  std::error_code ec;
  // The error code keeps iteration from throwing if the folder cannot be listed.
  for (const auto& entry : std::filesystem::directory_iterator(dir(), ec)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "no temporary file is left behind: " << entry.path();
  }
}

}  // namespace

// A project named on the command line opens as File > Open opens the same
// file, and fails with the same message.
TEST_F(ProjectWindowTest, CommandLineProjectOpensAsFileOpen) {
  auto* text = addNode(root(0), dir() + "/a.txt");
  setFileImage(text);
  ASSERT_TRUE(form->saveProject(dir() + "/given.qs"));
  const std::string saved = describe(form->tree);
  // A fresh window starts with an empty input root.
  form = std::make_unique<MainWindow>();
  ASSERT_EQ(root(0)->childCount(), 0);

  const QString cwd = QDir::currentPath();
  // The relative name given.qs is resolved against the current folder, so the test switches to the
  // test folder and then switches back.
  QDir::setCurrent(testFolder.path());
  form->openProjectGiven({"quistrel", "given.qs"});
  QDir::setCurrent(cwd);
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_EQ(describe(form->tree), saved);
  EXPECT_EQ(form->settings.projectFile, dir() + "/given.qs") << "kept as an absolute path";
  EXPECT_EQ(form->windowTitle().toStdString(), "Quistrel " + dir() + "/given.qs");
  EXPECT_TRUE(form->tbViewResults->marked());

  // With only the program name given, nothing opens and no dialog appears.
  form->openProjectGiven({"quistrel"});
  EXPECT_TRUE(dialogs.requests.empty()) << "no file named, nothing asked";
}

TEST_F(ProjectWindowTest, CommandLineProjectThatCannotBeReadGivesTheOpenMessage) {
  std::filesystem::create_directory(dir() + "/folder.qs");
  for (const std::string name : {"/missing.qs", "/folder.qs"}) {
    SCOPED_TRACE(name);
    dialogs.requests.clear();
    // File > Open shows two requests, the file choice and then the failure message; the second
    // one's text is kept for comparison.
    dialogs.chooseFiles({QString::fromStdString(dir() + name)});
    form->openProject();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    const QString openMessage = dialogs.requests[1].text;

    dialogs.requests.clear();
    form->openProjectGiven({"quistrel", QString::fromStdString(dir() + name)});
    // Given on the command line, only the message is shown, with the same text, and the tree stays
    // empty.
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, quistrel::ScriptedDialogs::Request::Kind::Message);
    EXPECT_EQ(dialogs.requests[0].text, openMessage);
    EXPECT_EQ(root(0)->childCount(), 0);
  }
}
