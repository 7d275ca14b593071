// The room's clock inside the service, against kelvo-sim on a pty: modes recalled on
// their weekdays, the night cap held over HTTP and the line protocol (and a volume above it
// lowered once), and a service started in the night catching up once. The clock is a
// fake one the tests move; the service polls it every few milliseconds.
#include <QJsonArray>

#include <optional>

#include "model/FieldRegistry.h"
#include "schedule/Clock.h"
#include "serve/ControlServer.h"
#include "serve/HttpApi.h"
#include "serve/HttpFront.h"
#include "serve/ScheduleRoutes.h"
#include "serve/Scheduler.h"
#include "serve_rig.h"
#include "sim/SimMemory.h"

namespace kelvo::servetest {
namespace {

using namespace kelvo::serve;

class FakeClock final : public schedule::Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now;
};

// Shanghai has no daylight saving: the weekday tests stay about weekdays.
const char* const kRoom = R"(zone = Asia/Shanghai
[event.night]
at = 22:00
days = mon,tue,wed,thu,fri,sat,sun
recall = 3
[event.day]
at = 10:00
days = mon,tue,wed,thu,fri
recall = 1
[cap.quiet]
from = 23:00
to = 07:00
System.MusicVolume = 30
)";

QDateTime At(const char* local) { return QDateTime::fromString(QString::fromLatin1(local) + QStringLiteral("+08:00"), Qt::ISODate); }

