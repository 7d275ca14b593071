#pragma once
// The strip at the top of the window that says a connection was lost and is being
// re-established. It blocks nothing: editing goes on off line, and the strip goes away
// by itself once the processor answers again.
#include <QFrame>
#include <QString>

#include "link/LinkOutcome.h"
#include "ui/pages/UiState.h"

class QLabel;

namespace kelvo {

class LinkBanner : public QFrame {
    Q_OBJECT
public:
    LinkBanner(const UiState& ui, QWidget* parent);

    // The link went; watching when the console looks for it to come back.
    void ShowLost(const LinkId& link, LinkFault why, bool watching);
    // Another look for the lost device.
    void ShowAttempt(int attempt);
    // Back on line, or the user gave up waiting.
    void Clear();
    void ApplyLanguage();

    QString Text() const;
    bool Active() const { return active_; }

signals:
    // Shown or hidden: the window makes room for it.
    void shownChanged();

private:
    void Render();

    const UiState& ui_;
    QLabel* label_ = nullptr;
    bool active_ = false;
    LinkId link_;
    LinkFault why_ = LinkFault::None;
    bool watching_ = false;
    int attempt_ = 0;
};

// "Connection to serial port /dev/ttyUSB0 lost — reconnecting (attempt 3)", in the UI's language.
QString LinkBannerText(const UiState& ui, const LinkId& link, bool watching, int attempt);

} // namespace kelvo
