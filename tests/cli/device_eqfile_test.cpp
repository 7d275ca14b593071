// 'kelvoctl eq import/export' on real files and against kelvo-sim on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <set>

#include "cli/sim_process.h"
#include "model/Codecs.h"
#include "model/Presets.h"
#include "model/Records.h"
#include "sim/SimMemory.h"

namespace kelvo {
namespace {

using clitest::Kelvoctl;
using clitest::ReadText;
using clitest::Result;
using clitest::SimProcess;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return Bytes(b.begin(), b.end());
}

void WriteText(const QString& path, const char* text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

EqBand Band(int freq, int gain, int q, int type)
{
    EqBand b{};
    b.Freq = static_cast<std::uint16_t>(freq);
    b.Gain = static_cast<u8>(gain);
    b.Q = static_cast<u8>(q);
    b.Type = static_cast<u8>(type);
    return b;
}

bool SameBand(const EqBand& a, const EqBand& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Three filters on the codes: 1000 Hz +3 dB Q 1, a 105 Hz low shelf -6 dB Q 0.71, an
// 8 kHz high shelf +2.4 dB Q 2.
const char* kOnCodes = "Filter Settings file\r\n"
                       "Preamp: -2 dB\r\n"
                       "Filter 1: ON PK Fc 1000 Hz Gain 3.0 dB Q 1.00\r\n"
                       "Filter 2: ON LSC Fc 105 Hz Gain -6.0 dB Q 0.71\r\n"
                       "Filter 3: ON HSC Fc 8000 Hz Gain 2.4 dB Q 2\r\n"
                       "Channel: L\r\n";
const EqBand kExpected[3] = {Band(204, 135, 16, 1), Band(87, 90, 10, 2), Band(312, 132, 28, 3)};

class EqCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mem = std::make_unique<sim::SimMemory>(sim::DefaultSimMemory());
        dia = dir.filePath("room.dia");
        clitest::WriteBytes(dia, EncodeModeFile(mem->System, mem->Image));
        filters = dir.filePath("filters.txt");
        WriteText(filters, kOnCodes);
    }
    ParamImage ImageOf(const QString& path)
    {
        SystemBlock sys{};
        ParamImage img{};
        EXPECT_TRUE(DecodeModeFile(ReadAll(path), sys, img));
        return img;
    }
    QTemporaryDir dir;
    std::unique_ptr<sim::SimMemory> mem;
    QString dia, filters;
};

TEST_F(EqCommands, ImportIntoAFileWritesTheBandsAndPrintsTheTable)
{
    const Result r = Kelvoctl({"eq", "import", filters, "Outputs[1][3]", "--into", dia});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const ParamImage img = ImageOf(dia);
    const EqBand* bands = img.Outputs[1][3].Eq;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SameBand(bands[i], kExpected[i])) << "band " << i;
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(bands[i].Type, 0) << "band " << i << " not BY";
        EXPECT_EQ(bands[i].Freq, mem->Image.Outputs[1][3].Eq[i].Freq) << "a BY band keeps its values";
    }
    // Nothing else in the file moved.
    ParamImage expected = mem->Image;
    std::memcpy(expected.Outputs[1][3].Eq, bands, sizeof expected.Outputs[1][3].Eq);
    EXPECT_EQ(std::memcmp(&img, &expected, sizeof img), 0);

    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("3\tapplied\tPK Fc 1000 Hz Gain 3 dB")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("band 1: P 1000 Hz 3.0 dB Q 1")) << lines[0].toStdString();
    EXPECT_TRUE(r.out.contains("preamp\t-2 dB")) << r.out.toStdString();
    EXPECT_TRUE(lines.last().startsWith("largest deviation\t0.00 dB")) << lines.last().toStdString();
}

