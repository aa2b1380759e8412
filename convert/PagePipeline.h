#pragma once
// Pages built ahead on a worker thread and handed over in order: the thread that writes
// the files never waits for a page to be built, and the worker never runs more than a
// ring of pages ahead, so memory stays small whatever the book's size.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace folian {

class PagePipeline {
 public:
  // Builds page `number` (from 0, in order) into `page`, which holds the last page built
  // in that place of the ring; whatever it throws is thrown again by Next in its turn.
  using Build = std::function<void(int number, std::string& page)>;

  // Starts building `pages` pages with a ring of `ring` buffers (at least 2).
  PagePipeline(int pages, Build build, std::size_t ring = 32);
  // Stops the worker, even midway, and joins it.
  ~PagePipeline();
  PagePipeline(const PagePipeline&) = delete;
  PagePipeline& operator=(const PagePipeline&) = delete;

  // The next page, valid until the next call; throws what building it threw. Only
  // `pages` calls may be made.
  std::string_view Next();

 private:
  void Work() noexcept;
  // With the mutex held: places of the ring taken by pages built and not yet done with
  // (the one handed over last included), and whether at least half the ring is free.
  int InUse() const noexcept { return built_ - taken_ + 1; }
  bool HalfFree() const noexcept { return InUse() <= static_cast<int>(ring_.size()) / 2; }

  // Fewer pages than this are built on the calling thread, in Next: a thread costs more.
  static constexpr int kThreadFrom = 4;

  const int pages_;
  const Build build_;
  std::vector<std::string> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int built_ = 0;  // pages ready, or the number of the page whose build failed
  int taken_ = 0;  // pages handed over by Next; the last of them is still in use
  bool stop_ = false;
  bool workerWaits_ = false;
  bool readerWaits_ = false;
  std::exception_ptr failure_;  // what building page `built_` threw
  std::thread worker_;          // last: it starts when everything else is ready
};

}  // namespace folian
