// A message while it arrives: its header is kept until the filters can be run on it, then every
// byte goes straight into the first file the filters asked for; the other files are copied from
// that one once the message is whole. Memory holds the header (up to kHeaderLimit) and nothing
// else of the message.
#pragma once

#include "platform/PartialFile.h"
#include "session/MessageSaver.h"
#include "session/StagedMessage.h"
#include "settings/SettingsRecord.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class IncomingMessage {
public:
    // The most of a message's start that the filters see.
    static constexpr std::size_t kHeaderLimit = std::size_t{1} << 20;

    // Starts a message: nothing kept, no file made. Files of an earlier message that was not
    // finished are removed.
    void Begin();
    // Takes the next bytes of the message as its sender wrote them.
    void Take(const SettingsRecord& settings, std::string_view bytes);
    // The message has arrived whole: the other files are copied from the first and all are
    // closed. False when a file could not be made or written; nothing of the message is left then,
    // and failure() says where and why.
    bool Finish(const SettingsRecord& settings, StagedMessage& staged);
    // Removes the files of a message that will not be finished.
    void Discard();

    bool deleteRequested() const { return m_plan.deleteRequested; }
    // The Subject to show for the message (ShownSubject), once its header is complete.
    const std::string& subject() const { return m_subject; }
    // Where saving failed, the folder (the directory text) or the file, and the system's reason:
    // "/home/carol/Mail/: No such file or directory".
    const std::string& failure() const { return m_failure; }

private:
    // The header is complete: the filters make the plan, and the first file is made.
    void Settle(const SettingsRecord& settings);
    bool HeaderComplete(std::size_t searchFrom) const;
    void WriteOut(std::string_view bytes);
    bool MakeCopies();
    // The file could not be made in `directory`, or written: the failure is kept.
    void FailToCreate(const std::string& directory, const PartialFile& file);
    void FailToWrite(const PartialFile& file);
    void Fail(const std::string& where, const std::string& why);

    std::string m_header;
    bool m_settled = false;
    bool m_failed = false;
    MessagePlan m_plan;
    std::vector<PartialFile> m_files; // one per planned file, in the plan's order
    uint64_t m_bytes = 0;
    std::string m_failure;
    std::string m_subject;
};

} // namespace quillon