// The service's parts in this process, so the test can hold its clock.
class Room {
public:
    Room(const QString& pty, const QDateTime& start, const QString& text = QString::fromLatin1(kRoom))
    {
        App();
        clock_.now = start;
        QFile f(dir_.filePath(QStringLiteral("room.ini")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        schedule::Schedule s;
        QStringList problems;
        EXPECT_TRUE(schedule::LoadSchedule(f.fileName(), s, problems)) << problems.join(QLatin1Char('\n')).toStdString();
        HubOptions o;
        o.link.comPorts = [pty] { return std::vector<QString>{pty}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        hub_ = std::make_unique<ServiceHub>(std::move(o));
        api_ = std::make_unique<HttpApi>(*hub_, gate_, false);
        front_ = std::make_unique<HttpFront>([this](const HttpRequest& r, std::shared_ptr<HttpReply> reply) { api_->Handle(r, reply); });
        httpPort_ = front_->Listen(QHostAddress(QHostAddress::LocalHost), 0);
        control_ = std::make_unique<ControlServer>(*hub_, gate_);
        QString error;
        EXPECT_TRUE(control_->Listen(QHostAddress(QHostAddress::LocalHost), 0, error)) << error.toStdString();
        scheduler_ = std::make_unique<Scheduler>(*hub_, std::move(s), clock_, 5);
        api_->SetScheduleRoutes(ScheduleRoutes(*scheduler_));
        QObject::connect(hub_.get(), &ServiceHub::fieldChanged, [this](const FieldEvent& e) {
            if (e.by == QLatin1String("schedule"))
                scheduleWrites_.push_back(e);
            if (e.path == QLatin1String("System.CurrentMode") && hub_->Online())
                modes_.push_back(e.code);
        });
        QObject::connect(scheduler_.get(), &Scheduler::settled, [this](const QString& what, int status) {
            settled_ << QStringLiteral("%1 %2").arg(what).arg(status);
        });
        scheduler_->Start();
        hub_->Start();
    }
    // Lets go of the processor (the scheduler first): kelvoctl may then read it.
    void Close()
    {
        scheduler_.reset();
        control_.reset();
        front_.reset();
        api_.reset();
        hub_.reset();
    }
    ~Room() { Close(); }

    bool WaitOnline()
    {
        return WaitUntil([this] { return hub_->Online(); }, 20000);
    }
    // Moves the clock; the scheduler sees it at its next poll.
    void Set(const char* local) { clock_.now = At(local); }
    void SetTime(const QDateTime& t) { clock_.now = t; }
    // System.CurrentMode as the service's image took it, change by change.
    const std::vector<int>& Modes() const { return modes_; }
    // The scheduler's own changes as the processor answered them: "WHAT STATUS".
    const QStringList& Settled() const { return settled_; }
    int Code(const char* path)
    {
        FieldRef f;
        EXPECT_TRUE(LookupField(path, f)) << path;
        std::lock_guard lock(hub_->State().ImageLock);
        int code = -1;
        ReadCode(*f.def, RecordOf(hub_->State(), f.block), code);
        return code;
    }
    // The stored mode the processor's current image came from, by the simulator's marker.
    int Mode()
    {
        std::lock_guard lock(hub_->State().ImageLock);
        return hub_->State().System.CurrentMode == sim::StoredModeMarker(hub_->State().Image) ? hub_->State().System.CurrentMode
                                                                                             : -1;
    }
    bool Online() const { return hub_->Online(); }
    bool WaitMode(int mode) { return WaitUntil([&] { return Mode() == mode; }); }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort_).arg(path); }
    quint16 ControlPort() const { return control_->Port(); }
    Scheduler& Sched() { return *scheduler_; }
    const std::vector<FieldEvent>& ScheduleWrites() const { return scheduleWrites_; }

private:
    QTemporaryDir dir_;
    FakeClock clock_;
    Gate gate_{std::nullopt};
    std::unique_ptr<ServiceHub> hub_;
    std::unique_ptr<HttpApi> api_;
    std::unique_ptr<HttpFront> front_;
    std::unique_ptr<ControlServer> control_;
    std::unique_ptr<Scheduler> scheduler_;
    quint16 httpPort_ = 0;
    std::vector<FieldEvent> scheduleWrites_;
    std::vector<int> modes_;
    QStringList settled_;
};

TEST(ServeSchedule, ModesFollowTheClockOnTheirWeekdays)
{
    Sim sim;
    // Friday 1 January 2027, 09:00: Thursday's night stands until the day event.
    Room room(sim.Pty(), At("2027-01-01T09:00:00"));
    ASSERT_TRUE(room.WaitOnline());
    ASSERT_TRUE(room.WaitMode(3)) << "the catch-up recalls Thursday night's mode";
    // Hour by hour to Tuesday 11:00; each hour is read by the scheduler before the next.
    for (QDateTime t = At("2027-01-01T09:30:00"); t <= At("2027-01-05T11:00:00"); t = t.addSecs(3600)) {
        room.SetTime(t);
        ASSERT_TRUE(WaitUntil([&] { return room.Sched().Checked() == t; })) << t.toString(Qt::ISODate).toStdString();
        const int day = t.toTimeZone(QTimeZone("Asia/Shanghai")).date().dayOfWeek();
        const QTime local = t.toTimeZone(QTimeZone("Asia/Shanghai")).time();
        const int expected = local >= QTime(22, 0) || local < QTime(10, 0) || day >= 6 ? 3 : 1;
        ASSERT_TRUE(room.WaitMode(expected)) << t.toString(Qt::ISODate).toStdString() << ": mode " << room.Mode();
    }
    // Mode changes as the processor's image took them: Sat and Sun 10:00 recall nothing
    // (a wrong recall of 1 would show here as 1, 3).
    EXPECT_EQ(room.Modes(), (std::vector<int>{3, 1, 3, 1, 3, 1})) << "from 1 at start";
    // A user's recall stands until the schedule's next event.
    ASSERT_EQ(Http("POST", room.Url(QStringLiteral("/api/v1/recall")), R"({"mode":2})").status, 200);
    ASSERT_TRUE(room.WaitMode(2));
    room.Set("2027-01-05T22:00:01");
    EXPECT_TRUE(room.WaitMode(3));
    room.Close();
    EXPECT_EQ(SimCode(sim.Pty(), QStringLiteral("System.CurrentMode")), 3);
}

TEST(ServeSchedule, TheNightCapHoldsForEveryClientAndLowersOnce)
{
    Sim sim;
    Room room(sim.Pty(), At("2027-01-05T22:30:00"));
    ASSERT_TRUE(room.WaitOnline());
    const QString music = QStringLiteral("/api/v1/fields/System.MusicVolume");
    // Before the cap: a loud volume, muted, is taken.
    HttpResult r = Http("PUT", room.Url(music), Code(0x80 | 50));
    ASSERT_EQ(r.status, 200) << r.json[QStringLiteral("error")].toString().toStdString();
    // The cap starts: the volume is lowered through the sync engine, the mute kept, once.
    room.Set("2027-01-05T23:00:00");
    ASSERT_TRUE(WaitUntil([&] { return room.Code("System.MusicVolume") == (0x80 | 30); })) << room.Code("System.MusicVolume");
    ASSERT_TRUE(WaitUntil([&] { return room.ScheduleWrites().size() == 1; }));
    EXPECT_EQ(room.ScheduleWrites()[0].path, QStringLiteral("System.MusicVolume"));

    struct Case {
        const char* local;
        int code;
        int status;
    } cases[] = {
        {"2027-01-05T23:00:00", 31, 422}, {"2027-01-06T03:00:00", 80, 422}, {"2027-01-06T06:59:59", 0x80 | 40, 422},
        {"2027-01-06T01:00:00", 30, 200}, {"2027-01-06T02:00:00", 12, 200},
    };
    for (const Case& c : cases) {
        room.Set(c.local);
        r = Http("PUT", room.Url(music), Code(c.code));
        EXPECT_EQ(r.status, c.status) << c.local << " " << c.code;
        if (c.status == 422) {
            EXPECT_TRUE(r.json[QStringLiteral("error")].toString().contains(QStringLiteral("cap 'quiet'")))
                << r.json[QStringLiteral("error")].toString().toStdString();
        }
    }
    EXPECT_EQ(room.Code("System.MusicVolume"), 12);
    // The same check on the line protocol.
    LineClient line(QStringLiteral("127.0.0.1"), room.ControlPort());
    line.Send(QStringLiteral("set System.MusicVolume 45"));
    const QString refused = line.Expect(QStringLiteral("err"));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("err 422")) && refused.contains(QStringLiteral("quiet")) &&
                refused.contains(QStringLiteral("07:00")))
        << refused.toStdString();
    line.Send(QStringLiteral("set System.MusicVolume 29"));
    EXPECT_EQ(line.Expect(QStringLiteral("ok")).left(2), QStringLiteral("ok"));
    // Refused requests leave the schedule nothing to lower.
    EXPECT_EQ(room.ScheduleWrites().size(), 1u);
    // Morning: the cap is over.
    room.Set("2027-01-06T07:00:00");
    r = Http("PUT", room.Url(music), Code(60));
    EXPECT_EQ(r.status, 200);
    const QJsonObject sched = Http("GET", room.Url(QStringLiteral("/api/v1/schedule"))).json;
    EXPECT_FALSE(sched[QStringLiteral("caps")][0][QStringLiteral("inForce")].toBool());
    EXPECT_EQ(sched[QStringLiteral("next")][0][QStringLiteral("event")].toString(), QStringLiteral("day"));
    EXPECT_EQ(sched[QStringLiteral("next")][0][QStringLiteral("at")].toString(), QStringLiteral("2027-01-06T10:00:00+08:00"));
    // Night again with the volume above the cap: lowered, and the simulator holds no more.
    const qsizetype settled = room.Settled().size();
    room.Set("2027-01-06T23:00:00");
    ASSERT_TRUE(WaitUntil([&] {
        return room.Settled().size() > settled && room.Settled().back() == QStringLiteral("lower System.MusicVolume=30 200");
    })) << room.Settled().join(QLatin1Char('|')).toStdString();
    room.Close();
    EXPECT_EQ(SimCode(sim.Pty(), QStringLiteral("System.MusicVolume")), 30);
}

