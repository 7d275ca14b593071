// kelvo-serve with an access file: sign-in and its lockout, what each role may do, the
// WebSocket's token and Origin checks, and the line protocol's auth.
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "serve_rig.h"

namespace kelvo::servetest {
namespace {

class ServeAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(AddUser(Access(), QStringLiteral("bar"), QStringLiteral("staff"), "2468"));
        ASSERT_TRUE(AddUser(Access(), QStringLiteral("tech"), QStringLiteral("technician"), "97531"));
        ASSERT_TRUE(AddUser(Access(), QStringLiteral("boss"), QStringLiteral("installer"), "86420"));
        {
            // What the staff may do sits beside the users; the file stays private.
            QFile f(Access());
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("\n[staff]\nmodes=2, 4\n\n[caps]\nSystem.MusicVolume=30\n");
        }
        sim_ = std::make_unique<Sim>();
        serve_ = std::make_unique<ServeProcess>(QStringList{QStringLiteral("--port"), sim_->Pty(), QStringLiteral("--listen"),
                                                            QStringLiteral("127.0.0.1:0"), QStringLiteral("--control"),
                                                            QStringLiteral("127.0.0.1:0"), QStringLiteral("--access"), Access()});
        ASSERT_FALSE(serve_->Base().endsWith(QLatin1String("//"))) << serve_->Err().toStdString();
        boss_ = SignIn(QStringLiteral("boss"), "86420");
        ASSERT_FALSE(boss_.isEmpty());
        ASSERT_TRUE(WaitUntil([&] {
            return Http("GET", Url(QStringLiteral("/api/v1/state")), {}, boss_).json[QStringLiteral("link")][QStringLiteral("online")].toBool();
        }, 20000));
    }
    QString Access() const { return dir_.filePath(QStringLiteral("access.ini")); }
    QString Url(const QString& path) const { return serve_->Base() + path; }
    QString SignIn(const QString& user, const QByteArray& pin, int* status = nullptr)
    {
        const HttpResult r = Http("POST", Url(QStringLiteral("/api/v1/session")),
                                  QJsonDocument(QJsonObject{{QStringLiteral("user"), user}, {QStringLiteral("pin"), QString::fromLatin1(pin)}})
                                      .toJson(QJsonDocument::Compact));
        if (status)
            *status = r.status;
        return r.status == 200 ? r.json[QStringLiteral("token")].toString() : QString();
    }
    int Put(const QString& path, int code, const QString& token)
    {
        return Http("PUT", Url(QStringLiteral("/api/v1/fields/") + QString::fromLatin1(QUrl::toPercentEncoding(path))), Code(code), token).status;
    }

    QTemporaryDir dir_;
    std::unique_ptr<Sim> sim_;
    std::unique_ptr<ServeProcess> serve_;
    QString boss_;
};

TEST_F(ServeAccess, TheAccessFileIsPrivateAndHoldsNoPin)
{
    QFile f(Access());
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    for (const char* pin : {"2468", "97531", "86420"})
        EXPECT_FALSE(text.contains(pin)) << pin;
    EXPECT_TRUE(text.contains("role=staff"));
}

TEST_F(ServeAccess, StaffStayWithinVolumesCapsAndListedModes)
{
    const QString staff = SignIn(QStringLiteral("bar"), "2468");
    ASSERT_FALSE(staff.isEmpty());
    const HttpResult before = Http("GET", Url(QStringLiteral("/api/v1/fields/MusicL.Eq%5B3%5D.Gain")), {}, staff);
    ASSERT_EQ(before.status, 200);
    EXPECT_EQ(Put(QStringLiteral("MusicL.Eq[3].Gain"), 100, staff), 403);
    EXPECT_EQ(Put(QStringLiteral("System.MusicVolume"), 31, staff), 422);
    EXPECT_EQ(Put(QStringLiteral("System.MusicVolume"), 0x80 | 30, staff), 200); // muted, at the cap
    EXPECT_EQ(Http("POST", Url(QStringLiteral("/api/v1/recall")), R"({"mode":3})", staff).status, 403);
    EXPECT_EQ(Http("POST", Url(QStringLiteral("/api/v1/store")), R"({"mode":2})", staff).status, 403);
    const QString tech = SignIn(QStringLiteral("tech"), "97531");
    EXPECT_EQ(Put(QStringLiteral("System.MusicVolume"), 31, tech), 200);
    EXPECT_EQ(Http("POST", Url(QStringLiteral("/api/v1/store")), R"({"mode":2})", tech).status, 403);
    serve_->Stop();
    EXPECT_EQ(SimCode(sim_->Pty(), QStringLiteral("MusicL.Eq[3].Gain")), before.json[QStringLiteral("code")].toInt());
    EXPECT_EQ(SimCode(sim_->Pty(), QStringLiteral("System.MusicVolume")), 31);
}

