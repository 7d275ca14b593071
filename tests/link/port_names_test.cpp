// Port names and the paths they are opened by: COM10 and up only open on Windows through
// the device prefix, and every opener gets the bare name back from such a path.
#include <gtest/gtest.h>

#include "link/PortList.h"

namespace kelvo {
namespace {

TEST(PortNames, TheDevicePrefixComesOffAndNothingElse)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {R"(\\.\COM10)", "COM10"},
        {R"(\\.\COM3)", "COM3"},
        {"COM3", "COM3"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {R"(\\?\COM3)", R"(\\?\COM3)"}, // not a port path: left alone
        {R"(\\.)", R"(\\.)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortNameFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST(PortNames, APortPathLeadsBackToItsName)
{
    for (const char* name : {"COM1", "COM10", "COM256", "ttyUSB0", "/dev/pts/7"}) {
        const QString path = PortPath(QString::fromUtf8(name));
        EXPECT_EQ(PortNameFromPath(path), QString::fromUtf8(name)) << name;
        // Applying it twice does not stack prefixes.
        EXPECT_EQ(PortPath(path), path) << name;
    }
}

} // namespace
} // namespace kelvo
