#include "Data/Model/Percent.h"

#include <cstdint>

namespace {

// An extended-precision number Significand × 2^-Shift with the significand's top bit set.
struct TExtended
{
    std::uint64_t Significand;
    int Shift;
};

constexpr std::uint64_t TopBit = std::uint64_t(1) << 63;

// Rounds AValue plus a dropped part to nearest, ties to even. ADropped compares the dropped
// part with half a unit: <0 below, 0 exactly half, >0 above. A carry out of the top bit
// renormalises.
TExtended RoundNearestEven(TExtended AValue, int ADropped)
{
    if (ADropped > 0 || (ADropped == 0 && (AValue.Significand & 1) != 0)) {
        if (++AValue.Significand == 0) {
            AValue.Significand = TopBit;
            --AValue.Shift;
        }
    }
    return AValue;
}

int Compare(std::uint64_t A, std::uint64_t B)
{
    return A < B ? -1 : (A > B ? 1 : 0);
}

// ANumerator / ADenominator for 0 < ANumerator <= ADenominator < 2^31, by long division.
TExtended Divide(std::uint64_t ANumerator, std::uint64_t ADenominator)
{
    int shift = 63;
    std::uint64_t remainder = ANumerator;
    while (remainder < ADenominator) {
        remainder <<= 1;
        ++shift;
    }
    std::uint64_t quotient = 0;
    for (int bit = 0; bit < 64; ++bit) {
        quotient <<= 1;
        if (remainder >= ADenominator) {
            quotient |= 1;
            remainder -= ADenominator;
        }
        remainder <<= 1;
    }
    // remainder now holds twice the true remainder.
    return RoundNearestEven({quotient, shift}, Compare(remainder, ADenominator));
}

// AValue × AFactor for a factor below 2^32, rounded back to 64 significant bits.
TExtended Multiply(TExtended AValue, std::uint32_t AFactor)
{
    const std::uint64_t low = (AValue.Significand & 0xFFFFFFFFu) * AFactor;
    const std::uint64_t middle = (AValue.Significand >> 32) * AFactor + (low >> 32);
    std::uint64_t high = middle >> 32;                         // bits 64 and up
    std::uint64_t rest = (middle << 32) | (low & 0xFFFFFFFFu); // bits 0..63
    int dropped = 0;
    while (high != 0) {
        dropped++;
        high >>= 1;
    }
    if (dropped == 0)
        return {rest, AValue.Shift};
    // The dropped low bits all lie in rest; the kept ones straddle high and rest.
    const std::uint64_t highAll = middle >> 32;
    const std::uint64_t kept = (highAll << (64 - dropped)) | (rest >> dropped);
    const std::uint64_t droppedBits = rest & ((std::uint64_t(1) << dropped) - 1);
    const std::uint64_t half = std::uint64_t(1) << (dropped - 1);
    return RoundNearestEven({kept, AValue.Shift - dropped}, Compare(droppedBits, half));
}

// Nearest integer, ties to even, of a value below 2^63.
int RoundToInteger(TExtended AValue)
{
    const int shift = AValue.Shift;
    if (shift > 64)
        return 0; // below one half
    if (shift == 64)
        return AValue.Significand > TopBit ? 1 : 0; // [0.5, 1): exactly one half goes to 0
    if (shift <= 0)
        return static_cast<int>(AValue.Significand << -shift); // not reached for percentages
    const std::uint64_t integer = AValue.Significand >> shift;
    const std::uint64_t fraction = AValue.Significand & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    const bool up = fraction > half || (fraction == half && (integer & 1) != 0);
    return static_cast<int>(integer + (up ? 1 : 0));
}

} // namespace

int RoundedPercent(int ARight, int ACount)
{
    if (ARight <= 0 || ACount <= 0)
        return 0;
    const TExtended quotient = Divide(static_cast<std::uint64_t>(ARight), static_cast<std::uint64_t>(ACount));
    return RoundToInteger(Multiply(quotient, 100));
}
