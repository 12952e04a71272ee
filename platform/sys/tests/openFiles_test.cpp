/*
 * Lowers the process's soft limit on open descriptors, lets raiseOpenFileLimit lift it again and
 * checks that it lands exactly on the hard limit, while LimitKept restores the starting values at
 * the end.
 */
#include "platform/sys/openFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Puts the process's limit back as it was.
class LimitKept {
public:
    LimitKept() { ::getrlimit(RLIMIT_NOFILE, &_was); }
    ~LimitKept() { ::setrlimit(RLIMIT_NOFILE, &_was); }
    const rlimit& was() const { return _was; }

private:
    rlimit _was{};
};

rlimit current()
{
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    return now;
}

TEST(OpenFiles, TheLimitRisesToWhatTheSystemAllows)
{
    LimitKept kept;
    rlimit lowered = kept.was();
    // Only the soft limit drops. Without privilege a lowered hard limit cannot be raised again,
    // and the restore would fail.
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_TRUE(platform::raiseOpenFileLimit());
    EXPECT_EQ(current().rlim_cur, kept.was().rlim_max);
    EXPECT_EQ(current().rlim_max, kept.was().rlim_max);
    // Already there: nothing to do.
    EXPECT_TRUE(platform::raiseOpenFileLimit());
}

} // namespace
