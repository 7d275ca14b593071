#pragma once
// The access file (INI: users with their role and a salted PBKDF2 hash of their PIN, and
// what the staff role may do), sign-in with its lockout, and the session tokens.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "serve/Policy.h"

namespace kelvo::serve {

struct UserEntry {
    QString name;
    Role role = Role::None;
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

// User names: 1..32 of A-Z a-z 0-9 . _ - (they are INI keys and log words).
bool ValidUserName(const QString& name);

class AccessFile {
public:
    // Reads the file; false with the reason. A file that others may read is refused.
    bool Load(const QString& path, QString& error);
    // Adds or replaces a user, keeping everything else; creates the file (0600). The PIN
    // is hashed here and kept nowhere else.
    static bool AddUser(const QString& path, const QString& name, Role role, const QByteArray& pin, QString& error);

    const UserEntry* Find(const QString& name) const;
    const AccessPolicy& Policy() const { return policy_; }
    bool Empty() const { return users_.isEmpty(); }

private:
    QHash<QString, UserEntry> users_;
    AccessPolicy policy_;
};

// PBKDF2-HMAC-SHA256.
QByteArray HashPin(const QByteArray& pin, const QByteArray& salt, int iterations);
bool PinMatches(const UserEntry& user, const QByteArray& pin);

struct Session {
    QString user;
    Role role = Role::None;
};

enum class SignIn { Ok, Wrong, Locked };

// Sign-in and tokens. Without an access file there is no one to sign in: every peer
// (loopback only) acts as installer.
class Gate {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit Gate(std::optional<AccessFile> access, Clock clock = {});

    bool Open() const { return !access_.has_value(); }
    const AccessPolicy& Policy() const;

    // 5 wrong PINs for a name within a minute lock the name for a minute. Names that do
    // not exist count the same, so the answer tells nothing about which names do.
    SignIn Check(const QString& user, const QByteArray& pin, Session& out);
    // A new token for the session.
    QString NewToken(const Session& s);
    // The session of a token; false when unknown or expired.
    bool Find(const QString& token, Session& out) const;

    static constexpr int kMaxWrong = 5;
    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::chrono::seconds kLockout{60};
    static constexpr std::chrono::hours kSessionLife{12};

private:
    struct Attempts {
        std::deque<std::chrono::steady_clock::time_point> wrong;
        std::chrono::steady_clock::time_point lockedUntil{};
    };
    struct Token {
        Session session;
        std::chrono::steady_clock::time_point expires;
    };
    std::chrono::steady_clock::time_point Now() const;

    std::optional<AccessFile> access_;
    Clock clock_;
    QHash<QString, Attempts> attempts_;
    QHash<QString, Token> tokens_;
};

} // namespace kelvo::serve
