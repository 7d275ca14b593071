// Windows faults in Windows words: the Win32 codes behind a failed open (from CreateFile
// on a COM port, or inside hidapi's Windows texts) give the outcome and the fix, and no
// Linux advice (groups, udev, sudo) reaches a Windows user. Checked here on any platform.
#include <gtest/gtest.h>

#include <string>

#include "link/HidTransport.h"
#include "link/PortList.h"
#include "link/WindowsErrors.h"
#include "link/WindowsOutcome.h"
#include "model/DeviceState.h"

namespace kelvo {
namespace {

TEST(WindowsErrors, AFailedOpenIsReworded)
{
    const struct {
        const char* what;
        int kind;
        LinkOutcome sortedAs; // what Qt's or hidapi's error was sorted as
        std::uint32_t code;
        LinkOutcome outcome;
        WinCause cause;
        const char* fixHas; // in the English fix
    } cases[] = {
        {"COM port held by a terminal program", LinkCom, LinkOutcome::Permission, 5, LinkOutcome::Busy,
         WinCause::InUse, "close the program that holds the COM port"},
        {"access denied with no code kept", LinkCom, LinkOutcome::Permission, 0, LinkOutcome::Busy, WinCause::InUse,
         "one program at a time"},
        {"sharing violation", LinkCom, LinkOutcome::Failed, 32, LinkOutcome::Busy, WinCause::InUse, "holds"},
        {"no such COM number", LinkCom, LinkOutcome::Absent, 2, LinkOutcome::Absent, WinCause::NotPresent,
         "Device Manager under \"Ports (COM & LPT)\""},
        {"adapter pulled", LinkCom, LinkOutcome::Failed, 1167, LinkOutcome::Absent, WinCause::NotPresent,
         "install the adapter maker's driver"},
        {"driver fault", LinkCom, LinkOutcome::Failed, 31, LinkOutcome::Failed, WinCause::DriverFault,
         "reinstall the adapter's driver in Device Manager"},
        {"not a port name", LinkCom, LinkOutcome::Absent, 123, LinkOutcome::Failed, WinCause::BadName,
         "COM and its number"},
        {"driver timed out", LinkCom, LinkOutcome::Failed, 121, LinkOutcome::Failed, WinCause::TimedOut,
         "did not answer in time"},
        {"bridge opened by the maker's tool", LinkUsb, LinkOutcome::Failed, 32, LinkOutcome::Busy, WinCause::InUse,
         "holds the USB bridge"},
        {"bridge gone", LinkUsb, LinkOutcome::Absent, 0, LinkOutcome::Absent, WinCause::NotPresent,
         "the bridge needs no driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CandidateReport r;
        r.kind = c.kind;
        r.name = QStringLiteral("COM12");
        r.outcome = c.sortedAs;
        r.group = QStringLiteral("dialout");
        ApplyWindowsCause(r, c.code);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.winCause, c.cause);
        EXPECT_TRUE(r.group.isEmpty());
        const std::string en = WinFixEn(r.winCause, c.kind == LinkUsb);
        EXPECT_NE(en.find(c.fixHas), std::string::npos) << en;
        for (const char* linuxWord : {"sudo", "usermod", "udev", "dialout", "plugdev"})
            EXPECT_EQ(en.find(linuxWord), std::string::npos) << en;
        EXPECT_STRNE(WinFixZh(r.winCause, c.kind == LinkUsb), "");
    }
}

TEST(WindowsErrors, FaultsTheTableDoesNotKnowAreLeftAlone)
{
    for (const auto& [sortedAs, code] : {std::pair{LinkOutcome::Silent, 0u}, std::pair{LinkOutcome::Failed, 0u},
                                         std::pair{LinkOutcome::Failed, 87u}, std::pair{LinkOutcome::Refused, 0u}}) {
        CandidateReport r;
        r.kind = LinkCom;
        r.outcome = sortedAs;
        ApplyWindowsCause(r, code);
        EXPECT_EQ(r.outcome, sortedAs) << code;
        EXPECT_EQ(r.winCause, WinCause::None) << code;
    }
    EXPECT_STREQ(WinFixEn(WinCause::None, false), "");
}

TEST(WindowsErrors, TheCodeIsReadFromHidapisText)
{
    const struct {
        const char* text;
        bool found;
        std::uint32_t code;
    } cases[] = {
        {"hid_open_path/open_device: (0x00000005) Access is denied.", true, 5},
        {"hid_open_path/open_device: (0x00000020) 另一个程序正在使用此文件，进程无法访问。", true, 32},
        {"HidD_GetAttributes: (0x0000048F) The device is not connected.", true, 1167},
        {"(0x1F) short", false, 0},
        {"(0xZZZZZZZZ) not hex", false, 0},
        {"(0x0000001F no bracket", false, 0},
        {"(0x12) then (0x0000001F) A device attached to the system is not functioning.", true, 31},
        {"Permission denied", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t code = 0;
        EXPECT_EQ(Win32CodeInText(c.text, code), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
}

TEST(WindowsErrors, HidapisWindowsTextsAreSortedByTheirCode)
{
    // Whatever language the system words are in, the code decides.
    const struct {
        const char* text;
        HidOpenError error;
    } cases[] = {
        {"hid_open_path/open_device: (0x00000005) Zugriff verweigert", HidOpenError::Busy},
        {"hid_open_path/open_device: (0x00000020) The process cannot access the file", HidOpenError::Busy},
        {"hid_open_path/open_device: (0x00000002) 系统找不到指定的文件。", HidOpenError::NotFound},
        {"hid_open_path/open_device: (0x0000001F) A device attached to the system is not functioning.",
         HidOpenError::Other},
        {"hid_open_path/open_device: (0x00000057) The parameter is incorrect.", HidOpenError::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyHidErrorText(QString::fromUtf8(c.text)), c.error) << c.text;
}

TEST(WindowsErrors, EveryRowOfTheTableIsFoundByItsCode)
{
    for (const WinErrorRow& row : WindowsErrorTable()) {
        EXPECT_EQ(CauseOfWin32Error(row.code), row.cause) << row.symbol;
        EXPECT_STRNE(WinFixEn(row.cause, false), "") << row.symbol;
    }
    EXPECT_EQ(CauseOfWin32Error(0), WinCause::None);
    EXPECT_EQ(CauseOfWin32Error(4), WinCause::None);
}

TEST(WindowsErrors, PortsFromCom10OnAreOpenedThroughTheDevicePrefix)
{
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", R"(\\.\COM1)"},
        {"COM10", R"(\\.\COM10)"},
        {"COM256", R"(\\.\COM256)"},
        {R"(\\.\COM10)", R"(\\.\COM10)"}, // not twice
        {"tcp://127.0.0.1:4001", "tcp://127.0.0.1:4001"},
        {"rfc2217://[::1]:4001", "rfc2217://[::1]:4001"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString path = WindowsPortPath(QString::fromUtf8(c.name));
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(PortNameFromPath(path), PortNameFromPath(QString::fromUtf8(c.name))) << c.name;
    }
}

} // namespace
} // namespace kelvo
