#pragma once
// The room's file in the venue's git history, kept by the service: a change arms a timer
// and the room's file is committed when it fires, so a run of changes (a drag, a recall)
// becomes one commit and commits come at most once an interval. The commit runs git, off
// the service's thread, so the clients never wait for it.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include "serve/ServiceHub.h"
#include "store/History.h"

namespace kelvo::serve {

class HistoryKeeper : public QObject {
    Q_OBJECT
public:
    // room: the file's name in the history ("<room>.dia"); intervalMs: the least time
    // between two commits and the longest a change waits for its commit.
    HistoryKeeper(ServiceHub& hub, QString dir, QString room, int intervalMs, QObject* parent = nullptr);
    ~HistoryKeeper() override;

    // Makes the history when it is not there yet; false with the reason.
    bool Init(QString& error);

private:
    void OnChange();
    void Schedule();
    void Commit();
    void Committed(const QString& note);

    ServiceHub& hub_;
    kelvoctl::HistoryRepo repo_;
    QString room_;
    int intervalMs_;
    QTimer timer_;
    QElapsedTimer sinceCommit_;
    QElapsedTimer sinceChange_; // since the first change not yet committed
    bool dirty_ = false;
    bool running_ = false;
    QThreadPool pool_; // one thread: commits never overlap
};

} // namespace kelvo::serve
