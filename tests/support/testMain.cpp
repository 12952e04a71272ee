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

#if defined(__SANITIZE_THREAD__)
// Qt is not built with the thread sanitizer, which cannot see the locks that order what Qt's own
// code copies and frees across threads: the C library calls made from Qt's modules are left out.
// Our own code is still checked, and so is what it hands the backend thread through Qt's queue
// (the backend tells the sanitizer of that hand-off).
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so\n"
           "called_from_lib:libQt5Gui.so\n"
           "called_from_lib:libqoffscreen.so\n";
}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshWorkingDirectory);
    return RUN_ALL_TESTS();
}
