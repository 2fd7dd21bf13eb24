// The browser control as the results window sees it: navigation, a few facts
// about the document in view, and five notifications. The window's logic talks
// only to this interface; the program uses the Qt WebEngine implementation
// (browser_webengine.h) and tests use a scripted one.
//
// Addresses. A local file is reported as its plain path ("/tmp/a.htm"); any
// other address (the control's own pages, data:, blocked remote addresses) is
// reported as its full text, which never begins with "/". Navigate takes an
// address as the window stores it ("file:///tmp/a.htm#ZB_1").
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace quistrel {

// The row around a clicked link: the link's parent's parent.
struct ClickedRow {
  std::string className;
  // The row's cells' rendered texts; nullopt when the element is not a table
  // row (it has no cells collection).
  std::optional<std::vector<std::string>> cells;
};

// What the window reads of a completed document.
struct DocumentFacts {
  std::string title;
  std::vector<std::string> spanIds;  // the ids of all SPAN elements, in document order
};

// The five notifications. Each handler runs on the GUI thread.
class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;
  // Before each navigation of the top document; cancel drops it.
  virtual void BeforeNavigate2(const std::string& url, bool& cancel) = 0;
  // A document (or the control's error page for it) has completed.
  virtual void DocumentComplete(const std::string& url) = 0;
  // A link or script asks for a new window; cancel refuses it.
  virtual void NewWindow2(bool& cancel) = 0;
  // -1 update commands, 1 navigate forward, 2 navigate back.
  virtual void CommandStateChange(int command, bool enable) = 0;
  virtual void StatusTextChange(const std::string& text) = 0;
};

inline constexpr int kCommandUpdate = -1;
inline constexpr int kCommandNavigateForward = 1;
inline constexpr int kCommandNavigateBack = 2;

class BrowserControl {
 public:
  virtual ~BrowserControl() = default;

  // The widget that shows the documents (null for a control without one).
  virtual QWidget* widget() = 0;
  virtual void setEvents(BrowserEvents* events) = 0;

  virtual void Navigate(const std::string& address) = 0;
  // Both throw nothing; an empty history is simply ignored.
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Stop() = 0;
  virtual bool Busy() const = 0;
  // Drops the document in view and frees what showing it took (the page and
  // its renderer); the next Navigate loads afresh, with an empty history.
  virtual void Unload() = 0;

  // Brings the row of the document's tables whose first cell reads `number`
  // into view and sets it off from the others; nothing when there is none.
  virtual void ShowRow(const std::string& number) = 0;

  // The document of the last completion; nullopt when it offers none.
  virtual std::optional<DocumentFacts> Document() const = 0;
  // The row of the link whose activation is being reported by BeforeNavigate2;
  // nullopt outside such a notification or when the link has no grandparent.
  virtual std::optional<ClickedRow> ActiveElementRow() const = 0;
};

}  // namespace quistrel
