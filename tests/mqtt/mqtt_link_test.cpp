// The room's MQTT link: what it says and takes on its topics, and how it behaves against
// Debian's mosquitto broker (started here on loopback) with mosquitto_sub / mosquitto_pub
// as the outside clients: last will, retained availability and discovery, commands handed
// to the callbacks, a broker that is down or comes back.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "mqtt/broker_rig.h"
#include "serve/MqttLink.h"
#include "serve/MqttTopics.h"

namespace kelvo::mqtt {
namespace {

using mqtttest::Broker;

RoomState SampleState()
{
    RoomState s;
    s.link = true;
    s.mode = 3;
    s.scene = QStringLiteral("Party");
    s.volumes = {{QStringLiteral("System.MusicVolume"), QStringLiteral("Music volume"), 84, 40, false},
                 {QStringLiteral("System.MicVolume"), QStringLiteral("Microphone volume"), 84, 30, true},
                 {QStringLiteral("System.EffectVolume"), QStringLiteral("Effect volume"), 70, 20, false}};
    return s;
}

TEST(MqttTopics, CommandsAreParsedStrictly)
{
    struct Case {
        const char* topic;
        const char* payload;
        bool ok;
        Command::Kind kind;
        const char* path;
        int code;
    };
    const Case cases[] = {
        {"kelvo/r1/set/System.MusicVolume", "20", true, Command::Kind::Set, "System.MusicVolume", 20},
        {"kelvo/r1/set/MusicL.Eq[3].Gain", "150", true, Command::Kind::Set, "MusicL.Eq[3].Gain", 150},
        {"kelvo/r1/set/System.MusicVolume.Mute", "1", true, Command::Kind::Set, "System.MusicVolume.Mute", 1},
        {"kelvo/r1/recall", "21", true, Command::Kind::Recall, "", 21},
        {"kelvo/r1/set/System.MusicVolume", "-3", false, {}, "", 0},
        {"kelvo/r1/set/System.MusicVolume", " 20", false, {}, "", 0},
        {"kelvo/r1/set/System.MusicVolume", "20.5", false, {}, "", 0},
        {"kelvo/r1/set/System.MusicVolume", "", false, {}, "", 0},
        {"kelvo/r1/set/System.MusicVolume", "65536", false, {}, "", 0},
        {"kelvo/r1/set/System.MusicVolume", "0000001", false, {}, "", 0},
        {"kelvo/r1/set/System.MusicVolume.Mute", "2", false, {}, "", 0},
        {"kelvo/r1/set/", "1", false, {}, "", 0},
        {"kelvo/r1/set/a;b", "1", false, {}, "", 0},
        {"kelvo/r1/set/System.MusicVolume\n", "1", false, {}, "", 0},
        {"kelvo/r1/recall", "0", false, {}, "", 0},
        {"kelvo/r1/recall", "22", false, {}, "", 0},
        {"kelvo/r2/recall", "1", false, {}, "", 0},
        {"kelvo/r1/state", "1", false, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.topic) + " <- '" + c.payload + "'");
        Command out;
        QString why;
        ASSERT_EQ(ParseCommand(QStringLiteral("r1"), QString::fromLatin1(c.topic), QByteArray(c.payload), out, why), c.ok) << why.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.path, QString::fromLatin1(c.path));
        EXPECT_EQ(out.code, c.code);
    }
}

TEST(MqttTopics, RoomNamesThatWouldReachOtherTopicsAreRefused)
{
    for (const char* bad : {"", "a/b", "+", "#", "room#1", ".hidden", "a b", "x\n"}) {
        QString why;
        EXPECT_FALSE(ValidRoomName(QString::fromLatin1(bad), why)) << bad;
    }
    QString why;
    EXPECT_TRUE(ValidRoomName(QStringLiteral("floor2-room_12.a"), why));
}

