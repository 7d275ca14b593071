#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "model/SyncEngine.h"
#include "model/model_helpers.h"

using namespace kelvo;
using ::testing::Contains;
using ::testing::IsEmpty;

namespace {

using test::FillPattern;
using test::NextFrameIsPoll;
using test::ReloadRecorder;
using test::SameBytes;

void ClearLinks(ParamImage& img)
{
    img.MusicSync = img.MicSync = 0;
    std::memset(img.OutputSync, 0, sizeof img.OutputSync);
}

// A mode as a user would have it: distinct bytes everywhere, no links, a valid group.
ParamImage SampleMode(unsigned seed)
{
    ParamImage img;
    FillPattern(img, seed);
    ClearLinks(img);
    img.OutputMode = 1;
    return img;
}

std::vector<std::uint8_t> ModeFileBytes(const SystemBlock& sys, const ParamImage& img)
{
    std::vector<std::uint8_t> f(sizeof sys + sizeof img);
    std::memcpy(f.data(), Bytes(sys), sizeof sys);
    std::memcpy(f.data() + sizeof sys, Bytes(img), sizeof img);
    return f;
}

std::vector<std::uint8_t> BankFileBytes(const ModeBank& bank)
{
    return std::vector<std::uint8_t>(Bytes(bank), Bytes(bank) + sizeof bank);
}

ModeBank SampleBank(std::uint8_t currentMode)
{
    ModeBank bank;
    FillPattern(bank.StoredSystemBlock, 90);
    bank.StoredSystemBlock.CurrentMode = currentMode;
    for (int m = 0; m < kStoredModeCount; ++m)
        bank.StoredModes[m] = SampleMode(static_cast<unsigned>(m + 1));
    bank.StoredModesValid = 0;
    return bank;
}

unsigned ByteSum(const ParamImage& img)
{
    unsigned s = 0;
    for (std::size_t i = 0; i < sizeof img; ++i)
        s += Bytes(img)[i];
    return s;
}

// Every store a preset load may touch, to show that a rejected load touched none.
struct Snapshot {
    explicit Snapshot(const DeviceState& st)
        : image(st.Image), sent(st.SentImage), sys(st.System), sentSys(st.SentSystem), bank(st.Bank),
          syncFrame(st.SyncFrame), queued(st.Queue.Count())
    {
    }
    bool Matches(const DeviceState& st) const
    {
        return SameBytes(image, st.Image) && SameBytes(sent, st.SentImage) && SameBytes(sys, st.System) &&
               SameBytes(sentSys, st.SentSystem) && SameBytes(bank, st.Bank) && syncFrame == st.SyncFrame &&
               queued == st.Queue.Count();
    }
    ParamImage image;
    ParamImage sent;
    SystemBlock sys;
    SystemBlock sentSys;
    ModeBank bank;
    FrameRecord syncFrame;
    std::size_t queued;
};

bool LockIsFree(DeviceState& st)
{
    bool free = false;
    std::thread t([&] {
        if (st.ImageLock.try_lock()) {
            free = true;
            st.ImageLock.unlock();
        }
    });
    t.join();
    return free;
}

class PresetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetImage(st);
        // Something pending in both directions, so shadow updates show.
        st.System.MusicVolume = 33;
        st.SentImage.EchoA.WetLevel = 99;
        st.BandSets = &reloads;
    }
    DeviceState st;
    ReloadRecorder reloads;
};

// ---------------------------------------------------------------- ImageSum

TEST(ImageSum, AddsEveryByteModulo256IncludingItsOwnOldValue)
{
    ParamImage img{};
    EXPECT_EQ(ImageSum(img), 0);
    img.ModeName[0] = 200;
    img.OutputMode = 100;
    EXPECT_EQ(ImageSum(img), 44); // 300 mod 256
    img.ImageSum = 20;
    EXPECT_EQ(ImageSum(img), 64);
    std::memset(Bytes(img), 0xFF, sizeof img);
    EXPECT_EQ(ImageSum(img), static_cast<std::uint8_t>(2712u * 255u));
}

// ---------------------------------------------------------------- mode files

TEST_F(PresetsTest, ModeFileIsSystemBlockThenImage)
{
    st.Image = SampleMode(3);
    const std::vector<std::uint8_t> f = EncodeModeFile(st);
    ASSERT_EQ(f.size(), kDiaSize);
    EXPECT_EQ(0, std::memcmp(f.data(), Bytes(st.System), 66));
    EXPECT_EQ(0, std::memcmp(f.data() + 66, Bytes(st.Image), 2712));
}