TEST(ServeSchedule, StartedInTheNightItCatchesUpOnceAndAgainWhenTheProcessorReturns)
{
    QTemporaryDir dir;
    Sim sim;
    // The room as the evening left it: mode 1, loud.
    const QString ctl = QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl");
    ASSERT_EQ(clitest::RunProcess(ctl, {QStringLiteral("set"), QStringLiteral("System.MusicVolume=70"), QStringLiteral("--port"), sim.Pty()})
                  .status,
              0);
    // The service opens a link the test can take away and give back.
    const QString port = dir.filePath(QStringLiteral("processor"));
    ASSERT_TRUE(QFile::link(sim.Pty(), port));
    Room room(port, At("2027-01-05T23:30:00"));
    ASSERT_TRUE(room.WaitOnline());
    ASSERT_TRUE(room.WaitMode(3));
    ASSERT_TRUE(WaitUntil([&] { return room.Code("System.MusicVolume") == 30; })) << room.Code("System.MusicVolume");
    const QJsonObject sched = Http("GET", room.Url(QStringLiteral("/api/v1/schedule"))).json;
    EXPECT_TRUE(sched[QStringLiteral("caps")][0][QStringLiteral("inForce")].toBool());
    EXPECT_EQ(sched[QStringLiteral("caps")][0][QStringLiteral("until")].toString(), QStringLiteral("2027-01-06T07:00:00+08:00"));
    // Once: a user's later choices stand while the clock runs on through the night.
    ASSERT_EQ(Http("POST", room.Url(QStringLiteral("/api/v1/recall")), R"({"mode":4})").status, 200);
    ASSERT_EQ(Http("PUT", room.Url(QStringLiteral("/api/v1/fields/System.MusicVolume")), Code(20)).status, 200);
    for (const char* t : {"2027-01-05T23:45:00", "2027-01-06T02:00:00", "2027-01-06T06:00:00"}) {
        room.Set(t);
        ASSERT_TRUE(WaitUntil([&] { return room.Sched().Checked() == At(t); }));
    }
    EXPECT_EQ(room.Mode(), 4);
    EXPECT_EQ(room.Code("System.MusicVolume"), 20);
    EXPECT_EQ(room.Modes(), (std::vector<int>{3, 4}));

    // The processor vanishes and another comes up in its place, at its own defaults: what
    // should hold now is applied again.
    sim.Vanish();
    ASSERT_TRUE(WaitUntil([&] { return !room.Online(); }, 20000));
    Sim next;
    ASSERT_TRUE(QFile::remove(port));
    ASSERT_TRUE(QFile::link(next.Pty(), port));
    ASSERT_TRUE(room.WaitOnline());
    EXPECT_TRUE(room.WaitMode(3));
    EXPECT_TRUE(WaitUntil([&] { return (room.Code("System.MusicVolume") & 0x7F) <= 30; })) << room.Code("System.MusicVolume");
    EXPECT_EQ(room.Modes(), (std::vector<int>{3, 4, 3})) << "mode 1 of the new processor came with its read-back, before it went on line";
}

