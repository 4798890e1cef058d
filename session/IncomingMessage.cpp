#include "session/IncomingMessage.h"

#include "session/NewMail.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";

} // namespace

void IncomingMessage::Begin() {
    Discard();
    m_header.clear();
    m_settled = false;
    m_failed = false;
    m_plan = {};
    m_bytes = 0;
    m_failure.clear();
    m_subject.clear();
}

void IncomingMessage::Take(const SettingsRecord& settings, std::string_view bytes) {
    m_bytes += bytes.size();
    if (!m_settled) {
        const std::size_t searchFrom =
            m_header.size() >= kEmptyLine.size() ? m_header.size() - (kEmptyLine.size() - 1) : 0;
        const std::size_t taken = std::min(bytes.size(), kHeaderLimit - m_header.size());
        m_header.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (!HeaderComplete(searchFrom) && m_header.size() < kHeaderLimit) {
            return;
        }
        Settle(settings);
    }
    WriteOut(bytes);
}

// The header ends at its empty line: at the very start, or CR LF CR LF anywhere.
bool IncomingMessage::HeaderComplete(std::size_t searchFrom) const {
    return m_header.starts_with(kLineEnd) ||
           m_header.find(kEmptyLine, searchFrom) != std::string::npos;
}

void IncomingMessage::Settle(const SettingsRecord& settings) {
    m_settled = true;
    m_plan = PlanMessage(settings, m_header);
    m_subject = ShownSubject(m_header);
    if (!m_plan.files.empty()) {
        const std::string& directory = m_plan.files.front().directory;
        m_files.emplace_back();
        if (!m_files.back().Create(FolderOfDirectoryText(directory))) {
            FailToCreate(directory, m_files.back());
        }
    }
    WriteOut(m_header);
    std::string().swap(m_header); // the header's memory goes back at once
}

void IncomingMessage::WriteOut(std::string_view bytes) {
    if (m_failed || m_files.empty() || bytes.empty()) {
        return;
    }
    if (!m_files.front().Write(bytes)) {
        FailToWrite(m_files.front());
    }
}

bool IncomingMessage::Finish(const SettingsRecord& settings, StagedMessage& staged) {
    if (!m_settled) {
        Settle(settings); // the whole message was shorter than a header can be
    }
    if (m_failed || !MakeCopies()) {
        return false;
    }
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i].Close()) {
            FailToWrite(m_files[i]);
            return false;
        }
        staged.files.push_back(
            {m_files[i].path(), m_plan.files[i].directory, m_plan.files[i].program});
    }
    staged.bytes = m_bytes;
    m_files.clear(); // closed; the files stay for the commit
    return true;
}

// Copies come from the first file, never from memory.
bool IncomingMessage::MakeCopies() {
    for (std::size_t i = 1; i < m_plan.files.size(); ++i) {
        const std::string& directory = m_plan.files[i].directory;
        m_files.emplace_back();
        if (!m_files.back().Create(FolderOfDirectoryText(directory))) {
            FailToCreate(directory, m_files.back());
            return false;
        }
        if (!m_files.back().CopyFrom(m_files.front())) {
            FailToWrite(m_files.back());
            return false;
        }
    }
    return true;
}

void IncomingMessage::FailToCreate(const std::string& directory, const PartialFile& file) {
    Fail(directory, file.problem());
}

void IncomingMessage::FailToWrite(const PartialFile& file) {
    Fail(file.path(), file.problem());
}

// The first failure is the one told; the files made so far go.
void IncomingMessage::Fail(const std::string& where, const std::string& why) {
    if (!m_failed) {
        m_failure = why.empty() ? where : where + ": " + why;
    }
    m_failed = true;
    Discard();
}

void IncomingMessage::Discard() {
    for (PartialFile& file : m_files) {
        file.Remove();
    }
    m_files.clear();
}

} // namespace quillon
