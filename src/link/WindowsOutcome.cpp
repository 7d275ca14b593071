#include "link/WindowsOutcome.h"

#include "link/WindowsErrors.h"
#include "model/DeviceState.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX // libstdc++ on mingw defines it already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace kelvo {

void ApplyWindowsCause(CandidateReport& r, std::uint32_t win32Code)
{
    WinCause cause = CauseOfWin32Error(win32Code);
    if (cause == WinCause::None && win32Code == 0) {
        // No code: what Qt or hidapi sorted it as, in Windows terms.
        switch (r.outcome) {
        case LinkOutcome::Permission:
        case LinkOutcome::Busy: cause = WinCause::InUse; break;
        case LinkOutcome::Absent: cause = WinCause::NotPresent; break;
        default: break;
        }
    }
    if (cause == WinCause::None)
        return;
    r.winCause = cause;
    r.group.clear(); // no group to join on Windows
    switch (cause) {
    case WinCause::InUse: r.outcome = LinkOutcome::Busy; break;
    case WinCause::NotPresent: r.outcome = LinkOutcome::Absent; break;
    default: r.outcome = LinkOutcome::Failed; break; // the system's text says which
    }
}

std::uint32_t ProbeComPortError(const QString& devicePath)
{
#ifdef Q_OS_WIN
    const HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(devicePath.utf16()), GENERIC_READ | GENERIC_WRITE,
                                   0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return 0;
    }
    return static_cast<std::uint32_t>(::GetLastError());
#else
    Q_UNUSED(devicePath);
    return 0;
#endif
}

void NoteWindowsCause(CandidateReport& r, const QString& devicePath)
{
    std::uint32_t code = 0;
    if (!Win32CodeInText(r.systemText.toStdString(), code) && r.kind == LinkCom)
        code = ProbeComPortError(devicePath);
    ApplyWindowsCause(r, code);
}

} // namespace kelvo
