#include "serve/HistoryKeeper.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cstdio>

#include "model/DeviceState.h"
#include "model/Presets.h"

namespace kelvo::serve {

namespace {

// A change waits this long for the next one (a drag goes on), never longer than the interval.
constexpr int kSettleMs = 2000;

} // namespace

HistoryKeeper::HistoryKeeper(ServiceHub& hub, QString dir, QString room, int intervalMs, QObject* parent)
    : QObject(parent), hub_(hub), repo_(std::move(dir)), room_(std::move(room)), intervalMs_(intervalMs)
{
    pool_.setMaxThreadCount(1);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HistoryKeeper::Commit);
    connect(&hub_, &ServiceHub::fieldChanged, this, &HistoryKeeper::OnChange);
    // A read-back that finds the images as they were gives no field events: the room's
    // first version is kept all the same.
    connect(&hub_, &ServiceHub::linkChanged, this, [this](const LinkEvent&) {
        if (hub_.Online())
            OnChange();
    });
}

// A commit under way finishes: the history never keeps half a commit.
HistoryKeeper::~HistoryKeeper() { pool_.waitForDone(); }

bool HistoryKeeper::Init(QString& error) { return repo_.Init(error); }

void HistoryKeeper::OnChange()
{
    if (!dirty_)
        sinceChange_.start();
    dirty_ = true;
    Schedule();
}

void HistoryKeeper::Schedule()
{
    if (running_)
        return; // Committed() looks again
    int delay = std::min(kSettleMs, intervalMs_);
    // Changes that never settle are committed once they have waited an interval.
    if (sinceChange_.elapsed() >= intervalMs_)
        delay = 0;
    if (sinceCommit_.isValid())
        delay = std::max<qint64>(delay, intervalMs_ - sinceCommit_.elapsed());
    timer_.start(std::max(delay, 0));
}

void HistoryKeeper::Commit()
{
    if (!dirty_ || running_)
        return;
    std::vector<std::uint8_t> bytes;
    {
        DeviceState& st = hub_.State();
        std::lock_guard lock(st.ImageLock);
        bytes = EncodeModeFile(st.System, st.Image);
    }
    dirty_ = false;
    running_ = true;
    pool_.start([this, bytes = std::move(bytes)] {
        int changed = -1;
        QString error;
        QString note;
        if (!repo_.Record(room_, room_ + QStringLiteral(".dia"), bytes, changed, error))
            note = QStringLiteral("not kept: ") + error;
        else if (changed < 0)
            note = QStringLiteral("first version");
        else if (changed > 0)
            note = QStringLiteral("%1 field(s) changed").arg(changed);
        // The destructor waits for this job, so the object is still there to receive it.
        QMetaObject::invokeMethod(this, [this, note] { Committed(note); }, Qt::QueuedConnection);
    });
}

void HistoryKeeper::Committed(const QString& note)
{
    running_ = false;
    sinceCommit_.start();
    if (!note.isEmpty())
        std::fprintf(stderr, "kelvo-serve: history %s: %s: %s\n", qPrintable(repo_.Dir()), qPrintable(room_), qPrintable(note));
    if (dirty_)
        Schedule(); // the changes that came meanwhile
}

} // namespace kelvo::serve
