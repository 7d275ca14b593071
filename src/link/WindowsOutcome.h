#pragma once
// A failed open on Windows told in Windows terms: the Win32 code behind it picks the
// outcome and the fix (link/WindowsErrors.h) instead of the POSIX sorting of Qt's error.
#include <QString>

#include <cstdint>

#include "link/LinkOutcome.h"

namespace kelvo {

// Rewords the report of a candidate that failed to open, from the Win32 code behind the
// failure (0: none known, then from what Qt or hidapi sorted it as).
void ApplyWindowsCause(CandidateReport& r, std::uint32_t win32Code);

// What Windows says when that COM port is opened now: its Win32 code, 0 when it opens
// (or off Windows). Qt keeps only the localised text of the code.
std::uint32_t ProbeComPortError(const QString& devicePath);

// Both together, as the search notes a failed candidate on Windows: the code from
// hidapi's text, or from opening the COM port again.
void NoteWindowsCause(CandidateReport& r, const QString& devicePath);

} // namespace kelvo
