// The fuzz targets' reader of their input: byte by byte while the input
// lasts, then bytes from xorshift64* seeded with the input's FNV-1a hash, so
// that a short input can describe a long window.
#ifndef DUOSTAT_FUZZ_INPUT_SOURCE_H
#define DUOSTAT_FUZZ_INPUT_SOURCE_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "bits.h"
#include "special_values.h"

namespace duostat_fuzz {

class InputSource {
  public:
    InputSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ull;
        state_ = hash | 1;
    }

    bool Exhausted() const { return position_ >= size_; }

    std::uint8_t Byte() {
        if (position_ < size_) return data_[position_++];
        return static_cast<std::uint8_t>(Generated() >> 56);
    }

    std::int32_t Int32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }

    std::uint64_t Generated() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }

    // One value by its tag byte:
    //   0x00-0x3f  a small integer, (tag % 16) - 8
    //   0x40-0x5f  one of the 32 special values (special_values.h)
    //   0x60-0x7f  a signed byte that follows, times a power of two from
    //              2^-1074 to 2^1034 chosen by the tag
    //   0x80-0xff  the eight bytes that follow, as the double's bits
    double Value() {
        const std::uint8_t tag = Byte();
        if (tag < 0x40) return static_cast<double>(tag % 16) - 8.0;
        if (tag < 0x60) return SPECIAL_VALUES[tag - 0x40];
        if (tag < 0x80) {
            const int mantissa = static_cast<std::int8_t>(Byte());
            return std::ldexp(static_cast<double>(mantissa), -1074 + (tag - 0x60) * 68);
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        return duostat_test::FromBits(bits);
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::uint64_t state_;
};

}  // namespace duostat_fuzz

#endif
