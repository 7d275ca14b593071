// kelvo-serve against kelvo-sim on a pty, without an access file: changes answered only
// once the processor has them, the failures of a silent or absent processor, events from
// every source to every client, and clients that misbehave.
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include "serve_rig.h"

namespace kelvo::servetest {
namespace {

class ServeApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        sim_ = std::make_unique<Sim>();
        ASSERT_FALSE(sim_->Pty().isEmpty());
        // The service opens a link that the tests can point at another processor.
        ASSERT_TRUE(QFile::link(sim_->Pty(), Port()));
        serve_ = std::make_unique<ServeProcess>(QStringList{QStringLiteral("--port"), Port(), QStringLiteral("--listen"),
                                                            QStringLiteral("127.0.0.1:0"), QStringLiteral("--control"),
                                                            QStringLiteral("127.0.0.1:0")});
        ASSERT_TRUE(WaitOnline()) << serve_->Err().toStdString();
    }
    QString Port() const { return dir_.filePath(QStringLiteral("processor")); }
    QString Url(const QString& path) const { return serve_->Base() + path; }
    bool WaitOnline(bool online = true)
    {
        return WaitUntil([&] {
            const HttpResult r = Http("GET", Url(QStringLiteral("/api/v1/state")));
            return r.status == 200 && r.json[QStringLiteral("link")][QStringLiteral("online")].toBool() == online;
        }, 20000);
    }
    int FieldCode(const QString& path)
    {
        return Http("GET", Url(QStringLiteral("/api/v1/fields/") + path)).json[QStringLiteral("code")].toInt(-1);
    }
    // The service lets go of the pty so kelvoctl can read the simulator's memory.
    int SimCodeAfterStop(const QString& field)
    {
        serve_->Stop();
        return SimCode(sim_->Pty(), field);
    }

    QTemporaryDir dir_;
    std::unique_ptr<Sim> sim_;
    std::unique_ptr<ServeProcess> serve_;
};

TEST_F(ServeApi, AnsweredChangesAreInTheSimulatorsMemory)
{
    HttpResult r = Http("PUT", Url(QStringLiteral("/api/v1/fields/MusicL.Eq%5B3%5D.Gain")), R"({"text":"-3.6"})");
    ASSERT_EQ(r.status, 200) << r.json[QStringLiteral("error")].toString().toStdString();
    EXPECT_EQ(r.json[QStringLiteral("fields")][0][QStringLiteral("code")].toInt(), 102);
    EXPECT_EQ(r.json[QStringLiteral("fields")][0][QStringLiteral("text")].toString(), QStringLiteral("-3.6dB"));
    r = Http("PATCH", Url(QStringLiteral("/api/v1/fields")), R"({"System.MicVolume":{"code":21},"EchoA.PreDelay":{"code":340}})");
    ASSERT_EQ(r.status, 200) << r.json[QStringLiteral("error")].toString().toStdString();
    EXPECT_EQ(r.json[QStringLiteral("fields")].toArray().size(), 2);
    EXPECT_EQ(SimCodeAfterStop(QStringLiteral("MusicL.Eq[3].Gain")), 102);
    EXPECT_EQ(SimCode(sim_->Pty(), QStringLiteral("System.MicVolume")), 21);
    EXPECT_EQ(SimCode(sim_->Pty(), QStringLiteral("EchoA.PreDelay")), 340);
    EXPECT_EQ(serve_->ExitCode(), 0) << "SIGTERM ends the service in order";
}