TEST(ServeSchedule, RunningAnEventByHand)
{
    Sim sim;
    Room room(sim.Pty(), At("2027-01-02T12:00:00")); // Saturday: the night mode holds
    ASSERT_TRUE(room.WaitOnline());
    ASSERT_TRUE(room.WaitMode(3));
    EXPECT_EQ(Http("POST", room.Url(QStringLiteral("/api/v1/schedule/run")), R"({"event":"day"})").status, 200);
    EXPECT_EQ(room.Mode(), 1) << "answered once the processor has the mode";
    EXPECT_EQ(Http("POST", room.Url(QStringLiteral("/api/v1/schedule/run")), R"({"event":"party"})").status, 404);
    EXPECT_EQ(Http("POST", room.Url(QStringLiteral("/api/v1/schedule/run")), R"({"mode":1})").status, 400);
    std::optional<Answer> staff;
    room.Sched().Run({QStringLiteral("bar"), Role::Staff, QStringLiteral("api")}, QStringLiteral("night"),
                     [&](const Answer& a) { staff = a; });
    ASSERT_TRUE(staff.has_value());
    EXPECT_EQ(staff->status, 403);
    EXPECT_EQ(room.Mode(), 1);
}

// A cap on a maximum volume lowers the maximum and, under it, the volume (as the system
// page does); the schedule's own events are held by the caps like anyone's.
TEST(ServeSchedule, CapsHoldMaximumVolumesAndTheSchedulesOwnEvents)
{
    Sim sim;
    Room room(sim.Pty(), At("2027-01-05T20:00:00"),
              QStringLiteral("zone = Asia/Shanghai\n"
                             "[event.loud]\nat = 23:30\ndays = tue\nSystem.MusicVolume = 60\nSystem.MicVolume = 20\n"
                             "[cap.quiet]\nfrom = 23:00\nto = 07:00\nSystem.MusicMaxVolume = 40\n"));
    ASSERT_TRUE(room.WaitOnline());
    ASSERT_EQ(Http("PATCH", room.Url(QStringLiteral("/api/v1/fields")),
                   R"({"System.MusicMaxVolume":{"code":80},"System.MusicVolume":{"code":70},"System.MicVolume":{"code":5}})")
                  .status,
              200);
    room.Set("2027-01-05T23:00:00");
    ASSERT_TRUE(WaitUntil([&] { return !room.Settled().isEmpty(); }));
    EXPECT_EQ(room.Settled().back(), QStringLiteral("lower System.MusicMaxVolume=40 System.MusicVolume=40 200"));
    EXPECT_EQ(room.Code("System.MusicMaxVolume"), 40);
    EXPECT_EQ(room.Code("System.MusicVolume"), 40);
    EXPECT_EQ(Http("PUT", room.Url(QStringLiteral("/api/v1/fields/System.MusicMaxVolume")), Code(41)).status, 422);
    // The event's group is refused whole: its harmless field is not written either.
    room.Set("2027-01-05T23:30:00");
    ASSERT_TRUE(WaitUntil([&] { return room.Settled().size() == 2; }));
    EXPECT_EQ(room.Settled().back(), QStringLiteral("event loud 422"));
    EXPECT_EQ(room.Code("System.MicVolume"), 5);
    room.Close();
    EXPECT_EQ(SimCode(sim.Pty(), QStringLiteral("System.MusicVolume")), 40);
    EXPECT_EQ(SimCode(sim.Pty(), QStringLiteral("System.MusicMaxVolume")), 40);
}

