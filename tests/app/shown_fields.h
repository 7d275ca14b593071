#pragma once
// What the bound controls of the window show against the field registry: captions, shown
// texts, list items, states and accessible names, in the window's language; and an image
// scrambled away from its defaults so that a control still showing a default is seen.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>

#include <mutex>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/DeviceState.h"
#include "model/FieldCaptions.h"
#include "model/FieldRegistry.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"

namespace kelvo::test {

inline std::span<std::uint8_t> Bytes(DeviceState& st, Block b)
{
    if (b == Block::System)
        return {reinterpret_cast<std::uint8_t*>(&st.System), sizeof(SystemBlock)};
    return {reinterpret_cast<std::uint8_t*>(&st.Image), sizeof(ParamImage)};
}

// Every number field a control can set gets a random code a control could give it, so
// the shown texts are compared away from the defaults; the header volumes a level under
// their maximum, muted or not.
inline void Scramble(DeviceState& st, unsigned seed)
{
    std::mt19937 rng(seed);
    std::lock_guard lock(st.ImageLock);
    for (const FieldRegistry* r : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()}) {
        for (const FieldDef& f : r->Fields()) {
            if (f.kind != FieldKind::Number || f.display.rule == ShowRule::Volume || f.display.rule == ShowRule::Mode ||
                f.name == "OutputMode" || f.name.ends_with(".Kind") || f.name == "ImageSum")
                continue;
            const int steps = (f.maxCode - f.minCode) / std::max(1, f.step);
            const int code = f.minCode + static_cast<int>(rng() % static_cast<unsigned>(steps + 1)) * std::max(1, f.step);
            WriteCode(f, Bytes(st, r->block()), code);
        }
    }
    for (const FieldDef& f : FieldRegistry::ForSystem().Fields()) {
        if (f.display.rule != ShowRule::Volume)
            continue;
        int maximum = 0;
        ReadCode(*FieldRegistry::ForSystem().Find(f.boundBy), Bytes(st, Block::System), maximum);
        const int level = static_cast<int>(rng() % static_cast<unsigned>(maximum + 1));
        WriteCode(f, Bytes(st, Block::System), level | (rng() % 2 ? limit::kMuteBit : 0));
    }
    StringToFixedText("Walk " + std::to_string(seed), kModeNameSize, st.Image.ModeName);
}

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline QString ShownCaption(QWidget* w)
{
    if (auto* c = qobject_cast<CFontStatic*>(w))
        return c->Text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return {};
}

inline QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// The visible pages inside the window that bind fields.
inline std::vector<CPage*> BoundPages(QWidget& top)
{
    std::vector<CPage*> out;
    for (CPage* p : top.findChildren<CPage*>())
        if (p->isVisible() && PageBinder::Of(*p))
            out.push_back(p);
    return out;
}

// Adds to faults every visible control the binder binds that shows other than the
// registry says of its field's code in the image now; returns how many controls it checked.
inline int CheckShownFields(const PageBinder& b, DeviceState& st, bool chinese, const QString& where, QStringList& faults)
{
    int checked = 0;
    for (const PageBinder::Shown& s : b.ShownFields()) {
        std::string path = b.Resolve(s.pattern);
        const bool row = path.find("[*]") != std::string::npos;
        if (row)
            path.replace(path.find("[*]"), 3, "[0]");
        FieldRef ref;
        const QString at = where + QStringLiteral(" ") + Q(path);
        if (!LookupField(path, ref)) {
            faults << at + QStringLiteral(": no such field");
            continue;
        }
        const FieldDef& f = *ref.def;
        const QString caption = Q(chinese ? f.captionZh : f.captionEn);
        QWidget* captionWidget = s.caption ? b.Control(s.caption) : nullptr;
        if (captionWidget && captionWidget->isVisible() && ShownCaption(captionWidget) != caption)
            faults << at + QStringLiteral(": caption \"%1\", registry \"%2\"").arg(ShownCaption(captionWidget), caption);
        int code = 0;
        {
            std::lock_guard lock(st.ImageLock);
            ReadCode(f, Bytes(st, ref.block), code);
        }
        // A header volume's label shows its level; its mute button the top bit.
        const bool volume = f.display.rule == ShowRule::Volume;
        const QString text = Q(FormatCode(f, volume ? code & ~limit::kMuteBit : code));
        for (int id : s.controls) {
            QWidget* w = b.Control(id);
            if (!w || !w->isVisible())
                continue;
            ++checked;
            if (auto* v = qobject_cast<CEditStatic*>(w); v && v->Format(v->Code()) != text)
                faults << at + QStringLiteral(": label \"%1\", registry \"%2\"").arg(v->Format(v->Code()), text);
            if (auto* e = qobject_cast<QLineEdit*>(w); e && f.kind == FieldKind::Text) {
                std::lock_guard lock(st.ImageLock);
                const QString name = Q(FormatField(f, Bytes(st, ref.block), false));
                if (e->text() != name)
                    faults << at + QStringLiteral(": box \"%1\", field \"%2\"").arg(e->text(), name);
            }
            if (auto* e = qobject_cast<CNumEdit*>(w); e && !text.startsWith(e->text()))
                faults << at + QStringLiteral(": edit \"%1\", registry \"%2\"").arg(e->text(), text);
            if (auto* l = qobject_cast<QComboBox*>(w)) {
                QStringList want;
                for (int c = f.minCode; c <= f.maxCode; ++c)
                    want << Q(FormatCode(f, c));
                QStringList items;
                for (int i = 0; i < l->count(); ++i)
                    items << l->itemText(i);
                if (items != want)
                    faults << at + QStringLiteral(": items %1, registry %2").arg(items.join(','), want.join(','));
                else if (l->currentText() != text)
                    faults << at + QStringLiteral(": list shows \"%1\", registry \"%2\"").arg(l->currentText(), text);
            }
            if (auto* button = qobject_cast<CBitButton*>(w);
                button && f.maxCode == 1 && button->IsChecked() != (code != 0))
                faults << at + QStringLiteral(": button state differs from the field");
            if (auto* button = qobject_cast<CBitButton*>(w);
                button && volume && button->IsChecked() != ((code & limit::kMuteBit) != 0))
                faults << at + QStringLiteral(": mute state differs from the field");
            if (auto* slider = qobject_cast<CBitmapSlider*>(w);
                slider && volume && slider->GetPosition() != (code & ~limit::kMuteBit))
                faults << at + QStringLiteral(": slider at %1, level %2").arg(slider->GetPosition()).arg(code & ~limit::kMuteBit);
            // A slider is named after the caption beside it; where the page holds
            // several of that caption, the title of its group comes first
            // ("NoiseGate Release Time"), never a number after it.
            const QString spoken = AccessibleName(w);
            static const QRegularExpression numbered(QStringLiteral("\\(\\d+\\)$"));
            if (qobject_cast<CBitmapSlider*>(w) && captionWidget &&
                (!spoken.endsWith(caption) || numbered.match(spoken).hasMatch() ||
                 (spoken != caption && !spoken.endsWith(QLatin1Char(' ') + caption))))
                faults << at + QStringLiteral(": slider named \"%1\", registry \"%2\"").arg(spoken, caption);
        }
    }
    return checked;
}

inline int CheckShownFields(const CPage& page, DeviceState& st, bool chinese, const QString& where, QStringList& faults)
{
    return CheckShownFields(*PageBinder::Of(page), st, chinese, where, faults);
}

} // namespace kelvo::test
