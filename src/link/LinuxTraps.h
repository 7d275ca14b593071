#pragma once
// Known Linux traps a connection falls into, detected from what the system shows (sysfs,
// the process list, the session), never by opening a device:
// - a CH340 USB-serial adapter (1a86:7523) without a tty, because brltty took it;
// - ModemManager probing a freshly plugged USB serial port;
// - a bridge opened to the user at the seat only (uaccess) while this runs remotely.
// Elsewhere they find nothing.
#include <QString>

#include <optional>
#include <vector>

#include "link/LinkOutcome.h"

namespace kelvo {

struct TrapProbe {
    QString root;                // prefix of /sys, /proc and /usr (tests give a fake tree)
    std::optional<bool> remote;  // the session is remote or a service; by default from the environment
};

// CH340 adapters present without a tty: their sysfs names ("1-2").
std::vector<QString> CH340WithoutTty(const TrapProbe& probe = {});
bool BrlttyInstalled(const TrapProbe& probe = {});
bool ModemManagerRunning(const TrapProbe& probe = {});
// The bridge's rule is in one of the directories udev reads.
bool UdevRuleInstalled(const TrapProbe& probe = {});
// Over SSH, or without a seat (a service).
bool RemoteSession(const TrapProbe& probe = {});

// Marks the traps on the candidates they explain and adds a report for every CH340
// adapter that has no tty.
void AddSystemTraps(std::vector<CandidateReport>& reports, const TrapProbe& probe = {});

} // namespace kelvo
