#pragma once
// Pages built ahead on a worker thread and handed over in order: the thread that writes
// the files never waits for a page to be built, and the worker never runs more than a
// ring of pages ahead, so memory stays small whatever the book's size.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace folian {

// The order of a pipeline: which place of the ring the worker builds in, and when each
// page may be handed over; the pages themselves are PagePipeline's.
class PipelineOrder {
 public:
  // Builds page `number` (from 0, in order) in place `place` of the ring; `ahead` pages
  // were built and not yet handed over when it began.
  using Build = std::function<void(int number, std::size_t place, int ahead)>;

  // Starts building `pages` pages in a ring of `ring` places (at least 2).
  PipelineOrder(int pages, std::size_t ring, Build build);
  // Stops the worker, even midway, and joins it.
  ~PipelineOrder();
  PipelineOrder(const PipelineOrder&) = delete;
  PipelineOrder& operator=(const PipelineOrder&) = delete;

  // The place of the next page once it is built; throws what building it threw.
  std::size_t Next();
  // Calls `each` with the place of every page built and not yet handed over, which the
  // worker leaves alone meanwhile; returns how many calls returned true. A page the
  // worker is building is waited for and counted among them, so that whatever the
  // caller changed before the call (a flag the build reads) holds for every page after.
  int ForEachReady(const std::function<bool(std::size_t place)>& each);

 private:
  void Work() noexcept;
  // With the mutex held: places of the ring taken by pages built and not yet done with
  // (the one handed over last included), and whether at least half the ring is free.
  int InUse() const noexcept { return built_ - taken_ + 1; }
  bool HalfFree() const noexcept { return InUse() <= ring_ / 2; }

  // Fewer pages than this are built on the calling thread, in Next: a thread costs more.
  static constexpr int kThreadFrom = 4;

  const int pages_;
  const int ring_;
  const Build build_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int built_ = 0;  // pages ready, or the number of the page whose build failed
  int taken_ = 0;  // pages handed over by Next; the last of them is still in use
  bool stop_ = false;
  bool building_ = false;  // the worker is inside build_
  bool workerWaits_ = false;
  bool readerWaits_ = false;
  int readerWants_ = 0;         // the reader, waiting, is woken when this many pages are built
  bool waitsForBuild_ = false;  // or, in ForEachReady, when the page being built is done
  std::exception_ptr failure_;  // what building page `built_` threw
  std::thread worker_;          // last: it starts when everything else is ready
};

template <class Page>
class PagePipeline {
 public:
  // Builds page `number` (from 0, in order) into `page`, which holds the last page built
  // in that place of the ring; whatever it throws is thrown again by Next in its turn.
  // `ahead` pages were ready and not yet handed over when it began (0 without a worker):
  // how far the worker is ahead of the reader, for sharing work between them.
  using Build = std::function<void(int number, Page& page, int ahead)>;

  PagePipeline(int pages, Build build, std::size_t ring = 32)
      : ring_(ring < 2 ? 2 : ring),
        build_(std::move(build)),
        order_(pages, ring_.size(),
               [this](int number, std::size_t place, int ahead) { build_(number, ring_[place], ahead); }) {}

  // The next page, the pipeline's until the next call; throws what building it threw.
  // Only `pages` calls may be made.
  Page& Next() { return ring_[order_.Next()]; }
  // Calls `each` with every page built ahead and not yet handed over (not the one that
  // Next gave last), the one being built included once it is done; returns how many
  // calls returned true.
  int ForEachReady(const std::function<bool(Page& page)>& each) {
    return order_.ForEachReady([&](std::size_t place) { return each(ring_[place]); });
  }

 private:
  std::vector<Page> ring_;
  const Build build_;
  PipelineOrder order_;  // last: its worker stops before the ring goes
};

}  // namespace folian
