#include "corvane/SettingsFile.h"

#include "tests/support/namedPipe.h"
#include "tests/support/standardError.h"
#include "tests/support/tempDir.h"

#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace {

// Many lines of comment: a file of the size of a settings file that holds more lines than one may.
std::string manyLines()
{
    std::string text = "[rtsp]\nstream1=rtsp://127.0.0.1/one\n";
    for (int n = 0; n < 4096; ++n)
        text += "; note\n";
    return text;
}

} // namespace

// "rtsp.ini" and "dvcutter.ini" within the bounds of a settings file are read; a file beyond them
// is named once, gives every key its default, and stays as it is.
TEST(SettingsFile, AFileBeyondTheBoundsOfASettingsFileGivesTheDefaultsAndStaysAsItIs)
{
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        const char* why; // empty: within the bounds
    } rows[] = {
        {"within", "rtsp.ini", "[rtsp]\nstream1=rtsp://127.0.0.1/one\n", ""},
        {"larger", "larger.ini", "[rtsp]\nstream1=rtsp://127.0.0.1/one\n" + std::string(1024 * 1024, '\n'),
         "is larger than 1048576 bytes"},
        {"a longer line", "longer.ini", "[rtsp]\nstream1=rtsp://127.0.0.1/" + std::string(4096, 'x') + "\n",
         "has a line longer than 4096 characters"},
        {"more lines", "dvcutter.ini", manyLines(), "has more than 4096 lines"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile(row.file, row.bytes));
        vtest::StandardError captured;
        const SettingsFile settings(row.file);
        EXPECT_EQ(settings.value("rtsp/stream1", "none").toString(), *row.why ? "none" : "rtsp://127.0.0.1/one");
        EXPECT_EQ(vtest::readFile(row.file), row.bytes);
        EXPECT_EQ(captured.text(), *row.why ? "\"" + std::string(row.file) + "\" is not read: it " + row.why + "\n"
                                            : std::string());
    }
}

TEST(SettingsFile, AMissingFileGivesTheDefaultsSilently)
{
    vtest::StandardError captured;
    const SettingsFile settings("missing.ini");
    EXPECT_EQ(settings.value("rtsp/stream1", "none").toString(), "none");
    EXPECT_FALSE(settings.value("rtsp/stream1").isValid());
    EXPECT_EQ(captured.text(), "");
}

// The stations' settings files are read as Qt's settings class reads INI files: every value here
// is the one a settings object of Qt gives for the same file.
TEST(SettingsFile, ValuesAreThoseOfQtsSettingsClass)
{
    const std::string text = "fullscreen=false\n"
                             "[zav]\n"
                             "  ip = 192.168.1.20  \n"
                             "port=1009 ; the expert station\n"
                             "; a comment line\n"
                             "[dv]\n"
                             "path=\"D:\\\\video; Cup\"\n"
                             "list=a, b, c\n"
                             "[current]\n"
                             "participant=Ann\\xe9 M\\xfcller\n"
                             "event=\n";
    ASSERT_TRUE(vtest::writeFile("dvcutter.ini", text));
    const SettingsFile settings("dvcutter.ini");
    const QSettings qt("dvcutter.ini", QSettings::IniFormat);
    const QStringList keys = qt.allKeys();
    EXPECT_EQ(keys.size(), 7);
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(settings.value(key), qt.value(key));
    }
    // As the cutter takes them.
    EXPECT_FALSE(settings.value("fullscreen", true).toBool());
    EXPECT_EQ(settings.value("zav/ip").toString(), "192.168.1.20");
    EXPECT_EQ(settings.value("zav/port", 1).toUInt(), 1009u);
    EXPECT_EQ(settings.value("dv/path").toString(), "D:\\video; Cup");
    EXPECT_EQ(settings.value("current/event", "Event").toString(), "");
}

// A named pipe in the place of "rtsp.ini" is no settings file: every key takes its default at
// once, instead of the program waiting for a writer of the pipe, and the pipe stays.
TEST(SettingsFile, ANamedPipeGivesTheDefaultsAtOnce)
{
    vtest::NamedPipe pipe("rtsp.ini");
    ASSERT_TRUE(pipe.made());
    QString stream = "unread";
    EXPECT_TRUE(pipe.returnsWithin([&] {
        const SettingsFile settings("rtsp.ini");
        stream = settings.value("rtsp/stream1", "none").toString();
    }));
    EXPECT_EQ(stream, "none");
    struct stat st {};
    ASSERT_EQ(::stat("rtsp.ini", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
