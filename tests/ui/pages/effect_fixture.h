/*
 * Drives controls on the effect page's two sub-pages: a test takes a sub-page from echo() or rev()
 * and hands it with a control id to a static helper, which finds the control through On and acts
 * on it.
 */
#pragma once
// The effect page on its own, with helpers that reach into either sub-page.
#include "page_fixture.h"

#include <cstring>

#include "ui/pages/Echo_Dlg.h"
#include "ui/pages/Effect_Dlg.h"
#include "ui/pages/Rev_Dlg.h"

namespace kelvo::test {

struct EffectFixture : PageFixture<CEffectDlg> {
    explicit EffectFixture(int fullMode = 1, int chinese = 0) : PageFixture<CEffectDlg>(fullMode, chinese) {}

    CEchoDlg& echo() { return page->Echo(); }
    CRevDlg& rev() { return page->Reverb(); }

    template <typename T>
    static T* On(CEffectEngineDlg& sub, int id)
    {
        T* w = sub.Controls().Get<T>(id);
        // Aborting here lets the helpers below dereference the result without a null check.
        if (!w)
            qFatal("no control %d", id);
        return w;
    }
    static void SlideOn(CEffectEngineDlg& sub, int id, int position)
    {
        CBitmapSlider* s = On<CBitmapSlider>(sub, id);
        s->SetPosition(position);
        // The position is read back so that the signal carries what the slider accepted, not what
        // was asked for.
        emit s->sliderMoved(id, s->GetPosition());
    }
    static QString ShownOn(CEffectEngineDlg& sub, int id) { return On<CEditStatic>(sub, id)->text(); }
    static void ClickOn(CEffectEngineDlg& sub, int id) { On<CBitButton>(sub, id)->click(); }
    static void ChooseOn(CEffectEngineDlg& sub, int id, int index)
    {
        QComboBox* list = On<QComboBox>(sub, id);
        list->setCurrentIndex(index);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so it is
        // raised by hand.
        emit list->activated(index);
    }
};

template <typename Record>
bool SameBytes(const Record& a, const Record& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace kelvo::test
