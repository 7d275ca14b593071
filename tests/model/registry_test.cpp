#include "model/FieldRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "model/Records.h"

namespace kelvo {
namespace {

// How many fields claim each bit: a field of several bytes claims all their bits, a
// one-byte field the bits of its mask.
std::vector<int> BitClaims(std::size_t bytes, const std::vector<std::pair<std::size_t, const FieldDef*>>& fields)
{
    std::vector<int> claims(bytes * 8, 0);
    for (const auto& [at, f] : fields) {
        for (std::size_t i = 0; i < f->size; ++i) {
            const std::uint8_t mask = f->size == 1 ? f->mask : 0xFF;
            for (int bit = 0; bit < 8; ++bit)
                if (mask & (1u << bit)) {
                    const std::size_t byte = at + i;
                    if (byte < bytes)
                        ++claims[byte * 8 + static_cast<std::size_t>(bit)];
                    else
                        ADD_FAILURE() << f->name << " reaches past the end";
                }
        }
    }
    return claims;
}

void ExpectEveryBitOnce(std::size_t bytes, const std::vector<std::pair<std::size_t, const FieldDef*>>& fields)
{
    const std::vector<int> claims = BitClaims(bytes, fields);
    int wrong = 0;
    for (std::size_t b = 0; b < claims.size() && wrong < 10; ++b)
        if (claims[b] != 1) {
            ++wrong;
            ADD_FAILURE() << "byte " << b / 8 << " bit " << b % 8 << " claimed " << claims[b] << " times";
        }
}

std::vector<std::pair<std::size_t, const FieldDef*>> Placed(const FieldRegistry& r)
{
    std::vector<std::pair<std::size_t, const FieldDef*>> v;
    for (const FieldDef& f : r.Fields())
        v.emplace_back(f.offset, &f);
    return v;
}

TEST(FieldRegistry, ImageAndSystemFieldsCoverEveryBitExactlyOnce)
{
    const FieldRegistry& img = FieldRegistry::ForImage();
    const FieldRegistry& sys = FieldRegistry::ForSystem();
    ASSERT_EQ(img.RecordSize(), 2712u);
    ASSERT_EQ(sys.RecordSize(), 66u);
    ExpectEveryBitOnce(2712, Placed(img));
    ExpectEveryBitOnce(66, Placed(sys));
}

TEST(FieldRegistry, PresetFilesCoverEveryBitExactlyOnce)
{
    for (PresetKind kind : {PresetKind::Mode, PresetKind::Bank}) {
        std::vector<std::pair<std::size_t, const FieldDef*>> v;
        for (const FileField& f : PresetFileFields(kind))
            v.emplace_back(f.FileOffset(), f.def);
        ExpectEveryBitOnce(PresetFileSize(kind), v);
    }
    EXPECT_EQ(PresetFileSize(PresetKind::Mode), 2778u);
    EXPECT_EQ(PresetFileSize(PresetKind::Bank), 57019u);
}

TEST(FieldRegistry, NamesAreUniqueAndFindable)
{
    for (const FieldRegistry* r : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()}) {
        for (const FieldDef& f : r->Fields()) {
            ASSERT_EQ(r->Find(f.name), &f) << f.name;
            FieldRef ref;
            ASSERT_TRUE(LookupField(f.name, ref)) << f.name;
            EXPECT_EQ(ref.block, r->block());
            EXPECT_EQ(ref.def, &f);
        }
    }
    for (PresetKind kind : {PresetKind::Mode, PresetKind::Bank}) {
        std::set<std::string> names;
        for (const FileField& f : PresetFileFields(kind))
            EXPECT_TRUE(names.insert(f.name).second) << f.name;
    }
}

TEST(FieldRegistry, UnknownNamesAreNotFound)
{
    FieldRef ref;
    for (const char* name : {"", "MusicL", "MusicL.Eq[15].Gain", "MusicL.Eq[3]", "Mic3.Level", "System.ModeName",
                             "ModeName.x", "Outputs[3][0].Mute", "Outputs[0][8].Mute", "system.MusicKey", "MusicKey"})
        EXPECT_FALSE(LookupField(name, ref)) << name;
}

// Offsets worked out by hand from the record tables, not from the structs.
TEST(FieldRegistry, PathNamesSitAtTheirOffsets)
{
    struct Row {
        const char* name;
        Block block;
        std::uint32_t offset;
        std::uint32_t size;
        std::uint8_t mask;
    };
    const Row rows[] = {
        {"ModeName", Block::Image, 0, 20, 0xFF},
        {"MusicL.Eq[3].Gain", Block::Image, 553 + 15 + 3 * 5 + 2, 1, 0xFF},
        {"MusicR.Eq[14].Type", Block::Image, 717 + 15 + 14 * 5 + 4, 1, 0xFF},
        {"Mic2.Comp.Ratio", Block::Image, 395 + 2 + 3, 1, 0xFF},
        {"Mic1.EqExtra[4].Freq", Block::Image, 238 + 118 + 20, 2, 0xFF},
        {"Mic1.Reserved", Block::Image, 238 + 152, 5, 0xFF},
        {"Outputs[1][4].Mix[2].Level", Block::Image, 882 + 608 + 4 * 76 + 1 + 2 * 2, 1, 0xFF},
        {"Outputs[2][7].Delay", Block::Image, 882 + 2 * 608 + 7 * 76 + 74, 2, 0xFF},
        {"EchoA.Hpf.Freq", Block::Image, 20 + 40 + 1, 2, 0xFF},
        {"EchoB.Repeat", Block::Image, 77 + 56, 1, 0xFF},
        {"ReverbB.Time", Block::Image, 186 + 50, 2, 0xFF},
        {"MusicL.MainHpf.Type", Block::Image, 553 + 120, 1, 0xFF},
        {"MusicR.DynEq[2].Enable", Block::Image, 717 + 121 + 20 + 9, 1, 0xFF},
        {"MusicL.HighExciter.Timbre", Block::Image, 553 + 158, 1, 0xFF},
        {"MicSync", Block::Image, 552, 1, 0xFF},
        {"OutputSync[2]", Block::Image, 2709, 1, 0xFF},
        {"ImageSum", Block::Image, 2711, 1, 0xFF},
        {"System.MusicVolume", Block::System, 3, 1, 0xFF},
        {"System.AnalogSensitivity", Block::System, 9, 1, 0x0F},
        {"System.MusicKey", Block::System, 9, 1, 0xF0},
        {"System.InputGain[0]", Block::System, 10, 1, 0xFF},
        {"System.InputGain[3]", Block::System, 13, 1, 0xFF},
        {"System.SystemPassword", Block::System, 19, 6, 0xFF},
        {"System.Reserved", Block::System, 25, 41, 0xFF},
    };
    for (const Row& r : rows) {
        FieldRef ref;
        ASSERT_TRUE(LookupField(r.name, ref)) << r.name;
        EXPECT_EQ(ref.block, r.block) << r.name;
        EXPECT_EQ(ref.def->offset, r.offset) << r.name;
        EXPECT_EQ(ref.def->size, r.size) << r.name;
        EXPECT_EQ(ref.def->mask, r.mask) << r.name;
    }
}

TEST(FieldRegistry, PresetFileNamesAndOffsets)
{
    auto find = [](PresetKind kind, const std::string& name) -> const FileField* {
        for (const FileField& f : PresetFileFields(kind))
            if (f.name == name)
                return &f;
        return nullptr;
    };
    const std::pair<const char*, std::size_t> mode[] = {
        {"System.CurrentMode", 0}, {"System.MusicKey", 9}, {"ModeName", 66}, {"MusicL.Eq[3].Gain", 66 + 585}, {"ImageSum", 2777}};
    for (const auto& [name, at] : mode) {
        const FileField* f = find(PresetKind::Mode, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->FileOffset(), at) << name;
    }
    const std::pair<const char*, std::size_t> bank[] = {{"StoredSystem.CurrentMode", 0},
                                                        {"StoredSystem.PanelPassword", 15},
                                                        {"Mode[1].ModeName", 66},
                                                        {"Mode[2].EchoA.Hpf.Freq", 66 + 2712 + 61},
                                                        {"Mode[21].ImageSum", 66 + 20 * 2712 + 2711},
                                                        {"StoredModesValid", 57018}};
    for (const auto& [name, at] : bank) {
        const FileField* f = find(PresetKind::Bank, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->FileOffset(), at) << name;
    }
    EXPECT_EQ(find(PresetKind::Bank, "Mode[0].ModeName"), nullptr);
    EXPECT_EQ(find(PresetKind::Bank, "Mode[22].ModeName"), nullptr);
    EXPECT_EQ(find(PresetKind::Bank, "System.CurrentMode"), nullptr);
    EXPECT_EQ(find(PresetKind::Mode, "StoredModesValid"), nullptr);
}

const FieldDef& Def(const char* name)
{
    FieldRef ref;
    if (!LookupField(name, ref)) {
        ADD_FAILURE() << "no field " << name;
        static const FieldDef none;
        return none;
    }
    return *ref.def;
}

TEST(FieldRegistry, ShownTextsFollowThePages)
{
    struct Row {
        const char* field;
        int code;
        const char* text;
    };
    const Row rows[] = {
        {"MusicL.Eq[0].Freq", 204, "1000Hz"},
        {"MusicL.Eq[0].Freq", 0, "19.7Hz"},
        {"MusicL.Eq[0].Freq", 84, "99.0Hz"},
        {"MusicL.Eq[0].Freq", 85, "101Hz"},
        {"Mic1.Hpf.Freq", 361, "20600Hz"},
        {"Mic1.Hpf.Freq", 362, "invalid"},
        {"EchoA.Eq[6].Gain", 120, "0.0dB"},
        {"EchoA.Eq[6].Gain", 119, "-0.2dB"},
        {"EchoA.Eq[6].Gain", 0, "-24.0dB"},
        {"EchoA.Eq[6].Gain", 180, "12.0dB"},
        {"MusicL.DynEq[1].Gain", 60, "-12.0dB"},
        {"Outputs[0][3].Eq[9].Q", 0, "0.400"},
        {"Outputs[0][3].Eq[9].Q", 16, "1.000"},
        {"Outputs[0][3].Eq[9].Q", 100, "128.000"},
        {"Outputs[0][3].Eq[9].Q", 101, "invalid"},
        {"MusicL.Eq[0].Type", 2, "LS"},
        {"MusicL.Eq[0].Type", 4, "invalid"},
        {"MusicL.Hpf.Type", 3, "12dB Butuerworth"},
        {"MusicL.Lpf.Kind", 1, "low-pass"},
        {"MusicL.Gate.Threshold", 0, "OFF"},
        {"MusicL.Gate.Threshold", 1, "-77dBV"},
        {"Mic2.Gate.Threshold", 60, "-18dBV"},
        {"MusicL.Comp.Threshold", 0, "-22dBV"},
        {"MusicL.Comp.Threshold", 22, "0dBV"},
        {"Mic1.Comp.Threshold", 34, "12dBV"},
        {"Outputs[0][0].Limiter.Threshold", 0, "-22dB"},
        {"MusicL.DynEq[0].Threshold", 0, "-48dBV"},
        {"MusicL.DynEq[0].Threshold", 60, "12dBV"},
        {"Mic1.Comp.Attack", 0, "0.5ms"},
        {"Mic1.Gate.Attack", 19, "400ms"},
        {"Mic1.Comp.Release", 1, "Atk X4"},
        {"Outputs[1][2].Limiter.Ratio", 40, "100"},
        {"Mic1.Level", 0, "-10.0dB"},
        {"Mic1.Level", 20, "0.0dB"},
        {"Mic1.Level", 40, "10.0dB"},
        {"Mic1.Feedback", 3, "FB.EX3"},
        {"EchoA.WetLevel", 100, "100%"},
        {"EchoA.PreDelay", 1234, "123ms"},
        {"EchoA.Delay", 5000, "500ms"},
        {"EchoA.RightPreDelay", 50, "50%"},
        {"EchoA.RightDelay", 50, "0%"},
        {"EchoA.RightDelay", 0, "-50%"},
        {"Reverb.PreDelay", 2000, "200ms"},
        {"Reverb.Time", 50000, "5000ms"},
        {"Reverb.Time", 750, "50ms"},
        {"Outputs[0][0].Mix[4].Level", 200, "200%"},
        {"Outputs[0][0].Mix[4].Phase", 1, "inverted"},
        {"Outputs[0][0].Delay", 1500, "150.0ms (51.000m)"},
        {"Outputs[0][0].Delay", 0, "0.0ms (0.000m)"},
        {"Outputs[0][0].Delay", 1356, "135.6ms (46.104m)"}, // the console's label says the same
        {"Outputs[0][0].Delay", 5, "0.5ms (0.170m)"},
        {"Outputs[0][0].Mute", 1, "ON"},
        {"MusicL.LowExciter.Harmonic", 9, "9"},
        {"OutputMode", 0, "Auto"},
        {"OutputMode", 2, "Disco"},
        {"System.CurrentMode", 0, "none"},
        {"System.CurrentMode", 16, "16"},
        {"System.CurrentMode", 17, "F1"},
        {"System.CurrentMode", 21, "F5"},
        {"System.MusicVolume", 30, "30"},
        {"System.MicVolume", 128 + 30, "30 muted"},
        {"System.MusicKey", 0, "-7"},
        {"System.MusicKey", 7, "0"},
        {"System.MusicKey", 14, "7"},
        {"System.AnalogSensitivity", 1, "H"},
        {"System.InputGain[0]", 0, "-10.0"},
        {"System.InputGain[3]", 40, "10.0"},
        {"System.InputSelect", 8, "ARC"},
        {"System.IrRemote", 1, "Enable"},
        {"System.PhantomPower", 0, "OFF"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FormatCode(Def(r.field), r.code), r.text) << r.field << " = " << r.code;
}

TEST(FieldRegistry, ReadsCodesFromRecordBytes)
{
    ParamImage img{};
    img.MusicL.Eq[3].Freq = 300;
    img.Outputs[1][4].Mix[2].Level = 150;
    SystemBlock sys{};
    sys.SensitivityKey = 0x91; // key 9, sensitivity H

    auto imgBytes = std::span<const std::uint8_t>(Bytes(img), sizeof img);
    auto sysBytes = std::span<const std::uint8_t>(Bytes(sys), sizeof sys);
    int code = -1;
    ASSERT_TRUE(ReadCode(Def("MusicL.Eq[3].Freq"), imgBytes, code));
    EXPECT_EQ(code, 300);
    EXPECT_EQ(FormatField(Def("MusicL.Eq[3].Freq"), imgBytes, false), "6350Hz");
    ASSERT_TRUE(ReadCode(Def("Outputs[1][4].Mix[2].Level"), imgBytes, code));
    EXPECT_EQ(code, 150);
    ASSERT_TRUE(ReadCode(Def("System.MusicKey"), sysBytes, code));
    EXPECT_EQ(code, 9);
    EXPECT_EQ(FormatField(Def("System.MusicKey"), sysBytes, false), "2");
    ASSERT_TRUE(ReadCode(Def("System.AnalogSensitivity"), sysBytes, code));
    EXPECT_EQ(code, 1);

    EXPECT_FALSE(ReadCode(Def("ModeName"), imgBytes, code));
    EXPECT_FALSE(ReadCode(Def("ImageSum"), imgBytes.first(2711), code)); // record too short
}

// Every number field takes its minimum and maximum and changes no bit outside itself.
TEST(FieldRegistry, WritesTouchOnlyTheFieldsBits)
{
    for (const FieldRegistry* r : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()}) {
        std::vector<std::uint8_t> rec(r->RecordSize(), 0xA5);
        for (const FieldDef& f : r->Fields()) {
            if (f.kind != FieldKind::Number)
                continue;
            for (int code : {f.maxCode, f.minCode}) {
                std::vector<std::uint8_t> before = rec;
                ASSERT_EQ(WriteCode(f, rec, code), WriteResult::Ok) << f.name << " = " << code;
                int back = -1;
                ASSERT_TRUE(ReadCode(f, rec, back));
                EXPECT_EQ(back, code) << f.name;
                for (std::size_t i = 0; i < rec.size(); ++i) {
                    const bool inside = i >= f.offset && i < f.offset + f.size;
                    const std::uint8_t keep = inside ? static_cast<std::uint8_t>(f.size == 1 ? ~f.mask : 0) : 0xFF;
                    if ((rec[i] & keep) != (before[i] & keep)) {
                        ADD_FAILURE() << f.name << " changed byte " << i;
                        break;
                    }
                }
            }
        }
    }
}

TEST(FieldRegistry, WritesCheckTheRange)
{
    struct Row {
        const char* field;
        long long code;
        WriteResult result;
    };
    const Row rows[] = {
        {"MusicL.Eq[3].Gain", 180, WriteResult::Ok},
        {"MusicL.Eq[3].Gain", 181, WriteResult::OutOfRange},
        {"MusicL.Eq[3].Gain", -1, WriteResult::OutOfRange},
        {"MusicL.DynEq[0].Gain", 59, WriteResult::OutOfRange},
        {"MusicL.DynEq[0].Gain", 60, WriteResult::Ok},
        {"Mic1.Hpf.Freq", 361, WriteResult::Ok},
        {"Mic1.Hpf.Freq", 362, WriteResult::OutOfRange},
        {"Mic1.Hpf.Freq", 65536 + 5, WriteResult::OutOfRange},
        {"Mic1.Hpf.Kind", 1, WriteResult::OutOfRange}, // a slot's kind is fixed
        {"Mic1.Lpf.Kind", 1, WriteResult::Ok},
        {"Mic1.Hpf.Type", 13, WriteResult::OutOfRange},
        {"Mic1.Eq[0].Q", 101, WriteResult::OutOfRange},
        {"Mic1.Eq[0].Type", 4, WriteResult::OutOfRange},
        {"Reverb.Time", 50000, WriteResult::Ok},
        {"Reverb.Time", 50001, WriteResult::OutOfRange},
        {"System.MusicKey", 14, WriteResult::Ok},
        {"System.MusicKey", 15, WriteResult::OutOfRange},
        {"System.AnalogSensitivity", 2, WriteResult::OutOfRange},
        {"System.CurrentMode", 22, WriteResult::OutOfRange},
        {"System.EffectMaxVolume", 71, WriteResult::OutOfRange},
        {"System.MusicVolume", 128 + 84, WriteResult::Ok},
        {"System.MusicVolume", 255, WriteResult::OutOfRange},
        {"OutputMode", 4, WriteResult::OutOfRange},
        {"ModeName", 1, WriteResult::NotNumber},
        {"System.PanelPassword", 1234, WriteResult::NotNumber},
        {"Mic1.Reserved", 0, WriteResult::NotNumber},
    };
    for (const Row& r : rows) {
        FieldRef ref;
        ASSERT_TRUE(LookupField(r.field, ref)) << r.field;
        std::vector<std::uint8_t> rec(ref.block == Block::System ? 66 : 2712, 0x5A);
        const std::vector<std::uint8_t> before = rec;
        EXPECT_EQ(WriteCode(*ref.def, rec, r.code), r.result) << r.field << " = " << r.code;
        if (r.result != WriteResult::Ok) {
            EXPECT_EQ(rec, before) << r.field << ": a refused write changed bytes";
        }
    }
    std::vector<std::uint8_t> tooShort(2711, 0);
    EXPECT_EQ(WriteCode(Def("ImageSum"), tooShort, 1), WriteResult::RecordTooShort);
}

TEST(FieldRegistry, NibbleWritesKeepTheOtherHalf)
{
    SystemBlock sys{};
    sys.SensitivityKey = 0xE1; // key 14, sensitivity H
    auto bytes = std::span<std::uint8_t>(Bytes(sys), sizeof sys);
    ASSERT_EQ(WriteCode(Def("System.MusicKey"), bytes, 3), WriteResult::Ok);
    EXPECT_EQ(sys.SensitivityKey, 0x31);
    ASSERT_EQ(WriteCode(Def("System.AnalogSensitivity"), bytes, 0), WriteResult::Ok);
    EXPECT_EQ(sys.SensitivityKey, 0x30);
}

TEST(FieldRegistry, SixteenBitCodesAreLittleEndian)
{
    ParamImage img{};
    auto bytes = std::span<std::uint8_t>(Bytes(img), sizeof img);
    ASSERT_EQ(WriteCode(Def("EchoA.Hpf.Freq"), bytes, 361), WriteResult::Ok);
    EXPECT_EQ(bytes[61], 0x69);
    EXPECT_EQ(bytes[62], 0x01);
}

TEST(FieldRegistry, OnlyThePasswordsAreSecret)
{
    std::set<std::string> secret;
    for (const FieldRegistry* r : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()})
        for (const FieldDef& f : r->Fields())
            if (f.kind == FieldKind::Secret)
                secret.insert(f.name);
    EXPECT_EQ(secret, (std::set<std::string>{"System.PanelPassword", "System.SystemPassword"}));

