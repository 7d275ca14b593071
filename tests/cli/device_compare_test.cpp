// kelvoctl diff FILE --port and restore --dry-run against kelvo-sim loaded with a known
// preset: the real serial link over a pty, real files.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "model/Codecs.h"
#include "model/FieldRegistry.h"
#include "model/Presets.h"
#include "model/Records.h"
#include "sim/SimMemory.h"
#include "sim_process.h"

namespace kelvo {
namespace {

using namespace clitest;

struct Edit {
    const char* field;
    int code;
};

// Fields a user edits (each a different page) and bytes nothing verifies.
constexpr Edit kShown[] = {{"MusicL.Eq[3].Gain", 150}, {"Mic2.Comp.Threshold", 7}, {"Outputs[0][4].Delay", 321},
                           {"EchoA.Repeat", 12},       {"Reverb.Time", 4000},      {"System.MusicVolume", 17}};
constexpr Edit kHidden[] = {{"ImageSum", 0x5A}, {"ReverbB.Time", 1234}};

std::span<std::uint8_t> Record(std::vector<std::uint8_t>& file, Block b)
{
    std::span<std::uint8_t> all(file);
    return b == Block::System ? all.first(sizeof(SystemBlock)) : all.subspan(sizeof(SystemBlock));
}

void Apply(std::vector<std::uint8_t>& file, const Edit& e)
{
    FieldRef ref;
    ASSERT_TRUE(LookupField(e.field, ref)) << e.field;
    ASSERT_EQ(WriteCode(*ref.def, Record(file, ref.block), e.code), WriteResult::Ok) << e.field;
}

class DeviceCompare : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const sim::SimMemory mem = sim::DefaultSimMemory();
        auto img = std::make_unique<ParamImage>(mem.Stored[4]);
        // No link copies: the processor then holds exactly the file.
        img->MicSync = img->MusicSync = 0;
        for (auto& s : img->OutputSync)
            s = 0;
        img->OutputMode = 1;
        StringToFixedText("Known preset", kModeNameSize, img->ModeName);
        img->ImageSum = ImageSum(*img);
        known = EncodeModeFile(mem.System, *img);
        changed = known;
        for (const Edit& e : kShown)
            Apply(changed, e);
        for (const Edit& e : kHidden)
            Apply(changed, e);
        WriteBytes(Path("known.dia"), known);
        WriteBytes(Path("changed.dia"), changed);
        // A .dia with a reserved byte and a password changed, for the hidden set and secrets.
        auto extra = changed;
        extra[offsetof(SystemBlock, Reserved) + 3] ^= 0xFF;
        std::memcpy(extra.data() + offsetof(SystemBlock, SystemPassword), "918273", 6);
        WriteBytes(Path("extra.dia"), extra);
    }
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
    std::vector<std::uint8_t> known, changed;
};

QStringList Names(std::initializer_list<const Edit*> lists, std::initializer_list<std::size_t> sizes)
{
    QStringList out;
    auto size = sizes.begin();
    for (const Edit* list : lists) {
        for (std::size_t i = 0; i < *size; ++i)
            out << QString::fromLatin1(list[i].field);
        ++size;
    }
    out.sort();
    return out;
}

QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
}

TEST_F(DeviceCompare, DiffWithTheProcessorListsExactlyTheChangedFields)
{
    SimProcess sim({"--preset", Path("known.dia")});
    ASSERT_FALSE(sim.Pty().isEmpty());

    const Result same = Kelvoctl({"diff", Path("known.dia"), "--port", sim.Pty()});
    ASSERT_EQ(same.status, 0) << same.err.toStdString();
    EXPECT_EQ(same.out, QString()) << "the processor holds the known preset";

    const Result diff = Kelvoctl({"diff", Path("changed.dia"), "--port", sim.Pty()});
    ASSERT_EQ(diff.status, 1) << diff.err.toStdString();
    EXPECT_EQ(Sorted(DiffFields(diff.out)), Names({kShown}, {std::size(kShown)})) << diff.out.toStdString();
    // Shown as the pages show them: file first, processor second.
    EXPECT_TRUE(diff.out.contains(QLatin1String("Outputs[0][4].Delay\t321 (32.1ms")));

    const Result all = Kelvoctl({"diff", Path("changed.dia"), "--port", sim.Pty(), "--all"});
    ASSERT_EQ(all.status, 1) << all.err.toStdString();
    EXPECT_EQ(Sorted(DiffFields(all.out)), Names({kShown, kHidden}, {std::size(kShown), std::size(kHidden)}));

    // The same naming and JSON as the file diff: a the file, b the processor.
    const Result json = Kelvoctl({"diff", Path("changed.dia"), "--json", "--port", sim.Pty()});
    ASSERT_EQ(json.status, 1) << json.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(std::size(kShown)));
    const Result files = Kelvoctl({"diff", Path("changed.dia"), Path("known.dia"), "--json"});
    EXPECT_EQ(json.out, files.out) << "processor diff and file diff agree";
    for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        if (o["field"].toString() == QLatin1String("MusicL.Eq[3].Gain")) {
            EXPECT_EQ(o["a"].toObject()["code"].toInt(), 150);
            EXPECT_EQ(o["a"].toObject()["text"].toString(), QStringLiteral("6.0dB"));
        }
    }
}

