// The mailbox a benchmark case fills: generated messages that every client must bring back byte
// for byte. Each message is made again from its number whenever it is needed, so a large mailbox
// is never held in memory as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon::bench {

class BenchMailbox {
public:
    // `count` messages of 3 to 5 KiB each.
    static BenchMailbox Small(uint32_t count);
    // One message of `bytes` bytes.
    static BenchMailbox Single(std::size_t bytes);
    // `count` messages of 256 to 384 bytes each, whose ids the store knows before every check.
    static BenchMailbox Known(uint32_t count);

    uint32_t count() const { return m_count; }
    // Whether the store knows every id: then only a check that finds nothing new is timed.
    bool known() const { return m_known; }
    // The bytes of message `number` (1 to count()) as it was delivered: CR LF line ends, header
    // lines with "X-Bench-Number: <number>", body lines of which some begin with ".".
    std::string Message(uint32_t number) const;
    // The number a message names in its "X-Bench-Number" header line; 0 when it names none.
    static uint32_t NumberOf(std::string_view message);
    // What the case is called in the table ("10,000 x 4 KiB", "1 x 100 MiB").
    std::string Label() const;

private:
    BenchMailbox(uint32_t count, std::size_t singleSize, bool known = false)
        : m_count(count), m_singleSize(singleSize), m_known(known) {}
    std::size_t SizeOf(uint32_t number) const;

    uint32_t m_count;
    std::size_t m_singleSize; // 0 for a mailbox of small messages
    bool m_known;
};

// 12345 as "12,345".
std::string WithThousands(uint64_t number);

} // namespace quillon::bench
