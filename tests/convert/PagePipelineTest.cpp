#include "PagePipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace folian {
namespace {

std::string PageText(int number) { return "page " + std::to_string(number) + std::string(number % 7, '.'); }

// Every page in order and intact while it is in use, the worker never more than a ring
// ahead of the reader, for books with and without a thread and rings down to two.
TEST(PagePipeline, HandsOverEveryPageInOrderAndIntact) {
  for (const int pages : {0, 1, 3, 4, 5, 100, 2000}) {
    for (const std::size_t ring : {2u, 3u, 32u}) {
      std::atomic<int> reading{0};
      std::atomic<int> furthestAhead{0};
      PagePipeline<std::string> pipeline(
          pages,
          [&](int number, std::string& page, int) {
            const int ahead = number - reading.load();
            if (ahead > furthestAhead.load()) furthestAhead = ahead;
            page = PageText(number);
          },
          ring);
      for (int i = 0; i < pages; ++i) {
        const std::string_view page = pipeline.Next();
        reading = i;
        ASSERT_EQ(page, PageText(i)) << pages << " pages, ring " << ring;
        std::this_thread::yield();  // the worker runs meanwhile; the page must not change
        ASSERT_EQ(page, PageText(i)) << pages << " pages, ring " << ring;
      }
      EXPECT_LE(furthestAhead.load(), static_cast<int>(ring)) << pages << " pages, ring " << ring;
    }
  }
}

TEST(PagePipeline, AFailureComesInItsTurnAfterThePagesBeforeIt) {
  for (const int pages : {3, 50}) {
    PagePipeline<std::string> pipeline(pages, [](int number, std::string& page, int) {
      if (number == 2) throw std::runtime_error("page 2 failed");
      page = PageText(number);
    });
    EXPECT_EQ(pipeline.Next(), PageText(0));
    EXPECT_EQ(pipeline.Next(), PageText(1));
    try {
      pipeline.Next();
      ADD_FAILURE() << "no failure at page 2 of " << pages;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "page 2 failed");
    }
  }
}

TEST(PagePipeline, StoppedMidwayItStopsBuilding) {
  std::atomic<int> built{0};
  {
    PagePipeline<std::string> pipeline(
        1'000'000,
        [&](int number, std::string& page, int) {
          ++built;
          page = PageText(number);
        },
        8);
    pipeline.Next();
    pipeline.Next();
  }
  EXPECT_LE(built.load(), 2 + 8);
}

// A flag that the build reads at its start, cleared while the worker is inside a page:
// the pages handed to ForEachReady include that page, once built, so that every page
// handed over after the call sees the flag cleared or was given up in it (as a run gives
// up the files made ahead when the disk fills).
TEST(PagePipeline, PagesReadyIncludeTheOneBeingBuilt) {
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false, asked = false;
  std::atomic<bool> makeFiles{true};
  PagePipeline<int> pipeline(
      100,
      [&](int number, int& page, int) {
        page = makeFiles.load() ? 1 : 0;
        if (number != 2) return;
        // Held inside page 2 until the reader is about to ask.
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return asked; });
      },
      4);
  EXPECT_EQ(pipeline.Next(), 1);
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inside; });
    makeFiles = false;
    asked = true;
    changed.notify_all();
  }
  const int givenUp = pipeline.ForEachReady([](int& page) { return std::exchange(page, 0) == 1; });
  EXPECT_EQ(givenUp, 2);  // pages 1 and 2
  for (int i = 1; i < 100; ++i) ASSERT_EQ(pipeline.Next(), 0) << "page " << i;
}

}  // namespace
}  // namespace folian
