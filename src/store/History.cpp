#include "store/History.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <span>

#include "store/CliFiles.h"
#include "model/FieldRegistry.h"
#include "model/PresetDiff.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

constexpr int kGitMs = 60000;
const char* const kOutcomesFile = "last-outcomes.tsv";

bool KindOf(std::size_t size, PresetKind& kind)
{
    if (size == kModeFileSize)
        kind = PresetKind::Mode;
    else if (size == kBankFileSize)
        kind = PresetKind::Bank;
    else
        return false;
    return true;
}

} // namespace

QString ApprovedTag(const QString& room) { return QStringLiteral("approved/") + room; }

HistoryRepo::HistoryRepo(QString dir) : dir_(std::move(dir)) {}

bool HistoryRepo::Git(const QStringList& args, QByteArray* out, QString& error) const
{
    QProcess git;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    git.setProcessEnvironment(env);
    git.setStandardInputFile(QProcess::nullDevice());
    // Our commits need no user configuration, sign nothing and run no hooks: the history
    // is written the same way on every machine, a cron job's included.
    QStringList all{QStringLiteral("-C"), dir_, QStringLiteral("-c"), QStringLiteral("user.name=kelvoctl"),
                    QStringLiteral("-c"), QStringLiteral("user.email=kelvoctl@localhost"),
                    QStringLiteral("-c"), QStringLiteral("commit.gpgsign=false"),
                    QStringLiteral("-c"), QStringLiteral("tag.gpgsign=false"),
                    QStringLiteral("-c"), QStringLiteral("core.hooksPath=") + QProcess::nullDevice()};
    all += args;
    git.start(QStringLiteral("git"), all);
    if (!git.waitForStarted(kGitMs)) {
        error = QStringLiteral("cannot run git (install the git package): %1").arg(git.errorString());
        return false;
    }
    if (!git.waitForFinished(kGitMs)) {
        git.kill();
        git.waitForFinished(5000);
        error = QStringLiteral("git %1 did not finish").arg(args.value(0));
        return false;
    }
    const QByteArray stdoutBytes = git.readAllStandardOutput();
    if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(git.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        error = QStringLiteral("git %1 failed: %2").arg(args.value(0), said.isEmpty() ? QStringLiteral("exit status %1").arg(git.exitCode()) : said);
        return false;
    }
    if (out)
        *out = stdoutBytes;
    return true;
}

bool HistoryRepo::Exists() const { return QFileInfo(QDir(dir_).filePath(QStringLiteral(".git"))).isDir(); }

bool HistoryRepo::Init(QString& error)
{
    if (Exists())
        return true;
    if (!QDir().mkpath(dir_)) {
        error = QStringLiteral("cannot make the folder '%1'").arg(dir_);
        return false;
    }
    if (!Git({QStringLiteral("init"), QStringLiteral("--quiet")}, nullptr, error))
        return false;
    // The outcomes change on every run; they are no version of anything.
    QFile exclude(QDir(dir_).filePath(QStringLiteral(".git/info/exclude")));
    if (exclude.open(QIODevice::Append))
        exclude.write(QByteArray(kOutcomesFile) + '\n');
    return true;
}

QString HistoryRepo::FileOf(const QString& room) const
{
    const QString bank = room + QStringLiteral(".dat");
    if (QFileInfo(QDir(dir_).filePath(bank)).isFile() && !QFileInfo(QDir(dir_).filePath(room + QStringLiteral(".dia"))).isFile())
        return bank;
    return room + QStringLiteral(".dia");
}

