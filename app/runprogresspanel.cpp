// The progress panel of a tabulation run, and the reading of the engine's
// output into lines for the output pane.
#include "runprogresspanel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cstring>

namespace {

// Drops an incomplete UTF-8 sequence from the end of `text`, so a line cut at
// the byte limit does not end in half a character.
void dropIncompleteCharacter(std::string& text) {
  std::size_t lead = text.size();
  while (lead > 0 && text.size() - lead < 3 &&
         (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
    --lead;
  }
  if (lead == 0) return;
  const auto first = static_cast<unsigned char>(text[lead - 1]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (length > 1 && text.size() - (lead - 1) < length) text.resize(lead - 1);
}

// Cuts `text` to the line limit and marks it as cut.
void cutOverlong(EngineLineBuffer& buffer) {
  buffer.partial.resize(kMaxEngineLineBytes);
  dropIncompleteCharacter(buffer.partial);
  buffer.overlong = true;
}

// One byte beyond the limit is kept for the CR of a CR LF that may follow, so
// a line of exactly the limit is not taken for a cut one.
void appendLimited(EngineLineBuffer& buffer, std::string_view bytes) {
  if (buffer.overlong) return;
  const std::size_t room = kMaxEngineLineBytes + 1 - buffer.partial.size();
  buffer.partial.append(bytes.substr(0, room));
  if (bytes.size() > room) cutOverlong(buffer);
}

// The finished line held in the buffer; the buffer starts a new line.
std::string finishLine(EngineLineBuffer& buffer) {
  if (!buffer.overlong && !buffer.partial.empty() && buffer.partial.back() == '\r') {
    buffer.partial.pop_back();
  }
  if (buffer.partial.size() > kMaxEngineLineBytes) cutOverlong(buffer);
  std::string line = std::move(buffer.partial);
  if (buffer.overlong) line += "\xE2\x80\xA6";  // an ellipsis marks the dropped rest
  buffer.partial.clear();
  buffer.overlong = false;
  return line;
}

}  // namespace

std::vector<std::string> splitEngineLines(EngineLineBuffer& buffer, std::string_view chunk) {
  std::vector<std::string> lines;
  while (!chunk.empty()) {
    const void* found = std::memchr(chunk.data(), '\n', chunk.size());
    if (!found) {
      appendLimited(buffer, chunk);
      break;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
    appendLimited(buffer, chunk.substr(0, length));
    std::string line = finishLine(buffer);
    if (!line.empty()) lines.push_back(std::move(line));
    chunk.remove_prefix(length + 1);
  }
  return lines;
}

std::optional<std::string> takeUnfinishedLine(EngineLineBuffer& buffer) {
  std::string line = finishLine(buffer);
  if (line.empty()) return std::nullopt;
  return line;
}

QString engineLineText(std::string_view line) {
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  for (QChar& c : text) {
    if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F) c = QChar::ReplacementCharacter;
  }
  return text;
}

RunProgressPanel::RunProgressPanel(QWidget* parent) : QDialog(parent) {
  setObjectName("PBarPanel");
  setWindowTitle("Progress Indicator");
  setWindowIcon(QIcon(":/images/run_progress.svg"));
  // A title bar without system menu and buttons; the frame stays sizeable.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(360, 120);
  QFont panelFont = font();
  panelFont.setPointSize(8);
  setFont(panelFont);
  QFont largeFont = panelFont;
  largeFont.setPointSize(10);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setGeometry(30, 20, 300, 20);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  btnStop = new QPushButton("Stop", this);
  btnStop->setObjectName("btnStop");
  btnStop->setGeometry(140, 56, 80, 30);
  btnStop->setFont(largeFont);
  btnStop->setAutoDefault(false);
  connect(btnStop, &QPushButton::clicked, this, &RunProgressPanel::requestStop);

  percentLabel = new QLabel("  0%", this);
  percentLabel->setObjectName("PrctCounter");
  percentLabel->setFont(largeFont);
  // Wide enough for "100%" in the desktop's font.
  const int width = std::max(25, percentLabel->fontMetrics().horizontalAdvance("100%") + 2);
  percentLabel->setGeometry(304, 64, width, 16);

  setTabOrder(ProgressBar, btnStop);
}

void RunProgressPanel::requestStop() { done(QDialog::Accepted); }

void RunProgressPanel::drawFrame(const QPixmap& picture) {
  frame = picture;
  update(QRect(260, 54, 32, 32));
}

void RunProgressPanel::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (frame.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(QRect(260, 54, 32, 32), frame);
}

void RunProgressPanel::keyPressEvent(QKeyEvent* event) {
  // Escape would end the modal showing as if the run had ended; only Stop
  // or the end of the run closes the panel.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void RunProgressPanel::closeEvent(QCloseEvent* event) {
  // Closing from the window frame is refused for the same reason; the
  // program's own close at the end of the run goes through.
  if (event->spontaneous()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