TEST_F(ServeAccess, InstallerRecallsAndStores)
{
    EXPECT_EQ(Http("POST", Url(QStringLiteral("/api/v1/recall")), R"({"mode":3})", boss_).status, 200);
    const HttpResult state = Http("GET", Url(QStringLiteral("/api/v1/state")), {}, boss_);
    EXPECT_EQ(state.json[QStringLiteral("mode")][QStringLiteral("number")].toInt(), 3);
    EXPECT_EQ(Http("POST", Url(QStringLiteral("/api/v1/store")), R"({"mode":5})", boss_).status, 200);
}

TEST_F(ServeAccess, WrongPinsLockOutAndNoPinIsLogged)
{
    int status = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(SignIn(QStringLiteral("bar"), "1111", &status).isEmpty());
        EXPECT_EQ(status, 401);
    }
    EXPECT_TRUE(SignIn(QStringLiteral("bar"), "2468", &status).isEmpty());
    EXPECT_EQ(status, 429);
    // Another user is not locked out with it.
    EXPECT_FALSE(SignIn(QStringLiteral("tech"), "97531").isEmpty());
    EXPECT_EQ(Http("GET", Url(QStringLiteral("/api/v1/state"))).status, 401);
    EXPECT_EQ(Http("GET", Url(QStringLiteral("/api/v1/state")), {}, QStringLiteral("forged")).status, 401);
    const QString log = serve_->Err();
    EXPECT_TRUE(log.contains(QStringLiteral("bar (none) via api: sign in -> 429")));
    for (const char* pin : {"1111", "2468", "97531", "86420"})
        EXPECT_FALSE(log.contains(QLatin1String(pin))) << pin;
}

TEST_F(ServeAccess, SessionCookieIsHttpOnlyAndStrict)
{
    const HttpResult r = Http("POST", Url(QStringLiteral("/api/v1/session")), R"({"user":"bar","pin":"2468"})");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json[QStringLiteral("role")].toString(), QStringLiteral("staff"));
    EXPECT_TRUE(r.cookie.contains("HttpOnly"));
    EXPECT_TRUE(r.cookie.contains("SameSite=Strict"));
    EXPECT_TRUE(r.cookie.startsWith("kelvo_session=" + r.json[QStringLiteral("token")].toString().toLatin1()));
}

TEST_F(ServeAccess, WebSocketNeedsATokenAndTheServicesOrigin)
{
    const QString url = QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(serve_->HttpPort());
    EventsClient anonymous(url);
    EXPECT_TRUE(WaitUntil([&] { return anonymous.Closed(); }, 15000));
    EXPECT_EQ(anonymous.CloseCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EventsClient foreign(url, boss_, QStringLiteral("http://evil.example"));
    EXPECT_TRUE(WaitUntil([&] { return foreign.Closed(); }));
    EXPECT_EQ(foreign.CloseCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EventsClient own(url, boss_, QStringLiteral("http://127.0.0.1:%1").arg(serve_->HttpPort()));
    EXPECT_TRUE(own.WaitFor([](const QJsonObject& m) { return m[QStringLiteral("type")] == QLatin1String("hello"); }));
    // A browser's way: the token as the first message.
    EventsClient late(url);
    ASSERT_TRUE(late.WaitOpen());
    late.Send({{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), boss_}});
    QJsonObject hello;
    EXPECT_TRUE(late.WaitFor([](const QJsonObject& m) { return m[QStringLiteral("type")] == QLatin1String("hello"); }, 10000, &hello));
    EXPECT_EQ(hello[QStringLiteral("role")].toString(), QStringLiteral("installer"));
}

TEST_F(ServeAccess, LineProtocolSignsInWithTheSameRules)
{
    LineClient line(serve_->ControlHost(), serve_->ControlPort());
    line.Send(QStringLiteral("get System.MusicVolume"));
    EXPECT_TRUE(line.Expect(QStringLiteral("err")).startsWith(QLatin1String("err 401")));
    line.Send(QStringLiteral("auth bar 0000"));
    EXPECT_EQ(line.Expect(QStringLiteral("err")), QStringLiteral("err 401 wrong user or PIN"));
    line.Send(QStringLiteral("auth bar 2468"));
    EXPECT_EQ(line.Expect(QStringLiteral("ok")), QStringLiteral("ok staff"));
    line.Send(QStringLiteral("set MusicL.Eq[3].Gain 100"));
    EXPECT_TRUE(line.Expect(QStringLiteral("err")).startsWith(QLatin1String("err 403")));
    line.Send(QStringLiteral("set System.MusicVolume 31"));
    EXPECT_TRUE(line.Expect(QStringLiteral("err")).startsWith(QLatin1String("err 422")));
    line.Send(QStringLiteral("recall 4"));
    EXPECT_EQ(line.Expect(QStringLiteral("ok")), QStringLiteral("ok recall 4")) << serve_->Err().toStdString();
}

TEST(ServeStart, OtherAddressesNeedAnAccessFile)
{
    App();
    QProcess p;
    p.start(kServe, {QStringLiteral("--demo"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("needs --access FILE"));
    p.start(kServe, {QStringLiteral("--demo"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--control"),
                     QStringLiteral("0.0.0.0:0")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
}

} // namespace
} // namespace kelvo::servetest
