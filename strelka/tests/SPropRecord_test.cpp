#include "strelka/SPropRecord.h"

#include <gtest/gtest.h>

TEST(SPropRecord, SetsComeInTheAttributesOrder)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::vector<uint8_t>> sets;
    };
    const Row rows[] = {
        {"sps and pps", "Z0IAHpWoLQSZ,aM48gA==",
         {{0x67, 0x42, 0x00, 0x1E, 0x95, 0xA8, 0x2D, 0x04, 0x99}, {0x68, 0xCE, 0x3C, 0x80}}},
        {"one padding", "aM48", {{0x68, 0xCE, 0x3C}}},
        {"two padding", "aM4=", {{0x68, 0xCE}}},
        {"empty entries skipped", ",aM4=,,", {{0x68, 0xCE}}},
        {"stray white space", "aM 48\r\n", {{0x68, 0xCE, 0x3C}}},
        {"nothing", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SPropRecord> records = parseSPropParameterSets(row.text);
        ASSERT_EQ(records.size(), row.sets.size());
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].bytes, row.sets[i]);
    }
}
