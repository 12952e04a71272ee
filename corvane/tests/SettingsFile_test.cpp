#include "corvane/SettingsFile.h"

#include "tests/support/namedPipe.h"
#include "tests/support/standardError.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

// "rtsp.ini" and "dvcutter.ini" within the bounds of a settings file are read as Qt reads them; a
// file beyond them is named once, gives every key its default, and stays as it is whatever the
// settings object does.
TEST(SettingsFile, AFileBeyondTheBoundsOfASettingsFileGivesTheDefaultsAndStaysAsItIs)
{
    std::string manyLines = "[rtsp]\nstream1=rtsp://127.0.0.1/one\n";
    for (int n = 0; n < 4096; ++n)
        manyLines += "; note\n";
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        const char* why; // empty: within the bounds
    } rows[] = {
        {"within", "within/rtsp.ini", "[rtsp]\nstream1=rtsp://127.0.0.1/one\n", ""},
        {"larger", "larger/rtsp.ini", "[rtsp]\nstream1=rtsp://127.0.0.1/one\n" + std::string(1024 * 1024, '\n'),
         "is larger than 1048576 bytes"},
        {"a longer line", "longer/dvcutter.ini", "[rtsp]\nstream1=rtsp://127.0.0.1/" + std::string(4096, 'x') + "\n",
         "has a line longer than 4096 characters"},
        {"more lines", "more/dvcutter.ini", manyLines, "has more than 4096 lines"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder each: Qt keeps what it read of a file, and the changes it did not write, by path.
        const std::string file = row.file;
        ASSERT_EQ(::mkdir(file.substr(0, file.find('/')).c_str(), 0700), 0);
        ASSERT_TRUE(vtest::writeFile(row.file, row.bytes));
        vtest::StandardError captured;
        {
            SettingsFile settings(row.file);
            const QString stream = settings.value("rtsp/stream1", "none").toString();
            if (*row.why) {
                EXPECT_EQ(stream, "none");
                settings.setValue("rtsp/stream1", "rtsp://elsewhere");
                settings.sync();
            } else {
                EXPECT_EQ(stream, "rtsp://127.0.0.1/one");
            }
        }
        EXPECT_EQ(vtest::readFile(row.file), row.bytes);
        EXPECT_EQ(captured.text(), *row.why ? "\"" + std::string(row.file) + "\" is not read: it " + row.why + "\n"
                                            : std::string());
    }
}

TEST(SettingsFile, AMissingFileIsReadAsQtReadsIt)
{
    vtest::StandardError captured;
    const SettingsFile settings("missing.ini");
    EXPECT_EQ(settings.format(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("rtsp/stream1", "none").toString(), "none");
    EXPECT_EQ(captured.text(), "");
}

// A named pipe in the place of "rtsp.ini" is no settings file: every key takes its default at
// once, instead of the program waiting for a writer of the pipe, and the pipe stays.
TEST(SettingsFile, ANamedPipeGivesTheDefaultsAtOnce)
{
    vtest::NamedPipe pipe("rtsp.ini");
    ASSERT_TRUE(pipe.made());
    QString stream = "unread";
    EXPECT_TRUE(pipe.returnsWithin([&] {
        SettingsFile settings("rtsp.ini");
        stream = settings.value("rtsp/stream1", "none").toString();
        settings.setValue("rtsp/stream1", "rtsp://elsewhere");
        settings.sync();
    }));
    EXPECT_EQ(stream, "none");
    struct stat st {};
    ASSERT_EQ(::stat("rtsp.ini", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
