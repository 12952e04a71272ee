/*
 * Checks the text lookup for system error codes: a known code gives a line and its length, while a
 * refusal returns 0 and leaves its reason as the last error.
 */
#include "platform/sys/errors.h"

#include <gtest/gtest.h>

#include <string>

TEST(Errors, FormatMessageGivesALineForKnownCodes)
{
    char text[128];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   ERROR_DISK_FULL, 0, text, sizeof text, nullptr);
    // More than the two characters of the line break, which also keeps text + n - 2 inside the
    // buffer.
    ASSERT_GT(n, 2u);
    EXPECT_EQ(std::string(text).size(), n);
    EXPECT_EQ(std::string(text + n - 2), "\r\n");
}

TEST(Errors, FormatMessageRefusals)
{
    struct Row {
        const char* name;
        DWORD flags;
        DWORD code;
        DWORD size;
        DWORD error;
    };
    const Row rows[] = {
        {"UnknownCode", FORMAT_MESSAGE_FROM_SYSTEM, 0xDEAD, 128, ERROR_MR_MID_NOT_FOUND},
        {"BufferTooSmall", FORMAT_MESSAGE_FROM_SYSTEM, ERROR_FILE_NOT_FOUND, 5, ERROR_INSUFFICIENT_BUFFER},
        {"NoSystemSource", 0, ERROR_FILE_NOT_FOUND, 128, ERROR_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char text[128] = "untouched";
        // Cleared for each row, so an error left by an earlier row cannot pass for this one's.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(FormatMessageA(row.flags, nullptr, row.code, 0, text, row.size, nullptr), 0u);
        EXPECT_EQ(GetLastError(), row.error);
    }
}
