#include "session/IncomingMessage.h"

#include "session/NewMail.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";

} // namespace

void IncomingMessage::Begin() {
    m_header.clear();
    m_settled = false;
    m_plan = {};
    m_bytes = 0;
    m_subject.clear();
}

bool IncomingMessage::Take(const SettingsRecord& settings, std::string_view bytes,
                           std::string& out) {
    m_bytes += bytes.size();
    if (m_settled) {
        out.append(bytes);
        return false;
    }
    const std::size_t searchFrom =
        m_header.size() >= kEmptyLine.size() ? m_header.size() - (kEmptyLine.size() - 1) : 0;
    const std::size_t taken = std::min(bytes.size(), kHeaderLimit - m_header.size());
    m_header.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (!HeaderComplete(searchFrom) && m_header.size() < kHeaderLimit) {
        return false;
    }
    Settle(settings, out);
    out.append(bytes);
    return true;
}

bool IncomingMessage::Finish(const SettingsRecord& settings, std::string& out) {
    if (m_settled) {
        return false;
    }
    Settle(settings, out);
    return true;
}

// The header ends at its empty line: at the very start, or CR LF CR LF anywhere.
bool IncomingMessage::HeaderComplete(std::size_t searchFrom) const {
    return m_header.starts_with(kLineEnd) ||
           m_header.find(kEmptyLine, searchFrom) != std::string::npos;
}

void IncomingMessage::Settle(const SettingsRecord& settings, std::string& out) {
    m_settled = true;
    m_plan = PlanMessage(settings, m_header);
    m_subject = ShownSubject(m_header);
    out.append(m_header);
    std::string().swap(m_header); // the header's memory goes back at once
}

} // namespace quillon
