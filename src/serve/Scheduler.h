#pragma once
// The room's clock: fires the schedule's events through the hub like any client (as the
// principal "schedule"), holds its caps on every write, lowers a volume that stands above a
// cap once, and after start-up or the processor's return applies what should hold now (the
// last recall and the caps in force) once. Time comes from an injected clock.
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <set>
#include <string>

#include "schedule/Clock.h"
#include "schedule/Schedule.h"
#include "serve/ServiceHub.h"

namespace kelvo::serve {

class Scheduler : public QObject {
    Q_OBJECT
public:
    // pollMs: how often the clock is read; events fire within that of their minute.
    Scheduler(ServiceHub& hub, schedule::Schedule s, const schedule::Clock& clock, int pollMs = 1000, QObject* parent = nullptr);

    // Installs the cap check in the hub and starts reading the clock.
    void Start();

    // The cap check every client write passes (HTTP, line protocol, MQTT): 422 naming the
    // cap when code's volume is above a ceiling in force now.
    Verdict CheckCap(const std::string& path, long long code) const;

    // What GET /api/v1/schedule shows: the zone, the caps (and which hold now), the next events.
    QJsonObject Json() const;
    // Fires an event now for `who` (installer only); 404 when there is none of that name.
    void Run(const Principal& who, const QString& event, std::function<void(const Answer&)> done);

    // The clock's time at the last reading: what has fired is what fell due up to it.
    QDateTime Checked() const { return last_; }

    static Principal Self() { return {QStringLiteral("schedule"), Role::Installer, QStringLiteral("schedule")}; }

signals:
    // One of the schedule's own changes has been answered: "event NAME", "lower PATH=CODE ...".
    void settled(const QString& what, int status);

private:
    void Poll();
    void CatchUp(const QString& why);
    // Recall, then the event's fields, then the caps in force again (a recalled mode may
    // hold louder volumes); done gets the first failure or the last answer.
    void Fire(const Principal& who, const schedule::Event& e, std::function<void(const Answer&)> done);
    // Lowers every field above a ceiling in force now, once, in one group.
    void EnforceCaps();
    void OnField(const FieldEvent& e);

    ServiceHub& hub_;
    schedule::Schedule schedule_;
    const schedule::Clock& clock_;
    QTimer poll_;
    QDateTime last_;
    std::set<const schedule::Cap*> capsOn_;
    bool lowering_ = false;
};

} // namespace kelvo::serve
