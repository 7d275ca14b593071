#pragma once
// The time the schedule goes by. The service takes one; tests give it one they move by hand.
#include <QDateTime>

namespace kelvo::schedule {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace kelvo::schedule
