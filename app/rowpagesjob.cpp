#include "rowpagesjob.h"

#include <QMetaObject>

RowPagesJob::~RowPagesJob() { stop(); }

void RowPagesJob::start(const std::string& indexPath, Done done) {
  stop();
  indexPath_ = indexPath;
  progress_ = std::make_shared<RowPagesProgress>();
  const std::uint64_t generation = generation_;
  worker_ =
      std::thread([this, indexPath, progress = progress_, generation, done = std::move(done)] {
        std::string error;
        const bool written = writeRowPages(indexPath, error, progress.get());
        if (progress->stop) return;
        // The report goes to the GUI thread; a job destroyed by then drops it.
        QMetaObject::invokeMethod(
            this,
            [this, written, error, generation, done] {
              if (generation != generation_ || !worker_.joinable()) return;
              worker_.join();  // its last act was to post this report
              done(written, error);
            },
            Qt::QueuedConnection);
      });
}

void RowPagesJob::stop() {
  ++generation_;
  if (!worker_.joinable()) return;
  progress_->stop = true;
  worker_.join();
}
