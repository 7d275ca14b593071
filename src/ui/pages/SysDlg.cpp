#include "ui/pages/SysDlg.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CEnglishEdit.h"
#include "ui/controls/CSLamp.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/Skins.h"

namespace kelvo {

namespace {

constexpr int kBackgroundZh = 170, kBackgroundEn = 174;
constexpr int kSliderChannel = 142, kSliderChannelFilled = 155, kSliderThumb = 141;
constexpr int kUnitsFromMeterToMeter = 400; // from the first meter's left edge to the last's

struct CaptionText {
    int id;
    const char* zh;
    const char* en;
};

constexpr CaptionText kCaptions[] = {
    {sys::PermissionGroup, "保存权限管理", "Save authority management "},
    {sys::VerifyCaption, "系统密码验证", "System password verification"},
    {sys::VerifyButton, "确定", "OK"},
    {sys::PasswordGroup, "密码修改", "Password modification "},
    {sys::SystemCaption, "系统密码修改", "System password modify"},
    {sys::SystemOldCaption, "旧密码", "Old password"},
    {sys::SystemNewCaption, "新密码", "New password"},
    {sys::SystemConfirmCaption, "确认密码", "Confirm password"},
    {sys::SystemModify, "修改", "Modify"},
    {sys::PanelCaption, "面板密码锁修改", "Panel password modify"},
    {sys::PanelOldCaption, "旧密码", "Old password"},
    {sys::PanelNewCaption, "新密码", "New password"},
    {sys::PanelConfirmCaption, "确认密码", "Confirm password"},
    {sys::PanelModify, "修改", "Modify"},
    {sys::SettingGroup, "设置", "Setting"},
    {sys::EffectMaxCaption, "效果最大音量", "Effect max volume"},
    {sys::MicMaxCaption, "话筒最大音量", "Mic max volume"},
    {sys::MusicMaxCaption, "音乐最大音量", "Music max volume"},
    {sys::PhantomCaption, "后话筒幻像电源", "RearMic Phantom"},
    {sys::IrCaption, "红外遥控", "IR Control"},
    {sys::InputCaption, "输入选择", "Music Input"},
    {sys::SensitivityCaption, "模拟输入灵敏度", "VOD/BGM Sen"},
    {sys::GainCaptionBase, "VOD 输入增益", "VOD input gain"},
    {sys::GainCaptionBase + 1, "BGM 输入增益", "BGM input gain"},
    {sys::GainCaptionBase + 2, "COAX 输入增益", "COAX input gain"},
    {sys::OptiGainCaption, "OPTI/HDMI1~3/ARC 输入增益", "OPTI/HDMI1~3/ARC input gain"},
    {sys::ModeGroup, "模式", "Mode"},
    {sys::ModeCaption, "模式", "Mode"},
    {sys::NameCaption, "名称", "Name"},
    {sys::Recall, "调用设备模式", "Recall Mode"},
    {sys::Store, "保存设备模式", "Store Mode"},
    {sys::Export, "导出", "Export"},
    {sys::Import, "导入", "Import"},
    {sys::ExportAll, "导出所有", "Export all"},
    {sys::ImportAll, "导入所有", "Import all"},
};

// How far each caption may reach (dialog units, the next control's left edge), and
// whether it may take a second line there when it is too wide; else its font shrinks.
struct CaptionBound {
    int id;
    int right;
    bool wrap;
};
constexpr CaptionBound kCaptionBounds[] = {
    {sys::VerifyCaption, 577, true},     {sys::PermissionText, 711, false},
    {sys::SystemCaption, 606, false},    {sys::SystemOldCaption, 524, true},
    {sys::SystemNewCaption, 524, true},  {sys::SystemConfirmCaption, 524, true},
    {sys::PanelCaption, 711, false},     {sys::PanelOldCaption, 651, true},
    {sys::PanelNewCaption, 651, true},   {sys::PanelConfirmCaption, 651, true},
    {sys::EffectMaxCaption, 558, false}, {sys::MicMaxCaption, 558, false},
    {sys::MusicMaxCaption, 558, false},  {sys::PhantomCaption, 545, true},
    {sys::IrCaption, 545, true},         {sys::InputCaption, 655, false},
    {sys::SensitivityCaption, 655, false}, {sys::GainCaptionBase, 678, false},
    {sys::GainCaptionBase + 1, 678, false}, {sys::GainCaptionBase + 2, 678, false},
    {sys::OptiGainCaption, 678, false},  {sys::ModeCaption, 319, false},
    {sys::NameCaption, 319, false},
};

// Where the slider of the settings group sits, and its caption, in dialog units.
struct SliderPlace {
    int caption; // id of the caption above the slider
    int x, y;    // the slider
    int maximum;
};
constexpr SliderPlace kSliders[8] = {
    {sys::EffectMaxCaption, 479, 199, 70},
    {sys::MicMaxCaption, 479, 228, 84},
    {sys::MusicMaxCaption, 479, 257, 84},
    {sys::GainCaptionBase, 599, 228, 40},
    {sys::GainCaptionBase + 1, 599, 258, 40},
    {sys::GainCaptionBase + 2, 599, 290, 40},
    {sys::OptiGainCaption, 599, 317, 40},
    {0, 479, 317, 14}, // the music key: shown on the music page, kept hidden here
};
constexpr int kSliderWidth = 105; // dialog units of the channel bitmap

std::string PasswordString(const std::uint8_t* bytes, std::size_t n)
{
    const std::size_t len = static_cast<std::size_t>(std::find(bytes, bytes + n, 0) - bytes);
    return std::string(reinterpret_cast<const char*>(bytes), len);
}

std::string Latin1(const QString& text)
{
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QString ModeEntry(int i)
{
    return i < sys::kUserModes ? QStringLiteral("%1-").arg(i + 1) : QStringLiteral("F%1-").arg(i + 1 - sys::kUserModes);
}

QString NameText(const std::uint8_t* name)
{
    return QString::fromStdString(FixedTextToString(name, kModeNameSize));
}

} // namespace

CSysDlg::CSysDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent) : CPage(st, ui, host, parent)
{
    resize(du::Size(715, 381));

    // Group boxes first, so every control lies above their frames.
    Add(sys::PermissionGroup, new QGroupBox(this))->setGeometry(du::Rect(470, 7, 241, 33));
    Add(sys::PasswordGroup, new QGroupBox(this))->setGeometry(du::Rect(470, 46, 241, 102));
    Add(sys::SettingGroup, new QGroupBox(this))->setGeometry(du::Rect(471, 174, 241, 167));
    Add(sys::ModeGroup, new QGroupBox(this))->setGeometry(du::Rect(270, 187, 196, 153));

    // Store permission.
    AddLabel(sys::VerifyCaption, 480, 20);
    AddEdit(sys::VerifyEdit, du::Rect(577, 17, 24, 14), sys::kSystemPasswordLength, true, false);
    AddButton(sys::VerifyButton, du::Rect(608, 18, 26, 13));
    AddLabel(sys::PermissionText, 639, 19);

    // Password changes: system on the left, panel on the right.
    AddLabel(sys::SystemCaption, 480, 57);
    AddLabel(sys::SystemOldCaption, 480, 77);
    AddEdit(sys::SystemOld, du::Rect(524, 74, 60, 13), sys::kSystemPasswordLength, true, true);
    AddLabel(sys::SystemNewCaption, 480, 94);
    AddEdit(sys::SystemNew, du::Rect(524, 91, 60, 13), sys::kSystemPasswordLength, true, true);
    AddLabel(sys::SystemConfirmCaption, 480, 113);
    AddEdit(sys::SystemConfirm, du::Rect(524, 110, 60, 13), sys::kSystemPasswordLength, true, false);
    AddButton(sys::SystemModify, du::Rect(524, 129, 50, 14));
    AddLabel(sys::PanelCaption, 608, 57);
    AddLabel(sys::PanelOldCaption, 607, 77);
    AddEdit(sys::PanelOld, du::Rect(651, 74, 55, 13), sys::kPanelPasswordLength, true, false);
    AddLabel(sys::PanelNewCaption, 607, 94);
    AddEdit(sys::PanelNew, du::Rect(651, 91, 55, 13), sys::kPanelPasswordLength, true, true);
    AddLabel(sys::PanelConfirmCaption, 607, 113);
    AddEdit(sys::PanelConfirm, du::Rect(651, 110, 55, 13), sys::kPanelPasswordLength, true, false);
    AddButton(sys::PanelModify, du::Rect(652, 129, 50, 14));

    // Settings.
    AddLabel(sys::EffectMaxCaption, 479, 189);
    AddLabel(sys::MicMaxCaption, 479, 218);
    AddLabel(sys::MusicMaxCaption, 479, 247);
    AddLabel(sys::PhantomCaption, 481, 280);
    AddLabel(sys::IrCaption, 481, 297);
    AddLabel(sys::InputCaption, 600, 189);
    AddLabel(sys::SensitivityCaption, 600, 203);
    AddLabel(sys::GainCaptionBase, 599, 218);
    AddLabel(sys::GainCaptionBase + 1, 598, 248);
    AddLabel(sys::GainCaptionBase + 2, 599, 280);
    AddLabel(sys::OptiGainCaption, 599, 307);
    AddList(sys::PhantomList, du::Rect(545, 278, 45, 12), {"OFF", "ON"});
    AddList(sys::IrList, du::Rect(545, 295, 45, 12), {"Disable", "Enable"});
    AddList(sys::InputList, du::Rect(655, 187, 52, 12),
            {"Auto", "VOD", "BGM", "COAX", "OPTI", "HDMI1", "HDMI2", "HDMI3", "ARC"});
    AddList(sys::SensitivityList, du::Rect(655, 201, 52, 12), {"L", "H"});
    for (int k = 0; k < 8; ++k)
        AddSlider(k, kSliders[k].x, kSliders[k].y, kSliders[k].maximum);
    for (int k = 0; k < 3; ++k)
        values_[static_cast<std::size_t>(k)]->SetScaling(true, 1, 0, QString());
    for (int k = 3; k < 7; ++k) {
        values_[static_cast<std::size_t>(k)]->SetDisplayMode(CEditStatic::ModeReal);
        values_[static_cast<std::size_t>(k)]->SetRealScaling(true, 0.5, 10.0, QString());
    }
    values_[7]->SetScaling(true, 1, 7, QString());
    sliders_[7]->hide();
    values_[7]->hide();

    // Stored modes and preset files.
    AddLabel(sys::ModeCaption, 275, 203);
    modeList_ = AddList(sys::ModeList, du::Rect(319, 201, 140, 12), {});
    modeList_->setMaxVisibleItems(21);
    AddLabel(sys::NameCaption, 275, 221);
    nameEdit_ = AddEdit(sys::NameEdit, du::Rect(319, 219, 140, 13), int(kModeNameSize), false, false);
    int y = 237;
    for (int id : {sys::Recall, sys::Store, sys::Export, sys::Import, sys::ExportAll, sys::ImportAll}) {
        AddButton(id, du::Rect(279, y, 180, 14));
        y += 17;
    }
    connect(modeList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!loading_)
            OnModeSelected(index);
    });
    connect(ControlAs<QPushButton>(sys::Recall), &QPushButton::clicked, this, [this] { OnRecallMode(); });
    connect(ControlAs<QPushButton>(sys::Store), &QPushButton::clicked, this, [this] { OnStoreMode(); });
    connect(ControlAs<QPushButton>(sys::Export), &QPushButton::clicked, this, [this] { this->host().ExportMode(); });
    connect(ControlAs<QPushButton>(sys::Import), &QPushButton::clicked, this, [this] { this->host().ImportMode(); });
    connect(ControlAs<QPushButton>(sys::ExportAll), &QPushButton::clicked, this,
            [this] { this->host().RequestBulk(code::Image, 1); });
    connect(ControlAs<QPushButton>(sys::ImportAll), &QPushButton::clicked, this, [this] { this->host().ImportAll(); });
    connect(ControlAs<QPushButton>(sys::VerifyButton), &QPushButton::clicked, this, [this] { OnVerify(); });
    connect(ControlAs<QPushButton>(sys::SystemModify), &QPushButton::clicked, this, [this] { OnModify(Lock::System); });
    connect(ControlAs<QPushButton>(sys::PanelModify), &QPushButton::clicked, this, [this] { OnModify(Lock::Panel); });

    // Twelve meters, evenly spaced; the scales behind them are on the background bitmap.
    for (int i = 0; i < sys::kMeters; ++i) {
        auto* meter = new CSLamp(this, sys::MeterBase + i);
        const int x = du::MulDivRound(29 * (sys::kMeters - 1) + i * kUnitsFromMeterToMeter, du::kBaseX,
                                      4 * (sys::kMeters - 1));
        meter->setGeometry(QRect(QPoint(x, du::Y(19)), du::Size(30, 151)));
        meter->Layout();
        meters_[static_cast<std::size_t>(i)] = Add(sys::MeterBase + i, meter);
    }

    // The main window is still being built: no link to ask about yet.
    ApplyCaptions();
    SetPermissionText(false);
}

