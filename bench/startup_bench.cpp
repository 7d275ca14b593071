// The console's start-up, each run a process of its own (this program again, with
// --child) so its memory is its own: from the spawn to the window's first paint, and the
// process's peak resident memory when the first paint is done and once every page is
// built, and after every tab was then shown once (for the record, no goal), at scale 1 and
// 2 (QT_SCALE_FACTOR) on the offscreen platform.
// Goals: the first paint in at most half the time it takes when every page is built before
// the window shows (the peer, measured in the same iteration), both counted above the
// first paint of an empty window of the console's size in the same process set-up (the
// floor every window pays: loading the libraries, the toolkit, the backing store); and
// peak RSS under 70 MiB with every page built.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/KelvoApp.h"
#include "app/KelvoDlg.h"
#include "app/Texts.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "ui/controls/CBaseTabCtrl.h"

#include "BenchTimes.h"

extern char** environ;

namespace {

constexpr double kRssGoalMiB = 70.0;

long long NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A "VmHWM:" or "VmRSS:" figure of this process, in KiB.
long StatusKiB(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0)
            return std::stol(line.substr(n));
    return -1;
}

// Calls `then` in the turn after the watched widget's first paint, when it is on screen.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& w, std::function<void()> then) : QObject(&w), then_(std::move(then)) { w.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, then_);
        }
        return false;
    }

private:
    std::function<void()> then_;
};

enum class Start { Console, AllPagesFirst, Empty };

