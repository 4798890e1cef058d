// What a test of whole checks needs: a private store, a folder for saved messages, a hand-set
// clock and a document whose reports are recorded.
#pragma once

#include "session/QLDoc.h"
#include "tests/support/EventPump.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Pop3Mailbox.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/SavedFileName.h"
#include "tests/support/StoreContents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"
#include "tests/support/TestAccount.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillon::test {

inline constexpr const char* kLoopback = "127.0.0.1";

// A message as a sender writes it: header, empty line, body; lines end in CR LF.
inline MailboxMessage Message(const std::string& uid, const std::string& subject,
                              const std::string& body = "Hello.\r\n") {
    return {uid, "From: alice@example.org\r\nTo: carol@example.org\r\nSubject: " + subject +
                     "\r\n\r\n" + body};
}

class CheckFixture : public testing::Test {
protected:
    // A document that connects to `hostName`:`port` as kUser and saves into mailDir.
    QLDoc& NewDoc(uint16_t port, const std::string& hostName = kLoopback) {
        doc = MakeDoc(shell, port, hostName);
        return *doc;
    }

    // Another such document, for a second copy of the program, reporting to `host`.
    std::unique_ptr<QLDoc> MakeDoc(RecordingHost& host, uint16_t port,
                                   const std::string& hostName = kLoopback) {
        return MakeDoc(host, port, store, hostName);
    }

    // Such a document on `on`, a store that outlives it.
    std::unique_ptr<QLDoc> MakeDoc(RecordingHost& host, uint16_t port, const Store& on,
                                   const std::string& hostName = kLoopback) {
        auto made = std::make_unique<QLDoc>(clock, on);
        made->SetHost(&host);
        SettingsRecord& settings = made->Settings();
        SetText(settings.host, hostName);
        settings.port = port;
        SetText(settings.userName, kUser);
        SetText(settings.password, kPassword);
        SetText(settings.saveDirectory, mailDir.path() + "/");
        return made;
    }

    // Starts a check by hand and runs the event loop until the document is idle again.
    bool RunCheck() {
        doc->StartCheck();
        return PumpUntil([this] { return doc->connectionState() == ConnectionState::Idle; });
    }

    // The name the n-th saved message gets in mailDir.
    std::string SavedName(unsigned number) const { return mailDir.File(SavedFileName(number)); }

    TempStore store;
    TempDir mailDir;
    ManualClock clock;
    RecordingHost shell;
    std::unique_ptr<QLDoc> doc;
};

} // namespace quillon::test
