#pragma once
// A room's schedule: events that recall a mode and/or set fields at a local time on some
// weekdays or dates, and caps that hold a ceiling on volumes between two local times.
// Times are resolved in the schedule's zone; on a day the clocks change, a time that does
// not exist fires at the first minute after the gap and a time that exists twice fires at
// its first occurrence, so every (event, day) fires exactly once.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvo::schedule {

struct FieldSetting {
    std::string path; // registry name, "System.MusicVolume"
    int code = 0;
};

struct Event {
    QString name;         // the section's name after "event."
    QTime at;
    std::set<int> days;   // 1 (Monday) .. 7 (Sunday)
    QList<QDate> dates;   // instead of days
    int recall = 0;       // 0: none
    std::vector<FieldSetting> fields;
    bool OnDate(QDate d) const { return dates.isEmpty() ? days.contains(d.dayOfWeek()) : dates.contains(d); }
};

struct Cap {
    QString name;         // after "cap."
    QTime from;
    QTime to;             // before from: the cap runs past midnight
    std::vector<FieldSetting> ceilings; // volume codes (bits 0..6)
};

struct Schedule {
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::vector<Event> events;
    std::vector<Cap> caps;
    const Event* FindEvent(const QString& name) const;
};

// Reads an INI file (as QSettings reads it). False with one line per problem, naming the
// section and key; nothing half-read is kept.
bool LoadSchedule(const QString& file, Schedule& out, QStringList& problems);
// Two caps on one field whose hours overlap, two events at the same minute on the same
// weekday: legal, but probably not meant.
QStringList Overlaps(const Schedule& s);

// The instant local time `time` on `date` means in `zone`, by the rule above.
QDateTime ResolveLocal(QDate date, QTime time, const QTimeZone& zone);

struct Firing {
    const Event* event = nullptr;
    QDate day;            // the local day it belongs to
    QDateTime at;         // the instant (UTC)
};

// Firings with after < at <= upTo, in time order.
std::vector<Firing> FiringsBetween(const Schedule& s, const QDateTime& after, const QDateTime& upTo);
// The next `count` firings after `after` (within a year).
std::vector<Firing> NextFirings(const Schedule& s, const QDateTime& after, int count);
// The latest firing of an event with a recall at or before `at` (within eight days, or
// of a dated event, within a year).
std::optional<Firing> LastRecall(const Schedule& s, const QDateTime& at);

bool CapInForce(const Cap& c, const QDateTime& at, const QTimeZone& zone);
// When the cap in force at `at` ends.
QDateTime CapEnds(const Cap& c, const QDateTime& at, const QTimeZone& zone);

struct Ceiling {
    int code = -1;        // -1: no cap holds the field
    const Cap* cap = nullptr;
};
// The lowest ceiling in force for a field at `at`.
Ceiling CeilingFor(const Schedule& s, const std::string& path, const QDateTime& at);

// Whether a field may carry a cap: the three header volumes and their maximum volumes.
bool CapAllowed(const std::string& path);

} // namespace kelvo::schedule
