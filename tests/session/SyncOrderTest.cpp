// Every saved file, and then its folder, reaches stable storage before QUIT lets the server carry
// out the deletions. The test program's own fsync and syncfs stand in front of the C library's:
// they note what they sync, in order with the commands the engine sends.
#include "session/Pop3Engine.h"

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

extern "C" int syncfs(int fd) {
    quillon::test::Note("syncfs", fd);
    static const auto real = quillon::test::Real<int (*)(int)>("syncfs");
    return real(fd);
}

namespace quillon::test {
namespace {

TEST(SyncOrderTest, EachFileThenItsFolderIsSyncedBeforeQuit) {
    TempStore store;
    TempDir dir;
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    FakeSession session;
    SetText(session.settings.saveDirectory, dir.path() + "/");
    session.settings.removeAfterRetrieval = 1;
    session.Serve({{"a", "Subject: one\r\n\r\n1\r\n"}, {"b", "Subject: two\r\n\r\n2\r\n"}});
    Pop3Engine engine(session);
    std::vector<std::string> events;
    session.onCommand = [&events](const std::string& line) { events.push_back(line); };

    g_events = &events;
    session.Check(engine);
    g_events = nullptr;

    // The store's own syncs are not this test's business.
    std::erase_if(events, [&folder](const std::string& event) {
        return event.starts_with("sync") && event.find(folder) == std::string::npos;
    });
    const std::vector<std::string> expected = {kUserLine,
                                               kPassLine,
                                               "STAT",
                                               "UIDL",
                                               "RETR 1",
                                               "sync " + folder + "/QL000001.txt",
                                               "sync " + folder,
                                               "DELE 1",
                                               "RETR 2",
                                               "sync " + folder + "/QL000002.txt",
                                               "sync " + folder,
                                               "DELE 2",
                                               "QUIT"};
    EXPECT_EQ(events, expected);
}

} // namespace
} // namespace quillon::test
