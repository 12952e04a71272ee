#include "platform/com/propertyFrame.h"

#include <gtest/gtest.h>

namespace {

TEST(PropertyFrame, HasNothingToShowWithoutPages)
{
    IUnknown* objects[1] = {nullptr};
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, u"Filter", 1, objects, 0, nullptr, 0, 0, nullptr), S_OK);
    const CLSID page = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, u"Filter", 1, objects, 1, &page, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, u"Filter", 1, nullptr, 0, nullptr, 0, 0, nullptr), E_POINTER);
}

} // namespace