TEST_F(EqCommands, ExportThenImportGivesTheSameBands)
{
    // A channel with every kind of band, BY ones among them.
    ParamImage img = mem->Image;
    const EqBand mixed[15] = {Band(10, 0, 0, 1),   Band(361, 180, 100, 3), Band(87, 91, 10, 2), Band(204, 120, 16, 0),
                              Band(150, 77, 55, 1), Band(33, 150, 4, 0),    Band(250, 101, 20, 1), Band(300, 179, 99, 3),
                              Band(5, 1, 1, 2),     Band(100, 121, 50, 1),  Band(200, 119, 60, 1), Band(210, 60, 70, 0),
                              Band(220, 61, 80, 3), Band(230, 62, 90, 2),   Band(240, 63, 30, 1)};
    std::memcpy(img.MusicR.Eq, mixed, sizeof mixed);
    img.MusicSync = 0;
    clitest::WriteBytes(dia, EncodeModeFile(mem->System, img));
    const Result ex = Kelvoctl({"eq", "export", dia, "MusicR"});
    ASSERT_EQ(ex.status, 0) << ex.err.toStdString();
    EXPECT_TRUE(ex.out.contains("Filter  4: OFF PK ")) << ex.out.toStdString();
    EXPECT_TRUE(ex.out.endsWith("Channel: MusicR\n")) << ex.out.toStdString();
    const QString text = dir.filePath("musicr.txt");
    WriteText(text, ex.out.toUtf8().constData());

    const QString other = dir.filePath("other.dia");
    clitest::WriteBytes(other, EncodeModeFile(mem->System, mem->Image));
    const Result im = Kelvoctl({"eq", "import", text, "Mic1", "--into", other, "--json"});
    ASSERT_EQ(im.status, 0) << im.err.toStdString();
    const ParamImage back = ImageOf(other);
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(SameBand(back.Mic1.Eq[i], mixed[i])) << "band " << i;
    const QJsonObject json = QJsonDocument::fromJson(im.out.toUtf8()).object();
    EXPECT_EQ(json["channel"].toString(), "Mic1");
    EXPECT_LT(json["maxDeviationDb"].toDouble(), 1e-6);
    EXPECT_TRUE(json["written"].toBool());
    EXPECT_EQ(json["filters"].toArray().size(), 15);
}

TEST_F(EqCommands, BadFilesDryRunsAndDeviationBoundsChangeNothing)
{
    const Bytes before = ReadAll(dia);
    const QString bad = dir.filePath("bad.txt");
    WriteText(bad, "Filter Settings file\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc 1O00 Hz Gain 1 dB Q 1\n");
    const QString far = dir.filePath("far.txt");
    WriteText(far, "Filter 1: ON PK Fc 1005 Hz Gain 3.1 dB Q 1.03\nFilter 2: ON NO Fc 60 Hz Q 10\n");
    const QString two = dir.filePath("two.txt");
    WriteText(two, "Channel: L\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\nChannel: R\nFilter 1: ON PK Fc 200 Hz Gain 1 dB Q 1\n");

    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"malformed number", {"eq", "import", bad, "MusicL", "--into", dia}, 3, "bad.txt:3:"},
        {"above the bound", {"eq", "import", far, "MusicL", "--into", dia, "--max-deviation", "0.5"}, 4, "above 0.5 dB"},
        {"two channels", {"eq", "import", two, "MusicL", "--into", dia}, 4, "--file-channel"},
        {"unknown channel", {"eq", "import", filters, "Music", "--into", dia}, 4, "Music"},
        {"group out of range", {"eq", "import", filters, "Outputs[3][0]", "--into", dia}, 4, "Outputs[3][0]"},
        {"no target", {"eq", "import", filters, "MusicL"}, 1, "--into"},
        {"missing file", {"eq", "import", dir.filePath("none.txt"), "MusicL", "--into", dia}, 3, "none.txt"},
        {"bad bound", {"eq", "import", filters, "MusicL", "--into", dia, "--max-deviation", "x"}, 1, "max-deviation"},
    };
    for (const Case& c : cases) {
        const Result r = Kelvoctl(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(ReadAll(dia), before) << c.name << ": the file changed";
    }
    // A bound above the deviation passes; a dry run prints the same table and writes nothing.
    const Result dry = Kelvoctl({"eq", "import", far, "MusicL", "--into", dia, "--dry-run", "--max-deviation", "200"});
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("not a band")) << dry.out.toStdString();
    EXPECT_EQ(ReadAll(dia), before);
    // One channel of a two-channel file.
    ASSERT_EQ(Kelvoctl({"eq", "import", two, "MusicL", "--into", dia, "--file-channel", "R"}).status, 0);
    EXPECT_EQ(ImageOf(dia).MusicL.Eq[0].Freq, FreqCodeFromHz(200));
}

