// The UTF-8 check and count written once for every instruction set that has byte
// shuffles: each set's Utf8Check.cpp includes it inside its namespace and target
// region, after a `Lanes` struct that holds the set's operations on a block (so it has
// no include guard and includes nothing itself).
//
// The lookup method of Keiser and Lemire ("Validating UTF-8 in less than one instruction
// per byte", 2021): each byte is looked at with the byte before it; three tables,
// indexed by the earlier byte's high and low four bits and the byte's high four bits,
// give the faults that each part allows, and a fault is there when all three allow it.
// A continuation byte after a continuation byte is a fault of its own kind, right only
// as the third or fourth byte of a sequence, which the lead two or three bytes back
// tells.

namespace {

// The faults that a byte and the byte before it can show.
constexpr unsigned char kTooShort = 1 << 0;          // a lead byte not followed by a continuation
constexpr unsigned char kTooLong = 1 << 1;           // ASCII followed by a continuation
constexpr unsigned char kOverlong3 = 1 << 2;         // E0 80-9F
constexpr unsigned char kTooLarge = 1 << 3;          // F4 90-BF, F5-FF 90-BF
constexpr unsigned char kSurrogate = 1 << 4;         // ED A0-BF
constexpr unsigned char kOverlong2 = 1 << 5;         // C0-C1 80-BF
constexpr unsigned char kTooLarge1000 = 1 << 6;      // F5-FF 80-8F
constexpr unsigned char kOverlong4 = 1 << 6;         // F0 80-8F
constexpr unsigned char kTwoContinuations = 1 << 7;  // 80-BF 80-BF
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoContinuations;  // whatever the low bits

using Table = std::array<unsigned char, 16>;

// clang-format off
// By the earlier byte's high four bits.
constexpr Table kEarlierHigh = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // 0-7: ASCII
    kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,      // 8-B: continuation
    kTooShort | kOverlong2,                                                          // C
    kTooShort,                                                                       // D
    kTooShort | kOverlong3 | kSurrogate,                                             // E
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,                              // F
};
// By the earlier byte's low four bits.
constexpr Table kEarlierLow = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,    // 0: C0 E0 F0
    kCarry | kOverlong2,                              // 1: C1
    kCarry, kCarry,                                   // 2-3
    kCarry | kTooLarge,                               // 4: F4
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,  // 5-6
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,  // 7-8
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,  // 9-A
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,  // B-C
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,  // D: ED
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,  // E-F
};
// By the byte's high four bits.
constexpr Table kLaterHigh = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,  // 0-7: ASCII
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,     // 8
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,                      // 9
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,                      // A
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,                      // B
    kTooShort, kTooShort, kTooShort, kTooShort,                                              // C-F: lead
};
// clang-format on

// Checks and counts block after block.
struct BlockChecker {
  using Vec = Lanes::Vec;
  Vec previous;                        // the last block
  Vec faults;                          // a lane is not zero where a fault was found
  Vec crs, lfs, pairs, continuations;  // lane counters, folded before they reach 256

  explicit BlockChecker(unsigned char before) noexcept
      : previous(Lanes::Last(before == '\r' ? '\r' : 0)),  // as if ASCII came before
        faults(Lanes::Zero()),
        crs(faults),
        lfs(faults),
        pairs(faults),
        continuations(faults) {}

  void Take(Vec v) noexcept {
    const Vec nibble = Lanes::Set(0x0F);
    const Vec prev1 = Lanes::Before<1>(v, previous);
    const Vec found = Lanes::And(Lanes::And(Lanes::Lookup(kEarlierHigh, Lanes::And(Lanes::High4(prev1), nibble)),
                                            Lanes::Lookup(kEarlierLow, Lanes::And(prev1, nibble))),
                                 Lanes::Lookup(kLaterHigh, Lanes::And(Lanes::High4(v), nibble)));
    // The top bit where the lead two bytes back starts three or four, or three back four.
    const Vec third = Lanes::SubSaturated(Lanes::Before<2>(v, previous), Lanes::Set(0xE0 - 0x80));
    const Vec fourth = Lanes::SubSaturated(Lanes::Before<3>(v, previous), Lanes::Set(0xF0 - 0x80));
    const Vec expected = Lanes::And(Lanes::Or(third, fourth), Lanes::Set(0x80));
    faults = Lanes::Or(faults, Lanes::Xor(found, expected));

    const Vec isLf = Lanes::Equal(v, Lanes::Set('\n'));
    crs = Lanes::Sub(crs, Lanes::Equal(v, Lanes::Set('\r')));
    lfs = Lanes::Sub(lfs, isLf);
    pairs = Lanes::Sub(pairs, Lanes::And(isLf, Lanes::Equal(prev1, Lanes::Set('\r'))));
    continuations = Lanes::Sub(continuations, Lanes::Continuation(v));
    previous = v;
  }

  void Fold(utf8::RunCount& count) noexcept {
    count.ends.crs += Lanes::Sum(crs);
    count.ends.lfs += Lanes::Sum(lfs);
    count.ends.pairs += Lanes::Sum(pairs);
    count.continuations += Lanes::Sum(continuations);
    crs = lfs = pairs = continuations = Lanes::Zero();
  }

  bool WellFormed() const noexcept { return Lanes::AllZero(faults); }
};

}  // namespace

bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, utf8::RunCount& count) noexcept {
  constexpr std::size_t kWidth = sizeof(Lanes::Vec);
  BlockChecker checker(before);
  std::size_t i = 0;
  while (n - i >= kWidth) {
    for (int round = 0; round < 255 && n - i >= kWidth; ++round, i += kWidth) checker.Take(Lanes::Load(p + i));
    checker.Fold(count);
  }
  // The rest, shorter than a block, with NUL bytes after it: they count as nothing, and
  // the first of them finds a sequence that the end cuts off.
  unsigned char rest[kWidth] = {};
  std::memcpy(rest, p + i, n - i);
  checker.Take(Lanes::Load(rest));
  checker.Fold(count);
  return checker.WellFormed();
}
