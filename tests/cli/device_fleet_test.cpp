// kelvoctl fleet at venue size and the venue's history, against kelvo-sim processes
// serving raw TCP on loopback: retries for connections only, an outcome for every room, a
// JSON summary, groups and --limit, rooms from a pipe, and backups kept in a git history
// that approves, finds drift and rolls it back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "cli/ser2net_rig.h"

namespace kelvo {
namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result Kelvoctl(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(nettest::KelvoctlBinary(), args);
    Result r;
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "kelvoctl did not start";
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(240000)) {
        ADD_FAILURE() << "kelvoctl did not finish";
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// kelvo-sim serving raw TCP on a loopback port of its choosing.
class TcpSim {
public:
    explicit TcpSim(QStringList args = {})
    {
        proc_.start(nettest::SimBinary(), QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")} + args);
        QByteArray line;
        while (proc_.waitForStarted(10000) && !line.contains('\n') && proc_.waitForReadyRead(10000))
            line += proc_.readAllStandardOutput();
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("TCP ")))
            url_ = QStringLiteral("tcp://") + text.mid(4);
        else
            ADD_FAILURE() << "kelvo-sim said: " << text.toStdString();
    }
    ~TcpSim()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    const QString& Url() const { return url_; }

private:
    QProcess proc_;
    QString url_;
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QJsonObject> JsonLines(const QString& out)
{
    QList<QJsonObject> all;
    for (const QString& l : out.split('\n', Qt::SkipEmptyParts))
        all << QJsonDocument::fromJson(l.toUtf8()).object();
    return all;
}

class Fleet : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString WriteRooms(const QString& name, const QString& text) const
    {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return f.fileName();
    }
    QTemporaryDir dir_;
};

// 29 rooms that answer and 3 that fail in their own ways: a connection refused (nothing
// listens), a processor that never answers, one that vanishes during the read-back.
TEST_F(Fleet, ThirtyTwoRoomsWithRefusedSilentAndVanishedRooms)
{
    std::vector<std::unique_ptr<TcpSim>> sims;
    QString rooms = QStringLiteral("[floor1]\n");
    for (int i = 1; i <= 29; ++i) {
        sims.push_back(std::make_unique<TcpSim>());
        rooms += QStringLiteral("room%1 %2\n").arg(i).arg(sims.back()->Url());
        if (i == 15)
            rooms += QStringLiteral("[floor2]\n");
    }
    sims.push_back(std::make_unique<TcpSim>(QStringList{QStringLiteral("--silent")}));
    rooms += QStringLiteral("silent %1\n").arg(sims.back()->Url());
    sims.push_back(std::make_unique<TcpSim>(QStringList{QStringLiteral("--vanish-after"), QStringLiteral("3")}));
    rooms += QStringLiteral("vanished %1\n").arg(sims.back()->Url());
    rooms += QStringLiteral("refused tcp://127.0.0.1:%1\n").arg(nettest::FreeTcpPort());
    for (const auto& s : sims)
        ASSERT_FALSE(s->Url().isEmpty());
    const QString file = WriteRooms(QStringLiteral("rooms.txt"), rooms);

    const QString out = Path(QStringLiteral("backups"));
    const QString logs = Path(QStringLiteral("logs"));
    const Result r = Kelvoctl({QStringLiteral("fleet"), file, QStringLiteral("backup"), out, QStringLiteral("--retries"),
                               QStringLiteral("2"), QStringLiteral("--json"), QStringLiteral("--log-dir"), logs,
                               QStringLiteral("--timeout"), QStringLiteral("20")});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("3 of 32 room(s) failed: silent, vanished, refused"))) << r.err.toStdString();
    const QList<QJsonObject> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 33) << r.out.toStdString();

    QMap<QString, QJsonObject> byRoom;
    for (const QJsonObject& o : lines.mid(0, 32))
        byRoom[o["room"].toString()] = o;
    struct Want {
        const char* room;
        const char* outcome;
        int attempts;
    };
    for (const Want& w : {Want{"refused", "refused", 3}, Want{"silent", "silent", 1}, Want{"vanished", "absent", 1},
                          Want{"room1", "answered", 1}}) {
        SCOPED_TRACE(w.room);
        const QJsonObject o = byRoom.value(QString::fromLatin1(w.room));
        EXPECT_EQ(o["outcome"].toString(), QString::fromLatin1(w.outcome)) << o["error"].toString().toStdString();
        EXPECT_EQ(o["attempts"].toInt(), w.attempts);
    }
    EXPECT_EQ(byRoom.value("room20")["group"].toString(), QStringLiteral("floor2"));

    const QJsonObject summary = lines.last()["summary"].toObject();
    EXPECT_EQ(summary["rooms"].toInt(), 32);
    EXPECT_EQ(summary["ok"].toInt(), 29);
    EXPECT_EQ(summary["outcomes"].toObject(),
              (QJsonObject{{"answered", 29}, {"refused", 1}, {"silent", 1}, {"absent", 1}}));
    EXPECT_EQ(summary["failed_rooms"].toArray(), (QJsonArray{"silent", "vanished", "refused"}));

    // Every good room's file is whole and the same as the others (all start alike); the
    // failed rooms wrote none. Every room that connected has its own frame log.
    const QByteArray first = ReadAll(QDir(out).filePath(QStringLiteral("room1.dia")));
    ASSERT_EQ(first.size(), 2778);
    for (int i = 1; i <= 29; ++i) {
        EXPECT_EQ(ReadAll(QDir(out).filePath(QStringLiteral("room%1.dia").arg(i))), first) << i;
        EXPECT_FALSE(ReadAll(QDir(logs).filePath(QStringLiteral("room%1.log").arg(i))).isEmpty()) << i;
    }
    for (const char* failed : {"silent", "vanished", "refused"})
        EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QString::fromLatin1(failed) + ".dia"))) << failed;
    EXPECT_FALSE(ReadAll(QDir(logs).filePath(QStringLiteral("silent.log"))).isEmpty());

    // The text form carries the same outcome word on every line.
    const Result text = Kelvoctl({QStringLiteral("fleet"), file, QStringLiteral("get"), QStringLiteral("System.MusicVolume"),
                                  QStringLiteral("--limit"), QStringLiteral("refused,silent,room3")});
    EXPECT_EQ(text.status, 2);
    const QStringList rows = text.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 5) << text.out.toStdString();
    EXPECT_TRUE(rows[0].startsWith(QLatin1String("room3\tSystem.MusicVolume\t"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QLatin1String("room3\tok\tanswered"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith(QLatin1String("silent\tfailed\tsilent\t"))) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith(QLatin1String("refused\tfailed\trefused\t"))) << rows[3].toStdString();
}

// A processor that refuses is no connection to try again, even though the word is the same.
TEST_F(Fleet, RetriesAreForConnectionsOnly)
{
    TcpSim refusing({QStringLiteral("--refuse"), QStringLiteral("127")});
    const QString file = WriteRooms(QStringLiteral("rooms.txt"), QStringLiteral("processor %1\nnobody tcp://127.0.0.1:%2\n")
                                                                     .arg(refusing.Url())
                                                                     .arg(nettest::FreeTcpPort()));
    const Result r = Kelvoctl({QStringLiteral("fleet"), file, QStringLiteral("backup"), Path(QStringLiteral("out")),
                               QStringLiteral("--retries"), QStringLiteral("1"), QStringLiteral("--json")});
    EXPECT_EQ(r.status, 2);
    const QList<QJsonObject> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[0]["attempts"].toInt(), 1) << lines[0]["error"].toString().toStdString();
    EXPECT_TRUE(lines[0]["error"].toString().contains(QLatin1String("code 127")));
    EXPECT_EQ(lines[1]["attempts"].toInt(), 2);
    EXPECT_EQ(lines[1]["outcome"].toString(), QStringLiteral("refused"));
}

