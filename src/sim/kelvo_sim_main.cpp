// kelvo-sim: a simulated processor on a pseudo-terminal or a TCP port.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "model/BuildConfig.h"
#include "sim/FrameLog.h"
#include "sim/PtyServer.h"
#include "sim/SimMemory.h"
#include "sim/SimProcessor.h"
#include "sim/StopSignal.h"
#include "sim/TcpServer.h"

namespace {

constexpr const char* kUsage = R"(Usage: kelvo-sim [options]

Serves a simulated processor on a pseudo-terminal. The first line printed is
"PTY <path>": open that path as the serial port (115200 baud, 8N1).
With --tcp it serves raw bytes on a TCP port instead and the first line is
"TCP <host>:<port>". SIGTERM or SIGINT (Ctrl+C) stops it.

Line:
  --tcp HOST:PORT        serve on this address instead of a pty; port 0 picks a
                         free one ([ADDRESS]:PORT for IPv6)

Memory:
  --preset FILE          start from a preset file: .dat (mode bank) or .dia (one mode)
  --store-permission B   the store permission answered to code 127: 0 or 1 (default 1)

Faults (any combination):
  --silent               receive everything, answer nothing
  --drop-first N         ignore the first N frames
  --bad-checksum CODE    replies to CODE carry a wrong checksum (repeatable)
  --refuse CODE          refuse frames of CODE (repeatable)
  --delay MS             delay every reply by MS milliseconds
  --chunk N              send replies in chunks of N bytes
  --chunk-pause MS       pause between those chunks (default 20)
  --garbage N            send N bytes of line noise before every reply
  --vanish-after N       disappear (close the pty) after N frames
  --late MS              answer some frames MS milliseconds late (by default all)
  --late-code CODE       only frames of CODE count for --late (repeatable)
  --late-from N          the first late one is the Nth of those frames (default 1)
  --late-every N         then every Nth of them (default 1)
  --late-count N         and N of them in all (default 0: no end)

Timing:
  --processing-us US     delay from a request to the first reply byte (default 2000)

Other:
  --log FILE             log received frames as hex (passwords masked)
  --help                 show this text
  --version              show the version
)";

bool ParseNumber(std::string_view text, unsigned long max, unsigned long& out)
{
    if (text.empty())
        return false;
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || s[0] == '-' || v > max)
        return false;
    out = v;
    return true;
}

