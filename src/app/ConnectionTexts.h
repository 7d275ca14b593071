#pragma once
// What the window says about connecting, in both languages: one line per candidate of a
// failed search (its name, what became of it, the fix), the message of a link lost while
// in use, and the header's reconnecting state.
#include <QString>
#include <vector>

#include "link/LinkOutcome.h"
#include "ui/pages/UiState.h"

namespace kelvo {

QString OutcomeText(const UiState& ui, const CandidateReport& r);
// Empty when there is nothing to do (it answered, or it was not tried).
QString FixText(const UiState& ui, const CandidateReport& r);
// "/dev/ttyUSB0 (USB 1a86:7523): permission denied. Fix: ..."
QString CandidateLine(const UiState& ui, const CandidateReport& r);

// The Part's "Unable to Open Device!" first, then a line per candidate.
QString SearchFailedMessage(const UiState& ui, const std::vector<CandidateReport>& reports);
// The same first line, then what happened to the link and, when watching, that it comes back by itself.
QString LinkLostMessage(const UiState& ui, const LinkId& link, LinkFault why, bool watching);

// The status label while a lost link is watched for.
QString ReconnectingStatus(const UiState& ui);

} // namespace kelvo
