// Runs the built kelvoctl on real preset files in a temporary folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/BuildConfig.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/FieldRegistry.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "model/Records.h"

namespace kelvo {
namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result Kelvo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl"), args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        ADD_FAILURE() << "kelvoctl did not run: " << p.errorString().toStdString();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2; // -2: crashed
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList Lines(const QString& text) { return text.split('\n', Qt::SkipEmptyParts); }

// The start-up defaults, as a freshly started console would save them.
struct Preset {
    SystemBlock sys{};
    ParamImage img{};
    Preset()
    {
        auto st = std::make_unique<DeviceState>();
        ResetImage(*st);
        sys = st->System;
        img = st->Image;
        StringToFixedText("Party", kModeNameSize, img.ModeName);
    }
};

class Kelvoctl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Write(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    QString WriteMode(const QString& name, const Preset& p) { return Write(name, EncodeModeFile(p.sys, p.img)); }
    QString WriteBank(const QString& name, const ModeBank& bank) { return Write(name, EncodeBankFile(bank)); }

    std::unique_ptr<ModeBank> DefaultBank()
    {
        auto bank = std::make_unique<ModeBank>();
        const Preset p;
        bank->StoredSystemBlock = p.sys;
        for (ParamImage& m : bank->StoredModes)
            m = p.img;
        bank->StoredModesValid = 1;
        return bank;
    }

    QTemporaryDir dir;
};

TEST_F(Kelvoctl, ShowPrintsEveryFieldWithCodeAndText)
{
    const QString file = WriteMode("a.dia", Preset());
    const Result r = Kelvo({"show", file});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    const QStringList lines = Lines(r.out);
    EXPECT_EQ(static_cast<std::size_t>(lines.size()), PresetFileFields(PresetKind::Mode).size());
    for (const QString& line : lines)
        ASSERT_EQ(line.count('\t'), 2) << line.toStdString();
    for (const char* expected : {"System.MusicKey\t14\t7", "System.EffectMaxVolume\t70\t70", "ModeName\t-\tParty",
                                 "MusicL.Eq[0].Freq\t2\t20.5Hz", "MusicL.Eq[0].Gain\t120\t0.0dB",
                                 "MusicL.MainHpf.Type\t1\t6dB/ct", "Outputs[2][7].Lpf.Freq\t361\t20600Hz",
                                 "OutputMode\t1\tSing", "System.PanelPassword\t-\t****", "System.SystemPassword\t-\t****"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_FALSE(r.out.contains(QStringLiteral(KELVO_FACTORY_SYSTEM_PASSWORD)));
}

TEST_F(Kelvoctl, ShowJsonIsOneArrayOfFieldObjects)
{
    const QString file = WriteMode("a.dia", Preset());
    const Result r = Kelvo({"show", file, "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(doc.isArray());
    const QJsonArray all = doc.array();
    const auto& fields = PresetFileFields(PresetKind::Mode);
    ASSERT_EQ(static_cast<std::size_t>(all.size()), fields.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QJsonObject o = all[i].toObject();
        const FileField& f = fields[static_cast<std::size_t>(i)];
        ASSERT_EQ(o["field"].toString().toStdString(), f.name);
        EXPECT_EQ(o["offset"].toInteger(), static_cast<qint64>(f.FileOffset()));
        EXPECT_EQ(o["size"].toInteger(), static_cast<qint64>(f.def->size));
        EXPECT_TRUE(o["text"].isString());
        EXPECT_EQ(o.contains("code"), f.def->kind == FieldKind::Number) << f.name;
    }
    auto byName = [&](const char* name) {
        for (const QJsonValue v : all)
            if (v.toObject()["field"].toString() == QLatin1String(name))
                return v.toObject();
        ADD_FAILURE() << "no " << name;
        return QJsonObject();
    };
    const QJsonObject gain = byName("MusicL.Eq[3].Gain");
    EXPECT_EQ(gain["offset"].toInt(), 66 + 585);
    EXPECT_EQ(gain["code"].toInt(), 120);
    EXPECT_EQ(gain["text"].toString(), "0.0dB");
    const QJsonObject key = byName("System.MusicKey");
    EXPECT_EQ(key["offset"].toInt(), 9);
    EXPECT_EQ(key["code"].toInt(), 14);
    EXPECT_EQ(byName("System.SystemPassword")["text"].toString(), "****");
}

TEST_F(Kelvoctl, SecretsAreMaskedUnlessAskedFor)
{
    Preset other;
    std::memcpy(other.sys.SystemPassword, "654321", 6);
    const QString a = WriteMode("a.dia", Preset());
    const QString b = WriteMode("b.dia", other);

    const QString panel = QStringLiteral("System.PanelPassword\t-\t" KELVO_FACTORY_PANEL_PASSWORD);
    const QString system = QStringLiteral("System.SystemPassword\t-\t" KELVO_FACTORY_SYSTEM_PASSWORD);
    const Result shown = Kelvo({"show", a, "--show-secrets", "System"});
    ASSERT_EQ(shown.status, 0);
    EXPECT_TRUE(Lines(shown.out).contains(panel));
    EXPECT_TRUE(Lines(shown.out).contains(system));

    const Result json = Kelvo({"show", a, "--json", "--show-secrets", "System.SystemPassword"});
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(json.out.toUtf8()).array()[0].toObject()["text"].toString(),
              KELVO_FACTORY_SYSTEM_PASSWORD);

    const Result masked = Kelvo({"diff", a, b});
    ASSERT_EQ(masked.status, 1) << "fields differ";
    EXPECT_EQ(Lines(masked.out), QStringList{"System.SystemPassword\t****\t****"});
    const Result unmasked = Kelvo({"diff", a, b, "--show-secrets"});
    EXPECT_EQ(Lines(unmasked.out), QStringList{"System.SystemPassword\t" KELVO_FACTORY_SYSTEM_PASSWORD "\t654321"});
}

TEST_F(Kelvoctl, ShowNamesTheFieldsOfABankFile)
{
    auto bank = DefaultBank();
    bank->StoredSystemBlock.CurrentMode = 17;
    StringToFixedText("Last", kModeNameSize, bank->StoredModes[20].ModeName);
    const QString file = WriteBank("all.dat", *bank);
    const Result r = Kelvo({"show", file, "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray all = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(static_cast<std::size_t>(all.size()), PresetFileFields(PresetKind::Bank).size());
    EXPECT_EQ(all.first().toObject()["field"].toString(), "StoredSystem.CurrentMode");
    EXPECT_EQ(all.first().toObject()["text"].toString(), "F1");
    EXPECT_EQ(all.last().toObject()["field"].toString(), "StoredModesValid");
    EXPECT_EQ(all.last().toObject()["offset"].toInt(), 57018);
    EXPECT_EQ(all.last().toObject()["code"].toInt(), 1);

    const Result name = Kelvo({"show", file, "Mode[21].ModeName"});
    EXPECT_EQ(Lines(name.out), QStringList{"Mode[21].ModeName\t-\tLast"});
    const Result record = Kelvo({"show", file, "Mode[2].MusicL.Eq[3]", "StoredSystem.MusicKey"});
    EXPECT_EQ(Lines(record.out),
              (QStringList{"StoredSystem.MusicKey\t14\t7", "Mode[2].MusicL.Eq[3].Freq\t73\t80.3Hz",
                           "Mode[2].MusicL.Eq[3].Gain\t120\t0.0dB", "Mode[2].MusicL.Eq[3].Q\t10\t0.710",
                           "Mode[2].MusicL.Eq[3].Type\t0\tBY"}));
}

TEST_F(Kelvoctl, DiffListsExactlyTheFieldsThatDiffer)
{
    Preset changed;
    changed.img.MusicL.Eq[3].Gain = 130;
    SetMusicKey(changed.sys, 9);
    const QString a = WriteMode("a.dia", Preset());
    const QString b = WriteMode("b.dia", changed);

    const Result text = Kelvo({"diff", a, b});
    ASSERT_EQ(text.status, 1) << text.err.toStdString();
    EXPECT_EQ(Lines(text.out), (QStringList{"System.MusicKey\t14 (7)\t9 (2)", "MusicL.Eq[3].Gain\t120 (0.0dB)\t130 (2.0dB)"}));

    const Result json = Kelvo({"diff", a, b, "--json"});
    ASSERT_EQ(json.status, 1);
    const QJsonArray all = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(all.size(), 2);
    const QJsonObject gain = all[1].toObject();
    EXPECT_EQ(gain["field"].toString(), "MusicL.Eq[3].Gain");
    EXPECT_EQ(gain["offset"].toInt(), 66 + 585);
    EXPECT_EQ(gain["a"].toObject()["code"].toInt(), 120);
    EXPECT_EQ(gain["b"].toObject()["code"].toInt(), 130);
    EXPECT_EQ(gain["b"].toObject()["text"].toString(), "2.0dB");

    // For people: the pages' words and shown texts, in the chosen language; JSON keeps
    // the paths and adds the captions.
    const Result en = Kelvo({"diff", a, b, "--captions", "--lang", "en"});
    ASSERT_EQ(en.status, 1) << en.err.toStdString(); // the files differ
    EXPECT_EQ(Lines(en.out), (QStringList{"System / Key Control\t7\t2", "Music / Music L band 4 · Gain(dB)\t0.0dB\t2.0dB"}));
    const Result zh = Kelvo({"diff", a, b, "--captions", "--lang", "zh"});
    EXPECT_EQ(Lines(zh.out).value(1), QString::fromUtf8("音乐 / 音乐左 第4段 · 增益(dB)\t0.0dB\t2.0dB"));
    const Result captionJson = Kelvo({"diff", a, b, "--json", "--captions", "--lang", "en"});
    const QJsonObject described = QJsonDocument::fromJson(captionJson.out.toUtf8()).array()[1].toObject();
    EXPECT_EQ(described["field"].toString(), "MusicL.Eq[3].Gain");
    EXPECT_EQ(described["caption"].toString(), QString::fromUtf8("Music L band 4 · Gain(dB)"));
    EXPECT_EQ(Kelvo({"diff", a, b, "--captions", "--lang", "fr"}).status, 1);

    const Result same = Kelvo({"diff", a, a});
    EXPECT_EQ(same.status, 0);
    EXPECT_TRUE(same.out.isEmpty());
    const Result sameJson = Kelvo({"diff", a, a, "--json"});
    EXPECT_EQ(QJsonDocument::fromJson(sameJson.out.toUtf8()).array().size(), 0);
}

struct Curve {
    std::vector<double> hz, db;
};

Curve ParseCurve(const Result& r)
{
    Curve c;
    static const QRegularExpression line(QStringLiteral("^(-?\\d+\\.\\d{6})\\t(-?\\d+\\.\\d{6})$"));
    for (const QString& l : Lines(r.out)) {
        const auto m = line.match(l);
        if (!m.hasMatch()) {
            ADD_FAILURE() << "not 'hz<TAB>db' with six decimals: " << l.toStdString();
            break;
        }
        c.hz.push_back(m.captured(1).toDouble());
        c.db.push_back(m.captured(2).toDouble());
    }
    return c;
}

constexpr std::size_t k1000HzPoint = 239; // grid entry 35 + code 204

TEST_F(Kelvoctl, ResponseOfABandAndACrossover)
{
    const Result x = Kelvo({"response", "--crossover", "0", "3", "204"}); // 12 dB Butterworth high-pass
    ASSERT_EQ(x.status, 0) << x.err.toStdString();
    const Curve c = ParseCurve(x);
    ASSERT_EQ(c.hz.size(), 420u);
    EXPECT_DOUBLE_EQ(c.hz.front(), 10.0);
    EXPECT_DOUBLE_EQ(c.hz.back(), 32000.0);
    EXPECT_DOUBLE_EQ(c.hz[k1000HzPoint], 1000.0);
    EXPECT_NEAR(c.db[k1000HzPoint], -3.01, 0.005);
    EXPECT_LT(c.db[k1000HzPoint - 36], -12.0); // an octave below, well into the slope
    EXPECT_NEAR(c.db.back(), 0.0, 0.01);

    const Curve low = ParseCurve(Kelvo({"response", "--crossover", "1", "3", "204"}));
    ASSERT_EQ(low.db.size(), 420u);
    EXPECT_NEAR(low.db[k1000HzPoint], -3.01, 0.005);
    EXPECT_NEAR(low.db.front(), 0.0, 0.01);

    const Curve peak = ParseCurve(Kelvo({"response", "--band", "1", "204", "16", "180"}));
    ASSERT_EQ(peak.db.size(), 420u);
    EXPECT_NEAR(peak.db[k1000HzPoint], 12.0, 1e-6);

    const Curve off = ParseCurve(Kelvo({"response", "--crossover", "0", "0", "204"}));
    ASSERT_EQ(off.db.size(), 420u);
    for (double d : off.db)
        EXPECT_EQ(d, 0.0);
}

TEST_F(Kelvoctl, ResponseOfAPresetViewIsTheChannelsSum)
{
    const Result expected = Kelvo({"response", "--crossover", "0", "3", "204"});
    ASSERT_EQ(expected.status, 0);

    // Defaults are flat everywhere ("BY" bands, crossovers off) except the one high-pass.
    Preset p;
    p.img.Outputs[0][0].Hpf.Type = 3;
    p.img.Outputs[0][0].Hpf.Freq = 204;
    const QString file = WriteMode("out.dia", p);
    const Result view8 = Kelvo({"response", file, "8"});
    ASSERT_EQ(view8.status, 0) << view8.err.toStdString();
    EXPECT_EQ(view8.out, expected.out);

    // A linked pair plays the left channel on both sides, as the console loads it.
    Preset linked;
    linked.img.MusicSync = 1;
    linked.img.MusicL.Hpf.Type = 3;
    linked.img.MusicL.Hpf.Freq = 204;
    const QString linkedFile = WriteMode("linked.dia", linked);
    EXPECT_EQ(Kelvo({"response", linkedFile, "1"}).out, expected.out);

    // A bank file shows its current mode; 0 counts as mode 1.
    auto bank = DefaultBank();
    bank->StoredModes[1].Mic1.Hpf.Type = 3;
    bank->StoredModes[1].Mic1.Hpf.Freq = 204;
    bank->StoredSystemBlock.CurrentMode = 2;
    const QString mode2 = WriteBank("mode2.dat", *bank);
    EXPECT_EQ(Kelvo({"response", mode2, "2"}).out, expected.out);
    bank->StoredSystemBlock.CurrentMode = 0;
    bank->StoredModes[0] = bank->StoredModes[1];
    const QString mode0 = WriteBank("mode0.dat", *bank);
    EXPECT_EQ(Kelvo({"response", mode0, "2"}).out, expected.out);
}

TEST_F(Kelvoctl, BadInputGetsOneLineAndItsExitStatus)
{
    const QString dia = WriteMode("a.dia", Preset());
    const QString dat = WriteBank("a.dat", *DefaultBank());
    auto bytes = EncodeModeFile(Preset().sys, Preset().img);
    bytes.pop_back();
    const QString shortFile = Write("short.dia", bytes);
    bytes.push_back(0);
    bytes.push_back(0);
    const QString longFile = Write("long.dia", bytes);
    const QString empty = Write("empty.dat", {});
    auto badBank = DefaultBank();
    badBank->StoredSystemBlock.CurrentMode = 22;
    const QString badMode = WriteBank("bad.dat", *badBank);
    Preset badScene;
    badScene.img.OutputMode = 7;
    const QString badOutput = WriteMode("scene.dia", badScene);
    const QString missing = dir.filePath("missing.dia");

    struct Row {
        QStringList args;
        int status;
    };
    const Row rows[] = {
        {{}, 1},
        {{"frob"}, 1},
        {{"--frob"}, 1},
        {{"show"}, 1},
        {{"show", "--frob", dia}, 1},
        {{"diff", dia}, 1},
        {{"diff", dia, dia, dia}, 1},
        {{"response"}, 1},
        {{"response", "--band", "1", "204", "16"}, 1},
        {{"response", "--band", "--crossover", "1", "3", "204"}, 1},
        {{"response", dia}, 1},
        {{"show", missing}, 3},
        {{"show", dir.path()}, 3},
        {{"show", shortFile}, 3},
        {{"show", longFile}, 3},
        {{"show", empty}, 3},
        {{"diff", dia, missing}, 3},
        {{"diff", dia, dat}, 3},
        {{"response", shortFile, "0"}, 3},
        {{"show", dia, "MusicL.Eq[15]"}, 4},
        {{"show", dia, "Mode[1]"}, 4},
        {{"show", dat, "System.MusicKey"}, 4},
        {{"response", "--band", "4", "204", "16", "120"}, 4},
        {{"response", "--band", "1", "362", "16", "120"}, 4},
        {{"response", "--band", "1", "204", "101", "120"}, 4},
        {{"response", "--band", "1", "204", "16", "181"}, 4},
        {{"response", "--band", "1", "1k", "16", "120"}, 4},
        {{"response", "--crossover", "2", "3", "204"}, 4},
        {{"response", "--crossover", "0", "13", "204"}, 4},
        {{"response", dia, "18"}, 4},
        {{"response", dia, "x"}, 4},
        {{"response", badMode, "0"}, 4},
        {{"response", badOutput, "8"}, 4},
    };
    for (const Row& row : rows) {
        const Result r = Kelvo(row.args);
        const std::string what = row.args.join(' ').toStdString();
        EXPECT_EQ(r.status, row.status) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("kelvoctl: ")) << what << ": " << r.err.toStdString();
    }
}

TEST_F(Kelvoctl, HelpAndVersionGoToStdout)
{
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"show", "--help"}, QStringList{"diff", "-h"},
                                    QStringList{"response", "--help"}}) {
        const Result r = Kelvo(args);
        EXPECT_EQ(r.status, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith("Usage: kelvoctl")) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty());
    }
    const Result v = Kelvo({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, QStringLiteral("kelvoctl " KELVO_VERSION "\n"));
}

} // namespace
} // namespace kelvo
