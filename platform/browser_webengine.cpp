#include "platform/browser_webengine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <utility>

namespace quistrel {

namespace {

constexpr int kAborted = -3;  // the network layer's "aborted" error

// Names the document, so that a click can be matched with the document's
// completion, and records the row around the last clicked link, in the
// capture phase, so the record is in place before the link's navigation is
// requested.
constexpr const char* kClickRecorder = R"JS(
window.quistrelDocument = String(performance.timeOrigin) + ':' + Math.random();
document.addEventListener('click', function (event) {
  var target = event.target;
  var link = target && target.closest ? target.closest('a') : null;
  var row = null;
  if (link && link.parentElement && link.parentElement.parentElement) {
    var element = link.parentElement.parentElement;
    row = {className: element.getAttribute('class') || '', cells: null};
    if (element.cells) {
      row.cells = Array.prototype.map.call(element.cells, function (cell) { return cell.innerText; });
    }
  }
  window.quistrelClickedRow = {row: row};
}, true);
)JS";

// Hands over the record and clears it, so a record never serves twice,
// with the document it was made in.
constexpr const char* kTakeClickedRow = R"JS(
(function () {
  var record = window.quistrelClickedRow || null;
  window.quistrelClickedRow = null;
  return {row: record ? record.row : null, document: window.quistrelDocument || ''};
})()
)JS";

constexpr const char* kDocumentFacts = R"JS(
(function () {
  var ids = Array.prototype.map.call(document.getElementsByTagName('span'),
                                     function (span) { return span.id || ''; });
  return {title: document.title, spans: ids, document: window.quistrelDocument || ''};
})()
)JS";

// The viewer's own look, put into every page it shows: the occurrence gone
// to (the anchor in the address's fragment) stands out from the others.
constexpr const char* kViewerStyle = R"JS(
(function () {
  var style = document.createElement('style');
  style.textContent = 'span[id^="zb_" i]:target{background-color:#ff7f00 !important;' +
      'color:#ffffff !important;outline:2px solid #b00000;outline-offset:1px}' +
      'tr.quistrel-row-left>td{background-color:#dbe8ff !important}';
  (document.head || document.documentElement).appendChild(style);
})();
)JS";

// Brings the row whose first cell reads the number into view (a navigation
// row is never one) and marks it as the row the user left; the mark moves
// with each call.
constexpr const char* kShowRow = R"JS(
(function (number) {
  var rows = document.getElementsByTagName('tr');
  var found = null;
  for (var i = 0; i < rows.length && !found; ++i) {
    var cells = rows[i].cells;
    if (rows[i].className !== 'navbar' && cells.length > 1 &&
        cells[0].textContent.trim() === number)
      found = rows[i];
  }
  var old = document.querySelectorAll('tr.quistrel-row-left');
  for (var k = 0; k < old.length; ++k) old[k].classList.remove('quistrel-row-left');
  if (!found) return false;
  found.classList.add('quistrel-row-left');
  found.scrollIntoView({block: 'center'});
  return true;
})
)JS";

std::optional<ClickedRow> rowFromScript(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = value.toMap();
  ClickedRow row;
  row.className = map.value("className").toString().toStdString();
  const QVariant cells = map.value("cells");
  if (cells.typeId() == QMetaType::QVariantList) {
    std::vector<std::string> texts;
    for (const QVariant& cell : cells.toList()) texts.push_back(cell.toString().toStdString());
    row.cells = std::move(texts);
  }
  return row;
}

std::optional<DocumentFacts> factsFromScript(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = value.toMap();
  DocumentFacts facts;
  facts.title = map.value("title").toString().toStdString();
  for (const QVariant& id : map.value("spans").toList())
    facts.spanIds.push_back(id.toString().toStdString());
  return facts;
}

}  // namespace

// The viewer shows local files: anything that would reach beyond them is
// refused before it is requested.
class WebEngineBrowser::Interceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != "file" && scheme != "data" && scheme != "qrc") info.block(true);
  }
};

class WebEngineBrowser::Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, WebEngineBrowser* owner)
      : QWebEnginePage(profile, owner), owner(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    return owner->navigationRequested(url, type, isMainFrame);
  }
  QWebEnginePage* createWindow(WebWindowType) override {
    owner->newWindowRequested();
    return nullptr;  // there is never a second window, whatever the answer
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}

 private:
  WebEngineBrowser* owner;
};

WebEngineBrowser::WebEngineBrowser(QWidget* parent) : QObject(parent) {
  interceptor = new Interceptor(this);
  profile = new QWebEngineProfile(this);  // off the record: nothing is kept on disk
  profile->setUrlRequestInterceptor(interceptor);
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  QWebEngineSettings* settings = profile->settings();
  // JavascriptEnabled covers the page's own world only; our isolated world
  // still runs, which is all the window needs.
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);

  view = new QWebEngineView(parent);
  view->setContextMenuPolicy(Qt::NoContextMenu);
  makePage();
}

