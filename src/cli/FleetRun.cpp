#include "cli/FleetRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>

#include "cli/Cli.h"
#include "cli/DeviceProgress.h"

namespace kelvoctl {

namespace {

// The last error line of a child, without the program's prefix; warnings left out.
QString LastError(const QStringList& err, int exit)
{
    QString found;
    for (const QString& line : err) {
        QString l = line.trimmed();
        if (l.startsWith(QLatin1String("kelvoctl: ")))
            l = l.mid(10);
        if (!l.isEmpty() && !l.startsWith(QLatin1String("warning:")))
            found = l;
    }
    return found.isEmpty() ? QStringLiteral("exit status %1").arg(exit) : found;
}

} // namespace

QString TakeOutcome(QStringList& lines, bool& retryable)
{
    static const QRegularExpression re(QStringLiteral("^kelvoctl: outcome: (\\w+) \\((connection|device)\\)$"));
    retryable = false;
    QString word;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch m = re.match(lines[i].trimmed());
        if (!m.hasMatch())
            continue;
        word = m.captured(1);
        retryable = m.captured(2) == QLatin1String("connection");
        lines.removeAt(i);
        break;
    }
    return word;
}

void RunFleetJobs(std::vector<FleetJob>& all, int jobs, const RetryPolicy& retry, const std::string& what, bool exitOneOk)
{
    const QString exe = QCoreApplication::applicationFilePath();
    ProgressBar progress;
    progress.Start(what, static_cast<int>(all.size()));
    QEventLoop loop;
    std::deque<std::size_t> pending;
    for (std::size_t i = 0; i < all.size(); ++i)
        pending.push_back(i);
    int running = 0;
    int finished = 0;
    std::function<void()> startMore;
    auto finish = [&](FleetJob&) {
        ++finished;
        progress.Set(finished);
        if (finished == static_cast<int>(all.size()))
            loop.quit();
    };
    // A connection that failed is tried again after a pause that doubles each time; the
    // pause holds no slot, so the other rooms go on meanwhile.
    auto ended = [&](FleetJob& j) {
        --running;
        if (!j.ok && j.retryable && j.attempts <= retry.retries) {
            const int pause = std::min(retry.maxPauseMs, retry.firstPauseMs << std::min(j.attempts - 1, 16));
            const std::size_t index = static_cast<std::size_t>(&j - all.data());
            QTimer::singleShot(pause, &loop, [&, index] {
                pending.push_front(index);
                startMore();
            });
        } else {
            finish(j);
        }
        startMore();
    };
    startMore = [&] {
        while (running < jobs && !pending.empty()) {
            FleetJob& j = all[pending.front()];
            pending.pop_front();
            if (!j.preError.isEmpty()) {
                j.message = j.preError;
                j.outcome = QStringLiteral("failed");
                j.exit = ExitFile;
                finish(j);
                continue;
            }
            ++j.attempts;
            auto* p = new QProcess(&loop);
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->setStandardInputFile(QProcess::nullDevice());
            ++running;
            QObject::connect(p, &QProcess::finished, &loop, [&, p, jp = &j](int code, QProcess::ExitStatus status) {
                FleetJob& job = *jp;
                job.exit = status == QProcess::NormalExit ? code : -1;
                const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
                QStringList err = QString::fromLocal8Bit(p->readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                job.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                job.outcome = TakeOutcome(err, job.retryable);
                job.ok = job.exit == ExitOk || (exitOneOk && job.exit == 1 && !job.lines.isEmpty());
                job.message.clear();
                if (job.ok) {
                    job.outcome = QStringLiteral("answered");
                } else {
                    // A check that found no processor says why on its table line, not on stderr.
                    const bool onTable = err.isEmpty() && !job.lines.isEmpty();
                    job.message = status != QProcess::NormalExit ? QStringLiteral("kelvoctl ended abnormally")
                                  : onTable                      ? job.lines.back()
                                                                 : LastError(err, code);
                    if (job.outcome.isEmpty())
                        job.outcome = QStringLiteral("failed");
                }
                p->deleteLater();
                ended(job);
            });
            QObject::connect(p, &QProcess::errorOccurred, &loop, [&, p, jp = &j](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart)
                    return;
                jp->exit = -1;
                jp->ok = false;
                jp->retryable = false;
                jp->outcome = QStringLiteral("failed");
                jp->message = QStringLiteral("cannot start kelvoctl: %1").arg(p->errorString());
                p->deleteLater();
                ended(*jp);
            });
            p->start(exe, j.args);
        }
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] { progress.Tick(); });
    tick.start(100);
    startMore();
    if (finished < static_cast<int>(all.size()))
        loop.exec();
    progress.Finish();
}

} // namespace kelvoctl