TEST_F(ServeApi, RefusedRequestsChangeNothing)
{
    const int before = FieldCode(QStringLiteral("System.MicVolume"));
    struct Case {
        const char* name;
        QByteArray method;
        const char* path;
        QByteArray body;
        int status;
    } cases[] = {
        {"no such field", "PUT", "/api/v1/fields/MusicL.Eq%5B99%5D.Gain", R"({"code":1})", 404},
        {"out of range", "PUT", "/api/v1/fields/MusicL.Eq%5B3%5D.Gain", R"({"code":181})", 422},
        {"off the step", "PUT", "/api/v1/fields/EchoA.PreDelay", R"({"code":15})", 422},
        {"a text no code shows", "PUT", "/api/v1/fields/MusicL.Eq%5B3%5D.Gain", R"({"text":"-3.7"})", 422},
        {"not JSON", "PUT", "/api/v1/fields/System.MicVolume", "code=3", 400},
        {"a group with one bad member", "PATCH", "/api/v1/fields", R"({"System.MicVolume":{"code":3},"MusicL.Eq[3].Gain":{"code":999}})", 422},
        {"a group naming no field", "PATCH", "/api/v1/fields", R"({})", 400},
        {"recall of no stored mode", "POST", "/api/v1/recall", R"({"mode":22})", 422},
        {"no such route", "GET", "/api/v1/nothing", {}, 404},
        {"no such page", "GET", "/nothing.html", {}, 404},
    };
    for (const Case& c : cases) {
        const HttpResult r = Http(c.method, Url(QString::fromLatin1(c.path)), c.body);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_FALSE(r.json[QStringLiteral("error")].toString().isEmpty()) << c.name;
    }
    EXPECT_EQ(FieldCode(QStringLiteral("System.MicVolume")), before);
}

TEST_F(ServeApi, FieldsDescribeThemselves)
{
    HttpResult r = Http("GET", Url(QStringLiteral("/api/v1/fields?prefix=MusicL.Eq%5B3%5D.")));
    ASSERT_EQ(r.status, 200);
    const QJsonArray fields = r.json[QStringLiteral("fields")].toArray();
    ASSERT_FALSE(fields.isEmpty());
    for (const QJsonValue& f : fields)
        EXPECT_TRUE(f[QStringLiteral("path")].toString().startsWith(QLatin1String("MusicL.Eq[3]."))) << f[QStringLiteral("path")].toString().toStdString();
    r = Http("GET", Url(QStringLiteral("/api/v1/fields/MusicL.Eq%5B3%5D.Gain")));
    ASSERT_EQ(r.status, 200);
    for (const char* key : {"path", "code", "text", "unit", "min", "max", "step", "caption"})
        EXPECT_TRUE(r.json.contains(QLatin1String(key))) << key;
    EXPECT_EQ(r.json[QStringLiteral("max")].toInt(), 180);
    EXPECT_TRUE(r.json[QStringLiteral("caption")].toObject().contains(QStringLiteral("zh")));
    // A password is described, never shown.
    r = Http("GET", Url(QStringLiteral("/api/v1/fields/System.SystemPassword")));
    EXPECT_EQ(r.json[QStringLiteral("text")].toString(), QStringLiteral("****"));
    EXPECT_TRUE(r.json[QStringLiteral("code")].isNull());
    r = Http("GET", Url(QStringLiteral("/api/v1/state")));
    EXPECT_EQ(r.json[QStringLiteral("mode")][QStringLiteral("number")].toInt(), 1);
    EXPECT_TRUE(r.json[QStringLiteral("volumes")][QStringLiteral("music")].toObject().contains(QStringLiteral("muted")));
}

