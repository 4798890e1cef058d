#include "session/MessageFiles.h"

#include <utility>

namespace quillon {

void MessageFiles::Open(MessagePlan plan) {
    Discard();
    m_plan = std::move(plan);
    m_failed = false;
    m_failure.clear();
    if (!m_plan.files.empty()) {
        const std::string& directory = m_plan.files.front().directory;
        m_files.emplace_back();
        if (!Create(m_files.back(), directory)) {
            FailToCreate(directory, m_files.back());
        }
    }
}

void MessageFiles::Write(std::string_view bytes) {
    if (m_failed || m_files.empty() || bytes.empty()) {
        return;
    }
    if (!m_files.front().Write(bytes)) {
        FailToWrite(m_files.front());
    }
}

bool MessageFiles::Finish(StagedMessage& staged) {
    if (m_failed || !MakeCopies()) {
        return false;
    }
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        staged.files.push_back(
            {std::move(m_files[i]), m_plan.files[i].directory, m_plan.files[i].program, {}, 0});
    }
    m_files.clear(); // open still; the files stay for the commit
    return true;
}

// Copies come from the first file, never from memory.
bool MessageFiles::MakeCopies() {
    for (std::size_t i = 1; i < m_plan.files.size(); ++i) {
        const std::string& directory = m_plan.files[i].directory;
        m_files.emplace_back();
        if (!Create(m_files.back(), directory)) {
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

bool MessageFiles::Create(PartialFile& file, const std::string& directory) const {
    const std::string folder = FolderOfDirectoryText(directory);
    return m_unnamed ? file.CreateUnnamed(folder) : file.Create(folder);
}

void MessageFiles::FailToCreate(const std::string& directory, const PartialFile& file) {
    Fail(directory, file.problem());
}

void MessageFiles::FailToWrite(const PartialFile& file) {
    Fail(file.unnamed() ? file.folder() : file.path(), file.problem());
}

// The first failure is the one told; the files made so far go.
void MessageFiles::Fail(const std::string& where, const std::string& why) {
    if (!m_failed) {
        m_failure = why.empty() ? where : where + ": " + why;
    }
    m_failed = true;
    Discard();
}

void MessageFiles::Discard() {
    for (PartialFile& file : m_files) {
        file.Remove();
    }
    m_files.clear();
}

} // namespace quillon
