// The process that holds the password can be neither dumped nor read by its user's other
// programs. Tried in a child process, so the test program itself stays dumpable.
#include "platform/Undumpable.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::test {
namespace {

TEST(UndumpableTest, TheProcessIsNoLongerDumpable) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool made = MakeProcessUndumpable();
        _exit(made && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace quillon::test