TEST_F(ServeApi, SilentProcessorGives504ThenOfflineGives503AndNothingIsQueued)
{
    EventsClient events(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(serve_->HttpPort()));
    ASSERT_TRUE(events.WaitOpen());
    const int before = FieldCode(QStringLiteral("System.MicVolume"));
    sim_->Signal(SIGSTOP);
    HttpResult r = Http("PUT", Url(QStringLiteral("/api/v1/fields/System.MicVolume")), Code(before + 1));
    EXPECT_EQ(r.status, 504);
    // The log line and the answer leave the service at about the same time; the line may
    // still be in the pipe when the answer is read.
    EXPECT_TRUE(WaitUntil([&] { return serve_->Err().contains(QStringLiteral("-> 504 the processor did not answer")); }))
        << serve_->Err().toStdString();
    EXPECT_TRUE(events.WaitFor([](const QJsonObject& m) {
        return m[QStringLiteral("type")] == QLatin1String("link") && !m[QStringLiteral("online")].toBool();
    }));
    r = Http("PUT", Url(QStringLiteral("/api/v1/fields/System.MicVolume")), Code(before + 2));
    EXPECT_EQ(r.status, 503);
    r = Http("POST", Url(QStringLiteral("/api/v1/recall")), R"({"mode":2})");
    EXPECT_EQ(r.status, 503);
    sim_->Signal(SIGCONT);
    ASSERT_TRUE(WaitOnline()) << serve_->Err().toStdString();
    // The unanswered frame may have reached the processor after all; the read-back shows
    // what it holds. The change refused off line never goes out.
    const int shown = FieldCode(QStringLiteral("System.MicVolume"));
    EXPECT_TRUE(shown == before || shown == before + 1) << shown;
    EXPECT_EQ(SimCodeAfterStop(QStringLiteral("System.MicVolume")), shown);
}

TEST_F(ServeApi, ProcessorVanishesAndComesBack)
{
    EventsClient events(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(serve_->HttpPort()));
    ASSERT_TRUE(events.WaitOpen());
    sim_->Vanish();
    ASSERT_TRUE(events.WaitFor([](const QJsonObject& m) {
        return m[QStringLiteral("type")] == QLatin1String("link") && !m[QStringLiteral("online")].toBool();
    }, 20000));
    EXPECT_EQ(Http("PUT", Url(QStringLiteral("/api/v1/fields/System.MicVolume")), Code(9)).status, 503);
    // Another processor on the same port, its mic volume set apart from the first one's.
    auto second = std::make_unique<Sim>();
    ASSERT_TRUE(QFile::remove(Port()));
    ASSERT_TRUE(QFile::link(second->Pty(), Port()));
    ASSERT_TRUE(events.WaitFor([](const QJsonObject& m) {
        return m[QStringLiteral("type")] == QLatin1String("link") && m[QStringLiteral("online")].toBool() &&
               m[QStringLiteral("state")] == QLatin1String("online");
    }, 20000)) << serve_->Err().toStdString();
    ASSERT_EQ(Http("PUT", Url(QStringLiteral("/api/v1/fields/System.MicVolume")), Code(11)).status, 200);
    serve_->Stop();
    EXPECT_EQ(SimCode(second->Pty(), QStringLiteral("System.MicVolume")), 11);
}

TEST_F(ServeApi, EverySetReachesEveryOtherClientWithItsSource)
{
    const QString ws = QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(serve_->HttpPort());
    EventsClient first(ws);
    EventsClient second(ws);
    ASSERT_TRUE(first.WaitOpen() && second.WaitOpen());
    // The watcher is netcat itself, fed one line and kept open.
    QProcess nc;
    nc.start(QStringLiteral("nc"), {serve_->ControlHost(), QString::number(serve_->ControlPort())});
    ASSERT_TRUE(nc.waitForStarted(5000));
    nc.write("watch System.\n");
    QByteArray watched;
    ASSERT_TRUE(WaitUntil([&] { return (watched += nc.readAllStandardOutput()).contains("ok watching System."); }));
    LineClient setter(serve_->ControlHost(), serve_->ControlPort());
    setter.Send(QStringLiteral("set System.MicVolume 17"));

    const auto sawMic = [](int code, const char* by) {
        return [code, by](const QJsonObject& m) {
            return m[QStringLiteral("type")] == QLatin1String("field") && m[QStringLiteral("path")] == QLatin1String("System.MicVolume") &&
                   m[QStringLiteral("code")].toInt() == code && m[QStringLiteral("by")] == QLatin1String(by);
        };
    };
    EXPECT_TRUE(first.WaitFor(sawMic(17, "control"), 1000));
    EXPECT_TRUE(second.WaitFor(sawMic(17, "control"), 1000));
    EXPECT_TRUE(WaitUntil([&] { return (watched += nc.readAllStandardOutput()).contains("= System.MicVolume 17 "); }, 1000));
    EXPECT_EQ(setter.Expect(QStringLiteral("ok ")), QStringLiteral("ok System.MicVolume 17 17"));

    ASSERT_EQ(Http("PUT", Url(QStringLiteral("/api/v1/fields/System.MicVolume")), Code(23)).status, 200);
    EXPECT_TRUE(first.WaitFor(sawMic(23, "api"), 1000));
    EXPECT_TRUE(WaitUntil([&] { return (watched += nc.readAllStandardOutput()).contains("= System.MicVolume 23 "); }, 1000));
    // A recall changes the image from the processor's side: told as read back.
    ASSERT_EQ(Http("POST", Url(QStringLiteral("/api/v1/recall")), R"({"mode":2})").status, 200);
    EXPECT_TRUE(second.WaitFor([](const QJsonObject& m) {
        return m[QStringLiteral("type")] == QLatin1String("field") && m[QStringLiteral("by")] == QLatin1String("readback");
    }));
    nc.write("quit\n");
    nc.closeWriteChannel();
    EXPECT_TRUE(nc.waitForFinished(5000));
}