// The child: what the application does before its window shows, then the window. Prints
// "shown=NS shownHwm=KIB settled=NS settledHwm=KIB walkHwm=KIB" and exits; the walk shows
// and paints every tab once after everything is built.
int Child(int argc, char** argv, Start start)
{
    QApplication app(argc, argv);
    kelvo::SetApplicationIdentity();
    kelvo::InstallConsoleFonts();
    long long shown = 0, settled = 0;
    long shownHwm = 0;
    std::function<void()> walk = [] {};
    const auto finish = [&] {
        settled = NowNs();
        const long settledHwm = StatusKiB("VmHWM:");
        walk();
        std::printf("shown=%lld shownHwm=%ld settled=%lld settledHwm=%ld walkHwm=%ld\n", shown, shownHwm, settled,
                    settledHwm, StatusKiB("VmHWM:"));
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    const auto onShown = [&] {
        shown = NowNs();
        shownHwm = StatusKiB("VmHWM:");
    };
    if (start == Start::Empty) {
        QWidget empty;
        empty.setFixedSize(1290, 740);
        new FirstPaint(empty, [&] {
            onShown();
            finish();
        });
        empty.show();
        return app.exec();
    }
    kelvo::DeviceState st;
    kelvo::ResetImage(st);
    kelvo::WindowOptions o;
    o.autoConnect = false;
    o.isChinese = 1;
    o.screen = QSize(1920, 1080); // the whole window, whatever the offscreen screen says
    o.link.comPorts = [] { return std::vector<QString>{}; };
    o.link.bridges = [] { return std::vector<QString>{}; };
    o.messageBox = [](const QString&) {};
    kelvo::CKelvoDlg w(st, o);
    walk = [&w] {
        for (int tab = 0; tab < kelvo::kTabCount; ++tab) {
            w.Tabs().SetCurSel(tab);
            w.ShowPage(tab);
            w.repaint();
        }
    };
    if (start == Start::AllPagesFirst)
        for (int tab = 0; tab < kelvo::kTabCount; ++tab)
            w.Page(tab);
    bool pagesDone = false, shownDone = false;
    QObject::connect(&w, &kelvo::CKelvoDlg::pagesBuilt, &app, [&] {
        pagesDone = true;
        if (shownDone)
            finish();
    });
    new FirstPaint(w.Tabs(), [&] {
        onShown();
        shownDone = true;
        if (pagesDone)
            finish();
    });
    w.show();
    return app.exec();
}

struct Run {
    double shownNs = 0, settledNs = 0;
    double shownMiB = 0, settledMiB = 0, walkMiB = 0;
};

// Spawns this program as a child with the scale; false with the reason in error.
bool SpawnChild(const char* self, const char* what, const char* scale, Run& out, std::string& error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_SCALE_FACTOR=", 16) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.emplace_back(std::string("QT_SCALE_FACTOR=") + scale);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string a0 = self, a1 = "--child", a2 = what;
    char* args[] = {a0.data(), a1.data(), a2.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const long long start = NowNs();
    const int rc = posix_spawn(&pid, self, &actions, nullptr, args, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        error = "spawn failed";
        return false;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long shown = 0, settled = 0;
    long shownHwm = 0, settledHwm = 0, walkHwm = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "shown=%lld shownHwm=%ld settled=%lld settledHwm=%ld walkHwm=%ld", &shown, &shownHwm,
                    &settled, &settledHwm, &walkHwm) != 5) {
        error = "the child did not report: " + text;
        return false;
    }
    out = {double(shown - start), double(settled - start), shownHwm / 1024.0, settledHwm / 1024.0, walkHwm / 1024.0};
    return true;
}

const char* g_self = nullptr;
// Every run's figures by benchmark name, for the medians printed at the end.
std::map<std::string, std::vector<Run>> g_runs;

// One iteration starts the console, the console with every page built first and the empty
// window in turn, so that the three see the same load on the machine; the time is the
// console's.
void BM_Startup(benchmark::State& state, const char* scale)
{
    for (auto _ : state) {
        for (const char* what : {"console", "allpages", "empty"}) {
            Run run;
            std::string error;
            if (!SpawnChild(g_self, what, scale, run, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            g_runs[std::string(what) + "_" + scale].push_back(run);
            if (std::strcmp(what, "console") != 0)
                continue;
            state.SetIterationTime(run.shownNs / 1e9);
            state.counters["shown_MiB"] = run.shownMiB;
            state.counters["settled_MiB"] = run.settledMiB;
            state.counters["walk_MiB"] = run.walkMiB;
            state.counters["settled_ms"] = run.settledNs / 1e6;
        }
    }
}

BENCHMARK_CAPTURE(BM_Startup, 1x, "1")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Startup, 2x, "2")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The median of one figure over a benchmark's runs; negative when it did not run.
double MedianOf(const std::string& name, double Run::*figure)
{
    const auto it = g_runs.find(name);
    if (it == g_runs.end() || it->second.empty())
        return -1;
    std::vector<double> v;
    for (const Run& r : it->second)
        v.push_back(r.*figure);
    return Median(v);
}

// The median over the iterations of a start's time to the first paint less the empty
// window's in the same iteration, in ms: what the console's window itself costs, without
// the process start-up that every window pays. Negative when either did not run.
double AboveFloor(const std::string& name, const std::string& floor)
{
    const auto a = g_runs.find(name), b = g_runs.find(floor);
    if (a == g_runs.end() || b == g_runs.end() || a->second.empty() || a->second.size() != b->second.size())
        return -1;
    std::vector<double> v;
    for (std::size_t i = 0; i < a->second.size(); ++i)
        v.push_back((a->second[i].shownNs - b->second[i].shownNs) / 1e6);
    return Median(v);
}

// A figure's median against a fixed baseline or another run's median.
void PrintAgainst(const std::string& label, double measured, double baseline, double goal)
{
    if (measured < 0 || baseline <= 0)
        std::printf("ratio %s: not measured\n", label.c_str());
    else
        kelvo::bench::PrintFigure(label.c_str(), measured, baseline, goal);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        const std::string what = argv[2];
        return Child(argc, argv, what == "console" ? Start::Console : what == "allpages" ? Start::AllPagesFirst : Start::Empty);
    }
    g_self = "/proc/self/exe";
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    std::printf("\n"); // the console reporter leaves its colour reset at the start of the next line
    for (const std::string s : {"1", "2"}) {
        const auto runs = [&](const char* what) { return std::string(what) + "_" + s; };
        std::printf("startup %sx: first paint %.1f ms after the spawn, every page built %.1f ms; peak RSS at the first "
                    "paint %.1f MiB, every page built %.1f MiB, every tab then shown once %.1f MiB; all pages "
                    "first: first paint %.1f ms, %.1f MiB; empty window: %.1f ms, %.1f MiB\n",
                    s.c_str(), MedianOf(runs("console"), &Run::shownNs) / 1e6, MedianOf(runs("console"), &Run::settledNs) / 1e6,
                    MedianOf(runs("console"), &Run::shownMiB), MedianOf(runs("console"), &Run::settledMiB),
                    MedianOf(runs("console"), &Run::walkMiB),
                    MedianOf(runs("allpages"), &Run::shownNs) / 1e6, MedianOf(runs("allpages"), &Run::settledMiB),
                    MedianOf(runs("empty"), &Run::shownNs) / 1e6, MedianOf(runs("empty"), &Run::shownMiB));
        PrintAgainst("startup to the first paint at " + s + "x above an empty window's (ms) against every page built first",
                     AboveFloor(runs("console"), runs("empty")), AboveFloor(runs("allpages"), runs("empty")), 0.5);
        PrintAgainst("startup peak RSS at " + s + "x with every page built (MiB) against 70 MiB",
                     MedianOf(runs("console"), &Run::settledMiB), kRssGoalMiB, 1.0);
    }
    return 0;
}
