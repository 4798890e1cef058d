// Every saved file's data, and then its folder (for files under partial names), reaches stable
// storage before the message is recorded, and its final name does before DELE asks the server to
// remove it; the removal of the partial names does before the store says that none is left. The
// test program's own fsync, fdatasync and syncfs stand in front of the C library's: they note what
// they sync, in order with the commands the engine sends (the flushes of a group are made one after
// another here, so that each is seen).
#include "session/Pop3Engine.h"
#include "session/Retrieval.h"

#include "platform/DataSyncs.h"

#include "tests/session/FakeSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

// What happened, in order, while a test records: "sync <path>" and the command lines sent.
std::vector<std::string>* g_events = nullptr;

std::string PathOf(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "fd " + link;
}

void Note(const char* call, int fd) {
    if (g_events != nullptr) {
        g_events->push_back(std::string(call) + " " + PathOf(fd));
    }
}

template <class Call> Call Real(const char* name) {
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace
} // namespace quillon::test

extern "C" int fsync(int fd) {
    quillon::test::Note("sync", fd);
    static const auto real = quillon::test::Real<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    quillon::test::Note("datasync", fd);
    static const auto real = quillon::test::Real<int (*)(int)>("fdatasync");
    return real(fd);
}

extern "C" int syncfs(int fd) {
    quillon::test::Note("syncfs", fd);
    static const auto real = quillon::test::Real<int (*)(int)>("syncfs");
    return real(fd);
}

namespace quillon::test {
namespace {

// The syncs and commands of one check of `count` messages, each deleted: the store's own syncs
// left out, partial names shown as "(partial)", files without a name as "(unnamed)".
std::vector<std::string> SyncsAndCommands(int count, const std::string& folder, bool unnamed) {
    const bool allowed = Retrieval::AllowUnnamedFiles(unnamed);
    TempStore store;
    FakeSession session;
    SetText(session.settings.saveDirectory, folder + "/");
    session.settings.removeAfterRetrieval = 1;
    std::vector<MailboxMessage> messages;
    for (int i = 1; i <= count; ++i) {
        messages.push_back({"id" + std::to_string(i), "Subject: " + std::to_string(i) + "\r\n"});
    }
    session.Serve(messages);
    Pop3Engine engine(session, store);
    std::vector<std::string> events;
    session.onCommand = [&events](const std::string& line) {
        if (!line.starts_with("USER") && !line.starts_with("PASS") && line != "STAT") {
            events.push_back(line);
        }
    };
    const bool together = DataSyncs::SetInFlightTogether(false);
    g_events = &events;
    session.Check(engine);
    g_events = nullptr;
    DataSyncs::SetInFlightTogether(together);
    Retrieval::AllowUnnamedFiles(allowed);
    std::erase_if(events, [&folder](const std::string& event) {
        return (event.starts_with("sync") || event.starts_with("datasync")) &&
               event.find(folder) == std::string::npos;
    });
    for (std::string& event : events) {
        if (const std::size_t at = event.find("/.quillon-partial-"); at != std::string::npos) {
            event = event.substr(0, at) + "/(partial)";
        } else if (const std::size_t hash = event.find("/#"); hash != std::string::npos) {
            event = event.substr(0, hash) + "/(unnamed)";
        }
    }
    return events;
}

// The two ways a file is made: under a partial name, whose folder is synced before the record,
// or without a name, linked after it.
struct Way {
    bool unnamed;
    const char* file;
};
constexpr Way kWays[] = {{false, "/(partial)"}, {true, "/(unnamed)"}};

TEST(SyncOrderTest, EachFileThenItsFolderIsSyncedBeforeTheDeletions) {
    for (const Way& way : kWays) {
        TempDir dir;
        const std::string folder = std::filesystem::canonical(dir.path()).string();
        std::vector<std::string> expected = {"UIDL",
                                             "CAPA",
                                             "RETR 1",
                                             "RETR 2",
                                             "datasync " + folder + way.file,
                                             "datasync " + folder + way.file};
        if (!way.unnamed) {
            expected.push_back("sync " + folder); // the partial names
        }
        expected.insert(expected.end(), {"sync " + folder, // the final names
                                         "DELE 1", "DELE 2", "QUIT",
                                         "sync " + folder}); // the partial names' removal
        EXPECT_EQ(SyncsAndCommands(2, folder, way.unnamed), expected) << way.file;
        EXPECT_EQ(ReadFileBytes(dir.File("QL000002.txt")), "Subject: 2\r\n");
    }
}

// Many files in one folder: each file's data is flushed, never the whole file system (which would
// wait for other programs' data too), and one sync of the folder covers their entries.
TEST(SyncOrderTest, ManyFilesInAFolderAreFlushedOneByOneWithOneSyncOfTheFolder) {
    for (const Way& way : kWays) {
        TempDir dir;
        const std::string folder = std::filesystem::canonical(dir.path()).string();
        std::vector<std::string> expected = {"UIDL", "CAPA"};
        for (int i = 1; i <= 8; ++i) {
            expected.push_back("RETR " + std::to_string(i));
        }
        for (int i = 1; i <= 8; ++i) {
            expected.push_back("datasync " + folder + way.file);
        }
        if (!way.unnamed) {
            expected.push_back("sync " + folder); // the partial names
        }
        expected.push_back("sync " + folder); // the final names
        for (int i = 1; i <= 8; ++i) {
            expected.push_back("DELE " + std::to_string(i));
        }
        expected.push_back("QUIT");
        expected.push_back("sync " + folder); // the partial names' removal
        EXPECT_EQ(SyncsAndCommands(8, folder, way.unnamed), expected) << way.file;
    }
}

} // namespace
} // namespace quillon::test