TEST_F(ServeApi, MetersWhenAskedAtMostTenASecond)
{
    EventsClient events(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(serve_->HttpPort()));
    ASSERT_TRUE(events.WaitOpen());
    events.Send({{QStringLiteral("type"), QStringLiteral("subscribe")}, {QStringLiteral("meters"), true}});
    QJsonObject m;
    ASSERT_TRUE(events.WaitFor([](const QJsonObject& o) { return o[QStringLiteral("type")] == QLatin1String("meters"); }, 5000, &m));
    EXPECT_EQ(m[QStringLiteral("values")].toArray().size(), 24);
    const QDeadlineTimer window(1000);
    const auto count = [&] {
        return std::count_if(events.Messages().begin(), events.Messages().end(),
                             [](const QJsonObject& o) { return o[QStringLiteral("type")] == QLatin1String("meters"); });
    };
    const auto first = count();
    WaitUntil([&] { return window.hasExpired(); }, 2000);
    EXPECT_LE(count() - first, 11);
}

TEST_F(ServeApi, SurvivesClientsThatLeaveAndFloods)
{
    // A PUT whose client is gone before the answer.
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), serve_->HttpPort());
        ASSERT_TRUE(WaitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
        s.write("PUT /api/v1/fields/System.MicVolume HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                "Content-Length: 11\r\n\r\n{\"code\":19}");
        s.flush();
        s.abort();
    }
    {
        LineClient line(serve_->ControlHost(), serve_->ControlPort());
        line.Send(QStringLiteral("set System.MicVolume 18"));
        line.Socket().flush();
        line.Socket().abort();
    }
    // 200 connections at once, some with half a request, all dropped.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), i % 2 ? serve_->HttpPort() : serve_->ControlPort());
        sockets.push_back(std::move(s));
    }
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(sockets.begin(), sockets.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    }));
    for (std::size_t i = 0; i < sockets.size(); ++i)
        sockets[i]->write(i % 2 ? "GET /api/v1/sta" : "get System.Mic");
    for (auto& s : sockets)
        s->flush();
    sockets.clear();
    const HttpResult r = Http("PUT", Url(QStringLiteral("/api/v1/fields/System.MicVolume")), Code(20));
    EXPECT_EQ(r.status, 200);
    LineClient line(serve_->ControlHost(), serve_->ControlPort());
    line.Send(QStringLiteral("get System.MicVolume"));
    EXPECT_EQ(line.Expect(QStringLiteral("ok")), QStringLiteral("ok System.MicVolume 20 20"));
    line.Send(QStringLiteral("frobnicate"));
    EXPECT_TRUE(line.Expect(QStringLiteral("err")).startsWith(QLatin1String("err 400 unknown command")));
    line.Send(QString(2000, QLatin1Char('x')));
    EXPECT_EQ(line.Expect(QStringLiteral("err")), QStringLiteral("err 413 line too long"));
}

} // namespace
} // namespace kelvo::servetest
