#include "fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quillon::fuzz {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz target: invariant broken: %s\n", what);
        std::abort();
    }
}

uint8_t FuzzInput::TakeByte() {
    if (m_rest.empty()) {
        return 0;
    }
    const auto byte = static_cast<uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return byte;
}

std::string_view FuzzInput::TakePart() {
    const std::size_t end = std::min(m_rest.find('\0'), m_rest.size());
    const std::string_view part = m_rest.substr(0, end);
    m_rest.remove_prefix(std::min(end + 1, m_rest.size()));
    return part;
}

std::size_t PieceSizes::Next(std::string_view rest) {
    if (m_seed == 0) {
        return std::min(rest.find('\n'), rest.size() - 1) + 1;
    }
    m_state = m_state * 1103515245u + 12345u; // a small linear congruential generator
    const std::size_t size = 1 + (m_state >> 16) % (2u * m_seed + 1);
    return std::min(size, rest.size());
}

} // namespace quillon::fuzz