bool HistoryRepo::Record(const QString& room, const QString& fileName, const std::vector<std::uint8_t>& bytes,
                         int& changed, QString& error)
{
    changed = -1;
    PresetKind kind;
    if (!KindOf(bytes.size(), kind)) {
        error = QStringLiteral("'%1' is no preset file").arg(fileName);
        return false;
    }
    const QString path = QDir(dir_).filePath(fileName);
    QStringList names;
    {
        QFile old(path);
        if (old.open(QIODevice::ReadOnly)) {
            const QByteArray before = old.readAll();
            if (static_cast<std::size_t>(before.size()) == bytes.size()) {
                const std::span<const std::uint8_t> a(reinterpret_cast<const std::uint8_t*>(before.constData()), bytes.size());
                for (const FileField* f : DifferingFields(kind, a, bytes, false))
                    names << QString::fromStdString(f->name);
                changed = static_cast<int>(names.size());
            }
        }
    }
    if (!SaveWhole(path, bytes, error))
        return false;
    if (!Git({QStringLiteral("add"), QStringLiteral("--"), fileName}, nullptr, error))
        return false;
    QByteArray staged;
    if (!Git({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only"), QStringLiteral("--"), fileName},
             &staged, error))
        return false;
    if (staged.trimmed().isEmpty()) {
        changed = 0;
        return true; // the same bytes as the newest version
    }
    QString message;
    if (changed < 0)
        message = QStringLiteral("%1: first version").arg(room);
    else
        message = QStringLiteral("%1: %2 field(s) changed\n\n%3\n").arg(room).arg(changed).arg(names.join(QLatin1Char('\n')));
    return Git({QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("-m"), message, QStringLiteral("--"), fileName},
               nullptr, error);
}

bool HistoryRepo::Versions(const QString& room, std::vector<HistoryVersion>& out, QString& error) const
{
    out.clear();
    if (!Exists()) {
        error = QStringLiteral("'%1' holds no history").arg(dir_);
        return false;
    }
    QByteArray log;
    if (!Git({QStringLiteral("log"), QStringLiteral("--reverse"), QStringLiteral("--format=%H%x09%aI%x09%s"),
              QStringLiteral("--"), FileOf(room)},
             &log, error))
        return false;
    QString approved;
    QByteArray tag;
    QString ignored;
    if (Git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
             QStringLiteral("refs/tags/") + ApprovedTag(room) + QStringLiteral("^{commit}")},
            &tag, ignored))
        approved = QString::fromLatin1(tag.trimmed());
    static const QRegularExpression count(QStringLiteral(": (\\d+) field\\(s\\) changed$"));
    for (const QByteArray& line : log.split('\n')) {
        const QStringList cols = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (cols.size() < 3)
            continue;
        HistoryVersion v;
        v.number = static_cast<int>(out.size()) + 1;
        v.commit = cols[0];
        v.date = cols[1];
        const QRegularExpressionMatch m = count.match(cols[2]);
        v.changedFields = m.hasMatch() ? m.captured(1).toInt() : -1;
        v.approved = v.commit == approved;
        out.push_back(v);
    }
    if (out.empty()) {
        error = QStringLiteral("no versions of room '%1' in '%2'").arg(room, dir_);
        return false;
    }
    return true;
}

bool HistoryRepo::FileAt(const QString& room, const QString& commit, std::vector<std::uint8_t>& bytes, QString& error) const
{
    QByteArray blob;
    if (!Git({QStringLiteral("show"), commit + QLatin1Char(':') + FileOf(room)}, &blob, error))
        return false;
    bytes.assign(blob.begin(), blob.end());
    return true;
}

bool HistoryRepo::Approve(const QString& room, HistoryVersion& approved, QString& error)
{
    std::vector<HistoryVersion> versions;
    if (!Versions(room, versions, error))
        return false;
    approved = versions.back();
    approved.approved = true;
    return Git({QStringLiteral("tag"), QStringLiteral("-f"), ApprovedTag(room), approved.commit}, nullptr, error);
}

bool HistoryRepo::Approved(const QString& room, std::vector<std::uint8_t>& bytes, QString& commit, QString& error) const
{
    std::vector<HistoryVersion> versions;
    if (!Versions(room, versions, error))
        return false;
    for (const HistoryVersion& v : versions)
        if (v.approved) {
            commit = v.commit;
            return FileAt(room, v.commit, bytes, error);
        }
    error = QStringLiteral("room '%1' has no approved version (kelvoctl history %2 %1 --approve)").arg(room, dir_);
    return false;
}

void HistoryRepo::NoteOutcomes(const std::vector<std::pair<QString, QString>>& roomOutcomes) const
{
    // Rooms not in this run keep what they had.
    QMap<QString, QString> lines;
    QFile in(QDir(dir_).filePath(QLatin1String(kOutcomesFile)));
    if (in.open(QIODevice::ReadOnly))
        for (const QByteArray& l : in.readAll().split('\n'))
            if (const QString s = QString::fromUtf8(l); !s.isEmpty())
                lines[s.section(QLatin1Char('\t'), 0, 0)] = s;
    in.close();
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    for (const auto& [room, outcome] : roomOutcomes)
        lines[room] = room + QLatin1Char('\t') + outcome + QLatin1Char('\t') + now;
    QByteArray text;
    for (const QString& l : lines)
        text += l.toUtf8() + '\n';
    QString error;
    SaveWhole(in.fileName(), std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

QString HistoryRepo::LastOutcome(const QString& room) const
{
    QFile in(QDir(dir_).filePath(QLatin1String(kOutcomesFile)));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& l : in.readAll().split('\n')) {
        const QString s = QString::fromUtf8(l);
        if (s.section(QLatin1Char('\t'), 0, 0) == room)
            return s.section(QLatin1Char('\t'), 1, 1) + QStringLiteral(" (") + s.section(QLatin1Char('\t'), 2, 2) + QLatin1Char(')');
    }
    return {};
}

} // namespace kelvoctl
