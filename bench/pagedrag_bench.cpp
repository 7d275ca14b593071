// What a user waits for on one step of a curve drag, measured through the platform: the
// microphone page shown on a private X server (Xvfb), the pointer moved and pressed by a
// second X client through XTest, and each step timed from the motion sent to the server's
// notice (XDamage) that the plot's pixels on screen changed. At device pixel ratio 1 and 2
// (QT_SCALE_FACTOR=2), each in a child process on the same server.
//
// Per ratio it prints: the step time as a part of a 60 Hz frame (goals 0.5 ms and 1 ms),
// the pixels a step repaints against the plot's (at most a quarter), and the paints a
// second while the pointer moves at 1000 Hz against 70 (the last position drawn and
// sent). A press that does not grab the band is "not measured" and fails the run. Last, the
// same harness times a plain widget repainting as many pixels: the platform's own share.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "ui/eq/CFStatic.h"
#include "ui/pages/Mic_Dlg.h"

#include "BenchTimes.h"
#include "DragFloor.h"
#include "XDriver.h"

using namespace kelvo;

namespace {

constexpr double kFrameBudgetNs = 1.0e9 / 60.0;
constexpr int kBand = 4; // band 5 of microphone 1
constexpr double kMaxPaintsPerSecond = 70.0;

struct NoHost : PageHost {
    bool IsLinkOpen() const override { return false; }
    void RequestBulk(int, std::uint8_t) override {}
    void StartProgress() override {}
    void UpdateLinkStatus(int) override {}
    void RefreshCurrentPage() override {}
    void ClampMusicVolume() override {}
    void ClampMicVolume() override {}
    void ClampEffectVolume() override {}
    int ImportMode() override { return 0; }
    int ExportMode() override { return 0; }
    int ImportAll() override { return 0; }
    int ExportAll() override { return 0; }
};

// Ten busy bands and both crossovers on microphone 1.
void BusyMic(ParamImage& img)
{
    MicChannel& m = img.Mic1;
    for (int i = 0; i < 10; ++i) {
        m.Eq[i].Type = static_cast<u8>(1 + i % 3);
        m.Eq[i].Gain = static_cast<u8>(60 + (i * 37) % 120);
        m.Eq[i].Q = static_cast<u8>(8 + (i * 11) % 40);
    }
    m.Hpf.Type = 9;
    m.Hpf.Freq = 40;
    m.Lpf.Type = 12;
    m.Lpf.Freq = 330;
}

qint64 Area(const QRegion& r)
{
    qint64 a = 0;
    for (const QRect& x : r)
        a += qint64(x.width()) * x.height();
    return a;
}

// Where a step's time goes inside the console: when the view's move was handled, when the
// window's update began and ended (painting and handing the pixels to the server), on the
// step's clock. What is left after the update is the server's copy and its notice.
struct StepMarks {
    const QElapsedTimer* clock = nullptr;
    QObject* view = nullptr;
    QObject* window = nullptr;
    QObject* windowHandle = nullptr;
    qint64 moveDoneNs = -1;
    qint64 updateStartNs = -1;
    qint64 updateDoneNs = -1;
    qint64 paintNs = 0; // inside the view's paint events
    qint64 otherPaintNs = 0; // inside the paint events of the page's other widgets
    int otherPaints = 0;
    void Reset()
    {
        moveDoneNs = updateStartNs = updateDoneNs = -1;
        paintNs = otherPaintNs = 0;
        otherPaints = 0;
    }
};

class TimedApp : public QApplication {
public:
    using QApplication::QApplication;
    StepMarks marks;
    bool notify(QObject* o, QEvent* e) override
    {
        if (marks.clock && e->type() == QEvent::Paint && o != marks.view) {
            // What else the window's update paints in the step (the band's readouts).
            const qint64 start = marks.clock->nsecsElapsed();
            const bool r = QApplication::notify(o, e);
            marks.otherPaintNs += marks.clock->nsecsElapsed() - start;
            ++marks.otherPaints;
            return r;
        }
        if (!marks.clock || (o != marks.view && o != marks.window && o != marks.windowHandle))
            return QApplication::notify(o, e);
        const QEvent::Type type = e->type();
        const bool toView = o == marks.view;
        const bool update = !toView && type == QEvent::UpdateRequest; // to either, by platform
        const qint64 start = marks.clock->nsecsElapsed();
        if (update && marks.updateStartNs < 0)
            marks.updateStartNs = start;
        const bool r = QApplication::notify(o, e);
        const qint64 end = marks.clock->nsecsElapsed();
        if (toView && type == QEvent::MouseMove && marks.moveDoneNs < 0)
            marks.moveDoneNs = end;
        if (toView && type == QEvent::Paint)
            marks.paintNs += end - start;
        if (update && marks.updateDoneNs < 0)
            marks.updateDoneNs = end;
        return r;
    }
};

// The view's paints and the pixels they covered (logical pixels).
struct PaintTally : QObject {
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            pixels += Area(static_cast<QPaintEvent*>(e)->region().intersected(plot));
            if (clock && paintSeenNs < 0)
                paintSeenNs = clock->nsecsElapsed();
        } else if (e->type() == QEvent::MouseMove && clock && moveSeenNs < 0) {
            moveSeenNs = clock->nsecsElapsed();
        }
        return false;
    }
    const QElapsedTimer* clock = nullptr;
    qint64 moveSeenNs = -1; // when the view got the step's move, on clock
    qint64 paintSeenNs = -1; // and when its paint began
    QRect plot;
    qint64 paints = 0;
    qint64 pixels = 0;
};

