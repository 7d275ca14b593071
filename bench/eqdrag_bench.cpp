// The model figure of one drag step on the largest band set (20 bands and two crossovers)
// in a curve view of page size, with no window shown (pagedrag_bench measures the real
// step on screen): what the view does for a move (the drag, the band's new curve, the sum,
// the region the step changed) and the repaint of that region alone through the window's
// backing store, on the offscreen platform. Reported against the 60 Hz frame budget and against clearing the whole
// plot image once, both measured in this run; the whole plot's render is shown beside it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>
#include <string>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"

#include "BenchTimes.h"

using namespace kelvo;

namespace {

constexpr double kFrameBudgetNs = 1.0e9 / 60.0;

struct Scene {
    Scene()
    {
        ResetImage(st);
        sets = std::make_unique<EqBandSets>(st);
        CKTVEQ& mic = sets->Set(2);
        for (int i = 0; i < 20; ++i) {
            CFilter* f = mic.GetAt(i);
            f->SetType(1 + i % 3);
            f->SetGainCode(60 + (i * 37) % 120);
            f->SetQCode(8 + (i * 11) % 40);
        }
        mic.GetHighPass()->SetCrossoverType(9);
        mic.GetHighPass()->SetCrossoverFreqCode(40);
        mic.GetLowPass()->SetCrossoverType(12);
        mic.GetLowPass()->SetCrossoverFreqCode(330);
        view = std::make_unique<CFStatic>(*sets);
        view->resize(du::Size(706, 167));
        view->InitPlot();
        view->LayoutSets(2);
        view->SelectView(2);
        band = mic.GetAt(9);
        band->BeginDrag(band->MarkerCentre());
        start = band->MarkerCentre();
        view->Redraw(9, false); // the dragged band is the one shown
        view->show();
        shown = QTest::qWaitForWindowExposed(view.get());
        view->repaint(); // a first whole paint, as when the page was shown
    }
    // Somewhere near the start, a different place each call, so every step moves the band.
    QPoint Next()
    {
        step = (step + 1) % 64;
        return start + QPoint((step % 16) * 3 - 24, (step / 16) * 5 - 8);
    }
    DeviceState st;
    std::unique_ptr<EqBandSets> sets;
    std::unique_ptr<CFStatic> view;
    CFilter* band = nullptr;
    QPoint start;
    bool shown = false;
    int step = 0;
};

// Made on first use, taken apart before the application (its view is a shown window).
std::unique_ptr<Scene> g_scene;
Scene& TheScene()
{
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}

void BM_DragStep(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.shown) {
        state.SkipWithError("the view was never shown");
        return;
    }
    qint64 pixels = 0;
    qint64 boxes = 0;
    for (auto _ : state) {
        const PlotSnapshot before = s.view->Snapshot();
        s.band->DragTo(s.Next());
        const QRegion damage = s.view->StepRegion(before);
        // What a move's update brings: a paint of the changed region and its flush.
        s.view->repaint(damage);
        for (const QRect& r : damage)
            pixels += qint64(r.width()) * r.height();
        boxes += damage.rectCount();
    }
    const QRect plot = s.view->PlotRect();
    const double steps = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["plot_share"] = double(pixels) / steps / (double(plot.width()) * plot.height());
    state.counters["boxes"] = double(boxes) / steps;
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

// The whole plot rendered after each step, as every step did before repaints were cut to
// what changed.
void BM_WholePlotStep(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        s.band->DragTo(s.Next());
        const QImage& img = s.view->RenderPlot();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_WholePlotStep)->Unit(benchmark::kMicrosecond);

// What the view does for one move of a marker dragged through it: the mouse event from
// the application to the view until the view is done with it (the band's new values and
// curve, the sum, the region to repaint asked for), without the paint that follows. Each
// move comes a display frame after the last, as the view takes them, with the paint of
// the step before done outside the timing.
void BM_MoveHandling(benchmark::State& state)
{
    Scene& s = TheScene();
    CFStatic& view = *s.view;
    s.start = s.band->MarkerCentre(); // where the repetition before left it
    const auto send = [&view](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    };
    send(QEvent::MouseMove, s.start + QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseMove, s.start, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, s.start, Qt::LeftButton, Qt::LeftButton);
    if (view.CurrentBand() != s.band || !s.band->leftDrag) {
        state.SkipWithError("the press did not grab the band");
        return;
    }
    const qint64 frame = view.FrameIntervalNs() + 200000;
    QElapsedTimer since;
    since.start();
    const int appliedBefore = view.AppliedMoves();
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        // Asleep for most of the frame, so a profile of the run shows the moves.
        if (const qint64 left = frame - since.nsecsElapsed(); left > 1000000)
            QThread::usleep(static_cast<unsigned long>((left - 1000000) / 1000));
        while (since.nsecsElapsed() < frame) {
        }
        const QPoint to = s.Next();
        state.ResumeTiming();
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        since.start();
    }
    const int taken = view.AppliedMoves() - appliedBefore;
    send(QEvent::MouseButtonRelease, s.Next(), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    if (taken != int(state.iterations()))
        state.SkipWithError("some moves were held for the next frame: not one step each");
}
BENCHMARK(BM_MoveHandling)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The least any repaint of the plot costs: filling its image once.
void BM_ClearPlotBaseline(benchmark::State& state)
{
    Scene& s = TheScene();
    QImage img(s.view->PlotRect().size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        p.fillRect(img.rect(), Qt::black);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ClearPlotBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times)) {
        g_scene.reset();
        return 1;
    }
    // The model figure of a drag step (no widget shown): within 1 ms of a 60 Hz frame.
    kelvo::bench::PrintBudget(times, "model drag step (20 bands) / 60 Hz frame", "BM_DragStep", kFrameBudgetNs,
                              1.0e6 / kFrameBudgetNs);
    kelvo::bench::PrintRatio(times, "model drag step/plot clear", "BM_DragStep", "BM_ClearPlotBaseline",
                             kelvo::bench::Goal::AtMost, 40.0);
    kelvo::bench::PrintBudget(times, "move handling (20 bands) / 60 Hz frame", "BM_MoveHandling/iterations:300", kFrameBudgetNs,
                              1.0e5 / kFrameBudgetNs);
    std::fflush(stdout);
    g_scene.reset();
    return 0;
}
