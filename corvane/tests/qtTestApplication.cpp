// Every test of the cutter runs inside one application object: the widgets need it, and the
// process and socket objects need its event loop. Without a chosen platform the windows live on
// Qt's offscreen platform.

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override { application.reset(); }

private:
    int argc = 1;
    char name[16] = "corvane_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
