#pragma once
// Serves a simulated processor on a pseudo-terminal, so the console's serial link talks
// to it exactly as it would to the rack unit on a COM port. POSIX only: on Windows Open()
// reports that the platform has none.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/SimProcessor.h"

namespace kelvo::sim {

class PtyServer {
public:
    explicit PtyServer(SimProcessor& sim);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pty in raw mode. False with the reason in error.
    bool Open(std::string& error);
    // The path the console opens, e.g. /dev/pts/7.
    const std::string& Path() const { return path_; }

    // Moves bytes between the pty and the simulator until stop() returns true (checked at
    // least every 10 ms and whenever a signal interrupts the wait). When the simulator
    // vanishes the pty is closed, as an unplugged adapter disappears; serving then only
    // waits for stop(). Returns 0, or 1 after an I/O error on the pty.
    int Run(const std::function<bool()>& stop);
    void Close();

private:
    bool Pump(Micros now);

    SimProcessor& sim_;
    int master_ = -1;
    int slave_ = -1; // held open so the line stays up while no console is attached
    std::string path_;
    std::vector<std::uint8_t> out_; // due bytes the pty has not taken yet
};

} // namespace kelvo::sim
