#pragma once
// A page on its own: a DeviceState with the start-up defaults, the language and mode
// state, and a host that records what the page asks of the main window.
#include <QComboBox>
#include <QtTest>

#include <memory>

#include "model/DeviceState.h"
#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CEQDlg.h"
#include "ui/pages/Pages.h" // the fixture serves every page

namespace kelvo::test {

struct NullHost : PageHost {
    bool IsLinkOpen() const override { return false; }
    void RequestBulk(int, std::uint8_t) override {}
    void StartProgress() override {}
    void UpdateLinkStatus(int) override {}
    void RefreshCurrentPage() override {}
    void ClampMusicVolume() override {}
    void ClampMicVolume() override {}
    void ClampEffectVolume() override {}
    int ImportMode() override { return 0; }
    int ExportMode() override { return 0; }
    int ImportAll() override { return 0; }
    int ExportAll() override { return 0; }
};

template <typename Page>
struct PageFixture {
    explicit PageFixture(int fullMode = 1, int chinese = 0)
    {
        ResetImage(st);
        ui.FullMode = fullMode;
        ui.IsChinese = chinese;
        page = std::make_unique<Page>(st, ui, host, nullptr);
        page->resize(1251, 628);
        page->ApplyLanguage();
        page->ApplyMode();
        page->LoadFromImage();
        page->show();
        page->activateWindow();
    }
    PageBinder& b() { return page->Controls(); }
    template <typename T>
    T* Get(int id)
    {
        T* w = b().template Get<T>(id);
        if (!w)
            qFatal("no control %d", id);
        return w;
    }
    // A slider dragged or keyed: its position, then the notification it posts.
    void Slide(int id, int position)
    {
        CBitmapSlider* s = Get<CBitmapSlider>(id);
        s->SetPosition(position);
        emit s->sliderMoved(id, s->GetPosition());
    }
    void Fader(int id, int code)
    {
        CBitmapSlider* s = Get<CBitmapSlider>(id);
        s->SetReversedPosition(code);
        emit s->sliderMoved(id, s->GetPosition());
    }
    // Typed into an edit box and committed by leaving it.
    void Type(CNumEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void Type(int id, const QString& text) { Type(Get<CNumEdit>(id), text); }
    void Choose(int id, int index)
    {
        QComboBox* list = Get<QComboBox>(id);
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    void Click(int id) { Get<CBitButton>(id)->click(); }
    QString Shown(int valueId) { return Get<CEditStatic>(valueId)->text(); }

    DeviceState st;
    UiState ui;
    NullHost host;
    std::unique_ptr<Page> page;
};

} // namespace kelvo::test
