#pragma once
// What became of each candidate of a device search, and which link a failure came from.
// Only facts live here (outcome, the system's words, who holds a port, which group may
// open it); the console and kelvoctl turn them into sentences in their own languages.
#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <vector>

#include "link/HidTransport.h"

namespace kelvo {

enum class LinkOutcome {
    Untried,    // the search ended before it came to this one
    Answered,   // opened, and the processor answered
    Permission, // the system refused this user
    Busy,       // another program holds it
    Absent,     // not there, or gone while in use
    Silent,     // opened, but no valid reply came
    Refused,    // the processor answered with refusals
    NoListener, // a network port: the host refused the connection (nothing serves that port)
    Unreachable,// a network port: no such host, no route, or no connection in time
    Failed,     // could not be opened for another reason (the system text says which)
};

// A known trap of the system the candidate fell into (detected, never guessed).
enum class LinkTrap {
    None,
    Brltty,        // a CH340 adapter (1a86:7523) whose tty the braille daemon took
    ModemManager,  // ModemManager is running and probes new USB serial ports
    SeatOnly,      // the bridge is open to the user at the seat only; this is a remote session
};

// Which link: its kind (LinkCom, LinkUsb, and later a network line) and the name it was
// opened by. `number` tells apart the openings of one device: every open gets a new one.
struct LinkId {
    int kind = 0;
    QString name;
    QString serial = {};    // a bridge's USB serial number, when the system gives one
    std::uint64_t number = {};
};

struct CandidateReport {
    int kind = 0;
    QString name;           // port name or bridge path, as it was tried
    bool usbIds = false;    // vendorId/productId are known
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    LinkOutcome outcome = LinkOutcome::Untried;
    QString systemText;     // what the system said, untranslated
    QString holder;         // Busy: the program holding it ("minicom (pid 4242)"), when known
    QString group;          // Permission on a serial port: the group that may open it
    std::vector<LinkTrap> traps;
};

// Why a link that was open failed.
enum class LinkFault { None, Closed, Silent, Refused };

// From what QSerialPort said after a failed open.
LinkOutcome ClassifySerialOpen(QSerialPort::SerialPortError error, const QString& errorString);
// From what the bridge layer said after a failed open.
LinkOutcome ClassifyHidOpen(HidOpenError error);
// The outcome of a link whose first frame failed.
LinkOutcome OutcomeOfFault(LinkFault fault);

// The outcome names kelvoctl prints in its table ("answered", "permission", ...).
const char* OutcomeName(LinkOutcome outcome);

// The program holding a serial port, from its lock file or the processes that have it
// open (only those this user may look at); empty when the system does not say.
QString PortHolder(const QString& devicePath);
// The group that may read and write a device node, when its group has both rights.
QString DeviceGroup(const QString& devicePath);

} // namespace kelvo
