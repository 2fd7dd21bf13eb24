// The program's half of Add Directory, offscreen: the whole command (listing
// by qscmd, reading the list, adding the items) and adding a ready list alone;
// then expanding, scrolling and collapsing a tree of 100,000 file items.
// Usage: bench_add_directory QSCMD FOLDER LISTFILE
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "desktop.h"
#include "mainwindow.h"
#include "morphologyclient.h"
#include "projecttree.h"
#include "tabulationrun.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// Each report runs its prepare and its timed work this many times; with five runs the median is
// the third sorted time.
constexpr int kRuns = 5;

// Best and median of kRuns timed runs, in milliseconds; `prepare` is not timed.
void report(const char* label, const std::function<void()>& prepare,
            const std::function<void()>& run) {
  // One elapsed time per run, in milliseconds, sorted below so the front is the best.
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    prepare();
    QElapsedTimer timer;
    timer.start();
    run();
    // Nanoseconds divided by 1e6 keep fractions: 1,500,000 ns prints as 1.5 ms.
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  // With an odd count, size / 2 is the true middle: index 2 of 5.
  std::printf("%-46s %8.1f ms %8.1f ms\n", label, times.front(), times[times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  // The program name plus QSCMD, FOLDER and LISTFILE make four.
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_add_directory QSCMD FOLDER LISTFILE\n");
    return 2;
  }
  // A platform the caller set is kept; otherwise the window runs offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The WebEngine sandbox is turned off when running as root.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // This attribute has to be set before the QApplication is created.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  quistrel::ScriptedDialogs dialogs;
  MainWindow form;
  form.show();
  form.settings.commandInterpreter = argv[1];
  // The temporary folder lives until main returns, and settings.tempDir points into it for the
  // whole benchmark.
  const QTemporaryDir temp;  // the program's own list file, kept apart from LISTFILE
  form.settings.tempDir = temp.path().toStdString();
  form.settings.options.SubDirSearch = true;
  form.settings.options.FileFilter = "*.htm";
  const QString folder = QString::fromLocal8Bit(argv[2]);
  const QString listFile = QString::fromLocal8Bit(argv[3]);
  QTreeWidget* tree = form.tree;
  // Every item the benchmark adds hangs under the first top-level item.
  QTreeWidgetItem* input = tree->topLevelItem(0);
  // Deletes what the previous run added and the pane's text, so each run starts from the same
  // empty input.
  const auto clearInput = [&] {
    qDeleteAll(input->takeChildren());
    form.outputPane->clear();
  };
  // Paints the viewport at once, then handles queued events, so the timed work includes drawing
  // the result.
  const auto repaint = [&] {
    tree->viewport()->repaint();
    QCoreApplication::processEvents();
  };

  report(
      "Add Directory (qscmd, list, tree), shown",
      [&] {
        clearInput();
        // The scripted dialogs answer the folder choice of the next run with FOLDER.
        dialogs.choose(folder);
      },
      [&] {
        form.tree->addFolder();
        repaint();
      });
  // The pane's text from the last run.
  std::printf("  %s\n", qPrintable(form.outputPane->toPlainText()));
  int count = 0;
  // Only the reading of LISTFILE into the tree is timed; the tree is emptied before each run.
  report("  of which adding a ready list to the tree", clearInput,
         [&] { count = form.tree->addFilesFromList(listFile); });

  // 100,000 file items: 100 folders of 1,000.
  clearInput();
  QList<QTreeWidgetItem*> folders;
  // 100 folders of 1,000 items each give the 100,000 items; each folder's items go in with one
  // addChildren call.
  for (int f = 0; f < 100; ++f) {
    auto* node = new QTreeWidgetItem(QStringList(QStringLiteral("folder %1").arg(f)));
    setNodeImages(node, kImageFolder, kImageOpenFolder);
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < 1000; ++i) {
      auto* item = new QTreeWidgetItem(
          QStringList(QStringLiteral("/data/folder %1/text %2.htm").arg(f).arg(i)));
      setFileImage(item);
      items << item;
    }
    node->addChildren(items);
    folders << node;
  }
  input->addChildren(folders);
  std::printf("Tree of 100,000 file items in 100 folders\n");
  report(
      "  expand every folder and repaint",
      [&] {
        input->setExpanded(true);
        repaint();
      },
      [&] {
        tree->expandAll();
        repaint();
      });
  report(
      "  scroll to the end and repaint",
      [&] {
        // Every folder is opened and the view is back at the top, so each timed run scrolls the
        // whole length.
        tree->expandAll();
        tree->verticalScrollBar()->setValue(0);
        repaint();
      },
      [&] {
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
        repaint();
      });
  report(
      "  Collapse on the root and repaint",
      [&] {
        tree->expandAll();
        // With the root current, the timed collapse starts from the root.
        tree->setCurrentItem(input);
        repaint();
      },
      [&] {
        form.tree->collapse();
        repaint();
      });
  // The same items as the direct children of one folder.
  QList<QTreeWidgetItem*> flat;
  // takeChildren moves the 100,000 items out of their folders without deleting them.
  for (QTreeWidgetItem* node : folders) flat << node->takeChildren();
  // This deletes only the 100 folders; the items are kept in flat.
  clearInput();  // the folders, empty now
  input->addChildren(flat);
  report(
      "  one folder of 100,000: expand and repaint",
      [&] {
        // Each timed expand starts from a collapsed root.
        input->setExpanded(false);
        repaint();
      },
      [&] {
        input->setExpanded(true);
        repaint();
      });
  report(
      "  one folder of 100,000: collapse and repaint",
      [&] {
        input->setExpanded(true);
        repaint();
      },
      [&] {
        // The root is made current inside the timed work here, before the collapse.
        tree->setCurrentItem(input);
        form.tree->collapse();
        repaint();
      });
  return 0;
}
