// The browser control over Qt WebEngine: local files only, the page's own
// scripts never run, remote requests are blocked and no second window opens.
//
// WebEngine reads the DOM asynchronously, so the facts the window reads
// synchronously are gathered ahead of time by scripts in an isolated world:
// the document facts when a load finishes (DocumentComplete is delivered once
// they are in), and the clicked link's row when the link is clicked (a link
// navigation is held, the row fetched, and BeforeNavigate2 delivered with it;
// a navigation the window lets pass is then issued again). A link clicked in
// a document that is still loading is delivered once that document's
// completion has been, so the window judges it by the page it lies in.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <cstdint>
#include <optional>

#include "platform/browser.h"

class QWebEngineProfile;
class QWebEngineView;
class QWebEnginePage;
class QWebEngineLoadingInfo;

namespace quistrel {

// Whether a load is under way, from the control's reports. The engine may
// report a load "aborted" late, once the next load has begun (a refused link
// navigation is carried out late): only the end of the load begun last ends
// the busy state.
class LoadsUnderWay {
 public:
  void started(const QUrl& url) {
    latest = url.adjusted(QUrl::RemoveFragment);
    busy = true;
  }
  void aborted(const QUrl& url) {
    if (url.adjusted(QUrl::RemoveFragment) == latest) busy = false;
  }
  void ended() { busy = false; }
  bool underWay() const { return busy; }

 private:
  QUrl latest;
  bool busy = false;
};

class WebEngineBrowser : public QObject, public BrowserControl {
  Q_OBJECT
 public:
  explicit WebEngineBrowser(QWidget* parent = nullptr);
  ~WebEngineBrowser() override;

  QWidget* widget() override;
  void setEvents(BrowserEvents* events) override { this->events = events; }
  void Navigate(const std::string& address) override;
  void GoBack() override;
  void GoForward() override;
  void Stop() override;
  bool Busy() const override { return loads.underWay(); }
  void Unload() override;
  void ShowRow(const std::string& number) override;
  std::optional<DocumentFacts> Document() const override { return document; }
  std::optional<ClickedRow> ActiveElementRow() const override { return activeRow; }

  // Null after Unload until the next Navigate.
  QWebEnginePage* page() const;

  // The address reported for a URL: a local file's plain path, else the URL's text.
  static std::string reportedAddress(const QUrl& url);

 private:
  class Page;
  class Interceptor;
  friend class Page;

  void makePage();
  void insertScript(const char* name, int injectionPoint, const char* source);
  bool navigationRequested(const QUrl& url, int type, bool isMainFrame);
  bool mayNavigate(const QUrl& url, int type);
  void linkClicked(const QUrl& url, const QVariant& click, std::uint64_t serial);
  void deliverLinkNavigation(const QUrl& url, const QVariant& rowFacts);
  void completeDocument(const QUrl& url, std::optional<DocumentFacts> facts,
                        const QString& documentName);
  // `unannounced`: a held link the window has let go, not announced again.
  void requestLoad(const QUrl& url, bool unannounced);
  void askAgainIfDropped(const QUrl& url);
  void loadingChanged(const QWebEngineLoadingInfo& info);
  void announceCommands();
  bool newWindowRequested();

  Interceptor* interceptor = nullptr;
  QWebEngineProfile* profile = nullptr;
  Page* webPage = nullptr;
  QWebEngineView* view = nullptr;
  BrowserEvents* events = nullptr;

  LoadsUnderWay loads;
  // Counts the documents the page was asked to replace the one in view
  // with: the facts of a load that arrive after that are dropped.
  std::uint64_t loadSerial = 0;
  std::uint64_t completedSerial = 0;  // loadSerial when the last load ended
  std::optional<DocumentFacts> document;
  QString reportedDocument;  // the name of the document whose completion went out last
  // A link clicked in a document still loading, delivered once it completes.
  struct HeldLink {
    QUrl url;
    QVariant row;
    QString document;
  };
  std::optional<HeldLink> heldLink;
  // The load asked for last, until its document completes or Stop.
  struct Request {
    QUrl url;
    bool unannounced = false;
    bool askedAgain = false;
  };
  std::optional<Request> requested;
  std::optional<ClickedRow> activeRow;
  QUrl letThrough;  // a held link navigation issued again; accepted once unannounced
};

}  // namespace quistrel
