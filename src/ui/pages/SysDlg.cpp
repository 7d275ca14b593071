#include "ui/pages/SysDlg.h"
#include "ui/controls/Zoom.h"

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
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CEnglishEdit.h"
#include "ui/controls/CSLamp.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/Skins.h"
#include "ui/pages/SysMeterStrip.h"

namespace kelvo {

namespace {


struct CaptionText {
    int id;
    const char* zh;
    const char* en;
};

// The captions of the page's own controls; a field's caption is the field's (BindCaption).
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
    {sys::ModeGroup, "模式", "Mode"},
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

} // namespace

CSysDlg::CSysDlg(DeviceState& st, UiState& ui, PageHost& host, QWidget* parent)
    : CPage(st, ui, host, parent), binder_(std::make_unique<PageBinder>(*this, st, ui, PageBinder::HostKeys::Leave))
{
    resize(du::Size(715, 381));

    // Group boxes first, so every control lies above their frames.
    Add(sys::PermissionGroup, new QGroupBox(this))->setGeometry(du::Rect(470, 7, 241, 33));
    Add(sys::PasswordGroup, new QGroupBox(this))->setGeometry(du::Rect(470, 46, 241, 102));
    Add(sys::SettingGroup, new QGroupBox(this))->setGeometry(du::Rect(471, 174, 241, 167));
    Add(sys::ModeGroup, new QGroupBox(this))->setGeometry(du::Rect(270, 187, 196, 153));

    // The groups in the order they lie on the page, then the meters.
    BuildPasswords();
    BuildSettings();
    BuildModeList();
    meterStrip_ = std::make_unique<SysMeterStrip>(*this, [this](int id, CSLamp* meter) { Add(id, meter); });

    // The main window is still being built: no link to ask about yet.
    ApplyCaptions();
    SetPermissionText(false);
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

QComboBox* CSysDlg::AddList(int id, QRect rect, const QStringList& items)
{
    auto* list = Add(id, new QComboBox(this));
    list->setGeometry(rect);
    list->addItems(items);
    binder_->Register(id, list);
    if (id != sys::ModeList)
        connect(list, &QComboBox::currentIndexChanged, this, [this, id](int) {
            if (!loading_)
                OnList(id);
        });
    return list;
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

void CSysDlg::BindCaption(int id, const char* path)
{
    fieldCaptions_.push_back({id, path});
    binder_->Register(id, Control(id));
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
    for (const FieldCaption& c : fieldCaptions_) {
        const FieldDef& f = binder_->Field(c.path);
        ControlAs<QLabel>(c.id)->setText(ui().Text(f.captionZh.c_str(), f.captionEn.c_str()));
        FitCaption(c.id);
    }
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

// ---- loading ----------------------------------------------------------------------

void CSysDlg::LoadFromImage()
{
    RefreshModeList();
    RefreshPermission();
    LoadSettings();

    RebuildStoredPasswords();
    ResetPasswordEdits(Lock::Panel);
    ResetPasswordEdits(Lock::System);
}

// ---- meters -----------------------------------------------------------------------

void CSysDlg::UpdateMeters(int kind)
{
    if (!host().IsLinkOpen()) {
        meterStrip_->Clear();
        return;
    }
    std::array<std::uint8_t, 24> meters{};
    {
        std::lock_guard lock(state().ImageLock);
        meters = state().Meters;
    }
    meterStrip_->Show(kind, meters);
}

CSLamp& CSysDlg::Meter(int i) const { return meterStrip_->Meter(i); }

CSysDlg::~CSysDlg() = default;

// ---- painting and keys ------------------------------------------------------------

void CSysDlg::paintEvent(QPaintEvent* event)
{
    CPage::paintEvent(event);
    QPainter p(this);
    zoom::Begin(p, this);
    SysMeterStrip::PaintScales(p, ui().IsChinese != 0, devicePixelRatioF() * zoom::Of(this));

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
