#include "settings/SettingsCipher.h"

#include "tests/support/SameBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

// A plain bit-by-bit DES written from the standard's tables, as the reference for the table-driven
// cipher. Bits are kept one per element, bit 1 of the standard at index 0.

const int kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                     62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                     57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                     61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

const int kIpInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                            38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                            36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                            34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

const int kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const int kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

const int kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                      35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                      46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const int kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                      26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                      51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

const int kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S1 to S8, each row after row: entry 16 * row + column.
const int kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

using Bits = std::vector<int>;
using Bytes = std::vector<uint8_t>;

Bits ToBits(const uint8_t* bytes, std::size_t count) {
    Bits bits;
    for (std::size_t i = 0; i < count; ++i) {
        for (int shift = 7; shift >= 0; --shift) {
            bits.push_back((bytes[i] >> shift) & 1);
        }
    }
    return bits;
}

Bytes FromBits(const Bits& bits) {
    Bytes bytes(bits.size() / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (bits[i] << (7 - i % 8)));
    }
    return bytes;
}

Bits Permute(const Bits& in, const int* table, int count) {
    Bits out;
    for (int i = 0; i < count; ++i) {
        out.push_back(in[table[i] - 1]);
    }
    return out;
}

Bits Slice(const Bits& bits, std::size_t from, std::size_t count) {
    return Bits(bits.begin() + from, bits.begin() + from + count);
}

Bits Join(const Bits& first, const Bits& second) {
    Bits joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    return joined;
}

Bits Xor(const Bits& a, const Bits& b) {
    Bits out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        out.push_back(a[i] ^ b[i]);
    }
    return out;
}

Bits RotateLeft(const Bits& bits, int count) {
    Bits out;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        out.push_back(bits[(i + count) % bits.size()]);
    }
    return out;
}

// Byte k of a 32-bit half becomes byte 3 - k.
Bits ReverseBytes(const Bits& half) {
    Bits out;
    for (int byte = 3; byte >= 0; --byte) {
        for (int bit = 0; bit < 8; ++bit) {
            out.push_back(half[8 * byte + bit]);
        }
    }
    return out;
}

Bits RoundFunction(const Bits& right, const Bits& subkey) {
    const Bits mixed = Xor(Permute(right, kE, 48), subkey);
    Bits substituted;
    for (int box = 0; box < 8; ++box) {
        const int* b = &mixed[std::size_t{6} * box];
        const int row = 2 * b[0] + b[5];
        const int column = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
        const int value = kS[box][16 * row + column];
        for (int shift = 3; shift >= 0; --shift) {
            substituted.push_back((value >> shift) & 1);
        }
    }
    return Permute(substituted, kP, 32);
}

enum class Halves { Standard, ByteReversed };

class ReferenceDes {
public:
    ReferenceDes(const uint8_t* key, Halves halves) : halves_(halves) {
        const Bits selected = Permute(ToBits(key, 8), kPc1, 56);
        Bits c = Slice(selected, 0, 28);
        Bits d = Slice(selected, 28, 28);
        for (int round = 0; round < 16; ++round) {
            c = RotateLeft(c, kShifts[round]);
            d = RotateLeft(d, kShifts[round]);
            subkeys_.push_back(Permute(Join(c, d), kPc2, 48));
        }
    }

    Bytes Encipher(const uint8_t* block) const { return Run(block, false); }
    Bytes Decipher(const uint8_t* block) const { return Run(block, true); }

private:
    Bytes Run(const uint8_t* block, bool decipher) const {
        const Bits permuted = Permute(ToBits(block, 8), kIp, 64);
        Bits left = Adjust(Slice(permuted, 0, 32));
        Bits right = Adjust(Slice(permuted, 32, 32));
        for (int round = 0; round < 16; ++round) {
            const Bits& subkey = subkeys_[decipher ? 15 - round : round];
            const Bits next = Xor(left, RoundFunction(right, subkey));
            left = right;
            right = next;
        }
        const Bits preOutput = Join(Adjust(right), Adjust(left));
        return FromBits(Permute(preOutput, kIpInverse, 64));
    }

    Bits Adjust(const Bits& half) const {
        return halves_ == Halves::ByteReversed ? ReverseBytes(half) : half;
    }

    Halves halves_;
    std::vector<Bits> subkeys_;
};

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0F];
    }
    return hex;
}

