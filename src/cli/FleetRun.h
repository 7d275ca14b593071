#pragma once
// Runs the rooms of a fleet command: one kelvoctl child a room, a bounded number at a
// time, a room whose connection failed tried again after a growing pause.
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "cli/FleetRooms.h"

namespace kelvoctl {

struct FleetJob {
    Room room;
    QStringList args;  // the child's command line
    QString file;      // the file written or read, when there is one
    QString preError;  // the room fails without running (its file is missing)
    // Outcome
    bool ok = false;
    int exit = -1;
    QStringList lines; // the child's output
    QString message;   // why it failed
    QString outcome;   // the outcome word: answered, refused, unreachable, silent, busy, absent, failed
    bool retryable = false;
    int attempts = 0;
};

struct RetryPolicy {
    int retries = 0;          // further attempts after a connection outcome
    int firstPauseMs = 1000;  // doubled before every further attempt
    int maxPauseMs = 30000;
};

// Runs every job, at most `jobs` at a time, and returns once all are done. exitOk tells
// which exit statuses of the child mean the room answered (diff's 1 does).
void RunFleetJobs(std::vector<FleetJob>& all, int jobs, const RetryPolicy& retry, const std::string& what,
                  bool exitOneOk);

// The outcome line of a child's stderr taken out: the word and whether it was the connection.
// Empty word when there was none.
QString TakeOutcome(QStringList& stderrLines, bool& retryable);

} // namespace kelvoctl
