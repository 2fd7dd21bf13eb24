/*
 * Reads a run's texts and options, finds the occurrences of an item on a worker thread, and shows
 * them in a sortable table window. The worker pushes lines and read errors into buffers guarded by
 * mutex_, and a GUI-thread timer swaps those buffers out every kPollMs and hands the lines to
 * ConcordanceModel. The model keeps its rows in the current order at all times, so each batch is
 * merged into place rather than resorting everything. The destructor sets stop_ and joins the
 * worker before any member it touches is destroyed. A click turns a row into an anchor number and
 * emits occurrenceChosen.
 */
#include "concordanceview.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "core/engine/indexwriter.h"
#include "core/engine/lemmas.h"
#include "core/engine/projectrun.h"
#include "core/engine/wordchars.h"

namespace {

constexpr int kPollMs = 40;  // how often arrived lines are taken into view

using quistrel::concordance::Line;

// Keeps a line only when its item is in the list for the line's own text, with the item lowered
// first when options.IgnoreCase is set. A text index past the end of formsOfText keeps none of
// that text's lines.
bool isFormOfText(const Line& line, const quistrel::Options& options,
                  const std::vector<std::vector<std::string>>& formsOfText) {
  if (line.text >= formsOfText.size()) return false;
  std::string form;
  if (options.IgnoreCase)
    quistrel::engine::appendLowerCase(form, line.item);
  else
    form = line.item;
  const std::vector<std::string>& forms = formsOfText[line.text];
  return std::find(forms.begin(), forms.end(), form) != forms.end();
}

}  // namespace

// texts[text] must exist. Only the file name of the path is shown, numbered from one, so
// "/a/b/c.txt" at index 2 gives "T3 c.txt".
QString textLabel(const std::vector<std::string>& texts, std::size_t text) {
  return QString("T%1 %2").arg(text + 1).arg(
      QString::fromStdString(std::filesystem::path(texts[text]).filename().string()));
}

// An error from readRunRequest is passed on as that call set it. A request with no input files is
// refused here, so every source returned holds at least one text.
std::optional<ConcordanceSource> readConcordanceSource(const std::string& projectPath,
                                                       std::string& error) {
  const auto request = quistrel::engine::readRunRequest(projectPath, error);
  if (!request) return std::nullopt;
  ConcordanceSource source{request->inputFiles, request->options};
  if (source.texts.empty()) {
    error = "the project holds no input text";
    return std::nullopt;
  }
  return source;
}

// Cell 1 holds the item and cell 3 the forms. Unless counting is by dictionary form and the row
// has a fourth cell, the item alone is returned; cells.at throws when there are fewer than two
// cells. A forms cell that yields no forms also falls back to the item.
std::vector<std::string> rowItems(const std::vector<std::string>& cells,
                                  const quistrel::Options& options) {
  constexpr std::size_t kItemCell = 1, kFormsCell = 3;
  if (!quistrel::engine::countsByDictionaryForm(options) || cells.size() <= kFormsCell)
    return {cells.at(kItemCell)};
  std::vector<std::string> forms = quistrel::engine::formsInCell(cells[kFormsCell]);
  if (forms.empty()) forms.push_back(cells[kItemCell]);
  return forms;
}

// Lines refer to their text by index into texts_, which gives both the label and the tooltip path.
ConcordanceModel::ConcordanceModel(std::vector<std::string> texts, QObject* parent)
    : QAbstractTableModel(parent), texts_(std::move(texts)) {}

// The table is flat: any valid parent has no children, which is what Qt's table views expect of a
// table model.
int ConcordanceModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ConcordanceModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

// Every role is answered from the row's stored Line, and texts_[line.text] must exist for each
// row. Unhandled roles and columns give an empty QVariant.
QVariant ConcordanceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Line& line = rows_[index.row()].line;
  const std::string& path = texts_[line.text];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case TextColumn:
        return textLabel(texts_, line.text);
      case LeftColumn:
        return QString::fromStdString(line.left);
      case ItemColumn:
        return QString::fromStdString(line.item);
      case RightColumn:
        return QString::fromStdString(line.right);
    }
  }
  // The left context is right-aligned, so its last word meets the item column on every row and the
  // items stand one under another.
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(index.column() == LeftColumn ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
  if (role == Qt::ToolTipRole)
    return QString("%1, word %2").arg(QString::fromStdString(path)).arg(line.position);
  if (role == Qt::FontRole && index.column() == ItemColumn) {
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  return {};
}

QVariant ConcordanceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case TextColumn:
      return QStringLiteral("Text");
    case LeftColumn:
      return QStringLiteral("Left context");
    case ItemColumn:
      return QStringLiteral("Item");
    case RightColumn:
      return QStringLiteral("Right context");
  }
  return {};
}

