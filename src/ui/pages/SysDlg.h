#pragma once
// The system page: maximum volumes, inputs, phantom power and the IR remote; the two
// password locks and the store permission; the stored modes; the preset file commands;
// twelve level meters. Its fields live in SystemBlock, and most of its commands are bulk
// requests through the main window. The password locks (SysPasswords.cpp), the settings
// group (SysSettings.cpp), the mode list and preset buttons (SysModes.cpp) and the meter
// strip (SysMeterStrip) each have their own source.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kelvo {

class CBitmapSlider;
class CEditStatic;
class CEnglishEdit;
class CSLamp;
class SysMeterStrip;

// Control numbers of the system page.
namespace sys {
constexpr int PermissionGroup = 1365, VerifyCaption = 1366, VerifyEdit = 1023, VerifyButton = 1361,
              PermissionText = 1412;
constexpr int PasswordGroup = 1368;
constexpr int SystemCaption = 2513, SystemOldCaption = 2592, SystemOld = 2612, SystemNewCaption = 2593,
              SystemNew = 2613, SystemConfirmCaption = 1370, SystemConfirm = 1024, SystemModify = 1065;
constexpr int PanelCaption = 2512, PanelOldCaption = 2590, PanelOld = 2610, PanelNewCaption = 2591,
              PanelNew = 2611, PanelConfirmCaption = 1371, PanelConfirm = 1369, PanelModify = 1064;
constexpr int SettingGroup = 1362;
constexpr int EffectMaxCaption = 2500, MicMaxCaption = 2501, MusicMaxCaption = 2502, PhantomCaption = 2503,
              IrCaption = 2504, InputCaption = 2505, SensitivityCaption = 2506, GainCaptionBase = 2507;
constexpr int OptiGainCaption = 2510;
constexpr int SliderBase = 2570; // + 0 effect, 1 mic, 2 music max volume, 3..6 input gains, 7 key
constexpr int ValueBase = 2550;  // the value label of slider SliderBase + k
constexpr int EffectMax = 2570, MicMax = 2571, MusicMax = 2572, GainBase = 2573, Key = 2577;
constexpr int PhantomList = 2600, SensitivityList = 2601, IrList = 2602, InputList = 2603;
constexpr int ModeGroup = 1367, ModeCaption = 2514, ModeList = 2604, NameCaption = 2515, NameEdit = 2614;
constexpr int Recall = 1066, Store = 1067, Export = 1069, Import = 1384, ExportAll = 1388, ImportAll = 1389;
constexpr int MeterBase = 3900;
constexpr int kMeters = 12;
constexpr int kUserModes = 16;   // modes above are the factory modes F1..F5
constexpr int kSystemPasswordLength = 6;
constexpr int kPanelPasswordLength = 4;
} // namespace sys

class CSysDlg : public CPage {
    Q_OBJECT
public:
    CSysDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent);
    ~CSysDlg() override;

    void LoadFromImage() override;
    void ApplyLanguage() override;
    void ApplyMode() override;
    // A meter reading arrived: 12 levels, 24 limit lamps.
    void UpdateMeters(int kind);
    // What the main window calls for a meter reading.
    virtual void ShowMeters(int code) { UpdateMeters(code); }

    // The mode list, and the enabling that follows the link, the permission and the bank.
    void RefreshModeList();
    void RefreshPermission();

    // The control with that number, or null.
    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const
    {
        return qobject_cast<T*>(Control(id));
    }
    CSLamp& Meter(int i) const;
    int SelectedMode() const { return selectedMode_; }
    // The page's fields by path, for walks over what it shows.
    const PageBinder& Binder() const { return *binder_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Lock { System, Panel };
    template <typename T>
    T* Add(int id, T* control)
    {
        controls_[id] = control;
        return control;
    }
    QLabel* AddLabel(int id, int x, int y);
    CEnglishEdit* AddEdit(int id, QRect rect, int maxLength, bool password, bool digits);
    QPushButton* AddButton(int id, QRect rect);
    QComboBox* AddList(int id, QRect rect, const QStringList& items);
    void AddSlider(int k, int x, int y, const char* path);
    // A caption whose words are those of the field a path names.
    void BindCaption(int id, const char* path);
    // The groups of the page, each in its own source.
    void BuildPasswords();
    void BuildSettings();
    void BuildModeList();

    void LoadSettings();
    void OnSlider(int id);
    void OnList(int id);
    void OnModeSelected(int index);
    void OnStoreMode();
    void OnRecallMode();
    void OnPasswordText(int id);
    void OnVerify();
    void OnModify(Lock lock);
    // Enables each step of a password change only while every step before it holds.
    void UpdatePasswordSteps(Lock lock);
    void ResetPasswordEdits(Lock lock);
    void WritePasswordEntry(Lock lock, const QString& text);
    void RebuildStoredPasswords();
    void ApplyCaptions();
    void FitCaption(int id);
    void SetPermissionText(bool link);
    void SetEnabled(int id, bool enabled);

    // Before every control: the controls bind through it.
    std::unique_ptr<PageBinder> binder_;
    std::map<int, QWidget*> controls_;
    struct FieldCaption {
        int id;
        const char* path;
    };
    std::vector<FieldCaption> fieldCaptions_;
    std::map<int, QPoint> captionPlaces_; // pixels
    std::unique_ptr<SysMeterStrip> meterStrip_;
    std::array<CBitmapSlider*, 8> sliders_{};
    std::array<CEditStatic*, 8> values_{};
    std::array<std::optional<PageField>, 8> fields_{};
    QComboBox* modeList_ = nullptr;
    CEnglishEdit* nameEdit_ = nullptr;

    std::string storedPanelPassword_;
    std::string storedSystemPassword_;
    std::string modeName_; // the name being stored
    int selectedMode_ = 0;
    bool loading_ = false; // programmatic changes of edits and lists are not user input
};

} // namespace kelvo
