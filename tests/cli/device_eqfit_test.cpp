// 'kelvoctl eq fit' from a measurement, and the import's preamp, includes and unknown
// types, on real files and against kelvo-sim on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>

#include "cli/sim_process.h"
#include "model/Codecs.h"
#include "model/Presets.h"
#include "model/Records.h"
#include "sim/SimMemory.h"

namespace kelvo {
namespace {

using clitest::Kelvoctl;
using clitest::Result;
using clitest::SimProcess;

void WriteText(const QString& path, const std::string& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

ParamImage ImageOf(const QString& path, SystemBlock* sysOut = nullptr)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    SystemBlock sys{};
    ParamImage img{};
    EXPECT_TRUE(DecodeModeFile(std::vector<std::uint8_t>(b.begin(), b.end()), sys, img));
    if (sysOut)
        *sysOut = sys;
    return img;
}

// A room of known peaks and dips around 82 dB, as the measurement tool exports it.
std::string Room()
{
    struct Mode {
        double f, gain, q;
    };
    const Mode modes[] = {{50, 6, 5}, {95, -5, 3}, {160, 8, 6}, {400, 4, 3}, {1500, -3, 2}, {5000, 3, 2}};
    std::string out = "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (int i = 0; i <= 300; ++i) {
        const double f = 15.0 * std::pow(1600.0, i / 300.0);
        double db = 82.0;
        for (const Mode& m : modes) {
            const double A = std::pow(10.0, m.gain / 40.0), w0 = 2 * std::numbers::pi * m.f / 192000.0;
            const double alpha = std::sin(w0) / (2 * m.q), cs = std::cos(w0);
            const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / 192000.0);
            db += 20 * std::log10(std::abs((1 + alpha * A - 2 * cs * z1 + (1 - alpha * A) * z1 * z1) /
                                           (1 + alpha / A - 2 * cs * z1 + (1 - alpha / A) * z1 * z1)));
        }
        char line[64];
        std::snprintf(line, sizeof line, "%.3f\t%.3f\t0.0\n", f, db);
        out += line;
    }
    return out;
}

class EqFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mem = std::make_unique<sim::SimMemory>(sim::DefaultSimMemory());
        dia = dir.filePath("room.dia");
        clitest::WriteBytes(dia, EncodeModeFile(mem->System, mem->Image));
        room = dir.filePath("room.txt");
        WriteText(room, Room());
    }
    QTemporaryDir dir;
    std::unique_ptr<sim::SimMemory> mem;
    QString dia, room;
};

