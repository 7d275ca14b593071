// kelvoctl against a processor that answers some frames 1.1 s or 1.5 s late: later than the
// COM link waits before writing a frame again, so a frame goes out twice and two replies
// come back for it. Every operation must end with the right result or with status 2 and
// nothing replaced; the simulator's memory and the files are checked, not only the status.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/kelvoctl_process.h"
#include "link/link_harness.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "model/Records.h"
#include "sim/SimMemory.h"

namespace kelvo::test {
namespace {

enum class Op { Set, RestoreDia, RestoreDat, Backup, BackupBank };

struct LateCase {
    const char* name;
    Op op;
    int lateMs;
    std::vector<std::uint8_t> codes; // the frames whose replies come late
    unsigned from, every, count;
};

// A bank unlike the simulator's, link copies applied so that nothing changes it on the way.
std::unique_ptr<ModeBank> OtherBank(const sim::SimMemory& mem)
{
    auto bank = std::make_unique<ModeBank>();
    bank->StoredSystemBlock = mem.System;
    bank->StoredSystemBlock.EffectVolume = 12;
    for (int k = 1; k <= kStoredModeCount; ++k) {
        ParamImage img = mem.Stored[static_cast<std::size_t>(k - 1)];
        img.MusicL.Eq[2].Gain = static_cast<std::uint8_t>(60 + k);
        img.Reverb.Time = static_cast<std::uint16_t>(500 + k);
        ApplyLinksToImage(img);
        bank->StoredModes[k - 1] = img;
    }
    bank->StoredModesValid = 1;
    return bank;
}

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class LateReplies : public testing::TestWithParam<LateCase> {};

TEST_P(LateReplies, RightResultOrStatus2)
{
    const LateCase& c = GetParam();
    const sim::SimMemory start = sim::DefaultSimMemory();
    sim::SimFaults faults;
    faults.late.by = std::chrono::milliseconds(c.lateMs);
    for (std::uint8_t code : c.codes)
        faults.late.codes.set(code);
    faults.late.from = c.from;
    faults.late.every = c.every;
    faults.late.count = c.count;
    PtySim sim(faults, start);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(c.op == Op::BackupBank || c.op == Op::RestoreDat ? "x.dat" : "x.dia");
    const Bytes old(c.op == Op::BackupBank ? kDatSize : kDiaSize, 0x42);

    // What the processor must hold afterwards, when the command says it is done.
    sim::SimMemory expected = start;
    QStringList args;
    switch (c.op) {
    case Op::Set:
        args = {"set", "EchoA.Repeat=51", "EchoA.WetLevel=61", "EchoB.Repeat=71", "MusicL.Eq[0].Gain=150"};
        expected.Image.EchoA.Repeat = 51;
        expected.Image.EchoA.WetLevel = 61;
        expected.Image.EchoB.Repeat = 71;
        expected.Image.MusicL.Eq[0].Gain = 150;
        break;
    case Op::RestoreDia: {
        auto img = std::make_unique<ParamImage>(start.Stored[6]);
        img->MusicL.Eq[0].Gain = 77;
        const Bytes bytes = EncodeModeFile(start.System, *img);
        WriteFile(file, bytes);
        DeviceState imported; // the image exactly as the console sends it
        ImportModeFile(imported, bytes);
        expected.Image = imported.Image;
        args = {"restore", file};
        break;
    }
    case Op::RestoreDat: {
        const auto bank = OtherBank(start);
        WriteFile(file, EncodeBankFile(*bank));
        for (int k = 0; k < kStoredModeCount; ++k)
            expected.Stored[static_cast<std::size_t>(k)] = bank->StoredModes[k];
        expected.System = bank->StoredSystemBlock;
        args = {"restore", file};
        break;
    }
    case Op::Backup:
    case Op::BackupBank:
        WriteFile(file, old);
        args = {"backup", file};
        if (c.op == Op::BackupBank)
            args << "--bank";
        break;
    }
    args << "--port" << sim.Path();
    const Result r = Kelvoctl(args);
    const sim::SimMemory held = sim.processor.Snapshot();
    std::size_t writtenAgain = 0;
    const auto frames = sim.Frames();
    for (std::size_t i = 1; i < frames.size(); ++i)
        writtenAgain += frames[i].bytes == frames[i - 1].bytes && frames[i].bytes[4] != code::MeterA &&
                        frames[i].bytes[4] != code::MeterB;
    // 1.5 s is well past the COM link's spacing of about 1.04 s; 1.1 s only just, and a busy
    // machine may stretch the spacing past it, so that case is not held to it.
    if (c.lateMs >= 1500) {
        EXPECT_GT(writtenAgain, 0u) << "no reply was late enough for a frame to go out again";
    }
    // Status 2 would be a right outcome too, but the simulator answers every frame in the
    // end: a console that pairs each reply with its own frame gets through.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_TRUE(r.status == 0 || r.status == 2) << r.err.toStdString();
    if (r.status == 2) {
        EXPECT_FALSE(r.err.isEmpty());
        if (c.op == Op::Backup || c.op == Op::BackupBank) {
            EXPECT_EQ(ReadFile(file), old) << "a failed backup replaced the file";
        }
        return;
    }
    EXPECT_FALSE(r.err.contains(QLatin1String("warning: 11"))) << r.err.toStdString();

    switch (c.op) {
    case Op::Set:
    case Op::RestoreDia:
    case Op::RestoreDat:
        EXPECT_TRUE(Same(held.Image, expected.Image)) << "the processor's current settings are not what was sent";
        EXPECT_TRUE(Same(held.System, expected.System)) << "the processor's system block is not what was sent";
        for (int k = 0; k < kStoredModeCount; ++k)
            EXPECT_TRUE(Same(held.Stored[static_cast<std::size_t>(k)], expected.Stored[static_cast<std::size_t>(k)]))
                << "stored mode " << k + 1;
        break;
    case Op::Backup: {
        ParamImage img = start.Image;
        ApplyLinksToImage(img);
        EXPECT_EQ(ReadFile(file), EncodeModeFile(start.System, img)) << "the file is not the processor's settings";
        break;
    }
    case Op::BackupBank: {
        auto bank = std::make_unique<ModeBank>();
        bank->StoredSystemBlock = start.System;
        for (int k = 0; k < kStoredModeCount; ++k) {
            bank->StoredModes[k] = start.Stored[static_cast<std::size_t>(k)];
            ApplyLinksToImage(bank->StoredModes[k]);
        }
        bank->StoredModesValid = 1;
        const Bytes got = ReadFile(file);
        ASSERT_EQ(got.size(), kDatSize);
        for (int k = 0; k < kStoredModeCount; ++k) {
            const std::size_t at = sizeof(SystemBlock) + sizeof(ParamImage) * static_cast<std::size_t>(k);
            EXPECT_EQ(std::memcmp(got.data() + at, &bank->StoredModes[k], sizeof(ParamImage)), 0)
                << "stored mode " << k + 1 << " of the file";
        }
        EXPECT_EQ(got, EncodeBankFile(*bank));
        break;
    }
    }
}

// A few late frames in a row each, so a case stays short: both writes of a frame come back
// late and the second reply arrives while the next frame waits. The change frames of a set;
// the end of the read-back every command starts with, into the frames of its own transfer.
// (Both writes of the current image late, then the first stored mode: a console that took
// the second reply for the next request filled the bank one mode off.)
// The bank restore takes half a minute whatever happens: 21 image writes, each with the
// processor's own one-second pause.
constexpr std::uint8_t kLevel = 2, kNames = 128, kSystem = 129, kImage = 130, kWriteSystem = 131,
                       kWriteImage = 132;
INSTANTIATE_TEST_SUITE_P(
    Table, LateReplies,
    testing::Values(LateCase{"Set1100", Op::Set, 1100, {kLevel}, 1, 1, 3},
                    LateCase{"Set1500", Op::Set, 1500, {kLevel}, 1, 1, 3},
                    LateCase{"RestoreDia1100", Op::RestoreDia, 1100, {kNames, kSystem, kImage, kWriteImage}, 20, 1, 5},
                    LateCase{"RestoreDia1500", Op::RestoreDia, 1500, {kNames, kSystem, kImage, kWriteImage}, 20, 1, 5},
                    LateCase{"RestoreDat1100", Op::RestoreDat, 1100, {kNames, kSystem, kImage, kWriteImage, kWriteSystem},
                             21, 1, 5},
                    LateCase{"RestoreDat1500", Op::RestoreDat, 1500, {kNames, kSystem, kImage, kWriteImage, kWriteSystem},
                             21, 1, 5},
                    LateCase{"Backup1100", Op::Backup, 1100, {kNames, kSystem, kImage}, 18, 1, 5},
                    LateCase{"Backup1500", Op::Backup, 1500, {kNames, kSystem, kImage}, 18, 1, 5},
                    LateCase{"BackupBank1100", Op::BackupBank, 1100, {kImage}, 1, 1, 3},
                    LateCase{"BackupBank1500", Op::BackupBank, 1500, {kImage}, 1, 1, 3}),
    [](const testing::TestParamInfo<LateCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace kelvo::test

namespace kelvo::test {
namespace {

// A processor in scene 3 told to go to scene 1 and change outputs of scene 1: the switch
// goes out first, so every field lands in group 1 and the other scenes keep theirs.
TEST(SetOutputMode, FieldsOfTheNewSceneLandInItsGroup)
{
    sim::SimMemory start = sim::DefaultSimMemory();
    start.Image.OutputMode = 3;
    PtySim sim({}, start);
    const Result r = Kelvoctl({"set", "OutputMode=1", "Outputs[0][0].Mute=1", "Outputs[0][4].Delay=250",
                               "Outputs[0][7].Mix[2].Level=33", "--port", sim.Path()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    sim::SimMemory expected = start;
    expected.Image.OutputMode = 1;
    expected.Image.Outputs[0][0].Mute = 1;
    expected.Image.Outputs[0][4].Delay = 250;
    expected.Image.Outputs[0][7].Mix[2].Level = 33;
    const sim::SimMemory held = sim.processor.Snapshot();
    for (int g = 0; g < kOutputGroups; ++g)
        EXPECT_TRUE(Same(held.Image.Outputs[g], expected.Image.Outputs[g])) << "group " << g + 1;
    EXPECT_TRUE(Same(held.Image, expected.Image));

    // The pre-check takes fields of the group the command switches to and no other: the
    // old scene's fields would not be sent once the switch is made.
    const Result old = Kelvoctl({"set", "OutputMode=1", "Outputs[2][0].Mute=1", "--port", sim.Path()});
    EXPECT_EQ(old.status, 4) << old.err.toStdString();
    EXPECT_TRUE(old.err.contains(QLatin1String("Outputs[2][0].Mute"))) << old.err.toStdString();
    EXPECT_TRUE(Same(sim.processor.Snapshot().Image, expected.Image)) << "a refused set sent something";
}

} // namespace
} // namespace kelvo::test