std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// A 16-byte settings key whose first 8 bytes are the given DES key and whose rest is filler.
std::array<uint8_t, 16> SettingsKey(const Bytes& desKey) {
    std::array<uint8_t, 16> key{};
    for (std::size_t i = 0; i < 16; ++i) {
        key[i] = i < 8 ? desKey[i] : static_cast<uint8_t>(0xC3 + i);
    }
    return key;
}

Bytes RandomBytes(std::mt19937& random, std::size_t count) {
    Bytes bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

struct KnownAnswer {
    const char* key;
    const char* plaintext;
    const char* ciphertext;
};

// Published known-answer vectors of standard DES.
const KnownAnswer kKnownAnswers[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
};

TEST(ReferenceDes, ReproducesPublishedVectors) {
    for (const KnownAnswer& answer : kKnownAnswers) {
        SCOPED_TRACE(answer.key);
        const ReferenceDes des(FromHex(answer.key).data(), Halves::Standard);
        EXPECT_EQ(ToHex(des.Encipher(FromHex(answer.plaintext).data())), answer.ciphertext);
        EXPECT_EQ(ToHex(des.Decipher(FromHex(answer.ciphertext).data())), answer.plaintext);
    }
}

// Compares both buffer operations, block by block, with the reference on random keys and data.
TEST(SettingsCipher, EqualsDesWithByteReversedHalves) {
    std::mt19937 random(20240611);
    constexpr std::size_t kKeys = 1000;
    constexpr std::size_t kLength = 32;
    int mismatches = 0;
    for (std::size_t trial = 0; trial < kKeys && mismatches == 0; ++trial) {
        const Bytes key = RandomBytes(random, 16);
        const ReferenceDes reference(key.data(), Halves::ByteReversed);
        const Bytes plain = RandomBytes(random, kLength);
        Bytes enciphered = plain;
        Bytes deciphered = plain;
        ASSERT_EQ(EncipherBuffer(key.data(), enciphered.data(), kLength), kLength);
        ASSERT_EQ(DecipherBuffer(key.data(), deciphered.data(), kLength), kLength);
        for (std::size_t offset = 0; offset < kLength; offset += 8) {
            const std::string context = "key " + ToHex(key) + " block " + ToHex(&plain[offset], 8);
            const Bytes expectedEnciphered = reference.Encipher(&plain[offset]);
            const Bytes expectedDeciphered = reference.Decipher(&plain[offset]);
            if (ToHex(&enciphered[offset], 8) != ToHex(expectedEnciphered)) {
                ADD_FAILURE() << "enciphering " << context;
                ++mismatches;
            }
            if (ToHex(&deciphered[offset], 8) != ToHex(expectedDeciphered)) {
                ADD_FAILURE() << "deciphering " << context;
                ++mismatches;
            }
        }
    }
}

TEST(SettingsCipher, DiffersFromStandardDes) {
    for (const KnownAnswer& answer : kKnownAnswers) {
        SCOPED_TRACE(answer.key);
        const auto key = SettingsKey(FromHex(answer.key));
        Bytes buffer = FromHex(answer.plaintext);
        buffer.resize(8 + 15, 0);
        EncipherBuffer(key.data(), buffer.data(), 8);
        const std::string enciphered = ToHex(buffer.data(), 8);
        EXPECT_NE(enciphered, answer.ciphertext);
        const ReferenceDes reversed(key.data(), Halves::ByteReversed);
        EXPECT_EQ(enciphered, ToHex(reversed.Encipher(FromHex(answer.plaintext).data())));
    }
}

// The expected result of a buffer operation: the reference applied to each 8-byte block of the
// input padded with zero bytes to `padded`.
Bytes ExpectedBuffer(const ReferenceDes& reference, Bytes input, std::size_t padded,
                     bool decipher) {
    input.resize(padded, 0);
    Bytes out;
    for (std::size_t offset = 0; offset < padded; offset += 8) {
        const Bytes block =
            decipher ? reference.Decipher(&input[offset]) : reference.Encipher(&input[offset]);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST(SettingsCipher, PadsToMultiplesOfSixteenAndTouchesNothingBeyond) {
    struct Case {
        std::size_t length;
        std::size_t padded;
    };
    const Case cases[] = {{0, 0},   {1, 16},  {8, 16},  {15, 16},
                          {16, 16}, {17, 32}, {24, 32}, {8728, 8736}};
    constexpr uint8_t kSentinel = 0xA5;
    std::mt19937 random(8728);
    const Bytes key = RandomBytes(random, 16);
    const ReferenceDes reference(key.data(), Halves::ByteReversed);
    const Bytes zeroBlock(8, 0);
    const std::string encipheredZero = ToHex(reference.Encipher(zeroBlock.data()));

    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        const Bytes input = RandomBytes(random, c.length);
        // The caller's buffer: the data, then the 15 bytes of room the padding may use.
        Bytes buffer = input;
        buffer.resize(c.length + 15, kSentinel);

        ASSERT_EQ(EncipherBuffer(key.data(), buffer.data(), c.length), c.padded);
        const Bytes expected = ExpectedBuffer(reference, input, c.padded, false);
        EXPECT_TRUE(SameBytes(ToHex(buffer.data(), c.padded), ToHex(expected)));
        for (std::size_t offset = (c.length + 7) & ~std::size_t{7}; offset < c.padded;
             offset += 8) {
            EXPECT_EQ(ToHex(&buffer[offset], 8), encipheredZero) << "padding block at " << offset;
        }
        for (std::size_t i = c.padded; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], kSentinel) << "byte " << i << " beyond the padded length";
        }

        // Deciphering gives the input back followed by the zero padding.
        ASSERT_EQ(DecipherBuffer(key.data(), buffer.data(), c.padded), c.padded);
        Bytes roundTrip = input;
        roundTrip.resize(c.padded, 0);
        EXPECT_TRUE(SameBytes(ToHex(buffer.data(), c.padded), ToHex(roundTrip)));

        // Deciphering a length that is not a multiple of 16 pads it with zero bytes first.
        buffer = input;
        buffer.resize(c.length + 15, kSentinel);
        ASSERT_EQ(DecipherBuffer(key.data(), buffer.data(), c.length), c.padded);
        EXPECT_TRUE(SameBytes(ToHex(buffer.data(), c.padded),
                              ToHex(ExpectedBuffer(reference, input, c.padded, true))));
    }
}

