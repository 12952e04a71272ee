#include "framework/core/event.h"
#include "framework/core/winthread.h"

#include <gtest/gtest.h>

namespace {

class Waiting : public vwin::winthread {
public:
    ~Waiting() override { stop(10000); }
    vcore::event go{vcore::event::manualReset};

protected:
    void run() override { finishing(10000, go.handle()); }
};

// The older build answers wait() the other way round once a thread was started.
TEST(WinthreadClassic, WaitAnswersWhetherTheThreadIsStillThere)
{
    Waiting w;
    EXPECT_TRUE(w.wait(0)); // never started
    w.start();
    EXPECT_TRUE(w.wait(0)); // still running
    w.go.set();
    EXPECT_FALSE(w.wait(10000)); // finished
}

} // namespace