// kelvo-serve itself: --schedule wires the routes and the cap to the wall clock's schedule,
// and a file with mistakes is refused before anything is served.
TEST(ServeSchedule, TheProgramTakesItsScheduleFile)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.ini"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[event.night]\nat = 22:00\ndays = mon\nrecall = 99\n");
    f.close();
    QProcess p;
    p.start(kServe, {QStringLiteral("--demo"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--schedule"), bad});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("[event.night]: recall takes a stored mode 1..21"));
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << "nothing listened";

    // A cap that holds all day but one minute, whatever the wall clock says.
    const QString good = dir.filePath(QStringLiteral("room.ini"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    const QTime now = QDateTime::currentDateTimeUtc().time();
    g.write(QStringLiteral("zone = UTC\n[cap.always]\nfrom = %1\nto = %2\nSystem.MicVolume = 10\n")
                .arg(now.addSecs(-3540).toString(QStringLiteral("HH:mm")), now.addSecs(-3600).toString(QStringLiteral("HH:mm")))
                .toUtf8());
    g.close();
    Sim sim;
    ServeProcess serve({QStringLiteral("--port"), sim.Pty(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                        QStringLiteral("--schedule"), good});
    const QJsonObject sched = Http("GET", serve.Base() + QStringLiteral("/api/v1/schedule")).json;
    EXPECT_EQ(sched[QStringLiteral("zone")].toString(), QStringLiteral("UTC"));
    EXPECT_TRUE(sched[QStringLiteral("caps")][0][QStringLiteral("inForce")].toBool());
    ASSERT_TRUE(WaitUntil([&] {
        return Http("GET", serve.Base() + QStringLiteral("/api/v1/state")).json[QStringLiteral("link")][QStringLiteral("online")].toBool();
    }, 20000));
    const HttpResult r = Http("PUT", serve.Base() + QStringLiteral("/api/v1/fields/System.MicVolume"), Code(11));
    EXPECT_EQ(r.status, 422);
    EXPECT_TRUE(r.json[QStringLiteral("error")].toString().contains(QStringLiteral("'always'")));
}

} // namespace
} // namespace kelvo::servetest
