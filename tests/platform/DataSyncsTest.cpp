// Flushes put in flight with the files' closes: whether they go through the ring or one after
// another, every descriptor is closed once they are finished, and a flush that fails says so.
#include "platform/DataSyncs.h"

#include "platform/PartialFile.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <vector>

namespace quillon::test {
namespace {

struct ClosingCase {
    const char* name;
    bool together; // through the ring, or one after another
    bool withPipe; // one of the descriptors cannot be flushed
};

void PrintTo(const ClosingCase& c, std::ostream* out) {
    *out << c.name;
}

class DataSyncsClosing : public testing::TestWithParam<ClosingCase> {};

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST_P(DataSyncsClosing, ClosesEveryFileAndReportsAFailedFlush) {
    const bool before = DataSyncs::SetInFlightTogether(GetParam().together);
    TempDir dir;
    std::vector<int> fds;
    for (int i = 0; i < 5; ++i) {
        PartialFile file;
        ASSERT_TRUE(file.Create(dir.path()));
        ASSERT_TRUE(file.Write("message"));
        fds.push_back(file.Release());
    }
    int pipeEnds[2] = {-1, -1};
    if (GetParam().withPipe) {
        ASSERT_EQ(pipe(pipeEnds), 0);
        fds.insert(fds.begin() + 2, pipeEnds[0]);
    }

    DataSyncs syncs;
    syncs.StartClosing(fds);
    EXPECT_TRUE(syncs.started());
    errno = 0;
    const bool synced = syncs.Finish();
    const int error = errno;

    EXPECT_EQ(synced, !GetParam().withPipe);
    if (GetParam().withPipe) {
        EXPECT_EQ(error, EINVAL);
        close(pipeEnds[1]);
    }
    EXPECT_FALSE(syncs.started());
    for (const int fd : fds) {
        EXPECT_FALSE(IsOpen(fd)) << "descriptor " << fd;
    }
    DataSyncs::SetInFlightTogether(before);
}

INSTANTIATE_TEST_SUITE_P(Flushes, DataSyncsClosing,
                         testing::Values(ClosingCase{"Together", true, false},
                                         ClosingCase{"TogetherOneFails", true, true},
                                         ClosingCase{"OneAfterAnother", false, false},
                                         ClosingCase{"OneAfterAnotherOneFails", false, true}),
                         CaseName{});

} // namespace
} // namespace quillon::test
