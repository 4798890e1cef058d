// Named moments of a check's saving, for whoever wants to watch them (a test that stops the
// program there, say). The check does not depend on what the observer does.
#pragma once

#include <string_view>

namespace quillon {

enum class CheckStage {
    PieceWritten,     // bytes of a message went into its first partial file
    MessageStaged,    // a message's partial files are complete
    GroupJournaled,   // a group of staged messages is durable and recorded in the journal
    FileNamed,        // one partial file got its final name
    GroupNamed,       // every file of the group has its final name; the partial names are gone
    QuitAcknowledged, // the server answered QUIT; the stored ids are not written yet
    StoreWritten,     // the stored ids are written and the journal emptied
};

class CheckObserver {
public:
    virtual ~CheckObserver() = default;
    virtual void OnStage(CheckStage /*stage*/) {}
    // A message with files to show for it is saved (journaled); `subject` as ShownSubject made it.
    virtual void OnMessageSaved(std::string_view /*subject*/) {}
};

} // namespace quillon
