// How large the main window is: the size kept from the last run, or the page layout at the
// largest zoom up to 1 that fits the screen's free area, and never beyond that area.
#include "app/KelvoDlg.h"

#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>

#include <algorithm>

#include "app/LinkBanner.h"
#include "app/Settings.h"
#include "app/WindowZoom.h"

namespace kelvo {

qreal CKelvoDlg::Zoom() const { return zoom_->Zoom(); }

int CKelvoDlg::BarsHeight() const
{
    return std::max(menuBar_->sizeHint().height(), menuBar_->minimumHeight()) + statusBar_->sizeHint().height() +
           (banner_->Active() ? banner_->sizeHint().height() : 0);
}

void CKelvoDlg::SizeForScreen(QSize screen)
{
    screen_ = screen;
    const int bars = BarsHeight();
    QSize size;
    if (options_.settings) {
        if (const std::optional<QSize> kept = options_.settings->WindowSize())
            size = *kept;
    }
    if (size.isEmpty())
        size = zoom_->SizeAt(zoom_->FitZoom(QSize(screen.width(), screen.height() - bars))) + QSize(0, bars);
    // A size kept on a larger screen shrinks to this one.
    resize(size.boundedTo(screen).expandedTo(minimumSizeHint()));
}

void CKelvoDlg::FitWindow()
{
    // The banner takes its height from the window, not from the layout's zoom, where the
    // screen has the room; a maximised window keeps its size.
    if (isMaximized() || isFullScreen())
        return;
    const int want = zoom_->SizeAt(zoom_->Zoom()).height() + BarsHeight();
    resize(width(), screen_.isEmpty() ? want : std::min(want, screen_.height()));
}

void CKelvoDlg::RememberSize()
{
    if (options_.settings && !isMaximized() && !isFullScreen())
        options_.settings->SetWindowSize(size());
}

void CKelvoDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (placed_ || !options_.screen.isEmpty())
        return;
    placed_ = true;
    // The frame is known once the window is mapped.
    QMetaObject::invokeMethod(this, &CKelvoDlg::KeepOnScreen, Qt::QueuedConnection);
}

void CKelvoDlg::KeepOnScreen()
{
    const QScreen* shown = screen();
    if (!shown || isMaximized() || isFullScreen())
        return;
    const QRect free = shown->availableGeometry();
    const QRect frame = frameGeometry();
    if (free.contains(frame))
        return;
    const QSize margins = frame.size() - size();
    const QSize fit = (free.size() - margins).boundedTo(size()).expandedTo(minimumSize());
    resize(fit);
    const QSize outer = fit + margins;
    move(std::clamp(frame.x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())),
         std::clamp(frame.y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
}

} // namespace kelvo