int Usage(const char* problem)
{
    std::fprintf(stderr, "kelvo-sim: %s (see --help)\n", problem);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kelvo::sim;
    SimMemory memory = DefaultSimMemory();
    SimFaults faults;
    SimTiming timing;
    std::string logPath;
    bool chunkPauseGiven = false;
    bool tcp = false;
    std::string tcpHost;
    std::uint16_t tcpPort = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (opt == "--version") {
            std::fputs("kelvo-sim " KELVO_VERSION "\n", stdout);
            return 0;
        }
        if (opt == "--silent") {
            faults.silent = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage(("unknown option or missing value: " + std::string(opt)).c_str());
        const std::string_view val = argv[++i];
        unsigned long n = 0;
        auto number = [&](unsigned long max) { return ParseNumber(val, max, n); };
        const std::string bad = "bad value for " + std::string(opt) + ": " + std::string(val);
        if (opt == "--preset") {
            std::string error;
            if (!LoadPresetFile(std::string(val), memory, error)) {
                std::fprintf(stderr, "kelvo-sim: %s\n", error.c_str());
                return 2;
            }
        } else if (opt == "--log") {
            logPath = val;
        } else if (opt == "--tcp") {
            std::string error;
            if (!ParseHostPort(val, tcpHost, tcpPort, error))
                return Usage(("--tcp: " + error).c_str());
            tcp = true;
        } else if (opt == "--store-permission") {
            if (!number(1))
                return Usage(bad.c_str());
            memory.StorePermission = static_cast<std::uint8_t>(n);
        } else if (opt == "--drop-first") {
            if (!number(1000000))
                return Usage(bad.c_str());
            faults.dropFirst = static_cast<unsigned>(n);
        } else if (opt == "--bad-checksum" || opt == "--refuse") {
            if (!number(255))
                return Usage(bad.c_str());
            (opt == "--refuse" ? faults.refuseCodes : faults.badChecksumCodes).set(n);
        } else if (opt == "--delay") {
            if (!number(600000))
                return Usage(bad.c_str());
            faults.replyDelay = std::chrono::milliseconds(n);
        } else if (opt == "--chunk") {
            if (!number(1 << 16) || n == 0)
                return Usage(bad.c_str());
            faults.chunkSize = n;
        } else if (opt == "--chunk-pause") {
            if (!number(600000))
                return Usage(bad.c_str());
            faults.chunkPause = std::chrono::milliseconds(n);
            chunkPauseGiven = true;
        } else if (opt == "--garbage") {
            if (!number(1 << 16))
                return Usage(bad.c_str());
            faults.garbage = LineNoise(n);
        } else if (opt == "--vanish-after") {
            if (!number(1000000))
                return Usage(bad.c_str());
            faults.vanishAfter = static_cast<unsigned>(n);
        } else if (opt == "--late") {
            if (!number(600000))
                return Usage(bad.c_str());
            faults.late.by = std::chrono::milliseconds(n);
        } else if (opt == "--late-code") {
            if (!number(255))
                return Usage(bad.c_str());
            faults.late.codes.set(n);
        } else if (opt == "--late-from" || opt == "--late-every") {
            if (!number(1000000) || n == 0)
                return Usage(bad.c_str());
            (opt == "--late-from" ? faults.late.from : faults.late.every) = static_cast<unsigned>(n);
        } else if (opt == "--late-count") {
            if (!number(1000000))
                return Usage(bad.c_str());
            faults.late.count = static_cast<unsigned>(n);
        } else if (opt == "--processing-us") {
            if (!number(60000000))
                return Usage(bad.c_str());
            timing.processing = Micros(n);
        } else {
            return Usage(("unknown option: " + std::string(opt)).c_str());
        }
    }
    if (faults.chunkSize > 0 && !chunkPauseGiven)
        faults.chunkPause = std::chrono::milliseconds(20);

    std::FILE* log = nullptr;
    if (!logPath.empty()) {
        log = std::fopen(logPath.c_str(), "w");
        if (!log) {
            std::fprintf(stderr, "kelvo-sim: cannot write %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 1;
        }
    }

    SimProcessor sim(memory, faults, timing);
    if (log) {
        sim.SetFrameObserver([log](const std::uint8_t* f, std::size_t n, bool good, Micros at) {
            std::fprintf(log, "%10.3f %s %s\n", static_cast<double>(at.count()) / 1e6, good ? "RX" : "RX-BAD",
                         FrameToLogText(f, n).c_str());
            std::fflush(log);
        });
    }

    InstallStopHandlers();

    bool reportedGone = false;
    auto stop = [&] {
        if (!reportedGone && !sim.Present()) {
            std::fprintf(stderr, "kelvo-sim: the processor has vanished; the %s is closed\n", tcp ? "port" : "pty");
            reportedGone = true;
        }
        return StopRequested();
    };
    std::string error;
    int rc = 0;
    if (tcp) {
        TcpServer server(sim);
        if (!server.Listen(tcpHost, tcpPort, error)) {
            std::fprintf(stderr, "kelvo-sim: %s\n", error.c_str());
            return 1;
        }
        std::printf("TCP %s\n", server.Address().c_str());
        std::fflush(stdout);
        rc = server.Run(stop);
    } else {
        PtyServer server(sim);
        if (!server.Open(error)) {
            std::fprintf(stderr, "kelvo-sim: %s\n", error.c_str());
            return 1;
        }
        std::printf("PTY %s\n", server.Path().c_str());
        std::fflush(stdout);
        rc = server.Run(stop);
    }
    sim.SetFrameObserver(nullptr);
    if (log)
        std::fclose(log);
    return rc;
}