// Rooms from standard input and a pipe, in groups; --limit by group and room; get --json
// gives field, code and text apart.
TEST_F(Fleet, RoomsFromAPipeInGroupsLimitedByName)
{
    TcpSim a, b, c;
    const QByteArray rooms = QStringLiteral("bar %1\n[floor2]\nr21 %2 # corner\nr22 %3\n[floor3]\nr31 tcp://127.0.0.1:1\n")
                                 .arg(a.Url(), b.Url(), c.Url())
                                 .toUtf8();
    const Result r = Kelvoctl({QStringLiteral("fleet"), QStringLiteral("-"), QStringLiteral("get"), QStringLiteral("System.MusicVolume"),
                               QStringLiteral("MusicL.Eq[3].Gain"), QStringLiteral("--json"), QStringLiteral("--limit"),
                               QStringLiteral("FLOOR2,bar")},
                              rooms);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QList<QJsonObject> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    QStringList names;
    for (const QJsonObject& o : lines.mid(0, 3))
        names << o["room"].toString();
    EXPECT_EQ(names, (QStringList{"bar", "r21", "r22"}));
    const QJsonArray fields = lines[1]["fields"].toArray();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[1].toObject(), (QJsonObject{{"field", "MusicL.Eq[3].Gain"}, {"code", 120}, {"text", "0.0dB"}}));

    // A named pipe is read to its end, and the list shows every room of the file.
    const QString fifo = Path(QStringLiteral("rooms.fifo"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {fifo}), 0);
    QProcess writer;
    writer.setStandardInputFile(QProcess::nullDevice());
    writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2\""), QStringLiteral("sh"),
                                        QString::fromUtf8(rooms), fifo});
    const Result list = Kelvoctl({QStringLiteral("fleet"), fifo, QStringLiteral("list")});
    writer.waitForFinished(10000);
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const QStringList rows = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4) << list.out.toStdString();
    EXPECT_EQ(rows[3], QStringLiteral("r31\tfloor3\ttcp://127.0.0.1:1\tnever run\tnot approved"));

    const Result unknown = Kelvoctl({QStringLiteral("fleet"), QStringLiteral("-"), QStringLiteral("list"), QStringLiteral("--limit"),
                                     QStringLiteral("floor9")},
                                    rooms);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains(QLatin1String("floor9"))) << unknown.err.toStdString();
}