TEST_F(EqFit, TheFittedBandsReachTheProcessorAndComeBackAsFitted)
{
    SimProcess sim;
    ASSERT_FALSE(sim.Pty().isEmpty());
    const Result r = Kelvoctl({"eq", "fit", room, "Mic1", "--port", sim.Pty(), "--bands", "10", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(json["written"].toBool());
    EXPECT_LT(json["after"].toObject()["rmsDb"].toDouble(), 1.5);
    EXPECT_GT(json["before"].toObject()["rmsDb"].toDouble(), json["after"].toObject()["rmsDb"].toDouble());
    const QJsonArray bands = json["bands"].toArray();
    ASSERT_EQ(bands.size(), 10);

    // A new connection reads back exactly those codes: the processor took them as sent.
    const Result ex = Kelvoctl({"eq", "export", "Mic1", "--port", sim.Pty(), "--json"});
    ASSERT_EQ(ex.status, 0) << ex.err.toStdString();
    const QJsonArray back = QJsonDocument::fromJson(ex.out.toUtf8()).object()["bands"].toArray();
    ASSERT_EQ(back.size(), 20);
    for (int i = 0; i < 10; ++i)
        for (const char* key : {"type", "freqCode", "gainCode", "qCode"})
            EXPECT_EQ(back[i].toObject()[key], bands[i].toObject()[key]) << "band " << i + 1 << " " << key;
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(back[i].toObject()["type"].toString(), "BY") << "band " << i + 1;
}

TEST_F(EqFit, TargetsRangesAndBadInputs)
{
    // A house curve: +4 dB below 100 Hz falling to 0 at 200 Hz.
    const QString house = dir.filePath("house.txt");
    WriteText(house, "* house curve\n20 4\n100 4\n200 0\n20000 0\n");
    const Result flat = Kelvoctl({"eq", "fit", room, "EchoA", "--into", dia, "--dry-run", "--json"});
    const Result curve = Kelvoctl({"eq", "fit", room, "EchoA", "--into", dia, "--dry-run", "--json", "--target", house});
    ASSERT_EQ(flat.status, 0) << flat.err.toStdString();
    ASSERT_EQ(curve.status, 0) << curve.err.toStdString();
    const QJsonObject a = QJsonDocument::fromJson(flat.out.toUtf8()).object();
    const QJsonObject b = QJsonDocument::fromJson(curve.out.toUtf8()).object();
    EXPECT_FALSE(a["written"].toBool());
    EXPECT_NE(a["bands"].toArray(), b["bands"].toArray());
    EXPECT_EQ(ImageOf(dia).EchoA.Eq[0].Freq, mem->Image.EchoA.Eq[0].Freq) << "a dry run wrote";

    const QString shortRoom = dir.filePath("short.txt");
    WriteText(shortRoom, "100 80\n1000 81\n");
    const QString csv = dir.filePath("hp.csv");
    WriteText(csv, "frequency,raw,smoothed\n20,1,1\n20000,2,2\n");
    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"range beyond the measurement", {"eq", "fit", shortRoom, "EchoA", "--into", dia}, 4, "does not cover"},
        {"no such column", {"eq", "fit", csv, "EchoA", "--into", dia, "--column", "target"}, 3, "no column 'target'"},
        {"too many bands", {"eq", "fit", room, "EchoA", "--into", dia, "--bands", "8"}, 4, "7 bands"},
        {"bad range", {"eq", "fit", room, "EchoA", "--into", dia, "--range", "400"}, 1, "--range"},
        {"bad boost", {"eq", "fit", room, "EchoA", "--into", dia, "--max-boost", "30"}, 1, "--max-boost"},
    };
    for (const Case& c : cases) {
        const Result r = Kelvoctl(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.name << ": " << r.err.toStdString();
    }
    // The CSV's named column is taken.
    const Result fromCsv = Kelvoctl({"eq", "fit", csv, "EchoA", "--into", dia, "--dry-run", "--column", "smoothed"});
    EXPECT_EQ(fromCsv.status, 0) << fromCsv.err.toStdString();
}

TEST_F(EqFit, ImportTakesThePreampIntoTheLevelAndWarnsOfHeadroom)
{
    const QString boost = dir.filePath("boost.txt");
    WriteText(boost, "Preamp: -10,5 dB\nFilter 1: ON LSC Fc 80 Hz Gain 10,5 dB Q 0,7\nFilter 2: ON BP Fc 1000 Hz Q 1\n");
    // Without --apply-preamp: a warning, the level untouched, the unknown type listed.
    const Result warn = Kelvoctl({"eq", "import", boost, "Mic1", "--into", dia});
    ASSERT_EQ(warn.status, 0) << warn.err.toStdString();
    EXPECT_TRUE(warn.err.contains("boosts by")) << warn.err.toStdString();
    EXPECT_TRUE(warn.out.contains("3\tnot a band\tBP")) << warn.out.toStdString();
    EXPECT_TRUE(warn.out.contains("unknown type")) << warn.out.toStdString();
    EXPECT_TRUE(warn.out.contains("largest boost\t")) << warn.out.toStdString();
    EXPECT_EQ(ImageOf(dia).Mic1.Level, mem->Image.Mic1.Level);

    const Result took = Kelvoctl({"eq", "import", boost, "Mic1", "--into", dia, "--apply-preamp"});
    ASSERT_EQ(took.status, 0) << took.err.toStdString();
    EXPECT_FALSE(took.err.contains("boosts by")) << took.err.toStdString();
    EXPECT_TRUE(took.out.contains("microphone level")) << took.out.toStdString();
    const int expected = std::max(0, mem->Image.Mic1.Level - 21); // -10.5 dB in 0.5 dB steps
    EXPECT_EQ(ImageOf(dia).Mic1.Level, expected);

    // Outputs scale their mix levels; a channel with no level says so.
    ASSERT_EQ(Kelvoctl({"eq", "import", boost, "Outputs[0][2]", "--into", dia, "--apply-preamp"}).status, 0);
    const ParamImage img = ImageOf(dia);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(img.Outputs[0][2].Mix[i].Level,
                  std::lround(mem->Image.Outputs[0][2].Mix[i].Level * std::pow(10.0, -10.5 / 20.0)))
            << "mix " << i;
    const Result echo = Kelvoctl({"eq", "import", boost, "EchoA", "--into", dia, "--apply-preamp"});
    EXPECT_EQ(echo.status, 0);
    EXPECT_TRUE(echo.err.contains("no level")) << echo.err.toStdString();
}

TEST_F(EqFit, IncludesOutsideTheFolderNeedTheFlag)
{
    QTemporaryDir other;
    const QString outside = other.filePath("more.txt");
    WriteText(outside, "Filter 2: ON PK Fc 2000 Hz Gain 2 dB Q 1\n");
    const QString top = dir.filePath("top.txt");
    WriteText(top, "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\nInclude: " + outside.toStdString() + "\n");
    const Result refused = Kelvoctl({"eq", "import", top, "MusicL", "--into", dia});
    EXPECT_EQ(refused.status, 3);
    EXPECT_TRUE(refused.err.contains("top.txt:2:") && refused.err.contains("--follow-includes")) << refused.err.toStdString();
    const Result followed = Kelvoctl({"eq", "import", top, "MusicL", "--into", dia, "--follow-includes"});
    ASSERT_EQ(followed.status, 0) << followed.err.toStdString();
    EXPECT_EQ(ImageOf(dia).MusicL.Eq[1].Freq, FreqCodeFromHz(2000));
}

} // namespace
} // namespace kelvo
