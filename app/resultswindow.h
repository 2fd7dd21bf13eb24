// The results window: the word index in a browser control, and the marking
// of a word's occurrences in a source text by the markup tool, with buttons
// that step through them.
#pragma once

#include <sys/types.h>

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "indexrows.h"
#include "markuptrust.h"
#include "platform/browser.h"
#include "platform/childprocess.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolButton;

enum class BrowsingState {
  Other = 0,       // any document but an index page
  IndexShown = 1,  // an index page is in view; its word links start the markup tool
  Marking = 2,     // the markup tool runs
};

// "file:///" + path as the window forms it, and the path back from such an
// address. A reported address that is not a path (the control's own pages)
// is kept as it is; an address that is not a local file gives an empty path.
std::string fileAddress(const std::string& path);
std::string addressPath(const std::string& address);

class ResultsWindow : public QWidget, private quistrel::BrowserEvents {
  Q_OBJECT
 public:
  // Shows documents with `browser`; the markup tool runs in `workingFolder`,
  // where its two list files are written.
  ResultsWindow(std::unique_ptr<quistrel::BrowserControl> browser, std::string workingFolder,
                QWidget* parent = nullptr);
  ~ResultsWindow() override;

  // The buttons and the markup state of a window that shows nothing yet.
  void reset();
  void browseDoc(const std::string& path);
  // Ends a running markup, deletes a marked copy in view and resets.
  void closeDown();

  // Browser notifications.
  void beforeNavigate(const std::string& url, bool& cancel);
  void documentComplete(const std::string& url);
  void newWindowRequested(bool& cancel);
  void statusTextChanged(const std::string& text);
  void commandStateChanged(int command, bool enable);

  // Buttons.
  void goBack();
  void goForward();
  void stopDownload();
  void goHome();
  void goFirst();
  void goPrevious();
  void goNext();
  void goLast();
  void hideNavButtons();
  void showNavButtons();

  // Writes the two list files to the working folder (the current directory
  // when none is set) and starts the tool there.
  // The tool's process id, 0 when it did not start; nullopt when a list file
  // could not be written (the error has been shown and no tool started).
  std::optional<pid_t> startMarkup(const std::string& Source, const std::vector<std::string>& Words,
                                   const std::string& OutDir);
  // The timer's handler while the tool runs.
  void waitForMarkup();

  // The concordance of an index row's item (cells as the row has them)
  // over the texts of the last run (the run's project copy in the working
  // folder).
  void showConcordance(const std::vector<std::string>& cells);
  // Marks `item` in the text at `path` as a link of the index would, and
  // opens the copy at its `occurrence`-th anchor (from 1).
  void markOccurrence(const std::string& path, const std::string& item, int occurrence);
  std::string concordanceProject() const;
  // Whether the last run (whose project is beside the index) kept letter case.
  bool runMatchesCase() const;
  // The find box's text looked for among all the index's rows, from the top
  // or, with `next`, after the row last found; the row found is brought
  // into view on its page.
  void findItem(bool next);
  // Asks for a file and a layout and writes the index's rows as a table.
  void saveTableAs();
  // Opens the page listing every text that holds row `number`'s `item`.
  void showRowTexts(const std::string& number, const std::string& item);

  QString statusText() const;
  // "occurrence k of n" in the interface language, for the anchor in view.
  QString occurrenceText() const;

  // The index this window was asked to show: only it and its further pages
  // are index pages, whatever a page's title says.
  std::string IndexPath;
  // What the last markup tool reported; none while it runs or when it wrote
  // nothing. Only the copy it reports counts as a marked copy.
  std::optional<MarkupReport> LastMarkup;

  std::string MarkupCodePage = "WIN";
  std::string Language = "EN";  // "EN" English, anything else Russian
  std::string MarkupOutDir;
  std::string WorkingFolder;  // where the list files go and the tool runs
  std::string MarkedSource;   // the text being marked
  std::string MarkupMessage;  // the tool's refusal, shown once its text is in view
  int DeleteMarkedFiles = 1;

