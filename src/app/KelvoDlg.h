#pragma once
// The main window: header volumes and mutes, the Easy/Full list, the link status, the
// connect and language buttons, and the ten tabs over six pages. It runs the device
// search through LinkController and handles what the link workers and the parser post.
// Only the shown page is built before the window first paints; the others follow in idle
// turns after it, or at once when something asks for them (WindowPages.cpp).
#include <QDir>
#include <QSize>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/QtTranslation.h"
#include "app/PresetCommands.h"
#include "app/RoomCommands.h"
#include "link/LinkController.h"
#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"
#include "ui/pages/Pages.h"
#include "ui/pages/UiState.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QShowEvent;
class QStatusBar;
class QVBoxLayout;

namespace kelvo {

class CBitButton;
class CBitmapSlider;
class CEditStatic;
class CEnTabCtrl;
class CFontStatic;
class CShowDlg;
class WholeRestore;
class WindowZoom;
struct Settings;
class EditCommands;
class LinkBanner;
class ConsoleSettings;

// Control numbers of the main window.
namespace dlg {
constexpr int Tabs = 1028;
constexpr int ModeList = 1025;
constexpr int Status = 3830;
constexpr int ConnectButton = 3831;
constexpr int LanguageButton = 3832;
constexpr int CaptionBase = 3800; // + 0 music, 1 microphone, 2 effect
constexpr int ValueBase = 3810;
constexpr int SliderBase = 3820;
constexpr int MuteMusic = 4000, MuteEffect = 4001, MuteMic = 4002;
} // namespace dlg

struct WindowOptions {
    // Where candidates come from and how links are made; defaults are the computer's.
    LinkOptions link;
    // The language; nothing takes it from the system locale.
    std::optional<int> isChinese;
    // Start the device search once the window runs.
    bool autoConnect = true;
    // The screen the window sizes itself for; empty takes the primary screen's.
    QSize screen;
    // Message boxes and file dialogs; empty gives the modal system ones.
    std::function<void(const QString&)> messageBox;
    PresetCommands::FileDialog fileDialog;
    QDir workingDir = QDir::current();
    // What is remembered between runs; none remembers nothing. It must outlive the window.
    // The last link that answered is tried first when the search is the computer's own.
    ConsoleSettings* settings = nullptr;
    // The link that answered becomes the one tried first next time (not the demo's).
    bool rememberLink = true;
};

class CKelvoDlg : public QWidget, public PageHost {
    Q_OBJECT
public:
    enum : int { kHeaderMusic = 0, kHeaderMic = 1, kHeaderEffect = 2 };

    explicit CKelvoDlg(DeviceState& st, WindowOptions options = {}, QWidget* parent = nullptr);
    ~CKelvoDlg() override;

    void ShowPage(int index);
    void RefreshCurrentPage() override;
    void UpdateLinkStatus(int full) override;
    void ApplyLanguage();
    void Connect();
    void Disconnect();
    void RequestBulk(int code, std::uint8_t argument) override;
    void StartProgress() override;
    void ClampMusicVolume() override { ClampVolume(kHeaderMusic); }
    void ClampMicVolume() override { ClampVolume(kHeaderMic); }
    void ClampEffectVolume() override { ClampVolume(kHeaderEffect); }
    int ImportMode() override { return presets_->ImportMode(); }
    int ExportMode() override { return presets_->ExportMode(); }
    int ImportAll() override;
    int ImportAllFrom(const QString& path); // the same without the dialog
    int ExportAll() override { return presets_->ExportAll(); }
    // Pages ask while the window is still being built, before the link controller exists.
    bool IsLinkOpen() const override { return link_ && link_->LinkOpen(); }

    // A message of the workers, the parser or the window itself.
    void HandleMessage(const kelvo::Message& m);
    // The language button, the mode list and the mute buttons as a click would use them.
    void ToggleLanguage();
    void SelectMode(int fullMode);
    void ToggleMute(int controlId);
    // A header slider reported a move.
    void OnHeaderSlider(int controlId);
    void ShowAbout();

    // Renders every tab in both languages and both modes into dir; false when a file
    // could not be written.
    bool RenderScreenshots(const QDir& dir);

    // For the tests and the screenshots.
    DeviceState& State() { return st_; }
    // What the compare and settings-sheet commands work with.
    RoomContext RoomTools();
    UiState& Ui() { return ui_; }
    LinkController& Link() { return *link_; }
    PresetCommands& Presets() { return *presets_; }
    CShowDlg& Transfer() { return *show_; }
    EditCommands& Edits() { return *edits_; }
    CEnTabCtrl& Tabs() { return *tabs_; }
    // The page a tab shows, built now if it was not yet: never null.
    CPage& Page(int tab);
    CMainDlg& OutputPage();
    CSysDlg& SystemPage();
    CEffectDlg& EffectPage();
    // Whether the page of a tab exists yet; asking for it with Page() builds it.
    bool PageBuilt(int tab) const;
    CBitmapSlider& Slider(int k) { return *sliders_[k]; }
    CEditStatic& Value(int k) { return *values_[k]; }
    CBitButton& Mute(int k) { return *mutes_[k]; }
    CFontStatic& Caption(int k) { return *captions_[k]; }
    CFontStatic& Status() { return *status_; }
    CBitButton& ConnectButton() { return *connect_; }
    CBitButton& LanguageButton() { return *language_; }
    QComboBox& ModeList() { return *modeList_; }
    // The header's fields by path, for walks over what the window shows.
    const PageBinder& HeaderFields() const { return *header_; }
    // The zoom the page layout is shown at (1: its template size).
    qreal Zoom() const;
    WindowZoom& ZoomFrame() { return *zoom_; }
    QMenuBar& MenuBar() { return *menuBar_; }
    QStatusBar& StatusBar() { return *statusBar_; }
    LinkBanner& Banner() { return *banner_; }
    // The status bar's three parts: the link, the last undo step, the A/B slot shown.
    QString StatusLinkText() const;
    QString StatusUndoText() const;
    QString StatusSlotText() const;