TEST_F(PresetsTest, ModeFileRoundTripKeepsTheImageAndSetsTheSum)
{
    st.Image = SampleMode(3);
    const ParamImage exported = st.Image;
    const std::vector<std::uint8_t> f = EncodeModeFile(st);

    DeviceState other;
    ResetImage(other);
    other.System.EffectVolume = 0x85;
    other.SentSystem = other.System; // nothing pending: the load alone leaves nothing to send
    const SystemBlock otherSystem = other.System;
    ReloadRecorder otherReloads;
    other.BandSets = &otherReloads;
    ASSERT_EQ(ImportModeFile(other, f), PresetResult::Ok);

    ParamImage expected = exported;
    expected.ImageSum = static_cast<u8>(ByteSum(exported) & 0xFF);
    EXPECT_TRUE(SameBytes(other.Image, expected));
    EXPECT_TRUE(SameBytes(other.SentImage, other.Image)) << "nothing left to send";
    EXPECT_TRUE(SameBytes(other.System, otherSystem)) << "the file's system block is not taken";
    EXPECT_TRUE(SameBytes(other.SentSystem, other.System));
    EXPECT_TRUE(NextFrameIsPoll(other));
    EXPECT_THAT(otherReloads.views, Contains(BandSetObserver::kAll));
}

TEST_F(PresetsTest, ModeImportNeverTakesTheFileSystemBlock)
{
    SystemBlock fileSystem;
    FillPattern(fileSystem, 7); // other volumes, passwords, inputs, mode
    const SystemBlock mine = st.System;
    ASSERT_FALSE(SameBytes(fileSystem, mine));
    ASSERT_EQ(ImportModeFile(st, ModeFileBytes(fileSystem, SampleMode(4))), PresetResult::Ok);
    EXPECT_TRUE(SameBytes(st.System, mine));
}

TEST_F(PresetsTest, ModeImportKeepsAnUnsentSystemChangePending)
{
    // The fixture's music volume 33 has not gone out yet; a load must not swallow it.
    const SystemBlock sentBefore = st.SentSystem;
    ASSERT_NE(sentBefore.MusicVolume, st.System.MusicVolume);
    ASSERT_EQ(ImportModeFile(st, ModeFileBytes(st.System, SampleMode(4))), PresetResult::Ok);
    EXPECT_TRUE(SameBytes(st.SentSystem, sentBefore));
    EXPECT_TRUE(SameBytes(st.SentImage, st.Image));

    std::lock_guard lock(st.ImageLock);
    ASSERT_EQ(SyncStep(st), 1);
    EXPECT_EQ(st.SyncFrame[4], code::HeaderVolume);
    EXPECT_EQ(st.SentSystem.MusicVolume, 33);
}

TEST_F(PresetsTest, ModeImportAppliesTheFileLinksBeforeTheSum)
{
    ParamImage img = SampleMode(5);
    img.MicSync = 1;
    img.MusicSync = 1;
    img.OutputSync[3] = 1;
    ASSERT_EQ(ImportModeFile(st, ModeFileBytes(st.System, img)), PresetResult::Ok);

    ParamImage expected = img;
    ApplyLinksToImage(expected);
    expected.ImageSum = static_cast<u8>(ByteSum(expected) & 0xFF);
    EXPECT_TRUE(SameBytes(st.Image.Mic2, img.Mic1));
    EXPECT_TRUE(SameBytes(st.Image.MusicR, img.MusicL));
    EXPECT_EQ(st.Image.Outputs[2][OutSurroundR].Delay, img.Outputs[2][OutSurroundR].Delay);
    EXPECT_TRUE(SameBytes(st.Image, expected));
    EXPECT_TRUE(SameBytes(st.SentImage, st.Image));
}

TEST_F(PresetsTest, ModeExportAppliesLinksToTheLiveImageWithoutCreatingFrames)
{
    st.Image = SampleMode(6);
    st.Image.MusicSync = 1;
    st.Image.OutputSync[0] = 1;
    st.SentImage = st.Image; // all sent
    const std::vector<std::uint8_t> f = EncodeModeFile(st);
    EXPECT_TRUE(SameBytes(st.Image.MusicR, st.Image.MusicL));
    EXPECT_EQ(st.Image.Outputs[0][OutMainR].Eq[0].Freq, st.Image.Outputs[0][OutMainL].Eq[0].Freq);
    EXPECT_TRUE(SameBytes(st.SentImage, st.Image)) << "the link copies send nothing";
    st.SentSystem = st.System;
    EXPECT_TRUE(NextFrameIsPoll(st));
    EXPECT_EQ(0, std::memcmp(f.data() + 66, Bytes(st.Image), 2712));
    EXPECT_THAT(reloads.views, Contains(1));
    EXPECT_THAT(reloads.views, Contains(9));
}