TEST_F(DeviceCompare, UnverifiedBytesAndPasswordsStayHiddenUnlessAsked)
{
    // File against file: the reserved byte and ImageSum only with --all; the password
    // is named but never shown without --show-secrets.
    const Result plain = Kelvoctl({"diff", Path("changed.dia"), Path("extra.dia")});
    ASSERT_EQ(plain.status, 1) << plain.err.toStdString();
    EXPECT_EQ(DiffFields(plain.out), QStringList{"System.SystemPassword"});
    EXPECT_FALSE(plain.out.contains(QLatin1String("918273")));
    const Result all = Kelvoctl({"diff", Path("changed.dia"), Path("extra.dia"), "--all"});
    EXPECT_EQ(DiffFields(all.out), (QStringList{"System.SystemPassword", "System.Reserved"}));
    const Result imageSumOnly = Kelvoctl({"diff", Path("known.dia"), Path("known.dia")});
    EXPECT_EQ(imageSumOnly.out, QString());
}

TEST_F(DeviceCompare, DryRunPrintsTheChangesAndSendsNoImageWrite)
{
    SimProcess sim({"--preset", Path("known.dia")});
    const QString log = Path("frames.log");
    const Result dry = Kelvoctl({"restore", Path("changed.dia"), "--dry-run", "--port", sim.Pty(), "--log-frames", log});
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    // A mode restore leaves the system block alone, so the volume is no change.
    QStringList expected = Names({kShown}, {std::size(kShown)});
    expected.removeAll(QStringLiteral("System.MusicVolume"));
    EXPECT_EQ(Sorted(DiffFields(dry.out)), expected) << dry.out.toStdString();
    const QString frames = ReadText(log);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_FALSE(frames.contains(QRegularExpression(QStringLiteral("TX FF 55 [0-9A-F]{2} [0-9A-F]{2} 84 "))))
        << "an image write went out";

    // The processor still holds the known preset; a real restore then leaves only the
    // system field.
    EXPECT_EQ(Kelvoctl({"diff", Path("known.dia"), "--port", sim.Pty()}).out, QString());
    ASSERT_EQ(Kelvoctl({"restore", Path("changed.dia"), "--port", sim.Pty()}).status, 0);
    EXPECT_EQ(DiffFields(Kelvoctl({"diff", Path("changed.dia"), "--port", sim.Pty()}).out), QStringList{"System.MusicVolume"});
}

// About 20 s: the 21 stored-mode reads keep the protocol's bulk pacing; that wait is
// what a bank diff costs on the real line too.
TEST_F(DeviceCompare, BankDiffReadsTheStoredModesBack)
{
    const sim::SimMemory mem = sim::DefaultSimMemory();
    auto bank = std::make_unique<ModeBank>();
    bank->StoredSystemBlock = mem.System;
    for (int k = 0; k < kStoredModeCount; ++k) {
        ParamImage& m = bank->StoredModes[k];
        m = mem.Stored[static_cast<std::size_t>(k)];
        m.MicSync = m.MusicSync = 0;
        for (auto& s : m.OutputSync)
            s = 0;
    }
    bank->StoredModesValid = 1;
    std::vector<std::uint8_t> file = EncodeBankFile(*bank);
    WriteBytes(Path("known.dat"), file);
    SimProcess sim({"--preset", Path("known.dat")});
    ASSERT_FALSE(sim.Pty().isEmpty());

    const char* edits[] = {"Mode[3].Mic1.Level", "Mode[21].EchoB.Repeat", "StoredSystem.MicMaxVolume", "Mode[6].ImageSum"};
    for (const char* name : edits) {
        const FileField* f = nullptr;
        for (const FileField& ff : PresetFileFields(PresetKind::Bank))
            if (ff.name == name)
                f = &ff;
        ASSERT_TRUE(f) << name;
        file[f->FileOffset()] = static_cast<std::uint8_t>(file[f->FileOffset()] == 9 ? 8 : 9);
    }
    WriteBytes(Path("changed.dat"), file);
    const Result diff = Kelvoctl({"diff", Path("changed.dat"), "--port", sim.Pty()});
    ASSERT_EQ(diff.status, 1) << diff.err.toStdString();
    EXPECT_EQ(DiffFields(diff.out), (QStringList{"StoredSystem.MicMaxVolume", "Mode[3].Mic1.Level", "Mode[21].EchoB.Repeat"}))
        << diff.out.toStdString();
}

TEST_F(DeviceCompare, DiffArgumentsThatNameNoComparisonAreRefused)
{
    struct Case {
        const char* what;
        QStringList args;
    } cases[] = {
        {"one file without a link", {"diff", Path("known.dia")}},
        {"two files and a link", {"diff", Path("known.dia"), Path("changed.dia"), "--port", "/nonexistent"}},
        {"three files", {"diff", Path("known.dia"), Path("changed.dia"), Path("extra.dia")}},
        {"diff options on a real restore", {"restore", Path("known.dia"), "--json", "--port", "/nonexistent"}},
    };
    for (const Case& c : cases) {
        const Result r = Kelvoctl(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("kelvoctl: %1:").arg(c.args.first()))) << c.what << ": " << r.err.toStdString();
    }
}

} // namespace
} // namespace kelvo
