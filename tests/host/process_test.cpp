// The one SIGPIPE policy: a write to a child that has gone fails, and the
// program lives on whatever it does with SIGPIPE.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "host/process.h"

namespace {

// With SIGPIPE at its default action a raised one would end this test
// program; the write must fail with EPIPE instead and leave nothing pending.
TEST(WriteToChild, AClosedPipeFailsWithoutSigpipe) {
  struct sigaction before, deflt = {};
  deflt.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &deflt, &before);
  for (const bool throughWriteAll : {false, true}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const char byte = 'x';
    if (throughWriteAll) {
      EXPECT_EQ(WriteAll(ends[1], &byte, 1, 1000, nullptr), kWaitFailed);
    } else {
      errno = 0;
      EXPECT_EQ(WriteToChild(ends[1], &byte, 1), -1);
      EXPECT_EQ(errno, EPIPE);
    }
    close(ends[1]);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  }
  sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
