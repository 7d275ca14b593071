// Port enumeration: the names the search tries and the descriptions shown for them.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/PortList.h"

namespace kelvo {
namespace {

TEST(PortList, DescriptionDropsOnlyATrailingPortInParentheses)
{
    const struct {
        const char* friendly;
        const char* description;
    } rows[] = {
        {"USB-SERIAL CH340 (COM3)", "USB-SERIAL CH340"},
        {"Communications Port (COM1)", "Communications Port"},
        {"Adapter (rev 2) (COM12)", "Adapter (rev 2)"},
        {"Adapter (rev 2) port", "Adapter (rev 2) port"}, // not at the end
        {"Adapter(COM4)", "Adapter(COM4)"},               // no space before it
        {"COM5", "COM5"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(DescriptionFromFriendlyName(r.friendly).toStdString(), r.description) << r.friendly;
}

TEST(PortList, EveryListedPortHasANameAndTheOpenTestOnlyRemoves)
{
    std::vector<PortEntry> all, openable;
    EnumeratePorts(all, false);
    EnumeratePorts(openable, true);
    for (const auto& p : all) {
        EXPECT_FALSE(p.portName.isEmpty());
        EXPECT_FALSE(p.description.isEmpty());
    }
    EXPECT_LE(openable.size(), all.size());
    for (const auto& p : openable)
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const PortEntry& e) { return e.portName == p.portName; }));
    const std::vector<QString> names = ListComPortNames();
    EXPECT_EQ(names.size(), all.size());
}

} // namespace
} // namespace kelvo