  QWidget* Panel1 = nullptr;
  QToolButton* btnGoBack = nullptr;
  QToolButton* btnGoForward = nullptr;
  QToolButton* btnStop = nullptr;
  QToolButton* btnGoHome = nullptr;
  QToolButton* btnGoFirst = nullptr;
  QToolButton* btnGoPrev = nullptr;
  QToolButton* btnGoNext = nullptr;
  QToolButton* btnGoLast = nullptr;
  // Checked: a text link of an index row opens its item's concordance.
  QToolButton* btnConcordance = nullptr;
  QPointer<QWidget> Concordance;  // the last concordance opened
  QLineEdit* findBox = nullptr;
  QToolButton* btnSaveTable = nullptr;
  quistrel::BrowserControl* browser = nullptr;
  QStatusBar* statusBar = nullptr;
  QTimer* timer = nullptr;

  // What the window shows and does, kept while it is hidden between uses.
  std::string HomeAddress;
  std::string CurrentAddress;
  std::string ReturnAddress;  // the index page "Back To Index" returns to from a marked copy
  std::string ReturnRow;      // the number of the row clicked there
  std::string RowTextsPage;   // the page of a row's texts last made (a working file)
  // The index page and row from which that page was opened.
  std::string RowTextsFromAddress, RowTextsFromRow;
  std::vector<std::string> RowTextsFromCells;  // the index row whose texts the page lists
  std::string MarkedAddress;
  std::optional<quistrel::DocumentFacts> CurrentDocument;
  quistrel::ChildProcess MarkupProcess;
  std::int32_t AnchorCount = 0;
  std::int32_t AnchorIndex = 0;  // 0: no anchor moved to yet
  int PendingOccurrence = 0;     // the anchor a copy on its way opens at; 0: none
  BrowsingState BrowseState = BrowsingState::Other;
  bool MarkedShown = false;  // a marked copy with anchors is in view; completions are ignored
  QPointer<QProgressBar> MarkupBar;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BeforeNavigate2(const std::string& url, bool& cancel) override {
    beforeNavigate(url, cancel);
  }
  void DocumentComplete(const std::string& url) override { documentComplete(url); }
  void NewWindow2(bool& cancel) override { newWindowRequested(cancel); }
  void CommandStateChange(int command, bool enable) override {
    commandStateChanged(command, enable);
  }
  void StatusTextChange(const std::string& text) override { statusTextChanged(text); }

  QToolButton* addButton(const char* name, const char* image, int left,
                         void (ResultsWindow::*handler)());
  void setStatusText(const std::string& text);
  // Ends a running tool and takes its bar and poll away.
  void stopMarkupTool();
  void removeMarkupBar();
  void deleteMarkedCopy();
  void showMarkupBar();
  void drainMarkupOutput();
  // Starts the markup tool on `source` for `words`; true when it runs (the
  // link's own navigation is then dropped).
  bool markSource(const std::string& source, const std::vector<std::string>& words);
  // What a click on a row's text marks: its item, or every form seen in a
  // row counted by dictionary form.
  std::vector<std::string> wordsToMark(const std::vector<std::string>& cells,
                                       const std::string& text) const;
  std::optional<std::vector<TextForms>> formsByText(const std::vector<std::string>& cells,
                                                    const std::vector<std::string>& forms) const;
  // Whether the document completing at `url` is the marked copy the window
  // asked for and the tool reported writing.
  bool isReportedCopy(const std::string& url) const;

  // Brings the row back into view once the page at `address` has completed,
  // and then shows `status` (when not empty).
  void showRowWhenShown(const std::string& address, const std::string& row,
                        const QString& status = QString());
  void makeFindAndSave();
  bool isRowTextsPage(const std::string& url) const;
  QString localized(const char* english, const char* russian) const;

  std::string markupOutput;               // what the running tool has written so far
  std::string rowPageAddress, rowToShow;  // a row to bring into view, on its page
  QString rowStatus;
  RowFinder finder;
  std::uint64_t lastFound = 0;  // the number of the row found last

  std::unique_ptr<quistrel::BrowserControl> ownedBrowser;
  QLabel* statusLabel = nullptr;
};
