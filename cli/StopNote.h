#pragma once
// What the command line says when a stop (Ctrl+C, SIGTERM, SIGHUP; a console's close
// on Windows) ends it: the progress line ends, and the line below says how many whole
// pages are in the folder of the book that was being converted.
#include <atomic>
#include <string>

namespace folian::cli {

// A book's run begins: its pages go into `folder` (kept as messages show it), none of
// them named yet; or, with `oneFile`, the book's one file, which is there only once it
// is whole.
void WatchFolderForStops(const std::string& folder, bool oneFile = false) noexcept;
// Where the run counts the pages it has named (ConversionOptions::pagesNamed).
std::atomic<int>& PagesNamedForStops() noexcept;
// Whether a progress line stands unfinished on the terminal.
void SetProgressLineShown(bool shown) noexcept;

// The note, for os::EndCleanlyOnStop: "folian-convert: stopped; 12 whole pages of the
// book are in out" (the pages this run wrote, from text0 on; an earlier book's pages
// after them are not counted); for a book of one file, "folian-convert: stopped; the
// book's file was not written to out". Only reads atomics and writes, as a signal
// handler may.
void SayStopped(int signal) noexcept;

}  // namespace folian::cli
