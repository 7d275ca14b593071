// kelvoctl fields (the registry as text and JSON) and the bash completion built on it,
// both run for real: the built kelvoctl, and bash sourcing the shipped completion file.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>

#include <set>
#include <string>
#include <vector>

#include "model/FieldRegistry.h"

namespace kelvo {
namespace {

const QString kKelvoctl = QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl");

struct Outcome {
    int status = -1;
    QString out;
};

Outcome Start(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        ADD_FAILURE() << program.toStdString() << " did not run: " << p.errorString().toStdString();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

QStringList Lines(const QString& s) { return s.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

std::size_t RegistrySize() { return FieldRegistry::ForImage().Fields().size() + FieldRegistry::ForSystem().Fields().size(); }

TEST(KelvoctlFields, ListsEveryFieldOnceWithItsCodesAndShownRange)
{
    const Outcome r = Start(kKelvoctl, {QStringLiteral("fields")});
    ASSERT_EQ(r.status, 0);
    std::set<std::string> seen;
    for (const QString& line : Lines(r.out)) {
        const QStringList cols = line.split(QLatin1Char('\t'));
        ASSERT_EQ(cols.size(), 5) << line.toStdString();
        const std::string name = cols[0].toStdString();
        EXPECT_TRUE(seen.insert(name).second) << name;
        FieldRef ref;
        ASSERT_TRUE(LookupField(name, ref)) << name;
        if (ref.def->kind == FieldKind::Number) {
            EXPECT_EQ(cols[2].toStdString(), std::to_string(ref.def->minCode) + ".." + std::to_string(ref.def->maxCode)) << name;
        }
    }
    EXPECT_EQ(seen.size(), RegistrySize());

    // A few rows as a user reads them.
    const struct {
        const char* field;
        const char* line;
    } rows[] = {
        {"System.MusicKey", "System.MusicKey\tnumber\t0..14\t-7..7\t"},
        {"MusicL.Eq[3].Freq", "MusicL.Eq[3].Freq\tnumber\t0..361\t19.7Hz..20600Hz\tHz"},
        {"System.SystemPassword", "System.SystemPassword\tsecret\t6 bytes\t\t"},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(Lines(r.out).contains(QString::fromUtf8(row.line))) << row.field;
}

TEST(KelvoctlFields, JsonNamesAndFiltersAgreeWithTheText)
{
    const Outcome json = Start(kKelvoctl, {QStringLiteral("fields"), QStringLiteral("--json")});
    ASSERT_EQ(json.status, 0);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    const QJsonArray all = doc.array();
    EXPECT_EQ(static_cast<std::size_t>(all.size()), RegistrySize());
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        FieldRef ref;
        ASSERT_TRUE(LookupField(o.value(QStringLiteral("field")).toString().toStdString(), ref));
        if (ref.def->kind == FieldKind::Number) {
            EXPECT_EQ(o.value(QStringLiteral("max")).toInt(-1), ref.def->maxCode);
            EXPECT_EQ(o.value(QStringLiteral("maxText")).toString().toStdString(), FormatCode(*ref.def, ref.def->maxCode));
        } else {
            EXPECT_FALSE(o.contains(QStringLiteral("max")));
        }
    }

    const Outcome names = Start(kKelvoctl, {QStringLiteral("fields"), QStringLiteral("--names")});
    EXPECT_EQ(static_cast<std::size_t>(Lines(names.out).size()), RegistrySize());

    const Outcome band = Start(kKelvoctl, {QStringLiteral("fields"), QStringLiteral("--names"), QStringLiteral("MusicL.Eq[3]")});
    EXPECT_EQ(Lines(band.out), (QStringList{QStringLiteral("MusicL.Eq[3].Freq"), QStringLiteral("MusicL.Eq[3].Gain"),
                                            QStringLiteral("MusicL.Eq[3].Q"), QStringLiteral("MusicL.Eq[3].Type")}));
    EXPECT_EQ(Start(kKelvoctl, {QStringLiteral("fields"), QStringLiteral("No.Such")}).status, 4);
}

// For people: the page and caption the console shows each field under, in the language
// asked for, with the shown range and unit; the lines scripts read stay as they were.
TEST(KelvoctlFields, CaptionsInEitherLanguageBesideTheName)
{
    const struct {
        const char* lang;
        std::vector<const char*> lines;
    } langs[] = {
        {"en",
         {"Mic1.LowExciter.Timbre\tMic / Mic 1 low exciter · Timbre\t0..9\t",
          "EchoA.RightPreDelay\tEffect / Echo A · Echo Right PreDelay\t0%..50%\t%",
          "MusicL.Eq[3].Q\tMusic / Music L band 4 · Q\t0.400..128.000\t",
          "MusicL.Eq[3].Freq\tMusic / Music L band 4 · Freq(Hz)\t19.7Hz..20600Hz\tHz",
          "System.MusicVolume\tHeader / Music Vol\t0..84 muted\t",
          "System.SystemPassword\tSystem / System password\tsecret, 6 bytes\t",
          "ModeName\tSystem / Name\ttext, 20 bytes\t"}},
        {"zh",
         {"Mic1.LowExciter.Timbre\t话筒 / 话筒1 低音激励 · 音品\t0..9\t",
          "EchoA.RightPreDelay\t效果 / 回声A · 右通道预延时\t0%..50%\t%",
          "MusicL.Eq[3].Q\t音乐 / 音乐左 第4段 · Q值\t0.400..128.000\t",
          "Mic1.Gate.Threshold\t话筒 / 话筒1 噪声门 · 启动电平\tOFF..-18dBV\tdBV",
          "System.MusicVolume\t页头 / 音乐音量\t0..84 muted\t",
          "System.SystemPassword\t系统 / 系统密码\tsecret, 6 bytes\t"}},
    };
    for (const auto& l : langs) {
        SCOPED_TRACE(l.lang);
        const bool zh = std::string(l.lang) == "zh";
        const Outcome r = Start(kKelvoctl, {QStringLiteral("fields"), QStringLiteral("--captions"), QStringLiteral("--lang"),
                                            QString::fromLatin1(l.lang)});
        ASSERT_EQ(r.status, 0);
        const QStringList lines = Lines(r.out);
        for (const char* line : l.lines)
            EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
        // Every field once, each line naming its own field's caption as its page words it.
        std::set<std::string> seen;
        for (const QString& line : lines) {
            const QStringList cols = line.split(QLatin1Char('\t'));
            ASSERT_EQ(cols.size(), 4) << line.toStdString();
            FieldRef ref;
            ASSERT_TRUE(LookupField(cols[0].toStdString(), ref)) << line.toStdString();
            EXPECT_TRUE(seen.insert(ref.def->name).second) << line.toStdString();
            EXPECT_TRUE(cols[1].endsWith(QString::fromStdString(zh ? ref.def->captionZh : ref.def->captionEn)))
                << line.toStdString();
        }
        EXPECT_EQ(seen.size(), RegistrySize());

        const Outcome json = Start(kKelvoctl, {QStringLiteral("fields"), QStringLiteral("--captions"), QStringLiteral("--json"),
                                               QStringLiteral("--lang"), QString::fromLatin1(l.lang),
                                               QStringLiteral("Mic1.LowExciter.Timbre")});
        const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).array().at(0).toObject();
        EXPECT_EQ(o.value(QStringLiteral("caption")).toString(),
                  QString::fromUtf8(zh ? "话筒1 低音激励 · 音品" : "Mic 1 low exciter · Timbre"));
        EXPECT_EQ(o.value(QStringLiteral("page")).toString(), QString::fromUtf8(zh ? "话筒" : "Mic"));
        EXPECT_EQ(o.value(QStringLiteral("max")).toInt(), 9);
    }
    const Outcome plain = Start(kKelvoctl, {QStringLiteral("fields"), QStringLiteral("--json"), QStringLiteral("System.MusicKey")});
    EXPECT_FALSE(plain.out.contains(QLatin1String("caption"))) << "the objects scripts read are unchanged";
    EXPECT_EQ(Start(kKelvoctl, {QStringLiteral("fields"), QStringLiteral("--captions"), QStringLiteral("--lang"),
                                QStringLiteral("fr")})
                  .status,
              1);
}

// What bash offers after the words given, the last one being completed.
QStringList Complete(const QStringList& words)
{
    QString script = QStringLiteral("shopt -s extglob; source '" KELVO_SOURCE_DIR "/res/completion/kelvoctl.bash'; COMP_WORDS=(");
    for (const QString& w : words)
        script += QLatin1Char('\'') + w + QStringLiteral("' ");
    script += QStringLiteral(");COMP_CWORD=%1; _kelvoctl; printf '%s\\n' \"${COMPREPLY[@]}\"").arg(words.size() - 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), QStringLiteral(KELVO_BINARY_DIR "/src/cli:") + env.value(QStringLiteral("PATH")));
    return Lines(Start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script}, env).out);
}

TEST(KelvoctlCompletion, OffersCommandsOptionsAndFieldNames)
{
    if (QSysInfo::productType() == QLatin1String("windows") || QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        GTEST_SKIP() << "the completion is for bash on Linux";
    const QString k = QStringLiteral("kelvoctl");
    EXPECT_TRUE(Complete({k, QString()}).contains(QStringLiteral("fields")));
    EXPECT_TRUE(Complete({k, QString()}).contains(QStringLiteral("backup")));
    EXPECT_EQ(Complete({k, QStringLiteral("--po")}), QStringList{QStringLiteral("--port")});
    EXPECT_TRUE(Complete({k, QStringLiteral("backup"), QStringLiteral("--")}).contains(QStringLiteral("--bank")));
    EXPECT_EQ(Complete({k, QStringLiteral("get"), QStringLiteral("System.MusicK")}), QStringList{QStringLiteral("System.MusicKey")});
    // The link option's value is skipped when looking for the command.
    EXPECT_EQ(Complete({k, QStringLiteral("--port"), QStringLiteral("/dev/ttyS0"), QStringLiteral("set"),
                        QStringLiteral("System.MusicK")}),
              QStringList{QStringLiteral("System.MusicKey=")});
}

} // namespace
} // namespace kelvo
