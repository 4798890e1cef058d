// The files of the message that is arriving, on the file work's side: the first file the plan
// asks for takes every byte as it comes; the other files are copied from it once the message is
// whole. The files stay open until their group is made durable.
#pragma once

#include "platform/PartialFile.h"
#include "session/MessageSaver.h"
#include "session/StagedMessage.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class MessageFiles {
public:
    // Whether files are made without a name (see PartialFile::CreateUnnamed) rather than under
    // partial names; the journal then records them differently (see CommitGroup).
    void UseUnnamedFiles(bool unnamed) { m_unnamed = unnamed; }
    bool unnamed() const { return m_unnamed; }

    // Starts the message's files as the plan says: the first one is made now. Files of an
    // earlier message that was not finished are removed.
    void Open(MessagePlan plan);
    // Appends bytes of the message to its first file.
    void Write(std::string_view bytes);
    // The message has arrived whole: the other files are copied from the first. False when a
    // file could not be made or written; nothing of the message is left then, and failure()
    // says where and why.
    bool Finish(StagedMessage& staged);
    // Removes the files of a message that will not be finished.
    void Discard();

    // Where saving failed, the folder (the directory text) or the file, and the system's reason:
    // "/home/carol/Mail/: No such file or directory".
    const std::string& failure() const { return m_failure; }

private:
    bool MakeCopies();
    bool Create(PartialFile& file, const std::string& directory) const;
    // The file could not be made in `directory`, or written: the failure is kept.
    void FailToCreate(const std::string& directory, const PartialFile& file);
    void FailToWrite(const PartialFile& file);
    void Fail(const std::string& where, const std::string& why);

    MessagePlan m_plan;
    bool m_unnamed = false;
    bool m_failed = false;
    std::vector<PartialFile> m_files; // one per planned file, in the plan's order
    std::string m_failure;
};

} // namespace quillon