// A script of ours, in the isolated world of the page's top document.
void WebEngineBrowser::insertScript(const char* name, int injectionPoint, const char* source) {
  QWebEngineScript script;
  script.setName(QString::fromUtf8(name));
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setInjectionPoint(static_cast<QWebEngineScript::InjectionPoint>(injectionPoint));
  script.setRunsOnSubFrames(false);
  script.setSourceCode(QString::fromUtf8(source));
  webPage->scripts().insert(script);
}

// A page of its own for each showing: Unload deletes it, and with it goes
// its renderer process.
void WebEngineBrowser::makePage() {
  webPage = new Page(profile, this);
  insertScript("quistrel-click-recorder", QWebEngineScript::DocumentCreation, kClickRecorder);
  insertScript("quistrel-viewer-style", QWebEngineScript::DocumentReady, kViewerStyle);
  view->setPage(webPage);

  connect(webPage, &QWebEnginePage::loadingChanged, this, &WebEngineBrowser::loadingChanged);
  connect(webPage, &QWebEnginePage::urlChanged, this, [this] { announceCommands(); });
  // A renderer that dies (out of memory on a huge page, say) ends the load:
  // the window gets a completion without facts rather than waiting forever.
  connect(webPage, &QWebEnginePage::renderProcessTerminated, this, [this] {
    ++loadSerial;
    completeDocument(webPage->url(), DocumentFacts{}, QString());
  });
  connect(webPage, &QWebEnginePage::linkHovered, this, [this](const QUrl& url) {
    if (events) events->StatusTextChange(url.isEmpty() ? std::string() : reportedAddress(url));
  });
}

void WebEngineBrowser::Unload() {
  if (!webPage) return;
  ++loadSerial;  // facts of a load still under way are dropped
  loads.ended();
  document.reset();
  reportedDocument.clear();
  heldLink.reset();
  requested.reset();
  activeRow.reset();
  letThrough.clear();
  Page* page = std::exchange(webPage, nullptr);
  page->disconnect(this);
  delete page;
}

WebEngineBrowser::~WebEngineBrowser() {
  // The page must go before its profile.
  delete view;
  delete webPage;
}

QWidget* WebEngineBrowser::widget() { return view; }
QWebEnginePage* WebEngineBrowser::page() const { return webPage; }

std::string WebEngineBrowser::reportedAddress(const QUrl& url) {
  if (url.isLocalFile()) return url.toLocalFile().toStdString();
  return url.toString().toStdString();
}

void WebEngineBrowser::Navigate(const std::string& address) {
  if (!webPage) makePage();
  requestLoad(QUrl(QString::fromStdString(address)), false);
}

void WebEngineBrowser::requestLoad(const QUrl& url, bool unannounced) {
  requested = Request{url, unannounced, false};
  if (unannounced) letThrough = url;
  webPage->load(url);
}

void WebEngineBrowser::ShowRow(const std::string& number) {
  if (!webPage) return;
  // The number goes in as a JSON string: nothing in it can end the script's text.
  const QByteArray argument =
      QJsonDocument(QJsonArray{QString::fromStdString(number)}).toJson(QJsonDocument::Compact);
  webPage->runJavaScript(QString::fromUtf8(kShowRow) + "(" + QString::fromUtf8(argument) + "[0])",
                         QWebEngineScript::ApplicationWorld);
}

void WebEngineBrowser::GoBack() {
  if (webPage) webPage->triggerAction(QWebEnginePage::Back);
}
void WebEngineBrowser::GoForward() {
  if (webPage) webPage->triggerAction(QWebEnginePage::Forward);
}
void WebEngineBrowser::Stop() {
  requested.reset();  // what the window stops stays stopped
  // The load ends here without a completion: a click that waited for it
  // goes with it, and later clicks wait for nothing.
  heldLink.reset();
  completedSerial = loadSerial;
  loads.ended();  // whatever the engine reports of it later
  if (webPage) webPage->triggerAction(QWebEnginePage::Stop);
}

bool WebEngineBrowser::newWindowRequested() {
  bool cancel = false;
  if (events) events->NewWindow2(cancel);
  return cancel;
}

bool WebEngineBrowser::navigationRequested(const QUrl& url, int type, bool isMainFrame) {
  if (!isMainFrame) return true;  // a frame belongs to the document in view
  const bool accepted = mayNavigate(url, type);
  if (accepted) {
    // Another document is on its way: what is still to come of the one in
    // view (its facts, a click waiting for its load) no longer counts. A
    // navigation held or refused leaves it in view, and its late reports
    // ("aborted") change nothing.
    ++loadSerial;
    heldLink.reset();
  }
  return accepted;
}

