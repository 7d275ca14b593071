// kelvo-serve as a room on a real mosquitto broker on loopback, in front of kelvo-sim on a
// pty; mosquitto_sub and mosquitto_pub are the venue's other clients.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include "mqtt/broker_rig.h"
#include "serve_rig.h"

#ifdef KELVO_SERVE_MQTT

namespace kelvo::servetest {
namespace {

using mqtttest::Broker;

const QString kRoom = QStringLiteral("bar2");

class ServeMqtt : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        broker_ = std::make_unique<Broker>(dir_.path());
        ASSERT_TRUE(broker_->Start());
        sim_ = std::make_unique<Sim>();
        ASSERT_FALSE(sim_->Pty().isEmpty());
    }
    void StartServe(const QStringList& extra = {})
    {
        serve_ = std::make_unique<ServeProcess>(QStringList{QStringLiteral("--port"), sim_->Pty(), QStringLiteral("--listen"),
                                                            QStringLiteral("127.0.0.1:0"), QStringLiteral("--mqtt"), BrokerUrl(),
                                                            QStringLiteral("--room"), kRoom} +
                                                extra);
        ASSERT_TRUE(WaitUntil([&] {
            const HttpResult r = Http("GET", serve_->Base() + QStringLiteral("/api/v1/state"), {}, token_);
            return r.status == 200 && r.json[QStringLiteral("link")][QStringLiteral("online")].toBool();
        }, 20000)) << serve_->Err().toStdString();
    }
    QString BrokerUrl() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(broker_->Port()); }
    QString Topic(const QString& rest) const { return QStringLiteral("kelvo/%1/%2").arg(kRoom, rest); }

    // The retained payload of a topic once it satisfies match; empty when it never did.
    QByteArray RetainedWhen(const QString& topic, const std::function<bool(const QByteArray&)>& match, int seconds = 20)
    {
        QByteArray last;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const QStringList lines = broker_->Subscribe(topic, 1, 2, true);
            if (!lines.isEmpty()) {
                last = lines.front().section(QLatin1Char(' '), 1).toUtf8();
                if (match(last))
                    return last;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        ADD_FAILURE() << topic.toStdString() << " last held: " << last.toStdString();
        return {};
    }
    QJsonObject MusicOnState(const QByteArray& state)
    {
        return QJsonDocument::fromJson(state).object()[QStringLiteral("volumes")][QStringLiteral("System.MusicVolume")].toObject();
    }
    bool MusicIs(int code, bool muted)
    {
        return !RetainedWhen(Topic(QStringLiteral("state")), [&](const QByteArray& s) {
                    const QJsonObject v = MusicOnState(s);
                    return v[QStringLiteral("code")].toInt(-1) == code && v[QStringLiteral("muted")].toBool() == muted;
                }).isEmpty();
    }

    QTemporaryDir dir_;
    std::unique_ptr<Broker> broker_;
    std::unique_ptr<Sim> sim_;
    std::unique_ptr<ServeProcess> serve_;
    QString token_;
};

TEST_F(ServeMqtt, RoomAppearsTakesSetsAndMutesAndItsWillSaysOfflineWhenKilled)
{
    StartServe();
    // Three volumes (number and mute switch each), the mode select and the link sensor.
    const QStringList configs = broker_->Retained(QStringLiteral("homeassistant/+/kelvo_bar2/+/config"), 8);
    ASSERT_EQ(configs.size(), 8) << configs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(configs.filter(QStringLiteral("homeassistant/number/kelvo_bar2/System_MusicVolume/config")).size() == 1);
    EXPECT_TRUE(configs.filter(QStringLiteral("homeassistant/select/kelvo_bar2/mode/config")).size() == 1);
    EXPECT_EQ(RetainedWhen(Topic(QStringLiteral("availability")), [](const QByteArray& p) { return p == "online"; }), "online");

    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume")), "37"));
    ASSERT_TRUE(MusicIs(37, false));
    // A switch sends 0/1; the level stays.
    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume.Mute")), "1"));
    ASSERT_TRUE(MusicIs(37, true));
    // Malformed commands change nothing and the service goes on.
    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume")), "-5"));
    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume.Mute")), "7"));
    // The volume's own topic takes the whole code, its mute bit (0x80) included.
    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume")), "166"));
    ASSERT_TRUE(MusicIs(38, true));

    serve_->Process().kill(); // SIGKILL: only the broker's last will can say so
    serve_->Process().waitForFinished(5000);
    EXPECT_EQ(RetainedWhen(Topic(QStringLiteral("availability")), [](const QByteArray& p) { return p == "offline"; }, 90),
              "offline");
    EXPECT_EQ(SimCode(sim_->Pty(), QStringLiteral("System.MusicVolume")), 38 | 0x80);
}

