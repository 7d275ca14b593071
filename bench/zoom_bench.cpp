// One step of resizing the main window by hand: the whole page layout zoomed again (every
// control moved, text controls given their font) for a new window size. Reported against
// the 60 Hz frame budget and against one full repaint of the layout at that size, both
// measured in this run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <memory>

#include "app/KelvoDlg.h"
#include "app/WindowZoom.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"

#include "BenchTimes.h"

using namespace kelvo;

namespace {

constexpr double kFrameBudgetNs = 1.0e9 / 60.0;

struct Scene {
    Scene()
    {
        ResetImage(st);
        WindowOptions o;
        o.isChinese = 0;
        o.autoConnect = false;
        o.screen = QSize(4000, 3000);
        o.messageBox = [](const QString&) {};
        o.link.comPorts = [] { return std::vector<QString>{}; };
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
        // A music page: the curve, the strips and the most controls.
        w->ShowPage(0);
        QCoreApplication::processEvents();
        client = w->findChild<QWidget*>(QStringLiteral("client"));
    }
    DeviceState st;
    std::unique_ptr<CKelvoDlg> w;
    QWidget* client = nullptr;
};

// Made on first use and gone before the application is.
std::unique_ptr<Scene> g_scene;

Scene& TheScene()
{
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}

void BM_ZoomStep(benchmark::State& state)
{
    Scene& s = TheScene();
    const QSize base = s.w->size();
    int step = 0;
    for (auto _ : state) {
        // A new size every step, as a drag of the window's corner gives.
        step = (step + 1) % 32;
        s.w->resize(base - QSize(8 * step + 4, 4 * step + 2));
        benchmark::DoNotOptimize(s.w->Zoom());
    }
    s.w->resize(base);
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMicrosecond);

// What a resize costs at the least: the layout painted once at its zoom.
void BM_RepaintBaseline(benchmark::State& state)
{
    Scene& s = TheScene();
    s.w->resize(s.w->size() - QSize(100, 50));
    QImage image(s.client->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        s.client->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RepaintBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    // Re-zooming leaves most of a 60 Hz frame for the repaint that follows.
    kelvo::bench::PrintBudget(times, "zoom step / 60 Hz frame", "BM_ZoomStep", kFrameBudgetNs, 0.5);
    kelvo::bench::PrintRatio(times, "zoom step/layout repaint", "BM_ZoomStep", "BM_RepaintBaseline",
                             kelvo::bench::Goal::AtMost, 2.0);
    g_scene.reset();
    return 0;
}
