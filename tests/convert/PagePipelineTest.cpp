#include "PagePipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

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

}  // namespace
}  // namespace folian