struct Harness {
    DeviceState st;
    UiState ui;
    NoHost host;
    std::unique_ptr<CMicDlg> page;
    CFStatic* view = nullptr;
    CFilter* band = nullptr;
    bench::XDriver x;
    PaintTally tally;
    QPoint grab;     // view coordinates of the press
    QRect plotOnScreen; // window coordinates, device pixels
    qreal dpr = 1.0;
    QElapsedTimer sinceStep;
    int wander = 0;
    StepMarks* marks = nullptr;
    // Sums over the steps of each mark of the timeline, for the breakdown.
    struct Timeline {
        double moveSeen = 0, moveDone = 0, updateStart = 0, paintBegin = 0, paint = 0, updateDone = 0, damage = 0;
        double otherPaint = 0, otherPaints = 0;
        int steps = 0;
    } timeline;
    bool failed = false;
    std::string why;

    std::unique_ptr<QSocketNotifier> xWakes;
    QTimer tick; // a safety net only: the sockets wake the loop

    // Sleeps in the event loop (the console's own X socket and ours wake it) until done.
    template <typename Pred>
    bool WaitFor(Pred done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            if (x.Queued())
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            else
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    QPoint Native(QPoint viewPoint) const
    {
        return (QPointF(view->mapToGlobal(viewPoint)) * dpr).toPoint();
    }

    bool Setup()
    {
        ResetImage(st);
        BusyMic(st.Image);
        ui.FullMode = 1;
        page = std::make_unique<CMicDlg>(st, ui, host, nullptr);
        page->resize(1251, 628);
        page->move(0, 0);
        page->ApplyLanguage();
        page->ApplyMode();
        page->LoadFromImage();
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get())) {
            why = "the page was never shown";
            return false;
        }
        if (!x.Open(why))
            return false;
        x.Watch(page->winId());
        xWakes = std::make_unique<QSocketNotifier>(x.Fd(), QSocketNotifier::Read);
        QObject::connect(xWakes.get(), &QSocketNotifier::activated, [] {});
        tick.setInterval(5);
        tick.start();
        dpr = page->devicePixelRatioF();
        view = page->CurveView();
        band = view->BandSet()->GetAt(kBand);
        const QRect plot = view->PlotRect();
        tally.plot = plot;
        view->installEventFilter(&tally);
        marks->view = view;
        marks->window = page.get();
        marks->windowHandle = page->windowHandle();
        const QRect inWindow(view->mapTo(page.get(), plot.topLeft()), plot.size());
        plotOnScreen = QRect((QPointF(inWindow.topLeft()) * dpr).toPoint(), (QSizeF(inWindow.size()) * dpr).toSize());
        return Press();
    }

    // Hovers the band's marker and presses on it; false when the band is not grabbed.
    bool Press()
    {
        grab = band->MarkerCentre();
        const QPoint at = Native(grab);
        // The server keeps the pointer where the run before left it, and a window mapped under
        // it may take no motion until the pointer moves after the map: so it comes from a
        // pixel away, the first move handled before the second.
        x.Move(at.x() - 1, at.y() - 1);
        x.Sync();
        QCoreApplication::processEvents();
        x.Move(at.x(), at.y());
        if (!WaitFor([&] { return view->CurrentBand() == band; }, 3000)) {
            why = "the pointer never reached band 5's marker";
            return false;
        }
        x.Button(true);
        if (!WaitFor([&] { return band->leftDrag; }, 3000)) {
            why = "the press did not grab band 5";
            return false;
        }
        sinceStep.start();
        return true;
    }

    bool Release()
    {
        x.Button(false);
        return WaitFor([&] { return !band->leftDrag && !view->MovePending(); }, 3000);
    }

    // Somewhere near the press, a different place each call, so every step moves the band.
    QPoint Next()
    {
        wander = (wander + 1) % 64;
        return grab + QPoint((wander % 16) * 3 - 24, (wander / 16) * 5 - 8);
    }

    // One step as a user at display rate makes it: a frame after the last, the motion, then
    // the server's notice of the plot's pixels. Nanoseconds, or -1 without a notice.
    double Step(QPoint to)
    {
        const qint64 gap = view->FrameIntervalNs() + 500000;
        WaitFor([&] { return sinceStep.nsecsElapsed() >= gap; }, 1000);
        x.Sync();
        x.TakeDamage(plotOnScreen.x(), plotOnScreen.y(), plotOnScreen.width(), plotOnScreen.height());
        const QPoint at = Native(to);
        QElapsedTimer t;
        t.start();
        tally.clock = &t;
        tally.moveSeenNs = -1;
        tally.paintSeenNs = -1;
        marks->Reset();
        marks->clock = &t;
        x.Move(at.x(), at.y());
        const bool drawn = WaitFor(
            [&] { return x.TakeDamage(plotOnScreen.x(), plotOnScreen.y(), plotOnScreen.width(), plotOnScreen.height()); },
            2000);
        const double ns = double(t.nsecsElapsed());
        tally.clock = nullptr;
        marks->clock = nullptr;
        if (drawn && tally.moveSeenNs >= 0 && tally.paintSeenNs >= 0 && marks->updateDoneNs >= 0) {
            Timeline& l = timeline;
            l.moveSeen += double(tally.moveSeenNs);
            l.moveDone += double(marks->moveDoneNs);
            l.updateStart += double(marks->updateStartNs);
            l.paintBegin += double(tally.paintSeenNs);
            l.paint += double(marks->paintNs);
            l.otherPaint += double(marks->otherPaintNs);
            l.otherPaints += marks->otherPaints;
            l.updateDone += double(marks->updateDoneNs);
            l.damage += ns;
            ++l.steps;
        }
        sinceStep.start();
        return drawn ? ns : -1.0;
    }
};

