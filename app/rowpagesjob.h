// Writes the pages of an index's rows' texts (see writeRowPages) on a thread
// of its own: for a large index that takes seconds, and the window stays
// responsive meanwhile.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "indexrows.h"

class RowPagesJob : public QObject {
  Q_OBJECT
 public:
  // On the GUI thread once the pages are written, or could not be.
  using Done = std::function<void(bool written, const std::string& error)>;

  RowPagesJob() = default;
  ~RowPagesJob() override;  // stops the writing and waits for it
  RowPagesJob(const RowPagesJob&) = delete;
  RowPagesJob& operator=(const RowPagesJob&) = delete;

  // Starts writing the pages of `indexPath`, stopping a writing under way.
  void start(const std::string& indexPath, Done done);
  // Stops the writing under way and waits for it: none of its pages goes in
  // place, and its Done is never called.
  void stop();

  bool running() const { return worker_.joinable(); }
  const std::string& indexPath() const { return indexPath_; }
  // Rows written so far, and in all (0 until the list is read).
  std::uint64_t rowsDone() const { return progress_ ? progress_->rowsDone.load() : 0; }
  std::uint64_t rows() const { return progress_ ? progress_->rows.load() : 0; }

 private:
  std::thread worker_;
  std::shared_ptr<RowPagesProgress> progress_;
  std::string indexPath_;
  std::uint64_t generation_ = 0;  // which writing a report belongs to
};