    void ShowUnableToOpen();

signals:
    // The processor's image has arrived and the window shows it.
    void imageRead();
    // The last of the pages not shown at start is built.
    void pagesBuilt();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    // A whole-image restore in flight holds the close back until the processor has it.
    void closeEvent(QCloseEvent* event) override;

private:
    // What connecting does to this window.
    class WindowLinkUi : public LinkUi {
    public:
        explicit WindowLinkUi(CKelvoDlg& w) : w_(w) {}
        void ShowLookup() override;
        void ShowProgress(int n) override;
        void ShowWaiting() override;
        void CloseWaiting() override;
        void UpdateLinkStatus(int full) override { w_.UpdateLinkStatus(full); }
        void ShowUnableToOpen() override { w_.ShowUnableToOpen(); }
        void ShowSearchFailed(const std::vector<CandidateReport>& reports) override;
        void ShowLinkLost(const LinkId& link, LinkFault why, bool watching) override;
        void LinkAnswered(const LinkId& link) override;
        void LinkClosed() override;
        void LinkOpening(const LinkId& link) override;
        void ReconnectAttempt(const LinkId& link, int attempt) override;
        void ExportAll() override { w_.ExportAll(); }

    private:
        CKelvoDlg& w_;
    };

    class Client;
    void BuildHeader(Client* client);
    void BuildTabs(QWidget* client);
    // Sizing (WindowSize.cpp): the remembered size, or the layout at the largest zoom up
    // to 1 that fits the screen's free area.
    void SizeForScreen(QSize screen);
    int BarsHeight() const;
    void RememberSize();
    void KeepOnScreen();
    void showEvent(QShowEvent* event) override;
    void AddAboutToSystemMenu();
    // The header's volumes (HeaderVolumes.cpp): each bound to its system field by path.
    void BindHeader();
    void ApplyHeaderLanguage();
    void LoadHeader();
    void ClampVolume(int k);
    // The whole volume byte (bit 7 the mute), and the maximum volume that bounds it.
    PageField VolumeField(int k) const;
    int MaxVolume(int k) const;
    void ApplyModeToPages();
    // Music, dynamic EQ, microphone, effect, output, system: the pages there are, by slot.
    enum : int { kMusicSlot, kDeqSlot, kMicSlot, kEffectSlot, kOutputSlot, kSystemSlot, kPageSlots };
    static int SlotOfTab(int tab);
    CPage& EnsurePage(int slot);
    // The pages built so far, in slot order: what a change of language or mode reaches.
    std::vector<CPage*> BuiltPages() const;
    // One page not built yet, then the next in a later turn of the event loop.
    void BuildNextPage();
    void Message(const QString& text);

    // The menu bar and the status bar (WindowMenus.cpp).
    enum : int { kFileMenu, kEditMenu, kDeviceMenu, kViewMenu, kHelpMenu, kMenuCount };
    void BuildMenuBar(QVBoxLayout* layout);
    void RetextMenus();
    void FixMenuBarHeight();
    void FillMenu(QMenu* menu);
    void PressSystemButton(int id);
    void ShowKeys();
    void CheckPorts();
    void UpdateStatusBar();
    void ColourPopups();
    // The next (1) or previous (-1) page, the tabs focused.
    void StepPage(int step);
    // The banner came or went: the window keeps the layout's zoom where the screen allows.
    void FitWindow();

    DeviceState& st_;
    WindowOptions options_;
    UiState ui_;

    WindowZoom* zoom_ = nullptr;
    QSize screen_; // the free area the window sizes itself for
    bool placed_ = false;
    CEnTabCtrl* tabs_ = nullptr;
    std::array<CFontStatic*, 3> captions_{};
    std::array<CBitmapSlider*, 3> sliders_{};
    std::array<CEditStatic*, 3> values_{};
    std::array<CBitButton*, 3> mutes_{};
    QComboBox* modeList_ = nullptr;
    CFontStatic* status_ = nullptr;
    std::unique_ptr<PageBinder> header_;
    CBitButton* connect_ = nullptr;
    CBitButton* language_ = nullptr;

    std::array<CPage*, kPageSlots> pages_{};
    int building_ = -1; // the slot whose page is being made
    CShowDlg* show_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    std::array<QMenu*, kMenuCount> menus_{};
    QAction* importAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* importAllAction_ = nullptr;
    QAction* exportAllAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusLink_ = nullptr;
    QLabel* statusSlot_ = nullptr;
    QLabel* statusUndo_ = nullptr;
    LinkBanner* banner_ = nullptr;
    QString opening_; // the link being opened, for the status bar
    QtTranslation qtTexts_; // Qt's own dialog texts in the console's language

    WindowLinkUi linkUi_{*this};
    std::unique_ptr<PresetCommands> presets_;
    std::unique_ptr<EditCommands> edits_;
    std::unique_ptr<WholeRestore> restore_;
    // The settings before a recall asked of the processor, until its image arrives.
    std::unique_ptr<Settings> recallBefore_;
    std::unique_ptr<QueuedSink> sink_;
    // Last, so it goes first: the links stop before anything they post to is gone.
    std::unique_ptr<LinkController> link_;
};

} // namespace kelvo
