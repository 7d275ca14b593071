#include "app/LinkBanner.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

#include "app/ConnectionTexts.h"
#include "link/NetLine.h"
#include "model/DeviceState.h"

namespace kelvo {

QString LinkBannerText(const UiState& ui, const LinkId& link, bool watching, int attempt)
{
    const QString what = link.kind == LinkUsb ? ui.Text("USB 桥接器 %1", "USB bridge %1").arg(link.name)
                         : IsNetworkPort(link.name) ? ui.Text("网络端口 %1", "network port %1").arg(link.name)
                                                    : ui.Text("串口 %1", "serial port %1").arg(link.name);
    QString text = ui.Text("与%1的连接已断开", "Connection to %1 lost").arg(what);
    if (watching) {
        text += attempt > 0 ? ui.Text(" — 正在重新连接（第 %1 次）", " — reconnecting (attempt %1)").arg(attempt)
                            : ui.Text(" — 正在重新连接", " — reconnecting");
    }
    return text;
}

LinkBanner::LinkBanner(const UiState& ui, QWidget* parent) : QFrame(parent), ui_(ui)
{
    setObjectName(QStringLiteral("linkBanner"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xff, 0xe0, 0x8a));
    p.setColor(QPalette::WindowText, QColor(0x3a, 0x2a, 0x00));
    setPalette(p);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_, 1);
    hide();
}

void LinkBanner::ShowLost(const LinkId& link, LinkFault why, bool watching)
{
    link_ = link;
    why_ = why;
    watching_ = watching;
    attempt_ = 0;
    active_ = true;
    Render();
    show();
    emit shownChanged();
    // Screen readers hear it once, as an alert, without taking the focus.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void LinkBanner::ShowAttempt(int attempt)
{
    if (!active_)
        return;
    attempt_ = attempt;
    Render();
}

void LinkBanner::Clear()
{
    if (!active_)
        return;
    active_ = false;
    hide();
    emit shownChanged();
}

void LinkBanner::ApplyLanguage()
{
    if (active_)
        Render();
}

QString LinkBanner::Text() const { return label_->text(); }

void LinkBanner::Render()
{
    label_->setText(LinkBannerText(ui_, link_, watching_, attempt_));
    // What happened, in the words of the link-loss message, past its first line.
    const QString detail = LinkLostMessage(ui_, link_, why_, watching_).section(QLatin1Char('\n'), 1);
    label_->setToolTip(detail);
    setAccessibleName(label_->text());
    setAccessibleDescription(detail);
}

} // namespace kelvo
