#pragma once
// The pattern all parameter pages share: a child of the tab area, bound to the images of
// one DeviceState, re-texted by ApplyLanguage and re-enabled by ApplyMode. Pages edit the
// images in place and never send anything themselves.
#include <QWidget>

#include <cstdint>

#include "ui/pages/UiState.h"

namespace kelvo {

struct DeviceState;

// What the pages may ask of the main window.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual bool IsLinkOpen() const = 0;
    virtual void RequestBulk(int code, std::uint8_t argument) = 0;
    virtual void StartProgress() = 0;
    virtual void UpdateLinkStatus(int full) = 0;
    virtual void RefreshCurrentPage() = 0;
    // After a maximum volume changed on the system page.
    virtual void ClampMusicVolume() = 0;
    virtual void ClampMicVolume() = 0;
    virtual void ClampEffectVolume() = 0;
    // The preset file commands; 1 done, 0 cancelled or failed.
    virtual int ImportMode() = 0;
    virtual int ExportMode() = 0;
    virtual int ImportAll() = 0;
    virtual int ExportAll() = 0;
};

// Enter and Esc never close a window or press a default button: they only take the focus
// to w. True when the key was one of them.
bool TakeEnterAndEscape(QWidget& w, QKeyEvent* event);

class CPage : public QWidget {
    Q_OBJECT
public:
    CPage(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent);

    // Sets every control from the images.
    virtual void LoadFromImage() {}
    // Re-texts the captions for ui().IsChinese.
    virtual void ApplyLanguage() {}
    // Enables or disables the controls that only "Full Mode" offers.
    virtual void ApplyMode() {}

protected:
    // Enter and Esc never reach a default button; they only take the focus to the page.
    void keyPressEvent(QKeyEvent* event) override;
    DeviceState& state() { return st_; }
    const UiState& ui() const { return ui_; }
    PageHost& host() { return host_; }

private:
    DeviceState& st_;
    UiState& ui_;
    PageHost& host_;
};

} // namespace kelvo
