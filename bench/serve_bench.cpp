// The room's service under watch: 50 WebSocket clients follow the events while one client
// PUTs a header volume, all against the simulated processor in this process. Measured per
// PUT: from the PUT to the processor's frame on the line, from the PUT to the last client's
// event, and from the frame's acknowledgement to the 200; the floor is the protocol's own
// one-frame time (frame written to its acknowledgement) in the same run. Events leave when
// the service's image takes the change, before the frame is acknowledged, so the last
// client's event is timed from the PUT.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "BenchTimes.h"
#include "model/Frames.h"
#include "serve/Access.h"
#include "serve/DemoProcessor.h"
#include "serve/EventsHub.h"
#include "serve/HttpApi.h"
#include "serve/HttpFront.h"
#include "serve/ServiceHub.h"

using namespace kelvo::serve;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWatchers = 50;

struct Samples {
    std::vector<double> toFrame, toLastEvent, ackToAnswer, oneFrame;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

bool Spin(const std::function<bool()>& done, int ms = 10000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

Samples g_samples;

void BM_ServePutWatched(benchmark::State& state)
{
    DemoProcessor demo;
    QString port, error;
    if (!demo.Start(port, error))
        return state.SkipWithError(error.toStdString().c_str());
    HubOptions options;
    options.link.comPorts = [port] { return std::vector<QString>{port}; };
    options.link.bridges = [] { return std::vector<QString>{}; };
    ServiceHub hub(std::move(options));
    // The link's own view of the line: when a header-volume frame went out, when its
    // acknowledgement (7 bytes) was in.
    std::mutex m;
    Clock::time_point frameAt{}, ackAt{};
    std::size_t sinceFrame = 0;
    bool watching = false;
    hub.SetFrameTap([&](bool outgoing, const std::uint8_t* bytes, std::size_t n) {
        std::lock_guard lock(m);
        if (outgoing) {
            watching = n > 4 && bytes[4] == kelvo::code::HeaderVolume;
            if (watching) {
                frameAt = Clock::now();
                sinceFrame = 0;
            }
        } else if (watching && (sinceFrame += n) >= 7) {
            ackAt = Clock::now();
            watching = false;
        }
    });
    Gate gate(std::nullopt);
    HttpApi api(hub, gate, false);
    HttpFront front([&api](const HttpRequest& r, std::shared_ptr<HttpReply> reply) { api.Handle(r, reply); });
    EventsHub events(hub, gate, false);
    QObject::connect(&front, &HttpFront::webSocket, &events, &EventsHub::Accept);
    const quint16 httpPort = front.Listen(QHostAddress::LocalHost, 0);
    hub.Start();
    if (!Spin([&] { return hub.Online(); }, 20000))
        return state.SkipWithError("the simulated processor did not come on line");

    std::vector<std::unique_ptr<QWebSocket>> watchers;
    std::atomic<int> seen{0};
    int wanted = -1;
    Clock::time_point lastEventAt{};
    for (int i = 0; i < kWatchers; ++i) {
        auto ws = std::make_unique<QWebSocket>();
        QObject::connect(ws.get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value(QStringLiteral("path")) == QLatin1String("System.MicVolume") && o.value(QStringLiteral("code")).toInt() == wanted &&
                ++seen == kWatchers)
                lastEventAt = Clock::now();
        });
        ws->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(httpPort)));
        watchers.push_back(std::move(ws));
    }
    if (!Spin([&] {
            return std::all_of(watchers.begin(), watchers.end(), [](const auto& w) { return w->state() == QAbstractSocket::ConnectedState; });
        }))
        return state.SkipWithError("the watchers did not connect");

    QNetworkAccessManager nam;
    int code = 10;
    for (auto _ : state) {
        code = code == 10 ? 11 : 10;
        wanted = code;
        seen = 0;
        {
            std::lock_guard lock(m);
            frameAt = ackAt = {};
        }
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/fields/System.MicVolume").arg(httpPort)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const auto putAt = Clock::now();
        QNetworkReply* reply = nam.put(request, QByteArray("{\"code\":") + QByteArray::number(code) + '}');
        const bool done = Spin([&] { return reply->isFinished() && seen == kWatchers; });
        const auto answeredAt = Clock::now();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        if (!done || status != 200) {
            state.SkipWithError("a PUT was not answered with 200 and seen by every watcher");
            break;
        }
        std::lock_guard lock(m);
        const auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
        g_samples.toFrame.push_back(us(frameAt - putAt));
        g_samples.toLastEvent.push_back(us(lastEventAt - putAt));
        g_samples.ackToAnswer.push_back(us(answeredAt - ackAt));
        g_samples.oneFrame.push_back(us(ackAt - frameAt));
        state.SetIterationTime(std::chrono::duration<double>(answeredAt - putAt).count());
    }
}
BENCHMARK(BM_ServePutWatched)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    const Samples& s = g_samples;
    const double floor = Percentile(s.oneFrame, 0.5);
    std::printf("serve: %zu PUTs, %d watchers; one-frame time (floor) median %.0f us\n", s.toFrame.size(), kWatchers, floor);
    const auto line = [&](const char* what, const std::vector<double>& v) {
        std::printf("serve: %-34s median %8.0f us  p99 %8.0f us\n", what, Percentile(v, 0.5), Percentile(v, 0.99));
    };
    line("PUT -> the processor's frame", s.toFrame);
    line("PUT -> the last watcher's event", s.toLastEvent);
    line("acknowledgement -> the 200", s.ackToAnswer);
    if (floor > 0) {
        // Goal: a PUT waits for at most the frame on the line and the worker's turn pause
        // (20 ms) before its own frame goes: a few frame times.
        const double r = Percentile(s.toFrame, 0.5) / floor;
        std::printf("ratio serve PUT to frame/one frame: measured=%.1fns baseline=%.1fns ratio=%.4f goal<=10 %s\n",
                    Percentile(s.toFrame, 0.5) * 1000, floor * 1000, r, r <= 10 ? "met" : "missed");
        const double e = Percentile(s.toLastEvent, 0.99) / floor;
        std::printf("ratio serve PUT to 50th event p99/one frame: measured=%.1fns baseline=%.1fns ratio=%.4f goal<=5 %s\n",
                    Percentile(s.toLastEvent, 0.99) * 1000, floor * 1000, e, e <= 5 ? "met" : "missed");
    }
    return 0;
}
