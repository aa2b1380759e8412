/*
 * Maps each encoding to its display name and to a newly made reader that turns it into
 * Windows-1251.
 */
#include "Encodings.h"

#include "RecodingReader.h"
#include "Russiancodetables.h"
#include "Utf16Reader.h"
#include "Utf8Reader.h"

namespace folian {

std::string_view EncodingName(Encoding encoding) noexcept {
  switch (encoding) {
    case Encoding::CP866: return "CP866";
    case Encoding::KOI8R: return "KOI8-R";
    case Encoding::UTF8: return "UTF-8";
    case Encoding::UTF16: return "UTF-16";
    case Encoding::Windows1251: break;
  }
  return "Windows-1251";
}

// The returned reader holds a reference to `source` and reads through it on demand, so `source`
// must outlive it.
std::unique_ptr<ByteReader> MakeDecodingReader(Encoding encoding, ByteReader& source) {
  switch (encoding) {
    case Encoding::CP866: return std::make_unique<RecodingReader>(source, kDOSToWin);
    case Encoding::KOI8R: return std::make_unique<RecodingReader>(source, kKOIToWin);
    case Encoding::UTF8: return std::make_unique<UTF8Reader>(source);
    case Encoding::UTF16: return std::make_unique<UTF16Reader>(source);
    case Encoding::Windows1251: break;
  }
  return nullptr;
}

}  // namespace folian
