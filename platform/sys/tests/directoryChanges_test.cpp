/*
 * Exercises folder change notifications on real folders, named relative to the current directory.
 * The tests open a notification, change the folder and then look at the handle's signal, which
 * stays on until it is rearmed. A wait with the long deadline expects a change, while a wait of 0
 * just polls. The order matters: a notification has to be open before the change it should report.
 */
#include "platform/sys/directoryChanges.h"

#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

using vtest::writeFile;

namespace {

// Long enough for any machine: a wait ends with the change, never with this.
constexpr DWORD kChangeDeadline = 10000;

// A notification closed at the end of the scope.
class Notification {
public:
    Notification(const char16_t* path, bool subtree, DWORD filter)
        : handle(FindFirstChangeNotificationW(path, subtree, filter))
    {
    }
    ~Notification()
    {
        if (handle != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(handle);
    }
    // A timeout and a failed wait both give false, so tests that expect false check the handle or
    // a signal elsewhere.
    bool changed(DWORD ms = kChangeDeadline) const { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }

    HANDLE handle;
};

} // namespace

TEST(DirectoryChanges, ANewFileSignalsUntilRearmed)
{
    ::mkdir("watched", 0755);
    Notification n(u"watched", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(n.handle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(n.changed(0)) << "nothing has changed yet";
    writeFile("watched/a.log", "x");
    ASSERT_TRUE(n.changed());
    EXPECT_TRUE(n.changed(0)) << "it stays signalled";
    ASSERT_TRUE(FindNextChangeNotification(n.handle));
    EXPECT_FALSE(n.changed(0));
    // The rearmed notification is quiet at this point, so the signal that follows can come from
    // the removal alone.
    ASSERT_EQ(::remove("watched/a.log"), 0);
    EXPECT_TRUE(n.changed()) << "a removal is a change of the names";
}

TEST(DirectoryChanges, ChangesBeforeTheRearmSignalAgainAtOnce)
{
    ::mkdir("watched", 0755);
    Notification n(u"watched", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    writeFile("watched/a.log", "x");
    ASSERT_TRUE(n.changed());
    // Written after the signal but before the rearm: a change in that gap must not be lost.
    writeFile("watched/b.log", "x");
    ASSERT_TRUE(FindNextChangeNotification(n.handle));
    EXPECT_TRUE(n.changed());
}

TEST(DirectoryChanges, TheFilterChoosesTheChanges)
{
    ::mkdir("watched", 0755);
    writeFile("watched/old.log", "x");
    Notification files(u"watched", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    Notification folders(u"watched", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    Notification writes(u"watched", FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
    ASSERT_EQ(::mkdir("watched/sub", 0755), 0);
    // Waiting here first gives the new folder's event time to arrive; polling the other two
    // earlier could pass merely because nothing had been delivered yet.
    ASSERT_TRUE(folders.changed());
    // Both heard the same events by now: the file filter found none of its kind.
    EXPECT_FALSE(files.changed(0));
    EXPECT_FALSE(writes.changed(0));
    writeFile("watched/old.log", "longer");
    EXPECT_TRUE(writes.changed()) << "writing to a file";
}

TEST(DirectoryChanges, SubtreeCoversFoldersBelowAndNewOnes)
{
    ::mkdir("watched", 0755);
    ::mkdir("watched/deep", 0755);
    Notification tree(u"watched", TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
    Notification top(u"watched", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    writeFile("watched/deep/a.log", "x");
    // The wait on the subtree shows that the change was delivered, which gives the poll of the
    // other notification its meaning.
    ASSERT_TRUE(tree.changed());
    EXPECT_FALSE(top.changed(0)) << "without the subtree a folder below is not watched";

    // Clears the signal left by a.log, so that the later checks on this handle concern the new
    // folder and b.log.
    ASSERT_TRUE(FindNextChangeNotification(tree.handle));
    ASSERT_EQ(::mkdir("watched/new", 0755), 0);
    ASSERT_TRUE(top.changed());
    EXPECT_FALSE(tree.changed(0)) << "a folder is no file name";
    writeFile("watched/new/b.log", "x");
    EXPECT_TRUE(tree.changed()) << "a folder made later is watched too";
}

TEST(DirectoryChanges, RefusesMissingFoldersAndEmptyFilters)
{
    // Cleared so that the error checked below must come from the call.
    SetLastError(0);
    EXPECT_EQ(FindFirstChangeNotificationW(u"missing/folder", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A path that exists but is a file is refused as well.
    writeFile("plain.txt", "x");
    EXPECT_EQ(FindFirstChangeNotificationW(u"plain.txt", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstChangeNotificationW(u".", FALSE, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A valid handle of another kind: both calls must refuse it, and the test still closes the
    // event itself.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(FindNextChangeNotification(event)) << "an event is no notification";
    EXPECT_FALSE(FindCloseChangeNotification(event));
    CloseHandle(event);
}
