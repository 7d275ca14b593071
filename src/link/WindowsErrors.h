#pragma once
// Windows words for Windows faults: the Win32 codes behind a failed port or bridge open
// (as CreateFile gives them and as hidapi's Windows backend writes them into its texts),
// what each means for the user and what fixes it. No Qt and no Windows headers, so the
// table is checked on every platform.
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvo {

enum class WinCause {
    None,        // not a Windows fault, or one the table does not know
    InUse,       // another program has the port or bridge open
    NotPresent,  // no such device (unplugged, another COM number, no driver)
    DriverFault, // the device is there but its driver reports a fault
    BadName,     // not a name Windows can open
    TimedOut,    // the driver did not complete in time
};

struct WinErrorRow {
    std::uint32_t code;  // the Win32 error code
    const char* symbol;  // its name in the Windows headers
    WinCause cause;
};

// Every Win32 code the table knows, in ascending order.
std::span<const WinErrorRow> WindowsErrorTable();
WinCause CauseOfWin32Error(std::uint32_t code);

// The Win32 code in a text hidapi's Windows backend wrote: "<op>: (0x00000005) Access is
// denied." (the system's part is in the user's language, the code is not).
bool Win32CodeInText(std::string_view text, std::uint32_t& code);

// What to do about it, in each language; empty for WinCause::None. `bridge`: the USB
// bridge (an HID device, no driver of its own) rather than a COM port.
const char* WinFixZh(WinCause cause, bool bridge);
const char* WinFixEn(WinCause cause, bool bridge);

} // namespace kelvo
