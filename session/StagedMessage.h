// A message that arrived whole and whose files are complete under their partial names, still
// open until their group is made durable: what the journal records of it and what naming it
// needs.
#pragma once

#include "platform/PartialFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct StagedFile {
    PartialFile file;                 // open; where the file is now: file.path()
    std::string directory;            // the directory text its final name begins with
    std::vector<std::string> program; // started on the final name; empty: none
    // Of a file made without a name: the final name it is to be linked to, and its inode.
    std::string finalName;
    uint64_t inode = 0;
    const std::string& partialPath() const { return file.path(); }
};

struct StagedMessage {
    std::string id;      // the unique id from the listing
    int32_t number = 0;  // the message number of this session, for DELE
    bool remove = false; // to be deleted from the server once committed
    uint64_t bytes = 0;  // the message's size
    std::vector<StagedFile> files;
    std::string subject;         // as ShownSubject made it, for the notice of new mail
    uint32_t nextFileNumber = 0; // of files made without a name: the number after their names
};

} // namespace quillon