// Rows are ordered by the current key, and arrival breaks ties, so equal keys keep the order in
// which the worker found them. Text order is arrival alone. Because each row's arrival is unique,
// this is a strict total order, as std::sort and std::inplace_merge require.
bool ConcordanceModel::before(const Row& a, const Row& b) const {
  switch (order_) {
    case ConcordanceOrder::Left:
      if (a.leftKey != b.leftKey) return a.leftKey < b.leftKey;
      break;
    case ConcordanceOrder::Right:
      if (a.rightKey != b.rightKey) return a.rightKey < b.rightKey;
      break;
    case ConcordanceOrder::Text:
      break;
  }
  return a.arrival < b.arrival;
}

// The sort keys are computed once per line here rather than in every comparison. Arrival numbers
// continue from the rows already held: with 10 rows and 3 new lines, the new ones get 10, 11 and
// 12.
void ConcordanceModel::append(std::vector<Line> lines) {
  if (lines.empty()) return;
  std::vector<Row> added;
  added.reserve(lines.size());
  for (Line& line : lines) {
    Row row{std::move(line), {}, {}, 0};
    row.leftKey = quistrel::concordance::leftSortKey(row.line.left);
    row.rightKey = quistrel::concordance::rightSortKey(row.line.right);
    row.arrival = rows_.size() + added.size();
    added.push_back(std::move(row));
  }
  // In text order, new rows always belong at the end, so an insert notice is enough and keeps the
  // selection and the scroll place. In a sorted order they may land anywhere, so the whole model
  // is reset.
  if (order_ == ConcordanceOrder::Text) {
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    std::move(added.begin(), added.end(), std::back_inserter(rows_));
    endInsertRows();
    return;
  }
  // In a sorted view the new lines take their places among the others.
  beginResetModel();
  // rows_ is already in before() order, so the batch is sorted on its own and then merged. With n
  // rows held and k new ones, this costs about k log k plus n+k comparisons instead of a full
  // resort.
  const auto less = [this](const Row& a, const Row& b) { return before(a, b); };
  std::sort(added.begin(), added.end(), less);
  const std::size_t middle = rows_.size();
  std::move(added.begin(), added.end(), std::back_inserter(rows_));
  std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(middle),
                     rows_.end(), less);
  endResetModel();
}

// Every row is resorted under the new order. Since arrival breaks ties, going back to Text
// restores the found order exactly.
void ConcordanceModel::sortBy(ConcordanceOrder order) {
  beginResetModel();
  order_ = order;
  std::sort(rows_.begin(), rows_.end(),
            [this](const Row& a, const Row& b) { return before(a, b); });
  endResetModel();
}

ConcordanceView::ConcordanceView(const std::string& item, const std::vector<std::string>& items,
                                 const ConcordanceSource& source, QWidget* parent,
                                 std::vector<std::vector<std::string>> formsOfText)
    : QWidget(parent, Qt::Window), options_(source.options) {
  setObjectName("concordanceView");
  // Closing the window deletes it, which runs the destructor that stops and joins the worker.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString("Concordance: %1").arg(QString::fromStdString(item)));
  resize(820, 480);

  auto* layout = new QVBoxLayout(this);
  model = new ConcordanceModel(source.texts, this);
  table = new QTableView(this);
  table->setObjectName("concordanceLines");
  table->setModel(model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  table->setWordWrap(false);
  // Contexts are cut at the side away from the item, never at the item.
  table->setTextElideMode(Qt::ElideNone);
  table->verticalHeader()->hide();
  // Rows are one line of text high plus 4 pixels, since word wrap is off.
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
  QHeaderView* header = table->horizontalHeader();
  header->setSectionResizeMode(ConcordanceModel::LeftColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(ConcordanceModel::RightColumn, QHeaderView::Stretch);
  // As wide as the item (letter case and forms aside), without measuring every line.
  QFont bold = table->font();
  bold.setBold(true);
  // The text column as wide as its longest label (the texts are known before any line).
  int labels = 0;
  for (int t = 0; t < static_cast<int>(source.texts.size()); ++t)
    labels = std::max(labels, table->fontMetrics().horizontalAdvance(textLabel(source.texts, t)));
  // The text column is capped at 280 pixels: a label 400 pixels wide gets 280, and one 100 pixels
  // wide gets 116.
  header->resizeSection(ConcordanceModel::TextColumn, std::min(labels + 16, 280));
  header->setSectionResizeMode(ConcordanceModel::ItemColumn, QHeaderView::Interactive);
  // The item column is a quarter wider than the bold item, plus 16 pixels: an item 80 pixels wide
  // gives 116. It stays Interactive, so longer forms can be widened by hand.
  header->resizeSection(
      ConcordanceModel::ItemColumn,
      QFontMetrics(bold).horizontalAdvance(QString::fromStdString(item)) * 5 / 4 + 16);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // At first no column shows an indicator, which matches the model's starting Text order.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  // A click on the left or right context sorts by it. A click on any other column goes back to
  // text order.
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    if (column == ConcordanceModel::LeftColumn)
      sortBy(ConcordanceOrder::Left);
    else if (column == ConcordanceModel::RightColumn)
      sortBy(ConcordanceOrder::Right);
    else
      sortBy(ConcordanceOrder::Text);
  });
  // There is no proxy model, so the clicked row is the model row chooseLine expects.
  connect(table, &QTableView::clicked, this,
          [this](const QModelIndex& index) { chooseLine(index.row()); });
  layout->addWidget(table, 1);
  statusLabel = new QLabel(this);
  statusLabel->setObjectName("concordanceStatus");
  // Plain text keeps paths and reasons that contain '<' from being read as markup.
  statusLabel->setTextFormat(Qt::PlainText);
  layout->addWidget(statusLabel);

  // The timer runs on the GUI thread, so the model is only ever changed there.
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &ConcordanceView::takeArrivedLines);
  poll_->start();

  showStatus();
  // The worker starts last, after the model, the labels and the timer it feeds have all been set
  // up.
  startFinding(items, source, std::move(formsOfText));
}