template <typename T>
T* CSysDlg::Add(int id, T* control)
{
    controls_[id] = control;
    return control;
}

QLabel* CSysDlg::AddLabel(int id, int x, int y)
{
    auto* label = Add(id, new QLabel(this));
    label->move(du::Point(x, y));
    captionPlaces_[id] = du::Point(x, y);
    return label;
}

CEnglishEdit* CSysDlg::AddEdit(int id, QRect rect, int maxLength, bool password, bool digits)
{
    auto* edit = Add(id, new CEnglishEdit(this, id));
    edit->setGeometry(rect);
    edit->setMaxLength(maxLength);
    if (password) {
        // Hidden on screen and in screenshots; no copying out of it either.
        edit->setEchoMode(QLineEdit::Password);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        connect(edit, &CEnglishEdit::enChange, this, [this](int controlId) {
            if (!loading_)
                OnPasswordText(controlId);
        });
    }
    if (digits)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QPushButton* CSysDlg::AddButton(int id, QRect rect)
{
    auto* button = Add(id, new QPushButton(this));
    button->setGeometry(rect);
    button->setAutoDefault(false);
    return button;
}

QComboBox* CSysDlg::AddList(int id, QRect rect, std::initializer_list<const char*> items)
{
    auto* list = Add(id, new QComboBox(this));
    list->setGeometry(rect);
    for (const char* item : items)
        list->addItem(QString::fromLatin1(item));
    if (id != sys::ModeList)
        connect(list, &QComboBox::currentIndexChanged, this, [this, id](int) {
            if (!loading_)
                OnList(id);
        });
    return list;
}

void CSysDlg::AddSlider(int k, int x, int y, int maximum)
{
    const int id = sys::SliderBase + k;
    auto* slider = Add(id, new CBitmapSlider(this, id));
    slider->LoadChannelBitmaps(kSliderChannel, kSliderChannelFilled, false);
    slider->LoadThumbBitmaps(kSliderThumb, kSliderThumb, false);
    slider->SetMargins(0, 0, 0, 0);
    slider->SetRange(0, maximum);
    slider->move(du::Point(x, y));
    auto* value = Add(sys::ValueBase + k, new CEditStatic(this, sys::ValueBase + k));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->SetRange(0, maximum);
    // Right-aligned on the caption's line, ending where the slider ends.
    value->setGeometry(du::Rect(x + kSliderWidth - 26, y - 10, 26, 9));
    sliders_[static_cast<std::size_t>(k)] = slider;
    values_[static_cast<std::size_t>(k)] = value;
    connect(slider, &CBitmapSlider::sliderMoving, this, [this](int controlId, int) { OnSlider(controlId); });
    connect(slider, &CBitmapSlider::sliderMoved, this, [this](int controlId, int) { OnSlider(controlId); });
}

QWidget* CSysDlg::Control(int id) const
{
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CSysDlg::SetEnabled(int id, bool enabled)
{
    QWidget* w = Control(id);
    if (!w)
        return;
    if (auto* slider = qobject_cast<CBitmapSlider*>(w))
        slider->SetEnabled(enabled);
    w->setEnabled(enabled);
}

QString CSysDlg::Caption(int id) const
{
    for (const CaptionText& c : kCaptions)
        if (c.id == id)
            return ui().Text(c.zh, c.en);
    return {};
}

// ---- language and mode ------------------------------------------------------------

void CSysDlg::ApplyLanguage()
{
    ApplyCaptions();
    SetPermissionText(host().IsLinkOpen());
    update();
}

void CSysDlg::ApplyCaptions()
{
    for (const CaptionText& c : kCaptions) {
        QWidget* w = Control(c.id);
        const QString text = ui().Text(c.zh, c.en);
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            group->setTitle(text);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            button->setText(text);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(text);
            FitCaption(c.id);
        }
    }
}

void CSysDlg::FitCaption(int id)
{
    auto* label = ControlAs<QLabel>(id);
    const QPoint place = captionPlaces_[id];
    label->setWordWrap(false);
    label->setFont(font());
    label->move(place);
    label->adjustSize();
    const CaptionBound* bound = nullptr;
    for (const CaptionBound& b : kCaptionBounds)
        if (b.id == id)
            bound = &b;
    if (!bound)
        return;
    // The template's widths were made for a narrower face; a caption never runs under
    // the control beside it.
    const int room = du::X(bound->right) - 3 - place.x();
    if (label->width() <= room)
        return;
    const int oneLine = label->height();
    if (bound->wrap) {
        label->setWordWrap(true);
        const int h = label->heightForWidth(room);
        if (h <= 2 * oneLine + 2) {
            label->setGeometry(place.x(), place.y() + oneLine / 2 - h / 2, room, h);
            return;
        }
        label->setWordWrap(false);
    }
    QFont f = font();
    while (f.pointSizeF() > 6.0 && QFontMetrics(f).horizontalAdvance(label->text()) > room)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    label->setFont(f);
    label->adjustSize();
    label->move(place.x(), place.y() + (oneLine - label->height()) / 2);
}

void CSysDlg::ApplyMode()
{
    const bool full = ui().FullMode != 0;
    for (int id : {sys::PhantomList, sys::IrList})
        SetEnabled(id, full);
    for (int k = 3; k < 7; ++k) {
        SetEnabled(sys::SliderBase + k, full);
        SetEnabled(sys::ValueBase + k, full);
    }
}

void CSysDlg::SetPermissionText(bool link)
{
    // Offline nothing may be stored, whatever the processor allowed last time.
    const bool allowed = link && state().StorePermission == 1;
    auto* label = ControlAs<QLabel>(sys::PermissionText);
    label->setText(allowed ? ui().Text("有保存权限", "Store Allow") : ui().Text("无保存权限", "No Store Allow"));
    FitCaption(sys::PermissionText);
}

// ---- loading ----------------------------------------------------------------------

void CSysDlg::LoadFromImage()
{
    RefreshModeList();
    RefreshPermission();

    DeviceState& st = state();
    std::array<int, 8> positions{};
    int phantom = 0, ir = 0, input = 0, sensitivity = 0;
    {
        std::lock_guard lock(st.ImageLock);
        const SystemBlock& s = st.System;
        positions = {s.EffectMaxVolume, s.MicMaxVolume, s.MusicMaxVolume, s.InputGain[0], s.InputGain[1],
                     s.InputGain[2], s.InputGain[3], MusicKey(s)};
        phantom = s.PhantomPower;
        ir = s.IrRemote;
        input = s.InputSelect;
        sensitivity = AnalogSensitivity(s);
    }
    loading_ = true;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        sliders_[k]->SetPosition(positions[k]);
        values_[k]->SetValue(positions[k]);
    }
    // A code the list does not have shows no entry rather than a wrong one.
    const auto select = [this](int id, int index) {
        auto* list = ControlAs<QComboBox>(id);
        list->setCurrentIndex(index < list->count() ? index : -1);
    };
    select(sys::PhantomList, phantom);
    select(sys::IrList, ir);
    select(sys::InputList, input);
    select(sys::SensitivityList, sensitivity);
    loading_ = false;

    RebuildStoredPasswords();
    ResetPasswordEdits(Lock::Panel);
    ResetPasswordEdits(Lock::System);
}