TEST(MqttTopics, DiscoveryGivesEveryVolumeMuteModeAndLinkAnEntity)
{
    const RoomState state = SampleState();
    const std::vector<DiscoveryConfig> configs = DiscoveryConfigs(QStringLiteral("bar"), state, 21);
    QMap<QString, int> components;
    QSet<QString> ids;
    for (const DiscoveryConfig& c : configs) {
        const QStringList parts = c.topic.split(QLatin1Char('/'));
        ASSERT_EQ(parts.size(), 5) << c.topic.toStdString();
        EXPECT_EQ(parts[0], QStringLiteral("homeassistant"));
        EXPECT_EQ(parts[4], QStringLiteral("config"));
        ++components[parts[1]];
        const QJsonObject o = QJsonDocument::fromJson(c.payload).object();
        ASSERT_FALSE(o.isEmpty()) << c.payload.toStdString();
        EXPECT_EQ(o["availability_topic"].toString(), QStringLiteral("kelvo/bar/availability"));
        EXPECT_EQ(o["state_topic"].toString(), QStringLiteral("kelvo/bar/state"));
        EXPECT_EQ(o["device"].toObject()["identifiers"].toArray().first().toString(), QStringLiteral("kelvo_bar"));
        ids.insert(o["unique_id"].toString());
        if (parts[1] == QLatin1String("number")) {
            EXPECT_TRUE(o["command_topic"].toString().startsWith(QStringLiteral("kelvo/bar/set/System.")));
            EXPECT_TRUE(o["value_template"].toString().contains(o["command_topic"].toString().mid(14)));
        }
        if (parts[1] == QLatin1String("switch")) {
            // What the switch sends must parse as a command of this room.
            Command cmd;
            QString why;
            EXPECT_TRUE(ParseCommand(QStringLiteral("bar"), o["command_topic"].toString(),
                                     o["payload_on"].toString().toUtf8(), cmd, why))
                << why.toStdString();
        }
        if (parts[1] == QLatin1String("select")) {
            EXPECT_EQ(o["command_topic"].toString(), QStringLiteral("kelvo/bar/recall"));
            EXPECT_EQ(o["options"].toArray().size(), 21);
        }
    }
    EXPECT_EQ(components, (QMap<QString, int>{{"number", 3}, {"switch", 3}, {"select", 1}, {"binary_sensor", 1}}));
    EXPECT_EQ(ids.size(), static_cast<qsizetype>(configs.size())) << "unique ids repeat";

    const QJsonObject json = QJsonDocument::fromJson(StateJson(state)).object();
    EXPECT_EQ(json["mode"].toInt(), 3);
    EXPECT_EQ(json["scene"].toString(), QStringLiteral("Party"));
    EXPECT_EQ(json["volumes"].toObject()["System.MicVolume"].toObject()["code"].toInt(), 30);
    EXPECT_TRUE(json["volumes"].toObject()["System.MicVolume"].toObject()["muted"].toBool());
}

TEST(MqttTopics, BrokerAddresses)
{
    struct Case {
        const char* url;
        bool ok;
        bool tls;
        int port;
    };
    for (const Case& c : {Case{"mqtt://broker.lan", true, false, 1883}, Case{"mqtts://broker.lan", true, true, 8883},
                          Case{"mqtt://192.0.2.2:1884", true, false, 1884}, Case{"http://broker", false, false, 0},
                          Case{"mqtt://user:pw@broker", false, false, 0}, Case{"mqtt://broker/x", false, false, 0},
                          Case{"mqtt://", false, false, 0}}) {
        BrokerSettings s;
        QString why;
        ASSERT_EQ(ParseBrokerUrl(QString::fromLatin1(c.url), s, why), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(s.tls, c.tls) << c.url;
            EXPECT_EQ(s.port, c.port) << c.url;
        }
    }
}

// What the callbacks received, for a test thread to wait on.
class Received {
public:
    MqttLink::Callbacks Callbacks()
    {
        MqttLink::Callbacks cb;
        cb.onSet = [this](const QString& path, int code) { Add(QStringLiteral("set %1 %2").arg(path).arg(code)); };
        cb.onRecall = [this](int mode) { Add(QStringLiteral("recall %1").arg(mode)); };
        cb.onRejected = [this](const QString& topic, const QString&) { Add(QStringLiteral("rejected ") + topic); };
        cb.onConnection = [this](bool up) { Add(up ? QStringLiteral("connected") : QStringLiteral("disconnected")); };
        return cb;
    }
    // The next event, or an empty string after seconds.
    QString Next(int seconds = 20)
    {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return !events_.empty(); }))
            return {};
        QString e = events_.front();
        events_.pop_front();
        return e;
    }

private:
    void Add(const QString& e)
    {
        std::lock_guard lock(m_);
        events_.push_back(e);
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<QString> events_;
};

class MqttBroker : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (mqtttest::Tool("mosquitto").isEmpty() || mqtttest::Tool("mosquitto_sub").isEmpty())
            GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed (scripts/setup.sh installs them)";
        ASSERT_TRUE(dir_.isValid());
        broker_ = std::make_unique<Broker>(dir_.path());
    }
    BrokerSettings Settings(const char* room) const
    {
        BrokerSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = broker_->Port();
        s.room = QString::fromLatin1(room);
        s.reconnectMaxMs = 1000;
        return s;
    }
    QTemporaryDir dir_;
    std::unique_ptr<Broker> broker_;
};

