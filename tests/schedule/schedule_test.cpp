// The schedule file as QSettings reads it, and what it fires when: weekdays, dates, the
// days the clocks change, the last recall before a time and the caps in force.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <utility>

#include "schedule/Schedule.h"

namespace kelvo::schedule {
namespace {

class ScheduleFile : public ::testing::Test {
protected:
    // Writes text and loads it; the problems stay in problems_.
    bool Load(const QByteArray& text, Schedule& s)
    {
        // A file of its own each time: QSettings keeps what it read of a file, and a
        // rewrite of the same size within the same second looks unchanged to it.
        const QString path = dir_.filePath(QStringLiteral("room%1.ini").arg(++loads_));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        return LoadSchedule(path, s, problems_);
    }
    QTemporaryDir dir_;
    QStringList problems_;
    int loads_ = 0;
};

QDateTime Utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC(); }

const QByteArray kRoom = R"(zone = Asia/Shanghai          ; IANA name
[event.night]
at = 22:00
days = mon,tue,wed,thu,fri,sat,sun   ; every day
recall = 3
[event.day]
at = 10:00
days = mon,tue,wed,thu,fri
recall = 1
System.MusicVolume = 40
[event.newyear]
at = 00:05
dates = 2027-01-01,2027-02-10
recall = 5
[cap.quiet]
from = 23:00
to = 07:00
System.MusicVolume = 30       ; header volumes and the maximum volumes
System.MicMaxVolume = 20
)";

TEST_F(ScheduleFile, ReadsTheRoomExampleWithItsComments)
{
    Schedule s;
    ASSERT_TRUE(Load(kRoom, s)) << problems_.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(s.zone.id(), QByteArray("Asia/Shanghai"));
    ASSERT_EQ(s.events.size(), 3u);
    const Event* day = s.FindEvent(QStringLiteral("day"));
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->at, QTime(10, 0));
    EXPECT_EQ(day->days, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(day->recall, 1);
    ASSERT_EQ(day->fields.size(), 1u);
    EXPECT_EQ(day->fields[0].path, "System.MusicVolume");
    EXPECT_EQ(day->fields[0].code, 40);
    EXPECT_EQ(s.FindEvent(QStringLiteral("newyear"))->dates, (QList<QDate>{QDate(2027, 1, 1), QDate(2027, 2, 10)}));
    ASSERT_EQ(s.caps.size(), 1u);
    EXPECT_EQ(s.caps[0].from, QTime(23, 0));
    EXPECT_EQ(s.caps[0].to, QTime(7, 0));
    EXPECT_EQ(s.caps[0].ceilings.size(), 2u);
}

TEST_F(ScheduleFile, EveryMistakeIsNamedWithItsSection)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* problem; // a piece of the one problem expected
    } cases[] = {
        {"unknown field", "[event.a]\nat=10:00\ndays=mon\nMusicL.Nothing=3\n", "[event.a]: no field or setting called 'MusicL.Nothing'"},
        {"code out of range", "[event.a]\nat=10:00\ndays=mon\nSystem.MusicVolume=300\n", "[event.a]: System.MusicVolume takes"},
        {"bad time", "[event.a]\nat=25:00\ndays=mon\nrecall=1\n", "[event.a]: at is a time like 22:00"},
        {"bad day", "[event.a]\nat=10:00\ndays=mon,fry\nrecall=1\n", "'fry'"},
        {"no such mode", "[event.a]\nat=10:00\ndays=mon\nrecall=0\n", "recall takes a stored mode"},
        {"days and dates", "[event.a]\nat=10:00\ndays=mon\ndates=2027-01-01\nrecall=1\n", "either 'days' or 'dates'"},
        {"nothing to do", "[event.a]\nat=10:00\ndays=mon\n", "neither 'recall' nor a field"},
        {"current mode as a field", "[event.a]\nat=10:00\ndays=mon\nSystem.CurrentMode=2\n", "changes by 'recall = N'"},
        {"cap on an EQ field", "[cap.a]\nfrom=23:00\nto=07:00\nMusicL.Eq[3].Gain=10\n", "a cap holds the header volumes"},
        {"cap above the slider", "[cap.a]\nfrom=23:00\nto=07:00\nSystem.MusicVolume=200\n", "capped at 0.."},
        {"cap of no length", "[cap.a]\nfrom=23:00\nto=23:00\nSystem.MusicVolume=20\n", "the same time"},
        {"cap without to", "[cap.a]\nfrom=23:00\nSystem.MusicVolume=20\n", "needs 'from' and 'to'"},
        {"unknown section", "[party]\nat=10:00\n", "[party]: a section is"},
        {"unknown zone", "zone = Mars/Olympus\n", "no time zone called 'Mars/Olympus'"},
    };
    for (const Case& c : cases) {
        Schedule s;
        EXPECT_FALSE(Load(c.text, s)) << c.name;
        ASSERT_EQ(problems_.size(), 1) << c.name << ": " << problems_.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(problems_[0].contains(QString::fromUtf8(c.problem))) << c.name << ": " << problems_[0].toStdString();
    }
    Schedule s;
    EXPECT_FALSE(LoadSchedule(dir_.filePath(QStringLiteral("missing.ini")), s, problems_));
    EXPECT_TRUE(problems_.value(0).contains(QStringLiteral("cannot read")));
}