void CSysDlg::RefreshModeList()
{
    DeviceState& st = state();
    const bool link = host().IsLinkOpen();
    for (int id : {sys::ModeList, sys::NameEdit, sys::Recall, sys::Store, sys::Import, sys::ExportAll, sys::ImportAll})
        SetEnabled(id, true);

    int current = 0;
    bool valid = false;
    QStringList entries;
    QString name;
    {
        std::lock_guard lock(st.ImageLock);
        valid = st.Bank.StoredModesValid != 0;
        const bool names = link || valid;
        for (int i = 0; i < kStoredModeCount; ++i)
            entries << ModeEntry(i) + (names ? NameText(st.Bank.StoredModes[i].ModeName) : QString());
        if (names && st.System.CurrentMode == 0)
            st.System.CurrentMode = 1;
        current = st.System.CurrentMode;
        // A mode number the processor cannot have selects nothing.
        const bool inRange = current >= 1 && current <= kStoredModeCount;
        if (names && inRange)
            name = NameText(st.Bank.StoredModes[current - 1].ModeName);
        else
            name = NameText(st.Image.ModeName);
        if (!inRange)
            current = 0;
    }
    loading_ = true;
    modeList_->clear();
    modeList_->addItems(entries);
    modeList_->setCurrentIndex(current - 1);
    nameEdit_->setText(name);
    loading_ = false;
    selectedMode_ = current;

    const bool userMode = current >= 1 && current <= sys::kUserModes;
    if (link) {
        const bool allowed = state().StorePermission == 1;
        SetEnabled(sys::Store, userMode && allowed);
        SetEnabled(sys::NameEdit, userMode && allowed);
        SetEnabled(sys::Import, allowed);
        SetEnabled(sys::ImportAll, allowed);
    } else {
        SetEnabled(sys::ExportAll, valid);
        SetEnabled(sys::Recall, valid);
        SetEnabled(sys::NameEdit, false);
        SetEnabled(sys::Store, false);
        SetEnabled(sys::Import, true);
        SetEnabled(sys::ImportAll, true);
    }
}