TEST_F(ServeMqtt, BrokerDownLeavesTheApiServingAndTheRoomIsRepublishedWhenItReturns)
{
    StartServe();
    ASSERT_FALSE(RetainedWhen(Topic(QStringLiteral("availability")), [](const QByteArray& p) { return p == "online"; }).isEmpty());
    broker_->Stop(); // the broker keeps nothing (no persistence): all it holds later was sent again
    const HttpResult put = Http("PUT", serve_->Base() + QStringLiteral("/api/v1/fields/System.MusicVolume"), Code(29));
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(Http("GET", serve_->Base() + QStringLiteral("/api/v1/state")).status, 200);
    ASSERT_TRUE(broker_->Start());
    EXPECT_EQ(RetainedWhen(Topic(QStringLiteral("availability")), [](const QByteArray& p) { return p == "online"; }, 60), "online");
    EXPECT_TRUE(MusicIs(29, false));
    EXPECT_EQ(broker_->Retained(QStringLiteral("homeassistant/+/kelvo_bar2/+/config"), 8).size(), 8);
    serve_->Stop(); // SIGTERM: the service says so itself
    EXPECT_EQ(RetainedWhen(Topic(QStringLiteral("availability")), [](const QByteArray& p) { return p == "offline"; }), "offline");
}

TEST_F(ServeMqtt, StaffUserTakesTheStaffRoleAndFieldsAreNews)
{
    const QString access = dir_.filePath(QStringLiteral("access.ini"));
    ASSERT_TRUE(AddUser(access, QStringLiteral("bar"), QStringLiteral("staff"), "2468"));
    ASSERT_TRUE(AddUser(access, QStringLiteral("boss"), QStringLiteral("installer"), "86420"));
    serve_ = std::make_unique<ServeProcess>(QStringList{QStringLiteral("--port"), sim_->Pty(), QStringLiteral("--listen"),
                                                        QStringLiteral("127.0.0.1:0"), QStringLiteral("--access"), access,
                                                        QStringLiteral("--mqtt"), BrokerUrl(), QStringLiteral("--room"), kRoom,
                                                        QStringLiteral("--mqtt-user"), QStringLiteral("bar"),
                                                        QStringLiteral("--mqtt-fields")});
    const HttpResult session =
        Http("POST", serve_->Base() + QStringLiteral("/api/v1/session"), R"({"user":"boss","pin":"86420"})");
    ASSERT_EQ(session.status, 200);
    token_ = session.json[QStringLiteral("token")].toString();
    ASSERT_TRUE(WaitUntil([&] {
        return Http("GET", serve_->Base() + QStringLiteral("/api/v1/state"), {}, token_)
            .json[QStringLiteral("link")][QStringLiteral("online")]
            .toBool();
    }, 20000));
    const int eqBefore =
        Http("GET", serve_->Base() + QStringLiteral("/api/v1/fields/MusicL.Eq%5B3%5D.Gain"), {}, token_).json[QStringLiteral("code")].toInt(-1);
    ASSERT_GE(eqBefore, 0);
    const int eqOther = eqBefore == 102 ? 100 : 102;

    // A field change is published (not retained) on field/<path>: a watcher sees the volume go by.
    QProcess watch;
    watch.start(mqtttest::Tool("mosquitto_sub"), broker_->CommonArgs() << QStringLiteral("-v") << QStringLiteral("-t")
                                                                         << Topic(QStringLiteral("field/#")) << QStringLiteral("-W")
                                                                         << QStringLiteral("30"));
    ASSERT_TRUE(watch.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return serve_->Err().contains(QStringLiteral("connected")); }));
    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/MusicL.Eq[3].Gain")), QByteArray::number(eqOther)));
    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume")), "12"));
    ASSERT_TRUE(MusicIs(12, false)) << serve_->Err().toStdString();
    QByteArray seen;
    EXPECT_TRUE(WaitUntil([&] {
        seen += watch.readAllStandardOutput();
        return seen.contains("kelvo/bar2/field/System.MusicVolume {\"code\":12");
    })) << seen.toStdString();
    watch.kill();
    watch.waitForFinished(5000);
    EXPECT_FALSE(seen.contains("Eq[3]")) << seen.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return serve_->Err().contains(QStringLiteral("bar (staff) via mqtt: set MusicL.Eq[3].Gain")); }))
        << serve_->Err().toStdString();
    EXPECT_TRUE(serve_->Err().contains(QStringLiteral("-> 403"))) << serve_->Err().toStdString();
    serve_->Stop();
    EXPECT_EQ(SimCode(sim_->Pty(), QStringLiteral("MusicL.Eq[3].Gain")), eqBefore);
}

