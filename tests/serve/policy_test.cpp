// The checks every client request passes: roles, caps and ranges; the line protocol's
// parser; values given as text; the access file and the sign-in lockout; the Origin rule.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include "serve/Access.h"
#include "serve/EventsHub.h"
#include "serve/FieldValues.h"
#include "serve/HttpApi.h"
#include "serve/LineProtocol.h"
#include "serve/Policy.h"

namespace kelvo::serve {
namespace {

FieldRef Field(const char* path)
{
    FieldRef f;
    EXPECT_TRUE(LookupField(path, f)) << path;
    return f;
}

TEST(PolicyTest, FieldWritesByRole)
{
    AccessPolicy policy;
    policy.caps["System.MusicVolume"] = 30;
    struct Case {
        const char* name;
        Role role;
        const char* path;
        long long code;
        int boundMax;
        int status;
    } cases[] = {
        {"staff sets a volume under its cap", Role::Staff, "System.MusicVolume", 30, 212, 0},
        {"staff mutes at the cap", Role::Staff, "System.MusicVolume", 0x80 | 30, 212, 0},
        {"staff above the cap", Role::Staff, "System.MusicVolume", 31, 212, 422},
        {"staff, an uncapped volume", Role::Staff, "System.MicVolume", 60, 212, 0},
        {"staff may not touch an EQ", Role::Staff, "MusicL.Eq[3].Gain", 100, -1, 403},
        {"staff may not raise a maximum", Role::Staff, "System.MusicMaxVolume", 60, -1, 403},
        {"technician above the cap is fine", Role::Technician, "System.MusicVolume", 31, 212, 0},
        {"technician above the maximum volume", Role::Technician, "System.MusicVolume", 50, 40, 422},
        {"technician sets an EQ", Role::Technician, "MusicL.Eq[3].Gain", 100, -1, 0},
        {"technician may not set a password", Role::Technician, "System.SystemPassword", 1, -1, 403},
        {"technician may not set a maximum", Role::Technician, "System.MusicMaxVolume", 60, -1, 403},
        {"installer sets a maximum", Role::Installer, "System.MusicMaxVolume", 60, -1, 0},
        {"out of range", Role::Installer, "MusicL.Eq[3].Gain", 181, -1, 422},
        {"negative", Role::Installer, "MusicL.Eq[3].Gain", -1, -1, 422},
        {"off the step", Role::Installer, "EchoA.PreDelay", 15, -1, 422},
        {"on the step", Role::Installer, "EchoA.PreDelay", 20, -1, 0},
        {"the current mode goes by recall", Role::Installer, "System.CurrentMode", 2, -1, 422},
        {"a password holds no code", Role::Installer, "System.SystemPassword", 1, -1, 422},
        {"nobody signed in", Role::None, "System.MusicVolume", 10, 212, 401},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFieldWrite(c.role, policy, Field(c.path), c.code, c.boundMax).status, c.status) << c.name;
}

TEST(PolicyTest, RecallAndStore)
{
    AccessPolicy policy;
    policy.staffModes = {2, 5};
    EXPECT_TRUE(CheckRecall(Role::Staff, policy, 5).Ok());
    EXPECT_EQ(CheckRecall(Role::Staff, policy, 3).status, 403);
    EXPECT_TRUE(CheckRecall(Role::Technician, policy, 3).Ok());
    EXPECT_EQ(CheckRecall(Role::Installer, policy, 0).status, 422);
    EXPECT_EQ(CheckRecall(Role::Installer, policy, 22).status, 422);
    EXPECT_EQ(CheckStore(Role::Technician, 3).status, 403);
    EXPECT_TRUE(CheckStore(Role::Installer, 3).Ok());
    EXPECT_EQ(CheckStore(Role::Installer, 40).status, 422);
}

TEST(LineProtocolTest, Commands)
{
    struct Case {
        const char* line;
        ControlCommand::Verb verb;
        std::size_t args;
    } cases[] = {
        {"auth anna 2468", ControlCommand::Auth, 2},
        {"get System.MusicVolume\r", ControlCommand::Get, 1},
        {"  set\tMusicL.Eq[3].Gain   102 ", ControlCommand::Set, 2},
        {"recall 4", ControlCommand::Recall, 1},
        {"watch", ControlCommand::Watch, 0},
        {"watch System.", ControlCommand::Watch, 1},
        {"unwatch", ControlCommand::Unwatch, 0},
        {"quit", ControlCommand::Quit, 0},
        {"set System.MusicVolume", ControlCommand::Bad, 0},
        {"auth anna", ControlCommand::Bad, 0},
        {"watch a b", ControlCommand::Bad, 0},
        {"SET a 1", ControlCommand::Bad, 0},
        {"", ControlCommand::Bad, 0},
        {"get a\x1b[2J", ControlCommand::Bad, 0},
    };
    for (const Case& c : cases) {
        const ControlCommand cmd = ParseControlLine(c.line);
        EXPECT_EQ(cmd.verb, c.verb) << c.line;
        EXPECT_EQ(cmd.args.size(), c.args) << c.line;
        EXPECT_EQ(cmd.verb == ControlCommand::Bad, !cmd.why.empty()) << c.line;
    }
    EXPECT_EQ(ParseControlLine(std::string(kMaxControlLine + 1, 'a')).verb, ControlCommand::Bad);
    long long n = 0;
    EXPECT_TRUE(ParseWholeNumber("-12", n));
    EXPECT_EQ(n, -12);
    for (const char* bad : {"", "1.5", "12x", "99999999999", "0x10", " 1"})
        EXPECT_FALSE(ParseWholeNumber(bad, n)) << bad;
}

TEST(FieldValuesTest, CodesFromCodeOrShownText)
{
    const FieldRef gain = Field("MusicL.Eq[3].Gain");
    struct Case {
        QJsonObject value;
        bool ok;
        long long code;
    } cases[] = {
        {{{"code", 102}}, true, 102},
        {{{"text", "-3.6"}}, true, 102},
        {{{"text", "-3.6dB"}}, true, 102},
        {{{"text", "0.0dB"}}, true, 120},
        {{{"text", "-3.7"}}, false, 0},
        {{{"text", "loud"}}, false, 0},
        {{{"code", 1.5}}, false, 0},
        {{{"code", "7"}}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        long long code = -1;
        std::string why;
        EXPECT_EQ(CodeFromValue(*gain.def, c.value, code, why), c.ok) << why;
        if (c.ok)
            EXPECT_EQ(code, c.code);
        else
            EXPECT_FALSE(why.empty());
    }
    FieldRef f;
    std::string why;
    EXPECT_FALSE(FindField(QStringLiteral("../etc/passwd"), f, why));
    EXPECT_FALSE(FindField(QStringLiteral("MusicL.Eq[99].Gain"), f, why));
    EXPECT_FALSE(FindField(QString(kMaxPathLength + 1, QLatin1Char('a')), f, why));
}

TEST(FieldValuesTest, GroupIsAllOrNothing)
{
    std::vector<FieldWrite> out;
    int status = 0;
    QString why;
    EXPECT_FALSE(ParseFieldGroup(QJsonObject{{"System.MicVolume", QJsonObject{{"code", 10}}}, {"No.Such", QJsonObject{{"code", 1}}}},
                                 out, status, why));
    EXPECT_EQ(status, 404);
    out.clear();
    EXPECT_TRUE(ParseFieldGroup(QJsonObject{{"System.MicVolume", QJsonObject{{"code", 10}}},
                                            {"MusicL.Eq[3].Gain", QJsonObject{{"text", "-3.6"}}}},
                                out, status, why));
    ASSERT_EQ(out.size(), 2u);
}

TEST(AccessTest, FileHoldsSaltedHashesPrivately)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("access.ini"));
    QString error;
    ASSERT_TRUE(AccessFile::AddUser(path, QStringLiteral("anna"), Role::Staff, "2468", error)) << error.toStdString();
    ASSERT_TRUE(AccessFile::AddUser(path, QStringLiteral("ben"), Role::Installer, "2468", error)) << error.toStdString();
    QFile f(path);
    EXPECT_EQ(f.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("2468"));
    AccessFile file;
    ASSERT_TRUE(file.Load(path, error)) << error.toStdString();
    const UserEntry* anna = file.Find(QStringLiteral("anna"));
    const UserEntry* ben = file.Find(QStringLiteral("ben"));
    ASSERT_TRUE(anna && ben);
    EXPECT_EQ(anna->role, Role::Staff);
    EXPECT_NE(anna->salt, ben->salt); // the same PIN hashes differently
    EXPECT_NE(anna->hash, ben->hash);
    EXPECT_TRUE(PinMatches(*anna, "2468"));
    EXPECT_FALSE(PinMatches(*anna, "2469"));

