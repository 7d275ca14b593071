#include "link/WindowsErrors.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kelvo {

namespace {

// Windows opens a COM port for one program at a time: a port another program holds fails
// with ERROR_ACCESS_DENIED, which Qt reports as a permission error. There are no per-user
// rights on ports or HID devices to grant, so "denied" means "in use" here.
constexpr std::array<WinErrorRow, 14> kTable{{
    {2, "ERROR_FILE_NOT_FOUND", WinCause::NotPresent},
    {3, "ERROR_PATH_NOT_FOUND", WinCause::NotPresent},
    {5, "ERROR_ACCESS_DENIED", WinCause::InUse},
    {20, "ERROR_BAD_UNIT", WinCause::NotPresent},
    {21, "ERROR_NOT_READY", WinCause::NotPresent},
    {31, "ERROR_GEN_FAILURE", WinCause::DriverFault},
    {32, "ERROR_SHARING_VIOLATION", WinCause::InUse},
    {55, "ERROR_DEV_NOT_EXIST", WinCause::NotPresent},
    {121, "ERROR_SEM_TIMEOUT", WinCause::TimedOut},
    {123, "ERROR_INVALID_NAME", WinCause::BadName},
    {170, "ERROR_BUSY", WinCause::InUse},
    {433, "ERROR_NO_SUCH_DEVICE", WinCause::NotPresent},
    {1167, "ERROR_DEVICE_NOT_CONNECTED", WinCause::NotPresent},
    {1617, "ERROR_DEVICE_REMOVED", WinCause::NotPresent},
}};

static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const WinErrorRow& a, const WinErrorRow& b) { return a.code < b.code; }));

struct Fix {
    const char* zh;
    const char* en;
};

Fix FixOf(WinCause cause, bool bridge)
{
    switch (cause) {
    case WinCause::InUse:
        if (bridge)
            return {"关闭占用 USB 桥接器的程序（例如处理器厂家的调试工具或另一个控制台），然后重新联机",
                    "close the program that holds the USB bridge (the processor maker's tool or another console), "
                    "then connect again"};
        return {"关闭占用该 COM 口的程序（例如串口调试工具或另一个控制台）：Windows 同一时间只让一个程序打开串口",
                "close the program that holds the COM port (a terminal program or another console): Windows lets "
                "one program at a time open a serial port"};
    case WinCause::NotPresent:
        if (bridge)
            return {"插上处理器并检查 USB 线；桥接器不需要驱动，在设备管理器的“人体学输入设备”下可以看到它",
                    "plug the processor in and check the USB cable; the bridge needs no driver and shows in Device "
                    "Manager under \"Human Interface Devices\""};
        return {"插上 USB 串口适配器，在设备管理器的“端口 (COM 和 LPT)”下查看它的 COM 编号；若它带黄色警告标志或不在那里，"
                "请安装适配器厂家的驱动",
                "plug the USB-serial adapter in and look up its COM number in Device Manager under \"Ports (COM & "
                "LPT)\"; if it shows a warning sign or is not there, install the adapter maker's driver"};
    case WinCause::DriverFault:
        return {"驱动报告设备故障：拔下适配器再插上；仍不行时在设备管理器中重新安装适配器的驱动",
                "the driver reports a fault: unplug the adapter and plug it in again; if that does not help, "
                "reinstall the adapter's driver in Device Manager"};
    case WinCause::BadName:
        return {"端口名称应为 COM 加编号（如 COM3），与设备管理器中显示的一致",
                "name the port as COM and its number (COM3, say), as Device Manager shows it"};
    case WinCause::TimedOut:
        return {"驱动没有及时响应：拔下适配器再插上，然后重新联机",
                "the driver did not answer in time: unplug the adapter, plug it in again and connect again"};
    case WinCause::None:
        break;
    }
    return {"", ""};
}

} // namespace

std::span<const WinErrorRow> WindowsErrorTable() { return kTable; }

WinCause CauseOfWin32Error(std::uint32_t code)
{
    const auto it = std::lower_bound(kTable.begin(), kTable.end(), code,
                                     [](const WinErrorRow& row, std::uint32_t c) { return row.code < c; });
    return it != kTable.end() && it->code == code ? it->cause : WinCause::None;
}

bool Win32CodeInText(std::string_view text, std::uint32_t& code)
{
    // hidapi writes the code as "(0x" and exactly eight hex digits and ")".
    constexpr std::string_view open = "(0x";
    for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
        const std::string_view digits = text.substr(at + open.size());
        if (digits.size() < 9 || digits[8] != ')')
            continue;
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + 8, value, 16);
        if (ec == std::errc() && end == digits.data() + 8) {
            code = value;
            return true;
        }
    }
    return false;
}

const char* WinFixZh(WinCause cause, bool bridge) { return FixOf(cause, bridge).zh; }
const char* WinFixEn(WinCause cause, bool bridge) { return FixOf(cause, bridge).en; }

} // namespace kelvo
