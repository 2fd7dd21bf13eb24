// The concordance of an item in a window of its own: one line for each
// occurrence in the run's texts, the left context, the item and the right
// context in columns so that the items stand one under another, and the
// text's label. A worker thread reads the texts; its lines are shown as they
// come, the first screen at once. A click on a line asks for that text
// marked with that occurrence current.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/concordance/concordance.h"

class QLabel;
class QTableView;
class QTimer;

// The texts and word rules of the project file at `projectPath` (the run's
// copy): the reason when it cannot be read or holds no input text.
struct ConcordanceSource {
  std::vector<std::string> texts;
  quistrel::Options options;
};
std::optional<ConcordanceSource> readConcordanceSource(const std::string& projectPath,
                                                       std::string& error);

// "T3 name.txt": the label the index's legend gives the text, and its name.
QString textLabel(const std::vector<std::string>& texts, std::size_t text);

// The items whose occurrences make up an index row's concordance: its item,
// or, counted by dictionary form, the forms seen in its cell of forms
// ("дом 3, дома 2, стали 1 (or сталь)").
std::vector<std::string> rowItems(const std::vector<std::string>& cells,
                                  const quistrel::Options& options);

enum class ConcordanceOrder { Text, Left, Right };

class ConcordanceModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { TextColumn, LeftColumn, ItemColumn, RightColumn, ColumnCount };

  explicit ConcordanceModel(std::vector<std::string> texts, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void append(std::vector<quistrel::concordance::Line> lines);
  void sortBy(ConcordanceOrder order);
  ConcordanceOrder order() const { return order_; }
  const quistrel::concordance::Line& lineAt(int row) const { return rows_[row].line; }
  const std::string& textOf(int row) const { return texts_[rows_[row].line.text]; }

 private:
  struct Row {
    quistrel::concordance::Line line;
    std::string leftKey, rightKey;
    std::size_t arrival;
  };
  bool before(const Row& a, const Row& b) const;

  std::vector<std::string> texts_;
  std::vector<Row> rows_;
  ConcordanceOrder order_ = ConcordanceOrder::Text;
};

class ConcordanceView : public QWidget {
  Q_OBJECT
 public:
  // Starts reading at once: the occurrences of any of `items` (the index's
  // item, or the forms seen of a dictionary form), under the title `item`.
  // With `formsOfText` (one list for each text), a text shows only the
  // occurrences of its own list's forms: those counted under the item there.
  ConcordanceView(const std::string& item, const std::vector<std::string>& items,
                  const ConcordanceSource& source, QWidget* parent = nullptr,
                  std::vector<std::vector<std::string>> formsOfText = {});
  ~ConcordanceView() override;

  void sortBy(ConcordanceOrder order);
  bool finished() const { return finished_; }
  // Opens line `row` (in the order shown): emits occurrenceChosen.
  void chooseLine(int row);

  ConcordanceModel* model = nullptr;
  QTableView* table = nullptr;
  QLabel* statusLabel = nullptr;

 signals:
  // `item`: the occurrence as its text has it; `anchor`: the number of its
  // anchor in the copy the markup tool marks for that item.
  void occurrenceChosen(const std::string& path, const std::string& item, int anchor);

 private:
  void startFinding(const std::vector<std::string>& items, const ConcordanceSource& source,
                    std::vector<std::vector<std::string>> formsOfText);
  void takeArrivedLines();
  void showStatus();

  quistrel::Options options_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards the three below
  std::vector<quistrel::concordance::Line> arrived_;
  std::vector<std::string> unread_;  // "path: reason" of each text that could not be read
  bool workerDone_ = false;
  bool finished_ = false;
  QTimer* poll_ = nullptr;
};
