#include "settings/SettingsCipher.h"

#include <array>
#include <cstring>
#include <vector>

namespace quillon {
namespace {

// The permutation and selection tables of the Data Encryption Standard. Entries are 1-based bit
// numbers, bit 1 being the most significant bit of the first byte (or of a 32-bit half).
constexpr std::array<uint8_t, 64> kInitialPermutation = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::array<uint8_t, 64> kInverseInitialPermutation = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

constexpr std::array<uint8_t, 32> kPermutationP = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                   26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                   3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::array<uint8_t, 56> kPermutedChoice1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::array<uint8_t, 48> kPermutedChoice2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::array<uint8_t, 16> kKeyShifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S1 to S8, each as four rows of sixteen columns.
constexpr uint8_t kSBoxes[8][4][16] = {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
                                        {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
                                        {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
                                        {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
                                       {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
                                        {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
                                        {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
                                        {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
                                       {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
                                        {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
                                        {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
                                        {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
                                       {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
                                        {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
                                        {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
                                        {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
                                       {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
                                        {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
                                        {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
                                        {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
                                       {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
                                        {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
                                        {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
                                        {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
                                       {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
                                        {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
                                        {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
                                        {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
                                       {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
                                        {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
                                        {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
                                        {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

constexpr std::size_t kBlockSize = 8;
constexpr std::size_t kPaddingUnit = 16;
constexpr int kRounds = 16;

using Block = std::array<uint8_t, kBlockSize>;

// A 64-bit permutation done by lookup: for each of the 16 four-bit groups of the input and each
// of its 16 values, the 8 output bytes those input bits produce. OR-ing the 16 looked-up entries
// gives the permuted block.
using NibblePermutation = std::array<std::array<Block, 16>, 16>;

// The eight S-boxes with P applied: entry [box][six input bits] is that box's output already at
// its P-permuted positions in the 32-bit half (bit 1 the most significant).
using SBoxPTables = std::array<std::array<uint32_t, 64>, 8>;

// A subkey as its eight 6-bit groups, one per S-box.
using Subkey = std::array<uint8_t, 8>;
using KeySchedule = std::array<Subkey, kRounds>;

// The working tables of one buffer operation; built afresh for each call, nothing kept.
struct CipherTables {
    NibblePermutation initial;
    NibblePermutation inverseInitial;
    SBoxPTables sboxP;
    KeySchedule subkeys;
};

void BuildNibblePermutation(const std::array<uint8_t, 64>& permutation, NibblePermutation& table) {
    for (int position = 0; position < 16; ++position) {
        for (int value = 0; value < 16; ++value) {
            Block& out = table[position][value];
            out.fill(0);
            for (int bit = 0; bit < 64; ++bit) {
                const int source = permutation[bit] - 1;
                if (source / 4 != position || (value & (8 >> (source % 4))) == 0) {
                    continue;
                }
                out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
        }
    }
}

Block ApplyNibblePermutation(const NibblePermutation& table, const uint8_t* in) {
    Block out{};
    for (int position = 0; position < 16; ++position) {
        const uint8_t byte = in[position / 2];
        const int value = position % 2 == 0 ? byte >> 4 : byte & 0x0F;
        const Block& part = table[position][value];
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            out[i] |= part[i];
        }
    }
    return out;
}

// The output of P for a 32-bit word (bit 1 the most significant).
uint32_t PermuteP(uint32_t word) {
    uint32_t out = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if ((word >> (32 - kPermutationP[bit])) & 1u) {
            out |= 1u << (31 - bit);
        }
    }
    return out;
}

void BuildSBoxPTables(SBoxPTables& tables) {
    for (int box = 0; box < 8; ++box) {
        for (int six = 0; six < 64; ++six) {
            // The outer bits choose the row, the inner four the column.
            const int row = ((six >> 4) & 2) | (six & 1);
            const int column = (six >> 1) & 0x0F;
            const uint32_t output = kSBoxes[box][row][column];
            tables[box][six] = PermuteP(output << (28 - 4 * box));
        }
    }
}

// Bit `number` (1-based, bit 1 the most significant of byte 0) of an 8-byte key.
bool KeyBit(const uint8_t* key, int number) {
    return (key[(number - 1) / 8] >> (7 - (number - 1) % 8)) & 1;
}

uint32_t RotateLeft28(uint32_t half, int count) {
    return ((half << count) | (half >> (28 - count))) & 0x0FFFFFFFu;
}

void BuildKeySchedule(const uint8_t* key, KeySchedule& subkeys) {
    // C holds PC-1 outputs 1-28 and D outputs 29-56, each in the low 28 bits.
    uint32_t c = 0;
    uint32_t d = 0;
    for (int i = 0; i < 28; ++i) {
        c = (c << 1) | KeyBit(key, kPermutedChoice1[i]);
        d = (d << 1) | KeyBit(key, kPermutedChoice1[i + 28]);
    }
    for (int round = 0; round < kRounds; ++round) {
        c = RotateLeft28(c, kKeyShifts[round]);
        d = RotateLeft28(d, kKeyShifts[round]);
        const uint64_t cd = (static_cast<uint64_t>(c) << 28) | d;
        Subkey& subkey = subkeys[round];
        subkey.fill(0);
        for (int bit = 0; bit < 48; ++bit) {
            const uint8_t value = (cd >> (56 - kPermutedChoice2[bit])) & 1u;
            subkey[bit / 6] = static_cast<uint8_t>((subkey[bit / 6] << 1) | value);
        }
    }
}

uint32_t RotateLeft32(uint32_t word, int count) {
    return count == 0 ? word : (word << count) | (word >> (32 - count));
}

// The round function: expansion E, the subkey, the S-boxes and P. E's group `box` is bits
// 4*box to 4*box+5 of the half (1-based, wrapping round), which a rotation brings to the top.
uint32_t RoundFunction(const SBoxPTables& sboxP, uint32_t half, const Subkey& subkey) {
    uint32_t out = 0;
    for (int box = 0; box < 8; ++box) {
        const uint32_t six = RotateLeft32(half, (4 * box + 31) % 32) >> 26;
        out |= sboxP[box][six ^ subkey[box]];
    }
    return out;
}

uint32_t LoadLittleEndian(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreLittleEndian(uint32_t word, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

// One block in place. The halves enter the rounds byte-reversed (m3..m0 and m7..m4, first byte
// most significant) and leave them least significant byte first; stored settings rely on this.
void ProcessBlock(const CipherTables& tables, uint8_t* block, bool decipher) {
    const Block permuted = ApplyNibblePermutation(tables.initial, block);
    uint32_t left = LoadLittleEndian(permuted.data());
    uint32_t right = LoadLittleEndian(permuted.data() + 4);
    for (int round = 0; round < kRounds; ++round) {
        const Subkey& subkey = tables.subkeys[decipher ? kRounds - 1 - round : round];
        const uint32_t next = left ^ RoundFunction(tables.sboxP, right, subkey);
        left = right;
        right = next;
    }
    // After the loop's last exchange, left is L16 and right is R16; the pre-output is R16 L16.
    Block preOutput{};
    StoreLittleEndian(right, preOutput.data());
    StoreLittleEndian(left, preOutput.data() + 4);
    const Block out = ApplyNibblePermutation(tables.inverseInitial, preOutput.data());
    std::memcpy(block, out.data(), kBlockSize);
}

void BuildTables(const uint8_t key[16], CipherTables& tables) {
    BuildNibblePermutation(kInitialPermutation, tables.initial);
    BuildNibblePermutation(kInverseInitialPermutation, tables.inverseInitial);
    BuildSBoxPTables(tables.sboxP);
    BuildKeySchedule(key, tables.subkeys);
}

std::size_t ProcessBuffer(const uint8_t key[16], uint8_t* buffer, std::size_t length,
                          bool decipher) {
    const std::size_t padded = (length + kPaddingUnit - 1) / kPaddingUnit * kPaddingUnit;
    if (padded == 0) {
        return 0;
    }
    CipherTables tables;
    BuildTables(key, tables);
    std::vector<uint8_t> work(padded, 0);
    std::memcpy(work.data(), buffer, length);
    for (std::size_t offset = 0; offset < padded; offset += kBlockSize) {
        ProcessBlock(tables, work.data() + offset, decipher);
    }
    std::memcpy(buffer, work.data(), padded);
    return padded;
}

} // namespace

std::size_t EncipherBuffer(const uint8_t key[16], uint8_t* buffer, std::size_t length) {
    return ProcessBuffer(key, buffer, length, false);
}

std::size_t DecipherBuffer(const uint8_t key[16], uint8_t* buffer, std::size_t length) {
    return ProcessBuffer(key, buffer, length, true);
}

} // namespace quillon
