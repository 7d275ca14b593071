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
