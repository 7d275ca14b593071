// The venue on one MQTT broker: 32 room services (kelvo-serve --demo, each with its own
// simulated processor) on one mosquitto on loopback. Timed per room: from a set published
// on kelvo/<room>/set/System.MicVolume to both the room's acknowledged frame (the service
// logs a change's outcome only once the processor acknowledged it) and the new value back
// on kelvo/<room>/state. An iteration sets every room at once and lasts until the last room
// is through; the ratio is that time over the same round trip with one room set alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BenchTimes.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRooms = 32;
const QString kServe = QStringLiteral(KELVO_BINARY_DIR "/src/serve/kelvo-serve");

QString Tool(const char* name)
{
    QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
    return p.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin")}) : p;
}

bool Spin(const std::function<bool()>& done, int ms = 20000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct Room {
    QString name;
    std::unique_ptr<QProcess> serve;  // its stderr carries the acknowledged outcome
    std::unique_ptr<QProcess> pub;    // mosquitto_pub -l on the room's set topic
    QByteArray err;
    Clock::time_point setAt{}, ackAt{}, stateAt{};
    int wanted = -1;
    bool connected = false;
};

// The broker, the rooms and one subscriber to every room's state, made once for the run.
class Venue {
public:
    bool Up(std::string& why)
    {
        if (ready_)
            return true;
        if (!dir_.isValid() || Tool("mosquitto").isEmpty() || Tool("mosquitto_pub").isEmpty()) {
            why = "needs mosquitto, mosquitto_pub and mosquitto_sub";
            return false;
        }
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port_ = probe.serverPort();
        }
        QFile conf(dir_.filePath(QStringLiteral("mosquitto.conf")));
        conf.open(QIODevice::WriteOnly);
        conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\nmax_queued_messages 10000\n")
                       .arg(port_)
                       .toUtf8());
        conf.close();
        broker_.start(Tool("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        if (!Spin([&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port_);
                return s.waitForConnected(100);
            })) {
            why = "mosquitto did not listen";
            return false;
        }
        const QStringList at{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_)};
        states_.start(Tool("mosquitto_sub"), at + QStringList{QStringLiteral("-v"), QStringLiteral("-t"), QStringLiteral("kelvo/+/state")});
        QObject::connect(&states_, &QProcess::readyReadStandardOutput, [this] { ReadStates(); });
        for (int i = 0; i < kRooms; ++i) {
            auto r = std::make_unique<Room>();
            r->name = QStringLiteral("room%1").arg(i, 2, 10, QLatin1Char('0'));
            r->serve = std::make_unique<QProcess>();
            Room* raw = r.get();
            QObject::connect(r->serve.get(), &QProcess::readyReadStandardError, [raw] { ReadLog(*raw); });
            r->serve->start(kServe, {QStringLiteral("--demo"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                     QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1").arg(port_),
                                     QStringLiteral("--room"), r->name});
            r->pub = std::make_unique<QProcess>();
            r->pub->start(Tool("mosquitto_pub"),
                          at + QStringList{QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("-t"),
                                           QStringLiteral("kelvo/%1/set/System.MicVolume").arg(r->name)});
            rooms_.push_back(std::move(r));
        }
        // Every room's processor answers and its state is on the broker.
        if (!Spin([&] {
                for (const auto& r : rooms_)
                    if (!r->connected || !linked_.contains(r->name))
                        return false;
                return true;
            }, 60000)) {
            why = "the rooms did not come on line";
            return false;
        }
        ready_ = true;
        return true;
    }

    ~Venue()
    {
        for (auto& r : rooms_) {
            r->pub->kill();
            r->serve->terminate();
        }
        for (auto& r : rooms_) {
            r->pub->waitForFinished(5000);
            if (!r->serve->waitForFinished(10000))
                r->serve->kill();
        }
        states_.kill();
        states_.waitForFinished(5000);
        broker_.terminate();
        broker_.waitForFinished(5000);
    }

    // Sets the first n rooms to code at once; the time until the last of them is through.
    bool SetRooms(int n, int code, std::vector<double>& perRoomUs, Clock::duration& all)
    {
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i) {
            Room& r = *rooms_[static_cast<std::size_t>(i)];
            r.wanted = code;
            r.ackAt = r.stateAt = {};
            r.setAt = Clock::now();
            r.pub->write(QByteArray::number(code) + '\n');
        }
        const bool done = Spin([&] {
            for (int i = 0; i < n; ++i)
                if (rooms_[static_cast<std::size_t>(i)]->ackAt == Clock::time_point{} ||
                    rooms_[static_cast<std::size_t>(i)]->stateAt == Clock::time_point{})
                    return false;
            return true;
        });
        if (!done)
            return false;
        Clock::time_point last = start;
        for (int i = 0; i < n; ++i) {
            const Room& r = *rooms_[static_cast<std::size_t>(i)];
            const Clock::time_point through = std::max(r.ackAt, r.stateAt);
            last = std::max(last, through);
            perRoomUs.push_back(std::chrono::duration<double, std::micro>(through - r.setAt).count());
        }
        all = last - start;
        return true;
    }