// The lines are found on a thread of their own and taken in by the timer.
void ConcordanceView::startFinding(const std::vector<std::string>& items,
                                   const ConcordanceSource& source,
                                   std::vector<std::vector<std::string>> formsOfText) {
  quistrel::concordance::Query query;
  query.items = items;
  query.options = source.options;
  // The lambda captures the query, the texts and the form lists by value, so the thread reads
  // nothing of the caller's. It shares only stop_ and the members guarded by mutex_.
  worker_ = std::thread([this, query, texts = source.texts, formsOfText = std::move(formsOfText)] {
    quistrel::concordance::findOccurrences(
        texts, query,
        [this, &query, &formsOfText](const Line& line) {
          // A skipped line takes no lock, but it still returns the negated stop_, as a kept line
          // does, so a stop request is answered on either path.
          if (!formsOfText.empty() && !isFormOfText(line, query.options, formsOfText))
            return !stop_.load();
          // The timer swaps out the whole buffer in one short lock, so the worker waits on it only
          // briefly.
          std::lock_guard lock(mutex_);
          arrived_.push_back(line);
          return !stop_.load();
        },
        [this, &texts](const quistrel::concordance::TextDone& done) {
          // Texts read without error add nothing. A failure is kept as "path: reason" for the
          // status line and its tooltip.
          if (done.error.empty()) return;
          std::lock_guard lock(mutex_);
          unread_.push_back(texts[done.text] + ": " + done.error);
        });
    // workerDone_ is set under the same lock after the last line was pushed. When the timer reads
    // it as true, the same swap has already taken every remaining line, so finishing loses none.
    std::lock_guard lock(mutex_);
    workerDone_ = true;
  });
}

// stop_ is set before the join, so the line callbacks answer stop from their next line on. The
// join has to finish before the mutex, the buffers and the model are destroyed.
ConcordanceView::~ConcordanceView() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

// Only the swap and the done flag are taken under the lock. The model is updated outside it, on
// the GUI thread.
void ConcordanceView::takeArrivedLines() {
  std::vector<Line> lines;
  bool done = false;
  {
    std::lock_guard lock(mutex_);
    lines.swap(arrived_);
    done = workerDone_;
  }
  model->append(std::move(lines));
  // The timer stops once the worker is done, and finished_ makes the status final.
  if (done) {
    finished_ = true;
    poll_->stop();
  }
  showStatus();
}

// The count is the model's rows, so lines still waiting in arrived_ are not counted yet; an
// example is "120 lines, reading the texts…; 2 texts could not be read". The tooltip, one reason
// per line, is set only after some text has failed.
void ConcordanceView::showStatus() {
  QString text = QString("%1 lines").arg(model->rowCount());
  if (!finished_) text += ", reading the texts…";
  std::lock_guard lock(mutex_);
  if (!unread_.empty()) {
    text += QString("; %1 texts could not be read").arg(unread_.size());
    QStringList reasons;
    for (const std::string& reason : unread_) reasons << QString::fromStdString(reason);
    statusLabel->setToolTip(reasons.join('\n'));
  }
  statusLabel->setText(text);
}

// The indicator follows the model's order. Text order has no column of its own, so it gets -1,
// which shows no indicator.
void ConcordanceView::sortBy(ConcordanceOrder order) {
  model->sortBy(order);
  const int column = order == ConcordanceOrder::Left    ? ConcordanceModel::LeftColumn
                     : order == ConcordanceOrder::Right ? ConcordanceModel::RightColumn
                                                        : -1;
  table->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
}

void ConcordanceView::chooseLine(int row) {
  // Rows outside the model are ignored.
  if (row < 0 || row >= model->rowCount()) return;
  const Line& line = model->lineAt(row);
  // The occurrence as its text has it is what the markup tool marks (for a
  // dictionary form, that one form); the copy's anchors number its matches.
  std::uint64_t anchor =
      quistrel::concordance::markNumber(model->textOf(row), options_, line.item, line.begin);
  // A zero from markNumber is taken as no anchor, and the line's own occurrence number is used in
  // its place.
  if (anchor == 0) anchor = line.occurrence;
  emit occurrenceChosen(model->textOf(row), line.item, static_cast<int>(anchor));
}