TEST(SettingsCipher, EnciphersEveryBlockOnItsOwn) {
    std::mt19937 random(4);
    const Bytes key = RandomBytes(random, 16);
    const Bytes repeated = RandomBytes(random, 8);
    Bytes buffer = RandomBytes(random, 40);
    for (std::size_t offset : {0u, 16u, 32u}) {
        std::copy(repeated.begin(), repeated.end(), buffer.begin() + offset);
    }
    buffer.resize(40 + 15, 0);
    ASSERT_EQ(EncipherBuffer(key.data(), buffer.data(), 40), 48u);
    const std::string first = ToHex(&buffer[0], 8);
    EXPECT_EQ(ToHex(&buffer[16], 8), first);
    EXPECT_EQ(ToHex(&buffer[32], 8), first);
    EXPECT_NE(ToHex(&buffer[8], 8), first);
}

TEST(SettingsCipher, UsesOnlyTheFiftySixKeyBitsOfTheFirstEightBytes) {
    struct Case {
        std::size_t byte;
        uint8_t flip;
        bool changesOutput;
    };
    std::vector<Case> cases;
    for (std::size_t byte = 0; byte < 8; ++byte) {
        cases.push_back({byte, 0x01, false});
        cases.push_back({byte, 0xFE, true});
    }
    for (std::size_t byte = 8; byte < 16; ++byte) {
        cases.push_back({byte, 0xFF, false});
    }

    std::mt19937 random(56);
    const Bytes key = RandomBytes(random, 16);
    const Bytes plain = RandomBytes(random, 32);
    auto encipher = [&plain](const Bytes& withKey) {
        Bytes buffer = plain;
        buffer.resize(32 + 15, 0);
        EncipherBuffer(withKey.data(), buffer.data(), 32);
        return ToHex(buffer.data(), 32);
    };
    const std::string original = encipher(key);

    for (const Case& c : cases) {
        SCOPED_TRACE("byte " + std::to_string(c.byte) + " flip " + std::to_string(c.flip));
        Bytes changed = key;
        changed[c.byte] ^= c.flip;
        EXPECT_EQ(encipher(changed) != original, c.changesOutput);
    }
}

} // namespace
} // namespace quillon::test
