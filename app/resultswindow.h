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

#include "markuptrust.h"
#include "platform/browser.h"
#include "platform/childprocess.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolButton;

enum class BrowsingState {
  Other = 0,       // any document but an index page
  IndexShown = 1,  // an index page is in view; its word links start the markup tool
  Marking = 2,     // the markup tool runs
};

// State of the results window shared by the whole program: it outlives the
// window's closing and goes only at program end.
extern std::string HomeAddress;
extern std::string CurrentAddress;
extern std::string ReturnAddress;  // the index page "Back To Index" returns to from a marked copy
extern std::string MarkedAddress;
extern std::optional<quistrel::DocumentFacts> CurrentDocument;
extern quistrel::ChildProcess MarkupProcess;
extern std::int32_t AnchorCount;
extern std::int32_t AnchorIndex;  // 0: no anchor moved to yet
extern BrowsingState BrowseState;
extern bool MarkedShown;  // a marked copy with anchors is in view; completions are ignored
extern QPointer<QProgressBar> MarkupBar;

// "file:///" + path as the window forms it, and the path back from such an
// address. A reported address that is not a path (the control's own pages)
// is kept as it is; an address that is not a local file gives an empty path.
std::string fileAddress(const std::string& path);
std::string addressPath(const std::string& address);

class ResultsWindow : public QWidget, private quistrel::BrowserEvents {
  Q_OBJECT
 public:
  // `browser` is the control to show documents with; null: Qt WebEngine's.
  explicit ResultsWindow(QWidget* parent = nullptr,
                         std::unique_ptr<quistrel::BrowserControl> browser = nullptr);
  ~ResultsWindow() override;

  void FormCreate();
  void wbInitiate();
  void browseDoc(const std::string& path);
  void FormClose();

  // Browser notifications.
  void wbBeforeNavigate2(const std::string& URL, bool& Cancel);
  void wbDocumentComplete(const std::string& URL);
  void wbNewWindow2(bool& Cancel);
  void wbStatusTextChange(const std::string& Text);
  void wbCommandStateChange(int Command, bool Enable);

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
  std::optional<pid_t> startMarkup(const std::string& Source, const std::string& Word,
                                   const std::string& OutDir);
  // Timer1's handler while the tool runs.
  void WaitForMarkup();

  QString statusText() const;

  // The index this window was asked to show: only it and its further pages
  // are index pages, whatever a page's title says.
  std::string IndexPath;
  // What the last markup tool reported; none while it runs or when it wrote
  // nothing. Only the copy it reports counts as a marked copy.
  std::optional<MarkupReport> LastMarkup;

  std::string MarkupCodePage = "WIN";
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
  quistrel::BrowserControl* WebBrowser1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BeforeNavigate2(const std::string& url, bool& cancel) override {
    wbBeforeNavigate2(url, cancel);
  }
  void DocumentComplete(const std::string& url) override { wbDocumentComplete(url); }
  void NewWindow2(bool& cancel) override { wbNewWindow2(cancel); }
  void CommandStateChange(int command, bool enable) override {
    wbCommandStateChange(command, enable);
  }
  void StatusTextChange(const std::string& text) override { wbStatusTextChange(text); }

  QToolButton* addButton(const char* name, const char* image, int left,
                         void (ResultsWindow::*handler)());
  void setStatusText(const std::string& text);
  // Ends a running tool and takes its bar and poll away.
  void stopMarkupTool();
  void removeMarkupBar();
  void deleteMarkedCopy();
  // Whether the document completing at `url` is the marked copy the window
  // asked for and the tool reported writing.
  bool isReportedCopy(const std::string& url) const;

  std::string markupOutput;  // what the running tool has written so far

  std::unique_ptr<quistrel::BrowserControl> browser;
  QLabel* statusLabel = nullptr;
};