bool WebEngineBrowser::mayNavigate(const QUrl& url, int type) {
  // Redirects belong to a navigation already announced.
  if (type == QWebEnginePage::NavigationTypeRedirect) return true;
  if (!letThrough.isEmpty() && url == letThrough) {
    letThrough.clear();
    return true;
  }
  if (!events) return true;
  if (type == QWebEnginePage::NavigationTypeLinkClicked) {
    // Hold the link until its row is known; the click recorder has run by now.
    QPointer<WebEngineBrowser> self(this);
    const std::uint64_t serial = loadSerial;
    webPage->runJavaScript(QString::fromUtf8(kTakeClickedRow), QWebEngineScript::ApplicationWorld,
                           [self, url, serial](const QVariant& click) {
                             if (self) self->linkClicked(url, click, serial);
                           });
    return false;
  }
  activeRow.reset();
  bool cancel = false;
  events->BeforeNavigate2(reportedAddress(url), cancel);
  return !cancel;
}

void WebEngineBrowser::linkClicked(const QUrl& url, const QVariant& click, std::uint64_t serial) {
  const QVariantMap taken = click.toMap();
  const QString clickedIn = taken.value("document").toString();
  // A link clicked in a document whose load has not completed yet waits
  // for the completion: the window judges a link by the document it lies in.
  if (serial == loadSerial && completedSerial != loadSerial && !clickedIn.isEmpty() &&
      clickedIn != reportedDocument) {
    heldLink = HeldLink{url, taken.value("row"), clickedIn};
    return;
  }
  deliverLinkNavigation(url, taken.value("row"));
}

void WebEngineBrowser::deliverLinkNavigation(const QUrl& url, const QVariant& rowFacts) {
  if (!events || !webPage) return;
  activeRow = rowFromScript(rowFacts);
  bool cancel = false;
  events->BeforeNavigate2(reportedAddress(url), cancel);
  activeRow.reset();
  if (cancel) return;
  requestLoad(url, true);
}

void WebEngineBrowser::completeDocument(const QUrl& url, std::optional<DocumentFacts> facts,
                                        const QString& documentName) {
  loads.ended();
  requested.reset();
  document = std::move(facts);
  reportedDocument = documentName;
  completedSerial = loadSerial;
  announceCommands();
  if (events) events->DocumentComplete(reportedAddress(url));
  // A link clicked while this document loaded goes now (unless the
  // completion led the window elsewhere, which dropped it).
  if (heldLink && !reportedDocument.isEmpty() && heldLink->document == reportedDocument) {
    const HeldLink link = *std::exchange(heldLink, std::nullopt);
    deliverLinkNavigation(link.url, link.row);
  }
}

// The engine carries out the refusal of a held link navigation late: when
// the window's next load (the marked copy, after a quick markup) has begun by
// then, that load is dropped with it. A load the window asked for that ends
// "aborted" though nobody stopped it is therefore asked for once more.
void WebEngineBrowser::askAgainIfDropped(const QUrl& url) {
  if (!requested || requested->askedAgain || url != requested->url) return;
  const Request again = *requested;
  requestLoad(again.url, again.unannounced);
  requested->askedAgain = true;
}

void WebEngineBrowser::loadingChanged(const QWebEngineLoadingInfo& info) {
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      loads.started(info.url());
      announceCommands();
      return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      if (info.errorCode() == kAborted)
        loads.aborted(info.url());
      else
        loads.ended();
      announceCommands();
      if (info.errorCode() == kAborted) askAgainIfDropped(info.url());
      return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
      // A navigation dropped before it began (a held link, a cancel) leaves
      // the old document in view: no completion.
      if (info.errorCode() == kAborted) {
        loads.aborted(info.url());
        announceCommands();
        askAgainIfDropped(info.url());
        return;
      }
      // The control's error page stands for the document: nothing of the old
      // document may be taken for it.
      ++loadSerial;
      completeDocument(info.url(), DocumentFacts{}, QString());
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      break;
  }
  const QUrl url = info.url();
  const std::uint64_t serial = loadSerial;
  QPointer<WebEngineBrowser> self(this);
  webPage->runJavaScript(QString::fromUtf8(kDocumentFacts), QWebEngineScript::ApplicationWorld,
                         [self, serial, url](const QVariant& facts) {
                           if (!self || serial != self->loadSerial) return;
                           self->completeDocument(url, factsFromScript(facts),
                                                  facts.toMap().value("document").toString());
                         });
}

void WebEngineBrowser::announceCommands() {
  if (!events || !webPage) return;
  events->CommandStateChange(kCommandNavigateBack, webPage->history()->canGoBack());
  events->CommandStateChange(kCommandNavigateForward, webPage->history()->canGoForward());
  events->CommandStateChange(kCommandUpdate, true);
}

}  // namespace quistrel
