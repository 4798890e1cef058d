// The settings cipher: a DES block function in electronic-codebook use on 8-byte blocks, with each
// half byte-reversed where it enters and leaves the rounds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

// Pads the first `length` bytes with zero bytes to a multiple of 16, enciphers every 8-byte block,
// writes the result over the start of `buffer` and returns the padded length. The buffer must
// have room for length + 15 bytes.
std::size_t EncipherBuffer(const uint8_t key[16], uint8_t* buffer, std::size_t length);

// The same with deciphering.
std::size_t DecipherBuffer(const uint8_t key[16], uint8_t* buffer, std::size_t length);

} // namespace quillon