TEST_F(MqttBroker, RetainedAvailabilityDiscoveryAndStateCommandsReachTheCallbacks)
{
    ASSERT_TRUE(broker_->Start());
    Received got;
    MqttLink link(Settings("r1"), got.Callbacks());
    const RoomState state = SampleState();
    link.SetAvailable(true);
    link.SetDiscovery(DiscoveryConfigs(QStringLiteral("r1"), state, 21));
    QString error;
    ASSERT_TRUE(link.Start(error)) << error.toStdString();
    ASSERT_EQ(got.Next(), QStringLiteral("connected"));
    link.PublishState(StateJson(state));

    // A client that comes later finds all of it retained.
    EXPECT_EQ(broker_->Retained(QStringLiteral("kelvo/r1/availability"), 1),
              QStringList{QStringLiteral("kelvo/r1/availability online")});
    const QStringList configs = broker_->Retained(QStringLiteral("homeassistant/#"), 8);
    EXPECT_EQ(configs.size(), 8) << configs.join('\n').toStdString();
    const QStringList st = broker_->Retained(QStringLiteral("kelvo/r1/state"), 1);
    ASSERT_EQ(st.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(st[0].section(' ', 1).toUtf8()).object()["mode"].toInt(), 3);

    // Commands: good ones to their callbacks, bad ones refused, in the order sent.
    ASSERT_TRUE(broker_->Publish(QStringLiteral("kelvo/r1/set/System.MusicVolume"), "20"));
    EXPECT_EQ(got.Next(), QStringLiteral("set System.MusicVolume 20"));
    ASSERT_TRUE(broker_->Publish(QStringLiteral("kelvo/r1/set/System.MusicVolume"), "loud"));
    EXPECT_EQ(got.Next(), QStringLiteral("rejected kelvo/r1/set/System.MusicVolume"));
    ASSERT_TRUE(broker_->Publish(QStringLiteral("kelvo/r1/recall"), "4"));
    EXPECT_EQ(got.Next(), QStringLiteral("recall 4"));
    ASSERT_TRUE(broker_->Publish(QStringLiteral("kelvo/r2/recall"), "4")); // another room's: not ours to see
    ASSERT_TRUE(broker_->Publish(QStringLiteral("kelvo/r1/recall"), "5"));
    EXPECT_EQ(got.Next(), QStringLiteral("recall 5"));

    // A field change is published as it happens, not kept.
    QProcess sub;
    sub.start(mqtttest::Tool("mosquitto_sub"), broker_->CommonArgs() + QStringList{"-t", "kelvo/r1/field/#", "-C", "1", "-W", "20"});
    ASSERT_TRUE(sub.waitForStarted());
    // The subscription is in place once the broker's count of subscriptions says so;
    // publishing until the subscriber has it is the event we wait for.
    for (int i = 0; i < 200 && sub.state() == QProcess::Running; ++i) {
        link.PublishField(QStringLiteral("System.MusicVolume"), 20, QStringLiteral("20"));
        sub.waitForFinished(100);
    }
    EXPECT_EQ(QJsonDocument::fromJson(sub.readAllStandardOutput()).object()["code"].toInt(), 20);
}

TEST_F(MqttBroker, ALinkKilledWithoutAWordIsShownOfflineByItsLastWill)
{
    ASSERT_TRUE(broker_->Start());
    QProcess probe;
    probe.start(QStringLiteral(KELVO_MQTT_PROBE), {QString::number(broker_->Port()), QStringLiteral("r7")});
    ASSERT_TRUE(probe.waitForStarted());
    QByteArray said;
    while (!said.contains("connected") && probe.waitForReadyRead(20000))
        said += probe.readAllStandardOutput();
    ASSERT_TRUE(said.contains("connected")) << said.toStdString();

    // Retained "online" first, then what the broker says once the probe is gone.
    QProcess sub;
    sub.start(mqtttest::Tool("mosquitto_sub"),
              broker_->CommonArgs() + QStringList{"-t", "kelvo/r7/availability", "-C", "2", "-W", "30"});
    ASSERT_TRUE(sub.waitForStarted());
    QByteArray first;
    while (!first.contains('\n') && sub.waitForReadyRead(20000))
        first += sub.readAllStandardOutput();
    EXPECT_EQ(first, QByteArray("online\n"));
    ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
    probe.waitForFinished(10000);
    ASSERT_TRUE(sub.waitForFinished(40000));
    EXPECT_EQ(sub.readAllStandardOutput(), QByteArray("offline\n"));
}

TEST_F(MqttBroker, ADownBrokerHoldsNothingUpAndALinkRepublishesWhenItReturns)
{
    // Broker not there yet: the link starts and takes its values all the same.
    Received got;
    MqttLink link(Settings("r3"), got.Callbacks());
    QString error;
    ASSERT_TRUE(link.Start(error)) << error.toStdString();
    link.SetAvailable(true);
    link.SetDiscovery(DiscoveryConfigs(QStringLiteral("r3"), SampleState(), 21));
    link.PublishState(StateJson(SampleState()));
    link.PublishField(QStringLiteral("System.MusicVolume"), 1, QStringLiteral("1"));
    EXPECT_FALSE(link.Connected());

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(broker_->Start());
        ASSERT_EQ(got.Next(30), QStringLiteral("connected"));
        EXPECT_EQ(link.Connections(), round);
        // The broker keeps nothing between runs (no persistence): all of it came again.
        EXPECT_EQ(broker_->Retained(QStringLiteral("kelvo/r3/availability"), 1),
                  QStringList{QStringLiteral("kelvo/r3/availability online")});
        EXPECT_EQ(broker_->Retained(QStringLiteral("kelvo/r3/state"), 1).size(), 1);
        EXPECT_EQ(broker_->Retained(QStringLiteral("homeassistant/#"), 8).size(), 8);
        broker_->Stop();
        ASSERT_EQ(got.Next(30), QStringLiteral("disconnected"));
        // Calls made while it is away return and are kept for the next connection.
        link.PublishState(StateJson(SampleState()));
    }
}

} // namespace
} // namespace kelvo::mqtt
