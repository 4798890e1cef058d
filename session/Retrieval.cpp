#include "session/Retrieval.h"

#include "platform/RegistryStore.h"
#include "session/UidlStore.h"

namespace quillon {

StoreRead Retrieval::Prepare(SettingsRecord& settings) {
    StoreRead read = m_journal.Load();
    if (read.outcome != StoreReadOutcome::Unusable) {
        m_journal.FinishLeftovers(settings);
    }
    m_deletions.clear();
    return read;
}

void Retrieval::SetObserver(CheckObserver* observer) {
    m_observer = observer;
}

// Should the mark not be written, the check goes on: a partial file it leaves behind then stays
// until a later check finds the store marked, and holds nothing that is not retrieved again.
void Retrieval::BeginMessage(std::string id, int32_t number) {
    m_journal.MarkPartials();
    m_unstuffer.Reset();
    m_message.Begin();
    m_receiving = true;
    m_id = std::move(id);
    m_number = number;
}

std::size_t Retrieval::Feed(const SettingsRecord& settings, std::string_view received,
                            bool& ended) {
    m_piece.clear();
    const std::size_t used = m_unstuffer.Feed(received, m_piece);
    if (!m_piece.empty()) {
        m_message.Take(settings, m_piece);
        Observer().OnStage(CheckStage::PieceWritten);
    }
    ended = m_unstuffer.Done();
    return used;
}

bool Retrieval::EndMessage(const SettingsRecord& settings) {
    m_receiving = false;
    StagedMessage staged;
    if (!m_message.Finish(settings, staged)) {
        m_journal.NotePartialsLeft();
        return false;
    }
    staged.id = m_id;
    staged.number = m_number;
    staged.remove = m_message.deleteRequested() || settings.removeAfterRetrieval != 0;
    staged.subject = m_message.subject();
    m_group.Add(std::move(staged));
    Observer().OnStage(CheckStage::MessageStaged);
    return true;
}

std::vector<std::string> Retrieval::Commit(SettingsRecord& settings) {
    if (m_group.empty()) {
        return {};
    }
    CommitGroup::Outcome outcome = m_group.Commit(settings, m_journal, Observer());
    if (!outcome.committed) {
        m_journal.NotePartialsLeft();
        return outcome.ids;
    }
    m_deletions.insert(m_deletions.end(), outcome.deletions.begin(), outcome.deletions.end());
    for (const std::string& subject : outcome.savedSubjects) {
        Observer().OnMessageSaved(subject);
    }
    return {};
}

std::optional<int32_t> Retrieval::NextDeletion() {
    if (m_deletions.empty()) {
        return std::nullopt;
    }
    const int32_t number = m_deletions.front();
    m_deletions.pop_front();
    return number;
}

void Retrieval::Abandon(SettingsRecord& settings) {
    if (m_receiving) {
        m_message.Discard();
        m_journal.NotePartialsLeft();
        m_receiving = false;
    }
    Commit(settings);
    m_deletions.clear();
}

bool Retrieval::StoreIds(std::string_view listing, bool removalsUnconfirmed) {
    if (removalsUnconfirmed) {
        m_journal.KeepRemovals();
    }
    StoreWrites writes;
    writes.SetValue(kUidlValueName, kRegBinary, listing);
    return m_journal.CommitEmptying(std::move(writes));
}

} // namespace quillon
