// What every fuzz target shares: the entry point that libFuzzer (or the replay program) calls,
// a check that stops the run on a broken invariant, and the reading of an input's parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace quillon::fuzz {

// Stops the process with `what` on standard error when `condition` is false: libFuzzer keeps
// the input as a crash, the replay test fails.
void Require(bool condition, const char* what);

// Reads an input from its front: single bytes for choices, NUL-ended parts, then the rest.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size) {}

    // The next byte, 0 when none is left.
    uint8_t TakeByte();
    // Everything up to the next NUL byte (which is passed over), or all that is left.
    std::string_view TakePart();
    std::string_view Rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

// Sizes of the pieces an input is cut into, drawn from one byte of it: 0 cuts it after every LF
// (line by line, as a server answers command by command), any other value gives a repeatable run
// of sizes between 1 and twice the value plus one.
class PieceSizes {
public:
    explicit PieceSizes(uint8_t seed) : m_seed(seed), m_state(seed) {}
    // The size of the next piece of `rest` (not empty).
    std::size_t Next(std::string_view rest);

private:
    uint8_t m_seed;
    uint32_t m_state;
};

} // namespace quillon::fuzz
