#pragma once
// What the bound controls of the shown pages show against the field registry: captions,
// shown texts, list items and slider names, in the window's language; and an image
// scrambled away from its defaults so that a control still showing a default is seen.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QStringList>

#include <mutex>
#include <random>
#include <span>
#include <string>
#include <vector>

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
// the shown texts are compared away from the defaults.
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
}

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline QString ShownCaption(QWidget* w)
{
    if (auto* c = qobject_cast<CFontStatic*>(w))
        return c->Text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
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

// Adds to faults every visible bound control of the page that shows other than the
// registry says of its field's code in the image now; returns how many controls it checked.
inline int CheckShownFields(const CPage& page, DeviceState& st, bool chinese, const QString& where, QStringList& faults)
{
    int checked = 0;
    const PageBinder& b = *PageBinder::Of(page);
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
        const QString text = Q(FormatCode(f, code));
        for (int id : s.controls) {
            QWidget* w = b.Control(id);
            if (!w || !w->isVisible())
                continue;
            ++checked;
            if (auto* v = qobject_cast<CEditStatic*>(w); v && v->Format(v->Code()) != text)
                faults << at + QStringLiteral(": label \"%1\", registry \"%2\"").arg(v->Format(v->Code()), text);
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
            if (auto* button = qobject_cast<CBitButton*>(w); button && f.maxCode == 1 && button->IsChecked() != (code != 0))
                faults << at + QStringLiteral(": button state differs from the field");
            // A slider is named after the caption beside it; where the page holds
            // several of that caption, the name carries a number after it.
            const QString base = w->property("kelvoBaseName").toString();
            const QString spoken = base.isEmpty() || !AccessibleName(w).startsWith(base) ? AccessibleName(w) : base;
            if (qobject_cast<CBitmapSlider*>(w) && captionWidget && spoken != caption)
                faults << at + QStringLiteral(": slider named \"%1\", registry \"%2\"").arg(AccessibleName(w), caption);
        }
    }
    return checked;
}

} // namespace kelvo::test
