// A browser control whose documents and clicks the test scripts: it records
// what the window asks of it and delivers the notifications the test chooses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/browser.h"

class ScriptedBrowser : public quistrel::BrowserControl {
 public:
  QWidget* widget() override { return nullptr; }
  void setEvents(quistrel::BrowserEvents* e) override { events = e; }
  void Navigate(const std::string& address) override { navigations.push_back(address); }
  void GoBack() override { ++backs; }
  void GoForward() override { ++forwards; }
  void Stop() override { ++stops; }
  bool Busy() const override { return busy; }
  void Unload() override {
    ++unloads;
    document.reset();
  }
  void ShowRow(const std::string& number) override { shownRows.push_back(number); }
  std::optional<quistrel::DocumentFacts> Document() const override { return document; }
  std::optional<quistrel::ClickedRow> ActiveElementRow() const override { return activeRow; }

  // A navigation the control is about to make (a link click when `row` is
  // given); returns the window's Cancel.
  bool navigate(const std::string& url, std::optional<quistrel::ClickedRow> row = std::nullopt) {
    activeRow = std::move(row);
    bool cancel = false;
    events->BeforeNavigate2(url, cancel);
    activeRow.reset();
    return cancel;
  }

  // A document completes with these facts (nullopt: no HTML document).
  void complete(const std::string& url, std::optional<quistrel::DocumentFacts> facts) {
    document = std::move(facts);
    events->DocumentComplete(url);
  }

  std::string lastNavigation() const {
    return navigations.empty() ? std::string() : navigations.back();
  }

  quistrel::BrowserEvents* events = nullptr;
  std::vector<std::string> navigations;
  std::vector<std::string> shownRows;
  std::optional<quistrel::DocumentFacts> document;
  std::optional<quistrel::ClickedRow> activeRow;
  bool busy = false;
  int backs = 0;
  int forwards = 0;
  int stops = 0;
  int unloads = 0;
};

// A word row of an index page: number, item, frequency, text links.
inline quistrel::ClickedRow wordRow(const std::string& item, const std::string& className = "") {
  return quistrel::ClickedRow{className, std::vector<std::string>{"1", item, "3", "a.txt 3"}};
}
