#include "PagePipeline.h"

#include <algorithm>

#include "Exceptions.h"
#include "Os.h"

namespace folian {

PipelineOrder::PipelineOrder(int pages, std::size_t ring, Build build)
    : pages_(pages), ring_(static_cast<int>(ring < 2 ? 2 : ring)), build_(std::move(build)) {
  if (pages_ >= kThreadFrom && std::thread::hardware_concurrency() != 1)
    worker_ = StartThread<std::thread>(&PipelineOrder::Work, this);
}

PipelineOrder::~PipelineOrder() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void PipelineOrder::Work() noexcept {
  os::TakeNoStopsOnThisThread();
  for (int number = 0; number < pages_; ++number) {
    int ahead;
    {
      // A place is free once the reader has moved past the page that held it. Woken
      // only when half the ring is free: a wake-up for every page costs more than it saves.
      std::unique_lock lock(mutex_);
      if (InUse() >= ring_) {
        workerWaits_ = true;
        changed_.wait(lock, [&] { return stop_ || HalfFree(); });
        workerWaits_ = false;
      }
      if (stop_) return;
      ahead = built_ - taken_;
      building_ = true;
    }
    std::exception_ptr failure;
    try {
      build_(number, static_cast<std::size_t>(number % ring_), ahead);
    } catch (...) {
      failure = std::current_exception();
    }
    bool wake;
    {
      const std::lock_guard lock(mutex_);
      failure_ = failure;
      built_ = failure ? number : number + 1;
      wake = readerWaits_ && (failure || built_ >= readerWants_ || waitsForBuild_);
      building_ = false;
    }
    if (wake) changed_.notify_all();
    if (failure) return;
  }
}

std::size_t PipelineOrder::Next() {
  const int number = taken_;
  if (!worker_.joinable()) {  // a book too small to pay for a thread
    ++taken_;
    build_(number, 0, 0);
    return 0;
  }
  {
    std::unique_lock lock(mutex_);
    ++taken_;  // the page handed over last is done with: its place may be built again
    if (workerWaits_ && HalfFree()) changed_.notify_all();
    if (built_ <= number && !failure_) {
      // Woken once a batch of pages is ready (or the last): a wake-up for every page
      // would cost the worker more than the reader gains.
      readerWants_ = std::min(number + std::max(ring_ / 2, 1), pages_);
      readerWaits_ = true;
      changed_.wait(lock, [&] { return built_ >= readerWants_ || failure_; });
      readerWaits_ = false;
    }
    if (built_ <= number) std::rethrow_exception(failure_);
  }
  return static_cast<std::size_t>(number % ring_);
}

int PipelineOrder::ForEachReady(const std::function<bool(std::size_t place)>& each) {
  std::unique_lock lock(mutex_);
  if (building_) {
    readerWaits_ = waitsForBuild_ = true;
    changed_.wait(lock, [&] { return !building_; });
    readerWaits_ = waitsForBuild_ = false;
  }
  int count = 0;
  for (int number = taken_; number < built_; ++number) count += each(static_cast<std::size_t>(number % ring_)) ? 1 : 0;
  return count;
}

}  // namespace folian