    EXPECT_FALSE(AccessFile::AddUser(path, QStringLiteral("a b"), Role::Staff, "2468", error));
    EXPECT_FALSE(AccessFile::AddUser(path, QStringLiteral("carl"), Role::Staff, "12", error));
    ASSERT_TRUE(f.setPermissions(f.permissions() | QFileDevice::ReadOther));
    AccessFile open;
    EXPECT_FALSE(open.Load(path, error));
}

TEST(AccessTest, WrongPinsLockTheNameForAMinute)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("access.ini"));
    QString error;
    ASSERT_TRUE(AccessFile::AddUser(path, QStringLiteral("anna"), Role::Staff, "2468", error));
    ASSERT_TRUE(AccessFile::AddUser(path, QStringLiteral("ben"), Role::Technician, "1357", error));
    AccessFile file;
    ASSERT_TRUE(file.Load(path, error));
    auto now = std::chrono::steady_clock::now();
    Gate gate(std::move(file), [&] { return now; });
    Session s;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gate.Check(QStringLiteral("anna"), "0000", s), SignIn::Wrong);
    now += std::chrono::seconds(61); // the first four have aged out of the window
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gate.Check(QStringLiteral("anna"), "0000", s), SignIn::Wrong);
    EXPECT_EQ(gate.Check(QStringLiteral("anna"), "2468", s), SignIn::Ok);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gate.Check(QStringLiteral("anna"), "0000", s), SignIn::Wrong);
    EXPECT_EQ(gate.Check(QStringLiteral("anna"), "2468", s), SignIn::Locked);
    EXPECT_EQ(gate.Check(QStringLiteral("ben"), "1357", s), SignIn::Ok); // another name is not locked
    now += std::chrono::seconds(59);
    EXPECT_EQ(gate.Check(QStringLiteral("anna"), "2468", s), SignIn::Locked);
    now += std::chrono::seconds(2);
    ASSERT_EQ(gate.Check(QStringLiteral("anna"), "2468", s), SignIn::Ok);
    EXPECT_EQ(s.role, Role::Staff);

    const QString token = gate.NewToken(s);
    Session found;
    EXPECT_TRUE(gate.Find(token, found));
    EXPECT_EQ(found.user, QStringLiteral("anna"));
    EXPECT_FALSE(gate.Find(token + QLatin1Char('x'), found));
    now += Gate::kSessionLife;
    EXPECT_FALSE(gate.Find(token, found));
}

