// The shared main of every test program: each test runs in a fresh temporary working directory,
// because the programs read and write their files in the working directory.
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

class FreshWorkingDirectory : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        char buf[4096];
        previous_ = ::getcwd(buf, sizeof buf) ? buf : "/";
        dir_ = std::make_unique<vtest::TempDir>("vtest-wd");
        if (::chdir(dir_->path().c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << dir_->path();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        if (::chdir(previous_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << previous_;
        dir_.reset();
    }

private:
    std::string previous_;
    std::unique_ptr<vtest::TempDir> dir_;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshWorkingDirectory);
    return RUN_ALL_TESTS();
}