// A cap in force whatever the time the test runs (two halves of the day, as from == to is
// refused): MQTT commands above it are refused and never reach the processor; below it they hold.
TEST_F(ServeMqtt, CapInForceRefusesLouderCommandsAndTakesQuieterOnes)
{
    const QString file = dir_.filePath(QStringLiteral("room.ini"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("zone = UTC\n"
                "[cap.morning]\nfrom = 00:00\nto = 12:00\nSystem.MusicVolume = 30\n"
                "[cap.evening]\nfrom = 12:00\nto = 00:00\nSystem.MusicVolume = 30\n");
    }
    StartServe({QStringLiteral("--schedule"), file});
    // The simulator starts at 40, muted: lowered once at start-up, the mute kept.
    ASSERT_TRUE(MusicIs(30, true)) << serve_->Err().toStdString();

    QProcess watch;
    watch.start(mqtttest::Tool("mosquitto_sub"), broker_->CommonArgs() << QStringLiteral("-t") << Topic(QStringLiteral("state"))
                                                                         << QStringLiteral("-W") << QStringLiteral("60"));
    ASSERT_TRUE(watch.waitForStarted(5000));
    QByteArray seen;
    ASSERT_TRUE(WaitUntil([&] {
        seen += watch.readAllStandardOutput();
        return seen.contains('\n'); // the retained state: the watcher is subscribed
    }));

    // The level is what counts: the mute bit (0x80) does not carry a louder one past the cap.
    for (const QByteArray& louder : {QByteArray("31"), QByteArray("45"), QByteArray::number(0x80 | 40)}) {
        ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume")), louder));
        const QString said = QStringLiteral("via mqtt: set System.MusicVolume=%1 -> ").arg(QString::fromLatin1(louder));
        QString line;
        ASSERT_TRUE(WaitUntil([&] {
            const QString err = serve_->Err();
            const qsizetype at = err.indexOf(said);
            const qsizetype end = at < 0 ? -1 : err.indexOf(QLatin1Char('\n'), at);
            line = end < 0 ? QString() : err.mid(at, end - at);
            return !line.isEmpty();
        })) << serve_->Err().toStdString();
        EXPECT_TRUE(line.startsWith(said + QStringLiteral("422 ")) && line.contains(QStringLiteral("held at 30 by the cap '")))
            << line.toStdString();
    }
    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume")), "22"));
    ASSERT_TRUE(MusicIs(22, false)) << serve_->Err().toStdString();
    ASSERT_TRUE(broker_->Publish(Topic(QStringLiteral("set/System.MusicVolume.Mute")), "1"));
    ASSERT_TRUE(MusicIs(22, true)) << serve_->Err().toStdString();

    watch.kill();
    watch.waitForFinished(5000);
    seen += watch.readAllStandardOutput();
    for (const QByteArray& state : seen.split('\n')) {
        if (!state.isEmpty()) {
            EXPECT_LE(MusicOnState(state)[QStringLiteral("code")].toInt(99), 30) << state.toStdString();
        }
    }
    serve_->Stop();
    EXPECT_EQ(SimCode(sim_->Pty(), QStringLiteral("System.MusicVolume")), 0x80 | 22);
}

// Settings that would open the room to anyone, or leak the broker password, are refused.
TEST_F(ServeMqtt, RefusesUnsafeSettings)
{
    const QString secret = dir_.filePath(QStringLiteral("mqtt.pass"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("s3cret-Bytes\n");
    }
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const QString access = dir_.filePath(QStringLiteral("access.ini"));
    ASSERT_TRUE(AddUser(access, QStringLiteral("bar"), QStringLiteral("staff"), "2468"));
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--mqtt"), BrokerUrl(), QStringLiteral("--mqtt-user"), QStringLiteral("svc"),
          QStringLiteral("--mqtt-password-file"), secret},
         "may be read by others"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://192.0.2.7:1883")}, "needs --access"},
        // With users, MQTT commands need one of them for their role.
        {{QStringLiteral("--access"), access, QStringLiteral("--mqtt"), BrokerUrl()}, "needs --mqtt-user"},
        {{QStringLiteral("--access"), access, QStringLiteral("--mqtt"), BrokerUrl(), QStringLiteral("--mqtt-user"),
          QStringLiteral("nobody")},
         "needs --mqtt-user"},
        {{QStringLiteral("--mqtt"), QStringLiteral("http://127.0.0.1:1883")}, "no broker address"},
        {{QStringLiteral("--mqtt"), BrokerUrl(), QStringLiteral("--room"), QStringLiteral("a/#")}, "--room"},
    };
    for (const auto& c : cases) {
        const clitest::Result r = clitest::RunProcess(kServe, QStringList{QStringLiteral("--demo"), QStringLiteral("--listen"),
                                                                          QStringLiteral("127.0.0.1:0")} +
                                                                  c.args);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("s3cret"))) << r.err.toStdString();
    }
}