// ---------------------------------------------------------------- bank files

TEST_F(PresetsTest, BankFileRoundTrip)
{
    st.Bank = SampleBank(4);
    st.Bank.StoredModesValid = 1;
    const ModeBank exported = st.Bank;
    const std::vector<std::uint8_t> f = EncodeBankFile(st);
    ASSERT_EQ(f.size(), kDatSize);
    EXPECT_EQ(0, std::memcmp(f.data(), Bytes(exported), kDatSize));

    DeviceState other;
    ResetImage(other);
    ASSERT_EQ(ImportBankFile(other, f), PresetResult::Ok);
    EXPECT_TRUE(SameBytes(other.Bank, exported));
    EXPECT_TRUE(SameBytes(other.System, exported.StoredSystemBlock));
    EXPECT_TRUE(SameBytes(other.SentSystem, other.System));
    EXPECT_TRUE(SameBytes(other.Image, exported.StoredModes[3]));
    EXPECT_TRUE(SameBytes(other.SentImage, other.Image));
    EXPECT_TRUE(NextFrameIsPoll(other));
}

TEST_F(PresetsTest, BankExportAppliesLinksInsideStoredModesOnly)
{
    st.Bank = SampleBank(1);
    st.Bank.StoredModes[6].MicSync = 1;
    st.Image = SampleMode(30);
    st.Image.MicSync = 1;
    const ParamImage image = st.Image;
    const std::vector<std::uint8_t> f = EncodeBankFile(st);
    ModeBank decoded;
    ASSERT_TRUE(DecodeBankFile(f, decoded));
    EXPECT_TRUE(SameBytes(decoded.StoredModes[6].Mic2, decoded.StoredModes[6].Mic1));
    EXPECT_FALSE(SameBytes(decoded.StoredModes[5].Mic2, decoded.StoredModes[5].Mic1));
    EXPECT_TRUE(SameBytes(st.Image, image));
}

TEST_F(PresetsTest, BankImportForcesValidAndAppliesLinks)
{
    ModeBank bank = SampleBank(2);
    bank.StoredModesValid = 0;
    bank.StoredModes[1].MusicSync = 1; // the mode that becomes current
    bank.StoredModes[10].OutputSync[2] = 1;
    ASSERT_EQ(ImportBankFile(st, BankFileBytes(bank)), PresetResult::Ok);

    ModeBank expected = bank;
    for (ParamImage& m : expected.StoredModes)
        ApplyLinksToImage(m);
    expected.StoredModesValid = 1;
    EXPECT_TRUE(SameBytes(st.Bank, expected));
    EXPECT_TRUE(SameBytes(st.Image, expected.StoredModes[1]));
    EXPECT_TRUE(SameBytes(st.Image.MusicR, bank.StoredModes[1].MusicL));
    EXPECT_THAT(reloads.views, Contains(BandSetObserver::kAll));
}

struct CurrentModeCase {
    std::uint8_t currentMode;
    int takenMode; // 1..21, or 0 for "Image unchanged"
};

class BankCurrentModeTest : public PresetsTest, public ::testing::WithParamInterface<CurrentModeCase> {};

