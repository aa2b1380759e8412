#pragma once
// What the portable part of the OS layer (Os.cpp) asks of each system's part, and what
// it gives them: for the OS files only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Os.h"

namespace folian::os::internal {

// The process's id, which temporary names carry.
unsigned long ProcessId() noexcept;
// Whether a system error code says that a file of the name is there already.
bool IsNameTaken(int error) noexcept;

// ".folian<process id>.tmp" in `folder` (empty, or ending with a separator), with
// "-<number>" after the id where a number is given: the names IsTemporaryFileName knows.
std::string TemporaryName(std::string_view folder, std::optional<int> number);

// Copies what `read` gives (0 at its end) to `write`, a piece at a time: to its end, or,
// where `endsAtZero` says so of its first bytes, to its first zero byte, which is copied
// too and after which nothing more is read. Returns that byte's offset where it stopped
// there.
std::optional<std::uint64_t> CopyStream(const std::function<std::size_t(char* buffer, std::size_t max)>& read,
                                        const std::function<void(std::string_view bytes)>& write,
                                        const EndsAtZeroByte& endsAtZero);

}  // namespace folian::os::internal
