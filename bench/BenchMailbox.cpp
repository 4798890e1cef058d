#include "bench/BenchMailbox.h"

#include <cstdio>
#include <string_view>

namespace quillon::bench {

namespace {

constexpr std::size_t kSmallBase = std::size_t{3} * 1024;
constexpr std::size_t kSmallSpread = std::size_t{2} * 1024;
constexpr std::size_t kKnownBase = 256;
constexpr std::size_t kKnownSpread = 128;
constexpr std::string_view kNumberField = "X-Bench-Number: ";
constexpr std::size_t kLongestLine = 78;

// A small generator of its own, so every run makes the same messages.
class LineRandom {
public:
    explicit LineRandom(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<uint32_t>(m_state >> 32);
    }

private:
    uint64_t m_state;
};

// One body line without its CR LF. Every fifth line begins with ".", and some are "." or ".."
// alone: lines the server has to dot-stuff and the client has to un-stuff.
void AppendBodyLine(std::string& message, LineRandom& random) {
    const uint32_t kind = random.Next() % 20;
    if (kind == 0) {
        message += ".";
        return;
    }
    if (kind == 1) {
        message += "..";
        return;
    }
    if (kind < 4) {
        message += '.';
    }
    const std::size_t length = random.Next() % kLongestLine;
    for (std::size_t i = 0; i < length; ++i) {
        const uint32_t letter = random.Next() % 32;
        message += letter < 26 ? static_cast<char>('a' + letter) : ' ';
    }
}

} // namespace

BenchMailbox BenchMailbox::Small(uint32_t count) {
    return BenchMailbox(count, 0);
}

BenchMailbox BenchMailbox::Single(std::size_t bytes) {
    return BenchMailbox(1, bytes);
}

BenchMailbox BenchMailbox::Known(uint32_t count) {
    return BenchMailbox(count, 0, true);
}

std::size_t BenchMailbox::SizeOf(uint32_t number) const {
    if (m_singleSize != 0) {
        return m_singleSize;
    }
    if (m_known) {
        return kKnownBase + LineRandom(number).Next() % kKnownSpread;
    }
    return kSmallBase + LineRandom(number).Next() % kSmallSpread;
}

std::string BenchMailbox::Message(uint32_t number) const {
    const std::size_t size = SizeOf(number);
    std::string message;
    message.reserve(size + kLongestLine + 2);
    const std::string digits = std::to_string(number);
    message.append("From: Bench Sender <sender@example.org>\r\n")
        .append("To: carol@example.org\r\n")
        .append("Subject: Benchmark message ")
        .append(digits)
        .append("\r\n")
        .append(kNumberField)
        .append(digits)
        .append("\r\n\r\n");
    LineRandom random(number);
    while (message.size() < size) {
        AppendBodyLine(message, random);
        message += "\r\n";
    }
    return message;
}

uint32_t BenchMailbox::NumberOf(std::string_view message) {
    const std::size_t field = message.find(std::string("\r\n").append(kNumberField));
    if (field == std::string_view::npos) {
        return 0;
    }
    uint32_t number = 0;
    for (std::size_t i = field + 2 + kNumberField.size();
         i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint32_t>(message[i] - '0');
    }
    return number;
}

std::string BenchMailbox::Label() const {
    if (m_singleSize != 0) {
        return "1 x " + WithThousands(m_singleSize / (std::size_t{1024} * 1024)) + " MiB";
    }
    return WithThousands(m_count) + (m_known ? " known" : " x 4 KiB");
}

std::string WithThousands(uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

} // namespace quillon::bench