TEST_P(BankCurrentModeTest, ImageComesFromTheCurrentStoredMode)
{
    const auto [currentMode, taken] = GetParam();
    const ParamImage image = st.Image;
    const ParamImage sent = st.SentImage;
    const ModeBank bank = SampleBank(currentMode);
    ASSERT_EQ(ImportBankFile(st, BankFileBytes(bank)), PresetResult::Ok);

    // The bank and the system block are taken in every case.
    EXPECT_EQ(st.Bank.StoredModesValid, 1);
    EXPECT_TRUE(SameBytes(st.System, bank.StoredSystemBlock));
    EXPECT_TRUE(SameBytes(st.SentSystem, st.System));
    if (taken) {
        EXPECT_TRUE(SameBytes(st.Image, bank.StoredModes[taken - 1]));
        EXPECT_TRUE(SameBytes(st.SentImage, st.Image));
    } else {
        EXPECT_TRUE(SameBytes(st.Image, image));
        EXPECT_TRUE(SameBytes(st.SentImage, sent)) << "pending edits of the kept image stay pending";
        EXPECT_THAT(reloads.views, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BankCurrentModeTest,
                         ::testing::Values(CurrentModeCase{0, 1}, CurrentModeCase{1, 1}, CurrentModeCase{7, 7},
                                           CurrentModeCase{21, 21}, CurrentModeCase{22, 0},
                                           CurrentModeCase{255, 0}),
                         [](const auto& p) { return "CurrentMode" + std::to_string(p.param.currentMode); });

// ---------------------------------------------------------------- file length

TEST_F(PresetsTest, ShortFilesAreRejectedWithNothingChanged)
{
    st.Bank = SampleBank(3);
    st.Image = SampleMode(8);
    const std::vector<std::uint8_t> mode = ModeFileBytes(st.System, SampleMode(9));
    const std::vector<std::uint8_t> bank = BankFileBytes(SampleBank(5));
    const Snapshot before(st);

    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{66}, kDiaSize - 1}) {
        EXPECT_EQ(ImportModeFile(st, std::span(mode).first(n)), PresetResult::TooShort) << n;
        EXPECT_TRUE(before.Matches(st)) << "mode file of " << n << " bytes";
    }
    for (std::size_t n : {std::size_t{0}, kDiaSize, kDatSize - 1}) {
        EXPECT_EQ(ImportBankFile(st, std::span(bank).first(n)), PresetResult::TooShort) << n;
        EXPECT_TRUE(before.Matches(st)) << "bank file of " << n << " bytes";
    }
    EXPECT_THAT(reloads.views, IsEmpty());
    EXPECT_TRUE(LockIsFree(st));
}

TEST_F(PresetsTest, BytesBeyondTheFormatAreIgnored)
{
    const ParamImage img = SampleMode(11);
    std::vector<std::uint8_t> mode = ModeFileBytes(st.System, img);
    mode.insert(mode.end(), 100, 0xEE);
    ASSERT_EQ(ImportModeFile(st, mode), PresetResult::Ok);
    ParamImage expected = img;
    expected.ImageSum = static_cast<u8>(ByteSum(img) & 0xFF);
    EXPECT_TRUE(SameBytes(st.Image, expected));

    const ModeBank bank = SampleBank(2);
    std::vector<std::uint8_t> dat = BankFileBytes(bank);
    dat.push_back(0xEE);
    ASSERT_EQ(ImportBankFile(st, dat), PresetResult::Ok);
    EXPECT_TRUE(SameBytes(st.Image, bank.StoredModes[1]));
    EXPECT_TRUE(LockIsFree(st));
}

// ---------------------------------------------------------------- pure decoders

TEST(PresetDecoders, ReturnTheRecordsAsStoredWithoutLinkCopies)
{
    SystemBlock sys;
    FillPattern(sys, 1);
    ParamImage img = SampleMode(2);
    img.MusicSync = 1; // a decoder shows the file as it is
    const std::vector<std::uint8_t> f = EncodeModeFile(sys, img);
    ASSERT_EQ(f.size(), kDiaSize);
    SystemBlock gotSys{};
    ParamImage gotImg{};
    ASSERT_TRUE(DecodeModeFile(f, gotSys, gotImg));
    EXPECT_TRUE(SameBytes(gotSys, sys));
    EXPECT_TRUE(SameBytes(gotImg, img));

    ModeBank bank = SampleBank(9);
    bank.StoredModes[0].MicSync = 1;
    const std::vector<std::uint8_t> dat = EncodeBankFile(bank);
    ASSERT_EQ(dat.size(), kDatSize);
    ModeBank gotBank{};
    ASSERT_TRUE(DecodeBankFile(dat, gotBank));
    EXPECT_TRUE(SameBytes(gotBank, bank));
}

TEST(PresetDecoders, ShortInputLeavesTheOutputsAlone)
{
    const std::vector<std::uint8_t> f(kDatSize - 1, 0x11);
    SystemBlock sys{};
    ParamImage img{};
    ModeBank bank{};
    EXPECT_FALSE(DecodeModeFile(std::span(f).first(kDiaSize - 1), sys, img));
    EXPECT_FALSE(DecodeBankFile(f, bank));
    EXPECT_TRUE(SameBytes(sys, SystemBlock{}));
    EXPECT_TRUE(SameBytes(img, ParamImage{}));
    EXPECT_TRUE(SameBytes(bank, ModeBank{}));
    EXPECT_TRUE(DecodeModeFile(f, sys, img)) << "longer than a mode file is fine";
}

} // namespace