void CSysDlg::RefreshPermission()
{
    const bool link = host().IsLinkOpen();
    const bool allowed = state().StorePermission == 1;
    int current = 0;
    {
        std::lock_guard lock(state().ImageLock);
        current = state().System.CurrentMode;
    }
    SetPermissionText(link);
    if (!link) {
        SetEnabled(sys::VerifyEdit, false);
        SetEnabled(sys::VerifyButton, false);
    } else if (allowed) {
        const bool userMode = current >= 1 && current <= sys::kUserModes;
        SetEnabled(sys::Store, userMode);
        SetEnabled(sys::NameEdit, userMode);
        SetEnabled(sys::Import, true);
        SetEnabled(sys::ImportAll, true);
        SetEnabled(sys::VerifyEdit, false);
        SetEnabled(sys::VerifyButton, false);
    } else {
        SetEnabled(sys::VerifyButton, false);
        for (int id : {sys::NameEdit, sys::Store, sys::Import, sys::ImportAll})
            SetEnabled(id, false);
        SetEnabled(sys::VerifyEdit, true);
    }
}

// ---- settings ---------------------------------------------------------------------

void CSysDlg::OnSlider(int id)
{
    const int k = id - sys::SliderBase;
    if (k < 0 || k > 7)
        return;
    // A lowered maximum pulls its header volume down in the same step.
    const EditScope edit(state(), sliders_[static_cast<std::size_t>(k)]);
    const int value = sliders_[static_cast<std::size_t>(k)]->GetPosition();
    values_[static_cast<std::size_t>(k)]->SetValue(value);
    const auto code = static_cast<std::uint8_t>(value);
    {
        std::lock_guard lock(state().ImageLock);
        SystemBlock& s = state().System;
        switch (id) {
        case sys::EffectMax: s.EffectMaxVolume = code; break;
        case sys::MicMax: s.MicMaxVolume = code; break;
        case sys::MusicMax: s.MusicMaxVolume = code; break;
        case sys::Key: SetMusicKey(s, code); break;
        default: s.InputGain[id - sys::GainBase] = code; break;
        }
    }
    // The header volume follows a lowered maximum at once.
    switch (id) {
    case sys::EffectMax: host().ClampEffectVolume(); break;
    case sys::MicMax: host().ClampMicVolume(); break;
    case sys::MusicMax: host().ClampMusicVolume(); break;
    default: break;
    }
}

