#pragma once
// kelvoctl's words for what became of a candidate and how to fix it, and the port check.
#include <QString>
#include <QStringList>

#include <vector>

#include "link/LinkOutcome.h"

namespace kelvoctl {

QString OutcomeLine(const kelvo::CandidateReport& r);
// Empty when there is nothing to do.
QString FixLine(const kelvo::CandidateReport& r);
// "USB 1a86:7523", or "-" without ids.
QString UsbIds(const kelvo::CandidateReport& r);
// "serial port '/dev/ttyUSB0': permission denied. Fix: ..."
QString CandidateSentence(const kelvo::CandidateReport& r);

// kelvoctl ports --check [--port NAME | --usb PATH]: opens each candidate the way the
// search does and prints one line per candidate; ExitOk when one answered, ExitLink otherwise.
int CheckPorts(const QString& port, const QString& usb);

} // namespace kelvoctl
