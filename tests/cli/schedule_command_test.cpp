// kelvoctl schedule: a file checked (its mistakes named, overlaps warned, the next firings
// with dates) and a what-if from a given time, across a day the clocks change.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "cli/sim_process.h"

namespace kelvo {
namespace {

const QString kCtl = QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl");

class ScheduleCommand : public ::testing::Test {
protected:
    QString Write(const QByteArray& text)
    {
        const QString path = dir_.filePath(QStringLiteral("room.ini"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    QTemporaryDir dir_;
};

const QByteArray kBerlin = "zone = Europe/Berlin\n"
                           "[event.late]\nat = 02:30\ndays = mon,tue,wed,thu,fri,sat,sun\nrecall = 3\n"
                           "[event.early]\nat = 10:00\ndays = sun\nrecall = 1\nSystem.MusicVolume = 40\n"
                           "[cap.quiet]\nfrom = 23:00\nto = 07:00\nSystem.MusicVolume = 30\n"
                           "[cap.later]\nfrom = 01:00\nto = 06:00\nSystem.MusicVolume = 20\n";

TEST_F(ScheduleCommand, CheckNamesMistakesAndWarnsOfOverlaps)
{
    clitest::Result r = clitest::RunProcess(kCtl, {QStringLiteral("schedule"), QStringLiteral("check"), Write(kBerlin)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 events, 2 caps, zone Europe/Berlin"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("warning: caps 'later' and 'quiet' both hold System.MusicVolume")) ||
                r.out.contains(QStringLiteral("warning: caps 'quiet' and 'later' both hold System.MusicVolume")))
        << r.out.toStdString();
    const QString firings = r.out.section(QStringLiteral("next firings:\n"), 1);
    EXPECT_EQ(firings.count(QLatin1Char('\n')), 10) << firings.toStdString();

    r = clitest::RunProcess(kCtl, {QStringLiteral("schedule"), QStringLiteral("check"),
                                   Write("[event.a]\nat = 10:00\ndays = mon\nrecall = 30\n[cap.b]\nfrom=1:00\nto=2:00\nEchoA.PreDelay=3\n")});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.err.contains(QStringLiteral("[event.a]: recall takes a stored mode 1..21"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("[cap.b]: a cap holds the header volumes"))) << r.err.toStdString();

    r = clitest::RunProcess(kCtl, {QStringLiteral("schedule"), QStringLiteral("check"), dir_.filePath(QStringLiteral("none.ini"))});
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
}

TEST_F(ScheduleCommand, NextAcrossTheSpringForwardNight)
{
    // 28 March 2027: Berlin's clocks go from 02:00 to 03:00; the 02:30 event fires at 03:00.
    const clitest::Result r = clitest::RunProcess(kCtl, {QStringLiteral("schedule"), QStringLiteral("next"), Write(kBerlin),
                                                         QStringLiteral("--at"), QStringLiteral("2027-03-27T23:30"),
                                                         QStringLiteral("--count"), QStringLiteral("3")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("at 2027-03-27 Sat 23:30 UTC+01:00"));
    EXPECT_EQ(lines[1], QStringLiteral("last recall: 2027-03-27 Sat 02:30 UTC+01:00  late: recall 3"));
    EXPECT_EQ(lines[2], QStringLiteral("cap quiet holds until 2027-03-28 Sun 07:00 UTC+02:00"));
    EXPECT_EQ(lines[3], QStringLiteral("next firings:"));
    EXPECT_EQ(lines[4], QStringLiteral("  2027-03-28 Sun 03:00 UTC+02:00  late: recall 3"));
    EXPECT_EQ(lines[5], QStringLiteral("  2027-03-28 Sun 10:00 UTC+02:00  early: recall 1, System.MusicVolume = 40"));
    EXPECT_EQ(lines[6], QStringLiteral("  2027-03-29 Mon 02:30 UTC+02:00  late: recall 3"));

    EXPECT_EQ(clitest::RunProcess(kCtl, {QStringLiteral("schedule"), QStringLiteral("next"), Write(kBerlin)}).status, 1);
    EXPECT_EQ(clitest::RunProcess(kCtl, {QStringLiteral("schedule"), QStringLiteral("next"), Write(kBerlin), QStringLiteral("--at"),
                                         QStringLiteral("tomorrow")})
                  .status,
              1);
}

} // namespace
} // namespace kelvo
