// What a user waits for on one step of a curve drag: the microphone page shown in a
// window, a real press on a band marker and real moves through QTest, each step being the
// move event, the band's writes, the page's reactions and the paint up to the flush to the
// window. Measured at device pixel ratio 1 in this process and at 2 in a child process
// (QT_SCALE_FACTOR=2), and on X as well when a display is there. Each time is printed as a
// fraction of a 60 Hz frame; eqdrag_bench keeps the "model" figure beside it (the band's
// drag, its curve and an off-screen plot render without any widget).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <memory>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "ui/eq/CFStatic.h"
#include "ui/pages/Mic_Dlg.h"

#include "BenchTimes.h"

using namespace kelvo;

namespace {

constexpr double kFrameBudgetNs = 1.0e9 / 60.0;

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

struct PageScene {
    PageScene()
    {
        ResetImage(st);
        BusyMic(st.Image);
        ui.FullMode = 1;
        page = std::make_unique<CMicDlg>(st, ui, host, nullptr);
        page->resize(1251, 628);
        page->ApplyLanguage();
        page->ApplyMode();
        page->LoadFromImage();
        page->show();
        (void)QTest::qWaitForWindowExposed(page.get());
        view = page->CurveView();
        band = view->BandSet()->GetAt(4);
        start = band->MarkerCentre();
        QTest::mouseMove(view, start);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
        QCoreApplication::processEvents();
        if (!band->leftDrag)
            std::fprintf(stderr, "pagedrag_bench: the press did not grab band 5\n");
    }
    // Lets go of the band and closes the page, while the application still runs.
    void Close()
    {
        if (!page)
            return;
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start);
        view = nullptr;
        page.reset();
    }
    DeviceState st;
    UiState ui;
    NoHost host;
    std::unique_ptr<CMicDlg> page;
    CFStatic* view = nullptr;
    CFilter* band = nullptr;
    QPoint start;
};

PageScene& ThePage()
{
    static PageScene s;
    return s;
}

void BM_PageDragStep(benchmark::State& state)
{
    PageScene& s = ThePage();
    int step = 0;
    for (auto _ : state) {
        // Wander about so every step really moves the band.
        step = (step + 1) % 64;
        const QPoint to = s.start + QPoint((step % 16) * 3 - 24, (step / 16) * 5 - 8);
        QTest::mouseMove(s.view, to);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PageDragStep)->Unit(benchmark::kMicrosecond);


// The same bench in a child process on another platform or scale; its lines are ours.
void RunChild(char* self, int argc, char** argv, const char* platform, const char* scale)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
    env.insert(QStringLiteral("KELVO_PAGEDRAG_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    args << QStringLiteral("--benchmark_filter=BM_PageDragStep");
    std::fflush(stdout);
    child.start(QString::fromLocal8Bit(self), args);
    child.waitForFinished(-1);
}

} // namespace

int main(int argc, char** argv)
{
    const bool child = qEnvironmentVariableIsSet("KELVO_PAGEDRAG_CHILD");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // The offscreen screen is 800 x 600 unless told otherwise; at ratio 2 the page would
    // not fit and presses outside the screen go nowhere.
    const std::string screens = (std::filesystem::temp_directory_path() / "kelvo-pagedrag-screens.json").string();
    if (platform == "offscreen") {
        if (std::FILE* f = std::fopen(screens.c_str(), "w")) {
            std::fputs(R"({"screens":[{"name":"bench","x":0,"y":0,"width":3840,"height":2160,)"
                       R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})", f);
            std::fclose(f);
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());
        }
    }
    const QByteArray scale = qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") ? QByteArray("1") : qgetenv("QT_SCALE_FACTOR");
    // The child's arguments are ours before benchmark::Initialize takes its own.
    const int originalArgc = argc;
    std::vector<char*> originalArgv(argv, argv + argc);
    QApplication app(argc, argv);
    kelvo::bench::TimeRecorder times;
    ThePage(); // shown and grabbed before any step is timed
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    // Goals: a real step within 0.5 ms at ratio 1 and 1 ms at ratio 2 (as parts of 16.7 ms).
    const double goal = (scale == "2" ? 1.0e6 : 0.5e6) / kFrameBudgetNs;
    const QByteArray label = "page drag step " + platform + " x" + scale + " / 60 Hz frame";
    kelvo::bench::PrintBudget(times, label.constData(), "BM_PageDragStep", kFrameBudgetNs, goal);
    std::fflush(stdout);
    ThePage().Close();
    if (child)
        return 0;
    RunChild(originalArgv[0], originalArgc, originalArgv.data(), "offscreen", "2");
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        RunChild(originalArgv[0], originalArgc, originalArgv.data(), "xcb", "1");
        RunChild(originalArgv[0], originalArgc, originalArgv.data(), "xcb", "2");
    }
    return 0;
}
