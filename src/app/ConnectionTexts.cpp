#include "app/ConnectionTexts.h"

#include <QStringList>

#include "app/Texts.h"
#include "link/HidTransport.h"
#include "link/NetLine.h"
#include "model/DeviceState.h"

namespace kelvo {

namespace {

QString Arg(const UiState& ui, const char* zh, const char* en, const QString& a)
{
    return ui.Text(zh, en).arg(a);
}

QString Where(const UiState& ui, const LinkId& link)
{
    if (link.kind == LinkUsb)
        return Arg(ui, "USB 桥接器 %1", "the USB bridge %1", link.name);
    return IsNetworkPort(link.name) ? Arg(ui, "网络端口 %1", "the network port %1", link.name)
                                    : Arg(ui, "串口 %1", "the serial port %1", link.name);
}

} // namespace

QString OutcomeText(const UiState& ui, const CandidateReport& r)
{
    switch (r.outcome) {
    case LinkOutcome::Untried: return ui.Text("未尝试", "not tried");
    case LinkOutcome::Answered: return ui.Text("已打开，处理器已应答", "opened, the processor answered");
    case LinkOutcome::Permission: return ui.Text("没有打开它的权限", "permission denied");
    case LinkOutcome::Busy:
        return r.holder.isEmpty() ? ui.Text("被另一个程序占用", "in use by another program")
                                  : Arg(ui, "被另一个程序占用：%1", "in use by another program: %1", r.holder);
    case LinkOutcome::Absent:
        return r.traps.empty() ? ui.Text("不存在或已拔出", "not present")
                               : ui.Text("没有串口（被 brltty 占用）", "has no serial port: brltty took it");
    case LinkOutcome::Silent: return ui.Text("已打开，但没有有效应答", "opened, but no valid reply");
    case LinkOutcome::Refused: return ui.Text("已打开，但处理器拒绝了请求", "opened, but the processor refused the requests");
    case LinkOutcome::NoListener: return ui.Text("连接被拒绝：该端口上没有服务", "connection refused: nothing serves this port");
    case LinkOutcome::Unreachable:
        return r.systemText.isEmpty() ? ui.Text("无法连到该主机", "the host cannot be reached")
                                      : Arg(ui, "无法连到该主机：%1", "the host cannot be reached: %1", r.systemText);
    case LinkOutcome::Failed:
        return r.systemText.isEmpty() ? ui.Text("无法打开", "could not be opened")
                                      : Arg(ui, "无法打开：%1", "could not be opened: %1", r.systemText);
    }
    return {};
}

QString FixText(const UiState& ui, const CandidateReport& r)
{
    QStringList fixes;
    for (LinkTrap trap : r.traps) {
        switch (trap) {
        case LinkTrap::Brltty:
            fixes << ui.Text("卸载 brltty（sudo apt remove brltty），或停用它的 udev 规则（sudo ln -s /dev/null "
                             "/etc/udev/rules.d/85-brltty.rules），然后重新插入适配器",
                             "remove brltty (sudo apt remove brltty) or disable its udev rule (sudo ln -s /dev/null "
                             "/etc/udev/rules.d/85-brltty.rules), then plug the adapter in again");
            break;
        case LinkTrap::ModemManager:
            fixes << ui.Text("ModemManager 正在探测新插入的串口：等几秒再联机，或用 udev 规则 "
                             "ENV{ID_MM_DEVICE_IGNORE}=\"1\" 让它忽略该适配器",
                             "ModemManager probes newly plugged serial ports: wait a few seconds and connect again, "
                             "or keep it off the adapter with a udev rule setting ENV{ID_MM_DEVICE_IGNORE}=\"1\"");
            break;
        case LinkTrap::SeatOnly:
            fixes << ui.Text("udev 规则只把桥接器交给坐在电脑前登录的用户；通过 SSH 或作为服务使用时，请改用规则中的组变体"
                             "（GROUP=\"plugdev\", MODE=\"0660\"），并把自己加入 plugdev 组：sudo usermod -aG plugdev $USER",
                             "the udev rule gives the bridge to the user at the seat only; over SSH or as a service use "
                             "the rule's group variant (GROUP=\"plugdev\", MODE=\"0660\") and add yourself to plugdev: "
                             "sudo usermod -aG plugdev $USER");
            break;
        case LinkTrap::None:
            break;
        }
    }
    if (!r.traps.empty())
        return fixes.join(ui.Text("；", "; "));
    switch (r.outcome) {
    case LinkOutcome::Permission:
        if (r.kind == LinkUsb) {
            if (UdevRuleActive())
                return ui.Text("udev 规则已安装：重新插入处理器", "the udev rule is installed: plug the processor in again");
            return Arg(ui, "安装 udev 规则：sudo cp %1 /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger，然后重新插入处理器",
                       "install the udev rule: sudo cp %1 /etc/udev/rules.d/ && sudo udevadm control --reload && sudo "
                       "udevadm trigger, then plug the processor in again",
                       InstalledUdevRulePath());
        }
        return Arg(ui, "把自己加入 %1 组：sudo usermod -aG %1 $USER，然后重新登录",
                   "add yourself to the %1 group: sudo usermod -aG %1 $USER, then log in again",
                   r.group.isEmpty() ? QStringLiteral("dialout") : r.group);
    case LinkOutcome::Busy:
        return r.holder.isEmpty() ? ui.Text("关闭占用它的程序", "close the program that holds it")
                                  : Arg(ui, "关闭占用它的程序：%1", "close the program that holds it: %1", r.holder);
    case LinkOutcome::Absent: return ui.Text("插上处理器并检查连线", "plug the processor in and check the cable");
    case LinkOutcome::Silent:
        return ui.Text("检查处理器是否开机、连线是否接在这个端口上", "check that the processor is on and its cable is in this port");
    case LinkOutcome::Refused:
        return ui.Text("关掉处理器再打开，然后重新联机", "switch the processor off and on, then connect again");
    case LinkOutcome::NoListener:
    case LinkOutcome::Unreachable:
    case LinkOutcome::Failed:
        if (r.kind == LinkCom && IsNetworkPort(r.name))
            return ui.Text("检查串口服务器是否开着、能否连到、端口号是否正确（原始 TCP 或 RFC 2217，115200 8N1）",
                           "check that the device server is on, reachable and serving this port (raw TCP or RFC 2217, 115200 8N1)");
        return ui.Text("检查端口名称", "check the port name");
    default: return {};
    }
}

QString CandidateLine(const UiState& ui, const CandidateReport& r)
{
    QString line = r.name;
    if (r.usbIds)
        line += QStringLiteral(" (USB %1:%2)")
                    .arg(r.vendorId, 4, 16, QLatin1Char('0'))
                    .arg(r.productId, 4, 16, QLatin1Char('0'));
    line += ui.Text("：", ": ") + OutcomeText(ui, r) + ui.Text("。", ".");
    const QString fix = FixText(ui, r);
    if (!fix.isEmpty())
        line += ui.Text(" 解决办法：", " Fix: ") + fix + ui.Text("。", ".");
    return line;
}

QString SearchFailedMessage(const UiState& ui, const std::vector<CandidateReport>& reports)
{
    QStringList lines{ui.Text(text::UnableToOpenZh, text::UnableToOpenEn)};
    if (reports.empty())
        lines << ui.Text("没有找到串口，也没有找到 USB 桥接器。", "No serial port and no USB bridge was found.");
    for (const CandidateReport& r : reports)
        lines << CandidateLine(ui, r);
    return lines.join(QLatin1Char('\n'));
}

QString LinkLostMessage(const UiState& ui, const LinkId& link, LinkFault why, bool watching)
{
    QStringList lines{ui.Text(text::UnableToOpenZh, text::UnableToOpenEn)};
    const QString where = Where(ui, link);
    switch (why) {
    case LinkFault::Closed:
        lines << (link.kind == LinkUsb
                      ? Arg(ui, "USB 桥接器 %1 已断开（拔出或断电）。", "The USB bridge %1 went away (unplugged or switched off).", link.name)
                      : IsNetworkPort(link.name)
                      ? Arg(ui, "网络端口 %1 的连接已关闭。", "The connection to the network port %1 closed.", link.name)
                      : Arg(ui, "串口 %1 已关闭。", "The serial port %1 closed.", link.name));
        break;
    case LinkFault::Refused:
        lines << Arg(ui, "%1 上的处理器拒绝了请求。", "The processor on %1 refused the requests.", where);
        break;
    default:
        lines << Arg(ui, "%1 上的处理器停止了应答。", "The processor on %1 stopped answering.", where);
        break;
    }
    if (watching)
        lines << ui.Text("它一回来控制台就会自动重新连接；点击“断开”可停止等待。",
                         "The console reconnects by itself when it is back; Disconnect stops that.");
    return lines.join(QLatin1Char('\n'));
}

QString ReconnectingStatus(const UiState& ui) { return ui.Text("脱机（等待重连）", "Off Line (reconnecting)"); }

} // namespace kelvo