void CSysDlg::OnList(int id)
{
    const int selection = ControlAs<QComboBox>(id)->currentIndex();
    if (selection < 0)
        return;
    const auto code = static_cast<std::uint8_t>(selection);
    const EditScope edit(state(), Control(id));
    std::lock_guard lock(state().ImageLock);
    SystemBlock& s = state().System;
    switch (id) {
    case sys::InputList: s.InputSelect = code; break;
    case sys::SensitivityList: SetAnalogSensitivity(s, code); break;
    case sys::PhantomList: s.PhantomPower = code; break;
    case sys::IrList: s.IrRemote = code; break;
    default: break;
    }
}

// ---- stored modes -----------------------------------------------------------------

void CSysDlg::OnModeSelected(int index)
{
    selectedMode_ = index + 1;
    const bool storable = selectedMode_ >= 1 && selectedMode_ <= sys::kUserModes && host().IsLinkOpen() &&
                          state().StorePermission == 1;
    SetEnabled(sys::Store, storable);
    SetEnabled(sys::NameEdit, storable);
    if (selectedMode_ < 1)
        return;
    std::lock_guard lock(state().ImageLock);
    loading_ = true;
    nameEdit_->setText(NameText(state().Bank.StoredModes[selectedMode_ - 1].ModeName));
    loading_ = false;
}