TEST(AccessTest, TokensFromHeaderOrCookie)
{
    EXPECT_EQ(TokenFrom("Bearer abc", "kelvo_session=zzz"), QStringLiteral("abc"));
    EXPECT_EQ(TokenFrom({}, "theme=dark; kelvo_session=zzz; x=1"), QStringLiteral("zzz"));
    EXPECT_EQ(TokenFrom("Basic abc", "other=1"), QString());
}

TEST(OriginTest, OnlyTheServicesOwnOrigin)
{
    const QUrl plain(QStringLiteral("ws://192.0.2.20:8080/api/v1/events"));
    const QUrl standard(QStringLiteral("ws://room.local/api/v1/events"));
    struct Case {
        const char* origin;
        const QUrl& url;
        bool secure;
        bool same;
    } cases[] = {
        {"", plain, false, true},
        {"http://192.0.2.20:8080", plain, false, true},
        {"http://192.0.2.20:8081", plain, false, false},
        {"https://192.0.2.20:8080", plain, false, false},
        {"http://evil.example", plain, false, false},
        {"null", plain, false, false},
        {"https://room.local", standard, true, true},
        {"https://room.local:443", standard, true, true},
        {"http://room.local", standard, true, false},
        {"http://room.local", standard, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameOrigin(QString::fromLatin1(c.origin), c.url, c.secure), c.same) << c.origin;
}

} // namespace
} // namespace kelvo::serve