Harness& H()
{
    static Harness h;
    return h;
}

qint64 g_stepPixels = 0;
qint64 g_steps = 0;

void BM_RealDragStep(benchmark::State& state)
{
    Harness& h = H();
    for (auto _ : state) {
        const qint64 before = h.tally.pixels;
        const double ns = h.Step(h.Next());
        if (ns < 0) {
            h.failed = true;
            h.why = "a move brought no screen update of the plot";
            state.SkipWithError("no screen update");
            break;
        }
        state.SetIterationTime(ns / 1e9);
        g_stepPixels += h.tally.pixels - before;
        ++g_steps;
    }
}

struct RateRun {
    double paintsPerSecond = 0;
    bool finalDrawn = false;
};

// The pointer moved every millisecond for a while, then let go: paints a second, and
// whether the band ends where the last move put it, drawn so.
RateRun MoveAt1000Hz(Harness& h, int ms)
{
    RateRun run;
    // A fresh press: the drag's travel counts from here.
    if (h.band->leftDrag && !h.Release())
        return run;
    if (!h.Press())
        return run;
    // The codes a drag from this press to the last point gives, on a second set.
    DeviceState twinState;
    ResetImage(twinState);
    std::memcpy(&twinState.Image, &h.st.Image, sizeof twinState.Image);
    EqBandSets twinSets(twinState);
    CFilter& twin = *twinSets.Set(2).GetAt(kBand);
    twin.SetPlotRect(h.view->PlotRect());
    twin.BeginDrag(h.grab);

    const qint64 paints = h.tally.paints;
    QElapsedTimer t;
    t.start();
    QPoint last = h.grab;
    for (int i = 1; i <= ms; ++i) {
        last = h.Next();
        const QPoint at = h.Native(last);
        h.x.Move(at.x(), at.y());
        while (t.nsecsElapsed() < qint64(i) * 1000000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    run.paintsPerSecond = double(h.tally.paints - paints) / seconds;
    twin.DragTo(last);

    h.x.Sync();
    const bool released = h.Release();
    const QRect p = h.plotOnScreen;
    h.WaitFor([&] { return h.x.TakeDamage(p.x(), p.y(), p.width(), p.height()); }, 500);
    QCoreApplication::processEvents();
    const bool codes = h.band->Band()->Freq == twin.Band()->Freq && h.band->Band()->Gain == twin.Band()->Gain;
    const QImage painted = h.view->PlotImage().copy();
    const bool drawn = painted == h.view->RenderPlot();
    run.finalDrawn = released && codes && drawn;
    if (!run.finalDrawn)
        std::fprintf(stderr, "pagedrag_bench: final position %s%s%s\n", released ? "" : "not released; ",
                     codes ? "" : "not applied; ", drawn ? "" : "not drawn");
    return run;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Brief when scripts/test asks for a short minimum time.
bool BriefRun(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 && std::atof(argv[i] + 21) < 0.1)
            return true;
    return false;
}

int RunChild(int argc, char** argv)
{
    const bool brief = BriefRun(argc, argv);
    const QByteArray scale = qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") ? QByteArray("1") : qgetenv("QT_SCALE_FACTOR");
    TimedApp app(argc, argv);
    const std::string tag = " x" + scale.toStdString();
    const std::string stepLabel = "X drag step" + tag + " / 60 Hz frame";
    const std::string pixelLabel = "X drag repainted pixels per step" + tag + " / plot";
    const std::string rateLabel = "X drag paints per s at 1000 Hz moves" + tag + " / 70";
    Harness& h = H();
    h.marks = &app.marks;
    if (!h.Setup()) {
        for (const std::string& l : {stepLabel, pixelLabel, rateLabel})
            std::printf("ratio %s: not measured (%s)\n", l.c_str(), h.why.c_str());
        std::fflush(stdout);
        h.page.reset();
        return 1;
    }
    const int steps = brief ? 40 : 200;
    const std::string runName = "BM_RealDragStep/iterations:" + std::to_string(steps) + "/manual_time";
    benchmark::RegisterBenchmark("BM_RealDragStep", BM_RealDragStep)
        ->Iterations(steps)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    if (h.failed) {
        for (const std::string& l : {stepLabel, pixelLabel, rateLabel})
            std::printf("ratio %s: not measured (%s)\n", l.c_str(), h.why.c_str());
        std::fflush(stdout);
        h.page.reset();
        return 1;
    }
    const double goalMs = scale == "2" ? 1.0 : 0.5;
    kelvo::bench::PrintBudget(times, stepLabel.c_str(), runName, kFrameBudgetNs, goalMs * 1e6 / kFrameBudgetNs);
    if (const Harness::Timeline& l = h.timeline; l.steps > 0) {
        const double n = l.steps * 1000.0;
        std::fprintf(stderr,
                     "pagedrag_bench x%s: a step's timeline in us, mean of %d: move at the view %.0f, handled %.0f; "
                     "window update begins %.0f, view paint begins %.0f (paints take %.0f), update ends %.0f; "
                     "server's damage notice %.0f; other widgets' paints %.1f a step taking %.0f\n",
                     scale.constData(), l.steps, l.moveSeen / n, l.moveDone / n, l.updateStart / n, l.paintBegin / n,
                     l.paint / n, l.updateDone / n, l.damage / n, l.otherPaints / l.steps, l.otherPaint / n);
    }
    const QRect plot = h.view->PlotRect();
    kelvo::bench::PrintFigure(pixelLabel.c_str(), double(g_stepPixels) / double(std::max<qint64>(g_steps, 1)),
                              double(plot.width()) * plot.height(), 0.25);

    std::vector<double> rates;
    bool allDrawn = true;
    for (int r = 0; r < (brief ? 1 : 5); ++r) {
        const RateRun run = MoveAt1000Hz(h, brief ? 300 : 1000);
        rates.push_back(run.paintsPerSecond);
        allDrawn = allDrawn && run.finalDrawn;
    }
    if (rates.empty() || !h.why.empty()) {
        std::printf("ratio %s: not measured (%s)\n", rateLabel.c_str(), h.why.c_str());
        std::fflush(stdout);
        h.page.reset();
        return 1;
    }
    // A lost final position counts as missed whatever the rate.
    const double paints = Median(rates);
    kelvo::bench::PrintFigure(rateLabel.c_str(), allDrawn ? paints : 1e9, kMaxPaintsPerSecond, 1.0);
    std::fflush(stdout);
    h.Release();

    // The same harness over a plain widget repainting as many pixels: what of the step is the
    // platform's on this machine, whatever the console does.
    const QRect inWindow(h.view->mapTo(h.page.get(), plot.topLeft()), plot.size());
    const kelvo::bench::FloorSetup floor{h.page->size(), inWindow,
                                         g_stepPixels / std::max<qint64>(g_steps, 1),
                                         h.view->FrameIntervalNs() + 500000, steps};
    h.page->hide();
    std::string why;
    const double floorNs = kelvo::bench::FloorStepNs(floor, why);
    const auto stepNs = times.Ns(runName);
    if (floorNs > 0 && stepNs)
        std::printf("pagedrag_bench x%s: the platform's own step (a plain widget repainting as many pixels, the same "
                    "harness) %.0f us; the console's step %.0f us, %.0f us above it\n",
                    scale.constData(), floorNs / 1000, *stepNs / 1000, (*stepNs - floorNs) / 1000);
    else
        std::printf("pagedrag_bench x%s: the platform's own step could not be timed (%s)\n", scale.constData(),
                    why.c_str());
    std::fflush(stdout);
    h.page.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("KELVO_PAGEDRAG_CHILD"))
        return RunChild(argc, argv);

    // A server of our own: no window manager, no other clients, a known screen.
    kelvo::bench::PrivateX server;
    std::string error;
    if (!server.Start(2600, 1400, error)) {
        std::printf("ratio X drag step / 60 Hz frame: not measured (%s)\n", error.c_str());
        return 1;
    }
    int status = 0;
    for (const char* scale : {"1", "2"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.Display()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        env.insert(QStringLiteral("KELVO_PAGEDRAG_CHILD"), QStringLiteral("1"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args;
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        std::fflush(stdout);
        child.start(QString::fromLocal8Bit(argv[0]), args);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            status = 1;
    }
    server.Stop();
    return status;
}
