#pragma once
// What the portable part of the OS layer (Os.cpp) asks of each system's part, and what
// it gives them: for the OS files only.
#include <optional>
#include <string>
#include <string_view>

namespace folian::os::internal {

// The process's id, which temporary names carry.
unsigned long ProcessId() noexcept;
// Whether a system error code says that a file of the name is there already.
bool IsNameTaken(int error) noexcept;

// ".folian<process id>.tmp" in `folder` (empty, or ending with a separator), with
// "-<number>" after the id where a number is given: the names IsTemporaryFileName knows.
std::string TemporaryName(std::string_view folder, std::optional<int> number);

}  // namespace folian::os::internal
