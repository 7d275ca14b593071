#include "serve/Access.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>

#include <array>

namespace kelvo::serve {

namespace {

constexpr int kIterations = 120000;
constexpr int kMinIterations = 1000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kTokenBytes = 32;

QByteArray RandomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

const QString kUsers = QStringLiteral("users/");

} // namespace

bool ValidUserName(const QString& name)
{
    if (name.isEmpty() || name.size() > 32)
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('_') &&
            c != QLatin1Char('-'))
            return false;
    return true;
}

QByteArray HashPin(const QByteArray& pin, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin, salt, iterations, kHashBytes);
}

bool PinMatches(const UserEntry& user, const QByteArray& pin)
{
    const QByteArray h = HashPin(pin, user.salt, user.iterations);
    if (h.size() != user.hash.size())
        return false;
    unsigned diff = 0; // the same time for every wrong PIN
    for (qsizetype i = 0; i < h.size(); ++i)
        diff |= static_cast<unsigned>(h[i] ^ user.hash[i]);
    return diff == 0;
}

bool AccessFile::Load(const QString& path, QString& error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("the access file %1 does not exist (create it with --add-user)").arg(path);
        return false;
    }
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
        error = QStringLiteral("the access file %1 may be read by others: make it 0600").arg(path);
        return false;
    }
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        error = QStringLiteral("the access file %1 cannot be read").arg(path);
        return false;
    }
    s.beginGroup(QStringLiteral("users"));
    for (const QString& name : s.childGroups()) {
        UserEntry u;
        u.name = name;
        const QString role = s.value(name + QStringLiteral("/role")).toString();
        u.salt = QByteArray::fromBase64(s.value(name + QStringLiteral("/salt")).toByteArray());
        u.hash = QByteArray::fromBase64(s.value(name + QStringLiteral("/hash")).toByteArray());
        u.iterations = s.value(name + QStringLiteral("/iterations")).toInt();
        if (!ValidUserName(name) || !ParseRole(role.toStdString(), u.role) || u.salt.size() < 8 || u.hash.size() != kHashBytes ||
            u.iterations < kMinIterations) {
            error = QStringLiteral("the access file %1 has a bad entry for user '%2'").arg(path, name.left(32));
            return false;
        }
        users_.insert(name, u);
    }
    s.endGroup();
    s.beginGroup(QStringLiteral("staff"));
    for (const QString& m : s.value(QStringLiteral("modes")).toStringList()) {
        bool ok = false;
        const int mode = m.trimmed().toInt(&ok);
        if (ok)
            policy_.staffModes.insert(mode);
    }
    s.endGroup();
    s.beginGroup(QStringLiteral("caps"));
    for (const QString& key : s.childKeys()) {
        bool ok = false;
        const int cap = s.value(key).toInt(&ok);
        if (!ok || !IsHeaderVolume(key.toStdString())) {
            error = QStringLiteral("the access file %1: a cap in [caps] is 'System.MusicVolume=CODE' (or Mic, Effect)").arg(path);
            return false;
        }
        policy_.caps[key.toStdString()] = cap;
    }
    return true;
}

bool AccessFile::AddUser(const QString& path, const QString& name, Role role, const QByteArray& pin, QString& error)
{
    if (!ValidUserName(name)) {
        error = QStringLiteral("a user name is 1..32 letters, digits, '.', '_' or '-'");
        return false;
    }
    if (pin.size() < 4 || pin.size() > 64) {
        error = QStringLiteral("a PIN has 4..64 characters");
        return false;
    }
    // Made private before a hash goes in; QSettings keeps the permissions when it rewrites.
    QFile f(path);
    if (!f.exists()) {
        if (!f.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot create %1: %2").arg(path, f.errorString());
            return false;
        }
        f.close();
    }
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = QStringLiteral("cannot make %1 private: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray salt = RandomBytes(kSaltBytes);
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("users"));
    s.beginGroup(name);
    s.setValue(QStringLiteral("role"), QString::fromLatin1(RoleName(role)));
    s.setValue(QStringLiteral("salt"), QString::fromLatin1(salt.toBase64()));
    s.setValue(QStringLiteral("hash"), QString::fromLatin1(HashPin(pin, salt, kIterations).toBase64()));
    s.setValue(QStringLiteral("iterations"), kIterations);
    s.endGroup();
    s.endGroup();
    s.sync();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (s.status() != QSettings::NoError) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

const UserEntry* AccessFile::Find(const QString& name) const
{
    const auto it = users_.constFind(name);
    return it == users_.constEnd() ? nullptr : &*it;
}

Gate::Gate(std::optional<AccessFile> access, Clock clock) : access_(std::move(access)), clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point Gate::Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

const AccessPolicy& Gate::Policy() const
{
    static const AccessPolicy none;
    return access_ ? access_->Policy() : none;
}

SignIn Gate::Check(const QString& user, const QByteArray& pin, Session& out)
{
    if (!access_) {
        out = {user, Role::Installer};
        return SignIn::Ok;
    }
    const auto now = Now();
    // Bounded: a name that is no user is remembered under one key.
    const UserEntry* entry = access_->Find(user);
    Attempts& a = attempts_[entry ? user : QStringLiteral("\n")];
    if (now < a.lockedUntil)
        return SignIn::Locked;
    if (entry && PinMatches(*entry, pin)) {
        a.wrong.clear();
        out = {entry->name, entry->role};
        return SignIn::Ok;
    }
    while (!a.wrong.empty() && now - a.wrong.front() >= kWindow)
        a.wrong.pop_front();
    a.wrong.push_back(now);
    if (static_cast<int>(a.wrong.size()) >= kMaxWrong) {
        a.wrong.clear();
        a.lockedUntil = now + kLockout;
    }
    return SignIn::Wrong;
}

QString Gate::NewToken(const Session& s)
{
    const auto now = Now();
    for (auto it = tokens_.begin(); it != tokens_.end();)
        it = it->expires <= now ? tokens_.erase(it) : std::next(it);
    const QString token = QString::fromLatin1(RandomBytes(kTokenBytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    tokens_.insert(token, Token{s, now + kSessionLife});
    return token;
}

bool Gate::Find(const QString& token, Session& out) const
{
    const auto it = tokens_.constFind(token);
    if (it == tokens_.constEnd() || it->expires <= Now())
        return false;
    out = it->session;
    return true;
}

} // namespace kelvo::serve