private:
    static void ReadLog(Room& r)
    {
        r.err += r.serve->readAllStandardError();
        qsizetype end;
        while ((end = r.err.indexOf('\n')) >= 0) {
            const QByteArray line = r.err.left(end);
            if (r.wanted >= 0 && line.contains("via mqtt: set System.MicVolume=" + QByteArray::number(r.wanted) + " -> 200"))
                r.ackAt = Clock::now();
            if (line.contains("MQTT broker connected"))
                r.connected = true;
            r.err.remove(0, end + 1);
        }
    }
    void ReadStates()
    {
        while (states_.canReadLine()) {
            const QByteArray line = states_.readLine().trimmed();
            const qsizetype space = line.indexOf(' ');
            const QString room = QString::fromLatin1(line.left(space)).section(QLatin1Char('/'), 1, 1);
            const QJsonObject state = QJsonDocument::fromJson(line.mid(space + 1)).object();
            if (state[QStringLiteral("link")].toBool())
                linked_.insert(room);
            const int code = state[QStringLiteral("volumes")][QStringLiteral("System.MicVolume")][QStringLiteral("code")].toInt(-1);
            for (auto& r : rooms_)
                if (r->name == room && r->wanted == code && r->stateAt == Clock::time_point{})
                    r->stateAt = Clock::now();
        }
    }

    QTemporaryDir dir_;
    quint16 port_ = 0;
    QProcess broker_;
    QProcess states_;
    std::vector<std::unique_ptr<Room>> rooms_;
    QSet<QString> linked_;
    bool ready_ = false;
};

Venue* g_venue = nullptr;
std::vector<double> g_perRoom[2]; // [0]: one room alone, [1]: all rooms at once

void BM_MqttSetToState(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string why;
    if (!g_venue->Up(why))
        return state.SkipWithError(why.c_str());
    int code = 10;
    for (auto _ : state) {
        code = code == 10 ? 11 : 10;
        Clock::duration all{};
        if (!g_venue->SetRooms(n, code, g_perRoom[n == 1 ? 0 : 1], all))
            return state.SkipWithError("a room's set was not acknowledged or not seen on its state");
        state.SetIterationTime(std::chrono::duration<double>(all).count());
    }
}
BENCHMARK(BM_MqttSetToState)->Arg(1)->Arg(kRooms)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kelvo::bench::TimeRecorder times;
    Venue venue;
    g_venue = &venue;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("mqtt: %d rooms on one broker; set -> acknowledged and back on state, per room: alone median %.0f us, "
                "all at once median %.0f us\n",
                kRooms, Median(g_perRoom[0]), Median(g_perRoom[1]));
    // Goal: the venue's rooms share a broker without queueing behind each other: setting
    // all of them at once takes at most twice one room's round trip.
    kelvo::bench::PrintRatio(times, "mqtt 32 rooms at once/1 room", "BM_MqttSetToState/32/iterations:20/manual_time",
                             "BM_MqttSetToState/1/iterations:20/manual_time", kelvo::bench::Goal::AtMost, 2.0);
    return 0;
}
