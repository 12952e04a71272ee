/*
 * Checks both sources of a disk temperature: the decoding of a raw SMART answer, built byte by
 * byte by the helpers, and the reading of drive entries in a fake hwmon tree. The tree tests
 * change one entry between readings of the same sensor, so they also show that a value is read
 * anew each time.
 */
#include "kelvo/app/internal/diskSensor.h"

#include "tests/support/hwmonTree.h"

#include <gtest/gtest.h>

#include <vector>

using kelvo::app::diskSensor;

namespace {

// An answer of the SMART attribute read: 16 bytes of header, the revision, then 30 entries.
std::vector<uint8_t> answer()
{
    std::vector<uint8_t> a(diskSensor::answerSize, 0);
    a[16] = 0x10;
    return a;
}

void setEntry(std::vector<uint8_t>& a, int k, uint8_t id, std::vector<uint8_t> raw)
{
    // Entries are 12 bytes from byte 18, with the raw value from byte 5 of each; entry 3 begins at
    // 54. No bound is checked, so the buffer must hold the entry.
    uint8_t* entry = a.data() + 18 + 12 * k;
    entry[0] = id;
    for (size_t i = 0; i < raw.size() && i < 6; ++i)
        entry[5 + i] = raw[i];
}

} // namespace

TEST(DiskSensor, TemperatureIsTheFirstRawWordOfAttribute194)
{
    std::vector<uint8_t> a = answer();
    setEntry(a, 0, 9, {0x10, 0x27});
    setEntry(a, 3, 194, {0x2A, 0x00, 0x11, 0x22, 0x33, 0x44});
    // The second entry of the same id would give 80; the first one found must win.
    setEntry(a, 4, 194, {0x50, 0x00});
    EXPECT_EQ(diskSensor::temperatureOf(a.data(), a.size()), 42);

    // The last entry of the table counts; what lies behind it does not.
    std::vector<uint8_t> last = answer();
    // Low byte first: 0x01 + 0x01 * 256 = 257.
    setEntry(last, 29, 194, {0x01, 0x01});
    EXPECT_EQ(diskSensor::temperatureOf(last.data(), last.size()), 257);
    std::vector<uint8_t> behind = answer();
    setEntry(behind, 30, 194, {0x20, 0x00});
    EXPECT_EQ(diskSensor::temperatureOf(behind.data(), behind.size()), diskSensor::none);

    std::vector<uint8_t> none = answer();
    setEntry(none, 0, 9, {0x10, 0x27});
    EXPECT_EQ(diskSensor::temperatureOf(none.data(), none.size()), diskSensor::none);
    // 377 bytes, one short of the full table, are refused although the entry itself lies within
    // them.
    EXPECT_EQ(diskSensor::temperatureOf(a.data(), 18 + 12 * 30 - 1), diskSensor::none);
    EXPECT_EQ(diskSensor::temperatureOf(nullptr, 0), diskSensor::none);
}

TEST(DiskSensor, FirstDriveThatAnswersIsKept)
{
    vtest::HwmonTree tree;
    diskSensor sensor;
    EXPECT_FALSE(sensor.search());
    EXPECT_EQ(sensor.temperature(), diskSensor::none);

    tree.add("hwmon1", "drivetemp", "broken");
    tree.add("hwmon2", "drivetemp", "36600");
    ASSERT_TRUE(sensor.search());
    // Thousandths of a degree are rounded, not cut: 36600 gives 37.
    EXPECT_EQ(sensor.temperature(), 37);
    tree.add("hwmon2", "drivetemp", "39000");
    EXPECT_EQ(sensor.temperature(), 39);
    // A drive that stops answering gives no temperature, and answers again later.
    tree.add("hwmon2", "drivetemp", "gone");
    EXPECT_EQ(sensor.temperature(), diskSensor::none);
    tree.add("hwmon2", "drivetemp", "40000");
    EXPECT_EQ(sensor.temperature(), 40);
}
