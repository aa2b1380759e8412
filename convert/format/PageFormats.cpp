/*
 * Lists the page formats and supplies the default builder, which hands each page straight to its
 * format and carries nothing from one page to the next.
 */
#include "PageFormat.h"

namespace folian {
namespace {

class EachPageAlone final : public PageBuilder {
 public:
  explicit EachPageAlone(const PageFormat& format) noexcept : format_(format) {}
  void Build(PageBytes& page, const PageInfo& info, std::string_view text) override { format_.Build(page, info, text); }
  void ContentsNote(std::string& note, const PageInfo& /*info*/, std::string_view text) override {
    format_.ContentsNote(note, text);
  }

 private:
  const PageFormat& format_;
};

}  // namespace

std::unique_ptr<PageBuilder> PageFormat::MakeBuilder(const BookInfo& /*book*/) const {
  // The builder holds a reference to this format, which must outlive it.
  return std::make_unique<EachPageAlone>(*this);
}

std::span<const PageFormat* const> PageFormats() noexcept {
  static const PageFormat* const kFormats[] = {&WmlFormat(), &XhtmlFormat(), &EpubFormat()};
  return kFormats;
}

}  // namespace folian