    SystemBlock sys{};
    std::memcpy(sys.PanelPassword, "1234", 4);
    std::memcpy(sys.SystemPassword, "98", 2); // shorter than the field, zero padded
    auto bytes = std::span<const std::uint8_t>(Bytes(sys), sizeof sys);
    EXPECT_EQ(FormatField(Def("System.PanelPassword"), bytes, false), "****");
    EXPECT_EQ(FormatField(Def("System.SystemPassword"), bytes, false), "****"); // no length given away
    EXPECT_EQ(FormatField(Def("System.PanelPassword"), bytes, true), "1234");
    EXPECT_EQ(FormatField(Def("System.SystemPassword"), bytes, true), "98");
}

TEST(FieldRegistry, TextIsEscapedAndReservedBytesShowInHex)
{
    ParamImage img{};
    const char name[] = " Pa\x1b[2J\\\xC4 ";
    std::memcpy(img.ModeName, name, sizeof name - 1);
    img.Mic1.Reserved[1] = 0xAB;
    auto bytes = std::span<const std::uint8_t>(Bytes(img), sizeof img);
    EXPECT_EQ(FormatField(Def("ModeName"), bytes, false), "Pa\\x1B[2J\\\\\\xC4");
    EXPECT_EQ(FormatField(Def("Mic1.Reserved"), bytes, false), "00 AB 00 00 00");
}

TEST(FieldRegistry, DiffersComparesOnlyTheFieldsBits)
{
    SystemBlock a{}, b{};
    b.SensitivityKey = 0x50; // key differs, sensitivity does not
    auto sa = std::span<const std::uint8_t>(Bytes(a), sizeof a);
    auto sb = std::span<const std::uint8_t>(Bytes(b), sizeof b);
    EXPECT_TRUE(FieldDiffers(Def("System.MusicKey"), sa, sb));
    EXPECT_FALSE(FieldDiffers(Def("System.AnalogSensitivity"), sa, sb));
    b.Reserved[40] = 1;
    EXPECT_TRUE(FieldDiffers(Def("System.Reserved"), sa, sb));
    EXPECT_FALSE(FieldDiffers(Def("System.SystemPassword"), sa, sb));
}

} // namespace
} // namespace kelvo