// The service's history: changes within an interval are one commit, the next interval's
// another, each naming its fields.
TEST_F(ServeMqtt, HistoryCommitsSettledChangesAtMostOnceAnInterval)
{
    const QString history = dir_.filePath(QStringLiteral("history"));
    StartServe({QStringLiteral("--history"), history, QStringLiteral("--history-interval"), QStringLiteral("5")});
    const auto commits = [&] {
        const clitest::Result r = clitest::RunProcess(QStringLiteral("git"), {QStringLiteral("-C"), history, QStringLiteral("rev-list"),
                                                                              QStringLiteral("--count"), QStringLiteral("HEAD")});
        return r.status == 0 ? r.out.trimmed().toInt() : 0;
    };
    const auto lastMessage = [&] {
        return clitest::RunProcess(QStringLiteral("git"),
                                   {QStringLiteral("-C"), history, QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")})
            .out;
    };
    // The read-back on connecting is the room's first version.
    ASSERT_TRUE(WaitUntil([&] { return commits() == 1; }, 30000)) << serve_->Err().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(history).filePath(kRoom + QStringLiteral(".dia"))));

    const QString base = serve_->Base() + QStringLiteral("/api/v1/fields/");
    ASSERT_EQ(Http("PUT", base + QStringLiteral("System.MicVolume"), Code(21)).status, 200);
    ASSERT_EQ(Http("PUT", base + QStringLiteral("EchoA.PreDelay"), Code(340)).status, 200);
    ASSERT_TRUE(WaitUntil([&] { return commits() == 2; }, 30000)) << serve_->Err().toStdString();
    QString message = lastMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("2 field(s) changed"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("System.MicVolume")) && message.contains(QStringLiteral("EchoA.PreDelay")))
        << message.toStdString();

    // A change right after a commit waits out the interval (5 s; git keeps whole seconds).
    ASSERT_EQ(Http("PUT", base + QStringLiteral("System.MicVolume"), Code(22)).status, 200);
    ASSERT_TRUE(WaitUntil([&] { return commits() == 3; }, 30000)) << serve_->Err().toStdString();
    const QStringList times = clitest::RunProcess(QStringLiteral("git"), {QStringLiteral("-C"), history, QStringLiteral("log"),
                                                                          QStringLiteral("-2"), QStringLiteral("--format=%ct")})
                                  .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(times.size(), 2);
    EXPECT_GE(times[0].toLongLong() - times[1].toLongLong(), 4);
    message = lastMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("1 field(s) changed")) && message.contains(QStringLiteral("System.MicVolume")))
        << message.toStdString();
    // kelvoctl reads the service's history as its own.
    const clitest::Result listed = clitest::Kelvoctl({QStringLiteral("history"), history, kRoom});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out.count(QLatin1Char('\n')), 3) << listed.out.toStdString();
}

} // namespace
} // namespace kelvo::servetest

#endif
