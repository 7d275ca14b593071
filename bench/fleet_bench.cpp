// 'kelvoctl fleet ROOMS backup DIR' over 1, 8 and 32 simulated rooms, each a kelvo-sim
// behind the real ser2net (raw and RFC 2217 in turn), at the fleet's default jobs (every
// room at once). Each room's time is the protocol's own pacing, so 32 rooms should take
// barely longer than one. Prints the ratio of the 32-room wall time to the 1-room time.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "cli/ser2net_rig.h"

#include "BenchTimes.h"

using namespace kelvo::nettest;

namespace {

void BM_FleetBackup(benchmark::State& state)
{
    const int rooms = static_cast<int>(state.range(0));
    if (Ser2netBinary().isEmpty()) {
        state.SkipWithError("ser2net is not installed");
        return;
    }
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Sim>> sims;
    std::vector<Ser2net::Access> accesses;
    for (int i = 0; i < rooms; ++i) {
        sims.push_back(std::make_unique<Sim>());
        if (!sims.back()->Error().isEmpty()) {
            state.SkipWithError("kelvo-sim did not start");
            return;
        }
        accesses.push_back({sims.back()->Pty(), i % 2 ? Ser2net::Mode::Rfc2217 : Ser2net::Mode::Raw});
    }
    Ser2net server(dir.path(), accesses);
    if (!server.Error().isEmpty()) {
        state.SkipWithError(server.Error().toStdString().c_str());
        return;
    }
    const QString roomsFile = dir.filePath(QStringLiteral("rooms.txt"));
    {
        QFile f(roomsFile);
        if (!f.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write the rooms file");
        for (int i = 0; i < rooms; ++i)
            f.write(QStringLiteral("room%1 %2\n").arg(i + 1).arg(server.Url(static_cast<std::size_t>(i))).toUtf8());
    }
    int run = 0;
    for (auto _ : state) {
        const QString out = dir.filePath(QStringLiteral("out%1").arg(run++));
        QProcess p;
        p.start(KelvoctlBinary(), {QStringLiteral("fleet"), roomsFile, QStringLiteral("backup"), out});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError(("fleet backup failed: " + p.readAllStandardError().toStdString()).c_str());
            break;
        }
        if (QDir(out).entryList(QDir::Files).size() != rooms) {
            state.SkipWithError("a room's file is missing");
            break;
        }
    }
}
// One backup a repetition: each takes the protocol's seconds, not microseconds.
BENCHMARK(BM_FleetBackup)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kelvo::bench::TimeRecorder times;
    if (!kelvo::bench::RunBenchmarks(argc, argv, times))
        return 1;
    // Goal: 32 rooms at the default jobs take at most a fifth longer than one room.
    kelvo::bench::PrintRatio(times, "fleet 32 rooms/1 room", "BM_FleetBackup/32/iterations:1/real_time",
                             "BM_FleetBackup/1/iterations:1/real_time", kelvo::bench::Goal::AtMost, 1.2);
    kelvo::bench::PrintRatio(times, "fleet 8 rooms/1 room", "BM_FleetBackup/8/iterations:1/real_time",
                             "BM_FleetBackup/1/iterations:1/real_time", kelvo::bench::Goal::AtMost, 1.2);
    return 0;
}