TEST_F(ScheduleFile, OverlapsAreFound)
{
    Schedule s;
    ASSERT_TRUE(Load("[cap.a]\nfrom=22:00\nto=02:00\nSystem.MusicVolume=30\n"
                     "[cap.b]\nfrom=01:00\nto=07:00\nSystem.MusicVolume=20\n"
                     "[cap.c]\nfrom=02:00\nto=22:00\nSystem.MusicVolume=50\n"
                     "[event.x]\nat=10:00\ndays=mon\nrecall=1\n[event.y]\nat=10:00\ndays=mon,tue\nrecall=2\n",
                     s));
    const QStringList o = Overlaps(s);
    ASSERT_EQ(o.size(), 3) << o.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(o[0].contains(QStringLiteral("'a' and 'b'")));
    EXPECT_TRUE(o[1].contains(QStringLiteral("'b' and 'c'")));
    EXPECT_TRUE(o[2].contains(QStringLiteral("'x' and 'y'")));
}

TEST_F(ScheduleFile, EventsFireOnTheirWeekdaysAndDates)
{
    Schedule s;
    ASSERT_TRUE(Load(kRoom, s));
    // Thursday 2026-12-31 00:00 to Monday 2027-01-04 12:00, Shanghai (+08:00).
    const auto f = FiringsBetween(s, Utc("2026-12-30T16:00:00Z"), Utc("2027-01-04T04:00:00Z"));
    QStringList got;
    for (const Firing& x : f)
        got << x.event->name + QLatin1Char(' ') + x.at.toTimeZone(s.zone).toString(QStringLiteral("ddd dd HH:mm"));
    EXPECT_EQ(got, (QStringList{"day Thu 31 10:00", "night Thu 31 22:00", "newyear Fri 01 00:05", "day Fri 01 10:00",
                                "night Fri 01 22:00", "night Sat 02 22:00", "night Sun 03 22:00", "day Mon 04 10:00"}));
    // The interval is open at its start: what fired at 'after' does not fire again.
    EXPECT_TRUE(FiringsBetween(s, f[0].at, f[0].at.addSecs(60)).empty());
    EXPECT_EQ(NextFirings(s, Utc("2027-01-01T14:30:00Z"), 3).size(), 3u);
    EXPECT_EQ(NextFirings(s, Utc("2027-01-01T14:30:00Z"), 3)[2].at, Utc("2027-01-04T10:00:00+08:00"));
}

