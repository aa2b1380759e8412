#include "PageFormat.h"

namespace folian {

std::span<const PageFormat* const> PageFormats() noexcept {
  static const PageFormat* const kFormats[] = {&WmlFormat(), &XhtmlFormat()};
  return kFormats;
}

}  // namespace folian