// The frame log's change frames of one code: index -> count.
std::map<int, int> FramesOfCode(const QString& log, int code)
{
    std::map<int, int> seen;
    const QRegularExpression re(QStringLiteral("TX FF 55 [0-9A-F]{2} [0-9A-F]{2} ([0-9A-F]{2}) ([0-9A-F]{2})"));
    for (auto it = re.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1).toInt(nullptr, 16) == code)
            ++seen[m.captured(2).toInt(nullptr, 16)];
    }
    return seen;
}

TEST_F(EqCommands, ImportOnTheProcessorSendsExactlyTheChangedBands)
{
    SimProcess sim;
    ASSERT_FALSE(sim.Pty().isEmpty());
    // MusicL's bands are numbers 0..14 of the band frames (code 3).
    const EqBand* now = mem->Image.MusicL.Eq;
    std::map<int, int> expected;
    EqBand after[15];
    for (int i = 0; i < 15; ++i) {
        after[i] = i < 3 ? kExpected[i] : now[i];
        if (i >= 3)
            after[i].Type = 0;
        if (!SameBand(after[i], now[i]))
            expected[i] = 1;
    }
    ASSERT_GT(expected.size(), 3u) << "the simulator's bands should not all be BY already";

    const QString dryLog = dir.filePath("dry.log");
    const Result dry = Kelvoctl({"eq", "import", filters, "MusicL", "--port", sim.Pty(), "--dry-run", "--log-frames", dryLog});
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_TRUE(FramesOfCode(ReadText(dryLog), 3).empty()) << "a dry run sent bands";

    const QString log = dir.filePath("import.log");
    const Result r = Kelvoctl({"eq", "import", filters, "MusicL", "--port", sim.Pty(), "--log-frames", log});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString text = ReadText(log);
    EXPECT_EQ(FramesOfCode(text, 3), expected) << text.toStdString();
    EXPECT_TRUE(FramesOfCode(text, 4).empty()) << "crossovers were sent without --use-crossovers";

    // A new connection reads them back, and exports them as the file said.
    const Result ex = Kelvoctl({"eq", "export", "MusicL", "--port", sim.Pty()});
    ASSERT_EQ(ex.status, 0) << ex.err.toStdString();
    EXPECT_TRUE(ex.out.contains(QRegularExpression("Filter  1: ON  PK  Fc 1000 Hz Gain 3.0 dB Q 1\\n"))) << ex.out.toStdString();
    EXPECT_TRUE(ex.out.contains("Filter  2: ON  LSC Fc 105 Hz Gain -6.0 dB Q 0.71\n")) << ex.out.toStdString();
    EXPECT_TRUE(ex.out.contains("Filter  4: OFF")) << ex.out.toStdString();

    // Importing the same again changes nothing, so nothing is sent.
    const QString again = dir.filePath("again.log");
    ASSERT_EQ(Kelvoctl({"eq", "import", filters, "MusicL", "--port", sim.Pty(), "--log-frames", again}).status, 0);
    EXPECT_TRUE(FramesOfCode(ReadText(again), 3).empty());
}

} // namespace
} // namespace kelvo