void CSysDlg::OnRecallMode()
{
    // The mode shown in the list, never a stale or empty choice: recalling 0 would make
    // the current mode 0.
    selectedMode_ = modeList_->currentIndex() + 1;
    if (selectedMode_ < 1)
        return;
    host().RequestBulk(code::Recall, static_cast<std::uint8_t>(selectedMode_));
}

void CSysDlg::OnStoreMode()
{
    selectedMode_ = modeList_->currentIndex() + 1;
    modeName_ = Latin1(nameEdit_->text());
    if (!host().IsLinkOpen() || selectedMode_ < 1 || selectedMode_ > sys::kUserModes)
        return;
    DeviceState& st = state();
    {
        std::lock_guard lock(st.ImageLock);
        // The processor unlocks storing on its own password, sent as old and new one.
        std::memcpy(st.PasswordEntry.data() + pwentry::NewSystem, st.System.SystemPassword,
                    sys::kSystemPasswordLength);
        host().RequestBulk(code::SystemPassword, 0);
        StringToFixedText(modeName_, kModeNameSize, st.Image.ModeName);
        StringToFixedText(modeName_, kModeNameSize, st.Bank.StoredModes[selectedMode_ - 1].ModeName);
        host().RequestBulk(code::Store, static_cast<std::uint8_t>(selectedMode_));
        st.System.CurrentMode = static_cast<std::uint8_t>(selectedMode_);
    }
    RefreshModeList();
}

