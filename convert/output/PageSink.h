#pragma once
// Where a run's pages go, in order: the run hands them over and knows no file name.
// FolderSink writes a file a page into a folder; BookFileSink writes the whole book as
// one file, as a format of OutputKind::OneFile makes it.
#include <functional>
#include <string>
#include <string_view>

#include "Os.h"

namespace folian {

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Before each page, in order: its folder checked where it is a new one.
  virtual void StartPage() = 0;
  // Page `number`, built; `note` is what the contents show of it; `ahead` is a file made
  // ahead for it (os::UnnamedFile), and `giveUpAhead` lets go of those made for later
  // pages where the disk is full and says how many.
  virtual void WritePage(int number, std::string_view bytes, std::string_view note, os::UnnamedFile& ahead,
                         const std::function<int()>& giveUpAhead) = 0;
  // After the last page: what the sink writes last, and the names given.
  virtual void Finish() = 0;
  // Whether files for pages may be made ahead of their turn, and in which folder (a path;
  // empty for none): for the worker that builds the pages, which keeps `copy` and the
  // count of changes `seen` it holds.
  virtual void FolderForFilesAhead(std::string& copy, unsigned& seen) const = 0;
};

}  // namespace folian