TEST_F(ScheduleFile, LastRecallAndCapsInForce)
{
    Schedule s;
    ASSERT_TRUE(Load(kRoom, s));
    struct Case {
        const char* at;
        const char* lastEvent;
        int music; // ceiling on System.MusicVolume, -1 none
    } cases[] = {
        {"2027-01-05T23:30:00+08:00", "night", 30}, // Tuesday night, under the cap
        {"2027-01-04T09:59:00+08:00", "night", -1}, // Monday morning: Sunday's night stands; cap ended at 07:00
        {"2027-01-04T10:00:00+08:00", "day", -1},
        {"2027-01-09T12:00:00+08:00", "night", -1}, // Saturday: no day event, Friday's night stands
        {"2027-01-01T00:05:00+08:00", "newyear", 30},
        {"2027-01-05T06:59:59+08:00", "night", 30},
        {"2027-01-05T07:00:00+08:00", "night", -1},
        {"2027-01-05T22:59:59+08:00", "night", -1},
    };
    for (const Case& c : cases) {
        const auto last = LastRecall(s, Utc(c.at));
        ASSERT_TRUE(last.has_value()) << c.at;
        EXPECT_EQ(last->event->name, QString::fromLatin1(c.lastEvent)) << c.at;
        EXPECT_EQ(CeilingFor(s, "System.MusicVolume", Utc(c.at)).code, c.music) << c.at;
    }
    EXPECT_EQ(CeilingFor(s, "System.MicMaxVolume", Utc("2027-01-05T23:30:00+08:00")).code, 20);
    EXPECT_EQ(CeilingFor(s, "System.MicVolume", Utc("2027-01-05T23:30:00+08:00")).code, -1);
    EXPECT_EQ(CapEnds(s.caps[0], Utc("2027-01-05T23:30:00+08:00"), s.zone), Utc("2027-01-06T07:00:00+08:00"));
    EXPECT_EQ(CapEnds(s.caps[0], Utc("2027-01-06T01:00:00+08:00"), s.zone), Utc("2027-01-06T07:00:00+08:00"));
}

// On the days the clocks change, a poll every minute (as the service's is) sees each
// event once; one in the skipped hour fires at the first minute after it, one in the
// repeated hour at its first occurrence.
TEST(ScheduleDaylightSaving, NothingTwiceNothingLost)
{
    struct Case {
        const char* zone;
        QDate day;
        const char* skippedOrRepeated; // the event's local time, inside the changed hour
        const char* expected;          // its instant
    } cases[] = {
        {"Europe/Berlin", QDate(2027, 3, 28), "02:30", "2027-03-28T01:00:00Z"},    // 02:00 -> 03:00: fires at 03:00 CEST
        {"Europe/Berlin", QDate(2027, 10, 31), "02:30", "2027-10-31T00:30:00Z"},   // 03:00 -> 02:00: the first 02:30 (CEST)
        {"America/New_York", QDate(2027, 3, 14), "02:15", "2027-03-14T07:00:00Z"}, // 02:00 -> 03:00: fires at 03:00 EDT
        {"America/New_York", QDate(2027, 11, 7), "01:30", "2027-11-07T05:30:00Z"}, // 02:00 -> 01:00: the first 01:30 (EDT)
    };
    for (const Case& c : cases) {
        Schedule s;
        s.zone = QTimeZone(c.zone);
        ASSERT_TRUE(s.zone.isValid()) << c.zone;
        const QStringList times{QStringLiteral("00:30"), QStringLiteral("01:59"), QString::fromLatin1(c.skippedOrRepeated),
                                QStringLiteral("03:00"), QStringLiteral("03:01"), QStringLiteral("23:59")};
        for (const QString& t : times) {
            Event e;
            e.name = t;
            e.at = QTime::fromString(t, QStringLiteral("HH:mm"));
            e.days = {1, 2, 3, 4, 5, 6, 7};
            e.recall = 1;
            s.events.push_back(e);
        }
        // The day before, the day itself and the day after, polled minute by minute.
        const QDateTime start = ResolveLocal(c.day.addDays(-1), QTime(0, 0), s.zone);
        const QDateTime end = ResolveLocal(c.day.addDays(2), QTime(0, 0), s.zone);
        std::map<std::pair<QString, QDate>, int> fired;
        QDateTime changed;
        for (QDateTime t = start; t < end; t = t.addSecs(60))
            for (const Firing& f : FiringsBetween(s, t, t.addSecs(60))) {
                ++fired[{f.event->name, f.day}];
                if (f.day == c.day && f.event->name == QLatin1String(c.skippedOrRepeated))
                    changed = f.at;
            }
        EXPECT_EQ(fired.size(), times.size() * 3) << c.zone << " " << c.day.toString().toStdString();
        for (const auto& [key, n] : fired)
            EXPECT_EQ(n, 1) << c.zone << " " << key.first.toStdString() << " on " << key.second.toString().toStdString();
        EXPECT_EQ(changed, Utc(c.expected)) << c.zone << " " << changed.toString(Qt::ISODate).toStdString();
        // In time order; the skipped-hour event shares its instant with the 03:00 one.
        const auto all = FiringsBetween(s, start, end);
        for (std::size_t i = 1; i < all.size(); ++i)
            EXPECT_LE(all[i - 1].at, all[i].at) << c.zone;
    }
}

} // namespace
} // namespace kelvo::schedule