Result Ctl(const QStringList& args) { return Kelvoctl(args); }

// Three backups with two changes between them; the approved version; drift found and
// rolled back.
TEST_F(Fleet, HistoryKeepsVersionsApprovesAndRollsBackDrift)
{
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        GTEST_SKIP() << "git is not installed (scripts/setup.sh installs it)";
    TcpSim sim;
    const QString rooms = WriteRooms(QStringLiteral("rooms.txt"), QStringLiteral("stage %1\n").arg(sim.Url()));
    const QString history = Path(QStringLiteral("history"));
    const QString backups = Path(QStringLiteral("backups"));
    const auto backup = [&] {
        const Result r = Ctl({QStringLiteral("fleet"), rooms, QStringLiteral("backup"), backups, QStringLiteral("--history"), history});
        EXPECT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
        return r;
    };
    const auto set = [&](const QStringList& edits) {
        const Result r = Ctl(QStringList{QStringLiteral("set")} + edits + QStringList{QStringLiteral("--port"), sim.Url()});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    };
    EXPECT_TRUE(backup().out.contains(QLatin1String("first version in the history")));
    set({QStringLiteral("MusicL.Eq[3].Gain=150")});
    EXPECT_TRUE(backup().out.contains(QLatin1String("1 field(s) changed")));
    set({QStringLiteral("Mic1.Eq[2].Freq=200"), QStringLiteral("System.MusicVolume=20")});
    backup();
    backup(); // nothing changed: no new version

    const Result versions = Ctl({QStringLiteral("history"), history, QStringLiteral("stage")});
    ASSERT_EQ(versions.status, 0) << versions.err.toStdString();
    QStringList rows = versions.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << versions.out.toStdString();
    EXPECT_TRUE(rows[0].startsWith(QLatin1String("1\t")) && rows[0].endsWith(QLatin1String("\tfirst version")));
    EXPECT_TRUE(rows[1].endsWith(QLatin1String("\t1 field(s) changed"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(QLatin1String("\t2 field(s) changed"))) << rows[2].toStdString();

    const Result diff = Ctl({QStringLiteral("history"), history, QStringLiteral("stage"), QStringLiteral("--diff"),
                             QStringLiteral("1"), QStringLiteral("3")});
    ASSERT_EQ(diff.status, 0) << diff.err.toStdString();
    QStringList names;
    for (const QString& l : diff.out.split('\n', Qt::SkipEmptyParts))
        names << l.section('\t', 0, 0);
    EXPECT_EQ(names, (QStringList{"System.MusicVolume", "Mic1.Eq[2].Freq", "MusicL.Eq[3].Gain"})) << diff.out.toStdString();
    EXPECT_TRUE(diff.out.contains(QLatin1String("MusicL.Eq[3].Gain\t120 (0.0dB)\t150 (6.0dB)"))) << diff.out.toStdString();

    ASSERT_EQ(Ctl({QStringLiteral("history"), history, QStringLiteral("stage"), QStringLiteral("--approve")}).status, 0);
    rows = Ctl({QStringLiteral("history"), history, QStringLiteral("stage")}).out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[2].endsWith(QLatin1String("\tapproved"))) << rows[2].toStdString();

    // Staff changed the room: drift, named by room and field, exit 1.
    const Result same = Ctl({QStringLiteral("fleet"), rooms, QStringLiteral("diff"), QStringLiteral("--approved"), history});
    EXPECT_EQ(same.status, 0) << same.err.toStdString() << same.out.toStdString();
    set({QStringLiteral("MusicL.Eq[3].Gain=100"), QStringLiteral("System.MusicVolume=168")}); // 40, muted
    const Result drift = Ctl({QStringLiteral("fleet"), rooms, QStringLiteral("diff"), QStringLiteral("--approved"), history});
    EXPECT_EQ(drift.status, 1) << drift.err.toStdString();
    QStringList drifted;
    for (const QString& l : drift.out.split('\n', Qt::SkipEmptyParts))
        drifted << l.section('\t', 0, 1);
    EXPECT_EQ(drifted.mid(0, 2), (QStringList{"stage\tSystem.MusicVolume", "stage\tMusicL.Eq[3].Gain"})) << drift.out.toStdString();
    EXPECT_TRUE(drift.out.contains(QLatin1String("stage\tMusicL.Eq[3].Gain\t150 (6.0dB)\t100 (-4.0dB)\n"))) << drift.out.toStdString();
    EXPECT_TRUE(drift.err.contains(QLatin1String("1 of 1 room(s) differ: stage"))) << drift.err.toStdString();

    ASSERT_EQ(Ctl({QStringLiteral("fleet"), rooms, QStringLiteral("restore"), QStringLiteral("--approved"), history}).status, 0);
    const Result back = Ctl({QStringLiteral("fleet"), rooms, QStringLiteral("diff"), QStringLiteral("--approved"), history});
    EXPECT_EQ(back.status, 0) << back.out.toStdString();
    EXPECT_TRUE(back.out.startsWith(QLatin1String("stage\tok\tanswered\tsame as the approved version"))) << back.out.toStdString();

    // A room that cannot be reached makes it 2, whatever the others say; list shows the last outcomes.
    const QString more = WriteRooms(QStringLiteral("more.txt"), QStringLiteral("stage %1\ngone tcp://127.0.0.1:%2\n")
                                                                      .arg(sim.Url())
                                                                      .arg(nettest::FreeTcpPort()));
    EXPECT_EQ(Ctl({QStringLiteral("fleet"), more, QStringLiteral("diff"), QStringLiteral("--approved"), history}).status, 2);
    const Result list = Ctl({QStringLiteral("fleet"), more, QStringLiteral("list"), QStringLiteral("--history"), history});
    rows = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << list.out.toStdString();
    EXPECT_TRUE(rows[0].contains(QLatin1String("\tdiff answered (")) && rows[0].contains(QLatin1String("\tapproved version 3 of ")))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(QLatin1String("\tdiff failed (")) && rows[1].endsWith(QLatin1String("\tnot approved")))
        << rows[1].toStdString();
}

} // namespace
} // namespace kelvo
