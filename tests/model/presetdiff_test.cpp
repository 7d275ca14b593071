// Which fields the diffs compare: verified ones always, ImageSum, reserved and spare
// bytes only when everything is asked for; in mode and bank files alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/FieldRegistry.h"
#include "model/PresetDiff.h"

namespace kelvo {
namespace {

std::vector<std::string> Names(const std::vector<const FileField*>& fields)
{
    std::vector<std::string> out;
    for (const FileField* f : fields)
        out.push_back(f->name);
    return out;
}

const FileField& Named(PresetKind kind, const std::string& name)
{
    for (const FileField& f : PresetFileFields(kind))
        if (f.name == name)
            return f;
    ADD_FAILURE() << "no field " << name;
    return PresetFileFields(kind).front();
}

TEST(PresetDiff, UnverifiedBytesShowOnlyWithAll)
{
    struct Case {
        PresetKind kind;
        const char* field;
        bool verified;
    } cases[] = {
        {PresetKind::Mode, "MusicL.Eq[3].Gain", true},  {PresetKind::Mode, "System.MusicVolume", true},
        {PresetKind::Mode, "System.SystemPassword", true}, {PresetKind::Mode, "ModeName", true},
        {PresetKind::Mode, "ImageSum", false},          {PresetKind::Mode, "System.Reserved", false},
        {PresetKind::Mode, "Mic1.Reserved", false},     {PresetKind::Mode, "ReverbB.Time", false},
        {PresetKind::Bank, "Mode[7].ImageSum", false},  {PresetKind::Bank, "Mode[7].Outputs[2][5].Delay", true},
        {PresetKind::Bank, "StoredSystem.Reserved", false}, {PresetKind::Bank, "StoredModesValid", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const FileField& f = Named(c.kind, c.field);
        std::vector<std::uint8_t> a(PresetFileSize(c.kind), 0), b = a;
        b[f.FileOffset()] ^= 0x01;
        const auto shown = Names(DifferingFields(c.kind, a, b, false));
        const auto all = Names(DifferingFields(c.kind, a, b, true));
        EXPECT_EQ(all, std::vector<std::string>{c.field});
        EXPECT_EQ(shown, c.verified ? all : std::vector<std::string>{});
    }
}

TEST(PresetDiff, BitsOutsideAFieldAndShortInputsAreNoDifference)
{
    // AnalogSensitivity and MusicKey share a byte: a change in one names only it.
    const FileField& key = Named(PresetKind::Mode, "System.MusicKey");
    std::vector<std::uint8_t> a(PresetFileSize(PresetKind::Mode), 0), b = a;
    b[key.FileOffset()] = 0x30;
    EXPECT_EQ(Names(DifferingFields(PresetKind::Mode, a, b, true)), std::vector<std::string>{"System.MusicKey"});
    b.pop_back();
    EXPECT_TRUE(DifferingFields(PresetKind::Mode, a, b, true).empty());
}

} // namespace
} // namespace kelvo
