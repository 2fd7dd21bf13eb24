// The progress panel of a tabulation run, and the reading of the engine's
// output into lines for the output pane.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

// Engine output arrives in chunks that may end inside a line; the unfinished
// line waits here for the next chunk.
struct EngineLineBuffer {
  std::string partial;
  bool overlong = false;  // the unfinished line was cut at kMaxEngineLineBytes
};

// Most bytes kept of one line, so a line without an end cannot grow without
// bound; the rest of such a line is dropped and the kept part marked.
inline constexpr std::size_t kMaxEngineLineBytes = 64 * 1024;

// The complete lines that `chunk` finishes, without their line ends (LF or
// CR LF, which may itself be split across chunks); empty lines are dropped.
std::vector<std::string> splitEngineLines(EngineLineBuffer& buffer, std::string_view chunk);

// The unfinished line as a last line once no more output can come; nothing
// when it is empty.
std::optional<std::string> takeUnfinishedLine(EngineLineBuffer& buffer);

// A line of the engine that reports one finished text.
inline bool isProgressLine(std::string_view line) {
  return !line.empty() && (line.front() == '+' || line.front() == '-');
}

// The line as shown in the output pane: invalid UTF-8 and control characters
// (other than tabs) become replacement characters.
QString engineLineText(std::string_view line);

class RunProgressPanel : public QDialog {
  Q_OBJECT
 public:
  explicit RunProgressPanel(QWidget* parent = nullptr);

  // Ends the modal showing with the result OK: the user wants the run stopped.
  void requestStop();
  // Draws `frame` (32 x 32) at 260, 54 of the client area.
  void drawFrame(const QPixmap& frame);
  const QPixmap& shownFrame() const { return frame; }

  QProgressBar* ProgressBar = nullptr;
  QPushButton* btnStop = nullptr;
  QLabel* percentLabel = nullptr;

  // The run's output between reads.
  EngineLineBuffer engineOutput;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPixmap frame;
};