// ---- password locks ---------------------------------------------------------------

void CSysDlg::RebuildStoredPasswords()
{
    std::lock_guard lock(state().ImageLock);
    const SystemBlock& s = state().System;
    storedPanelPassword_ = PasswordString(s.PanelPassword, sizeof s.PanelPassword);
    storedSystemPassword_ = PasswordString(s.SystemPassword, sizeof s.SystemPassword);
}

void CSysDlg::ResetPasswordEdits(Lock lock)
{
    const bool system = lock == Lock::System;
    loading_ = true;
    for (int id : system ? std::array{sys::SystemOld, sys::SystemNew, sys::SystemConfirm}
                         : std::array{sys::PanelOld, sys::PanelNew, sys::PanelConfirm})
        ControlAs<CEnglishEdit>(id)->clear();
    loading_ = false;
    SetEnabled(system ? sys::SystemOld : sys::PanelOld, host().IsLinkOpen());
    for (int id : system ? std::array{sys::SystemNew, sys::SystemConfirm, sys::SystemModify}
                         : std::array{sys::PanelNew, sys::PanelConfirm, sys::PanelModify})
        SetEnabled(id, false);
}

void CSysDlg::OnPasswordText(int id)
{
    switch (id) {
    case sys::VerifyEdit:
        SetEnabled(sys::VerifyButton,
                   Latin1(ControlAs<CEnglishEdit>(sys::VerifyEdit)->text()) == storedSystemPassword_);
        break;
    case sys::SystemOld:
    case sys::SystemNew:
    case sys::SystemConfirm:
        UpdatePasswordSteps(Lock::System);
        break;
    case sys::PanelOld:
    case sys::PanelNew:
    case sys::PanelConfirm:
        UpdatePasswordSteps(Lock::Panel);
        break;
    default:
        break;
    }
}

void CSysDlg::UpdatePasswordSteps(Lock lock)
{
    const bool system = lock == Lock::System;
    const std::string& stored = system ? storedSystemPassword_ : storedPanelPassword_;
    const std::size_t length = system ? sys::kSystemPasswordLength : sys::kPanelPasswordLength;
    const std::string oldText = Latin1(ControlAs<CEnglishEdit>(system ? sys::SystemOld : sys::PanelOld)->text());
    const std::string newText = Latin1(ControlAs<CEnglishEdit>(system ? sys::SystemNew : sys::PanelNew)->text());
    const std::string confirm =
        Latin1(ControlAs<CEnglishEdit>(system ? sys::SystemConfirm : sys::PanelConfirm)->text());
    // A later step never stays open after an earlier one stopped holding: Modify sends
    // exactly the new password that was confirmed, after the old one was given.
    const bool oldOk = oldText == stored;
    const bool newOk = oldOk && newText.size() == length;
    const bool confirmOk = newOk && confirm == newText;
    SetEnabled(system ? sys::SystemNew : sys::PanelNew, oldOk);
    SetEnabled(system ? sys::SystemConfirm : sys::PanelConfirm, newOk);
    SetEnabled(system ? sys::SystemModify : sys::PanelModify, confirmOk);
}

void CSysDlg::WritePasswordEntry(Lock lock, const QString& text)
{
    const bool system = lock == Lock::System;
    const std::size_t at = system ? pwentry::NewSystem : pwentry::NewPanel;
    const std::size_t width = system ? sys::kSystemPasswordLength : sys::kPanelPasswordLength;
    const std::string bytes = Latin1(text);
    std::lock_guard guard(state().ImageLock);
    auto field = state().PasswordEntry.begin() + static_cast<std::ptrdiff_t>(at);
    std::fill_n(field, width, std::uint8_t{0});
    std::copy_n(bytes.begin(), std::min(width, bytes.size()), field);
}

void CSysDlg::OnVerify()
{
    WritePasswordEntry(Lock::System, ControlAs<CEnglishEdit>(sys::VerifyEdit)->text());
    host().RequestBulk(code::SystemPassword, 0);
    if (host().IsLinkOpen()) {
        state().StorePermission = 1;
        RefreshPermission();
    }
}

void CSysDlg::OnModify(Lock lock)
{
    const bool system = lock == Lock::System;
    RebuildStoredPasswords();
    WritePasswordEntry(lock, ControlAs<CEnglishEdit>(system ? sys::SystemNew : sys::PanelNew)->text());
    // The frame carries the stored password and the new one, and the new one becomes the
    // stored password.
    host().RequestBulk(system ? code::SystemPassword : code::PanelPassword, 0);
    RebuildStoredPasswords();
    ResetPasswordEdits(lock);
}

// ---- meters -----------------------------------------------------------------------

void CSysDlg::UpdateMeters(int kind)
{
    if (!host().IsLinkOpen()) {
        for (CSLamp* meter : meters_)
            meter->Clear();
        return;
    }
    std::array<std::uint8_t, 24> meters{};
    {
        std::lock_guard lock(state().ImageLock);
        meters = state().Meters;
    }
    for (std::size_t i = 0; i < meters_.size(); ++i) {
        if (kind == code::MeterA)
            meters_[i]->SetLevel(meters[i]);
        else if (kind == code::MeterB)
            meters_[i]->SetLimit(meters[12 + i]);
    }
}

// ---- painting and keys ------------------------------------------------------------

void CSysDlg::paintEvent(QPaintEvent* event)
{
    CPage::paintEvent(event);
    QPainter p(this);
    const QPixmap zh = skins::Pixmap(kBackgroundZh);
    const QPixmap background = ui().IsChinese ? zh : skins::Pixmap(kBackgroundEn);
    p.drawPixmap(QRect(QPoint(5, 6), zh.size()), background);

    // The maker's mark in the free corner under the meters.
    const QRect logo = du::Rect(74, 223, 143, 84);
    QFont mark = font();
    mark.setBold(true);
    mark.setPixelSize(logo.height() / 2);
    while (mark.pixelSize() > 8 && QFontMetrics(mark).horizontalAdvance(QStringLiteral("KELVO")) > logo.width())
        mark.setPixelSize(mark.pixelSize() - 2);
    p.setFont(mark);
    p.setPen(QColor(0x9a, 0xa4, 0xae));
    p.drawText(logo.adjusted(0, 0, 0, -logo.height() / 4), Qt::AlignCenter, QStringLiteral("KELVO"));
    QFont line = font();
    line.setPixelSize(logo.height() / 7);
    p.setFont(line);
    p.setPen(QColor(0xff, 0x9a, 0x1f));
    p.drawText(logo.adjusted(0, logo.height() * 3 / 5, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("SV-1.04"));
}

} // namespace kelvo
