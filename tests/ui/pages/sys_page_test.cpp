// The system page on its own, over a host that queues the real request frames while its
// "link" is open: mode list, enabling rules, password locks, settings and meters.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CEnglishEdit.h"
#include "ui/controls/CSLamp.h"
#include "ui/pages/SysDlg.h"

using namespace kelvo;

namespace {

struct Host : PageHost {
    DeviceState& st;
    bool link = false;
    std::vector<std::pair<int, int>> bulk;
    int clamps[3] = {0, 0, 0}; // music, mic, effect
    int exportMode = 0, importMode = 0, importAll = 0;

    explicit Host(DeviceState& s) : st(s) {}
    bool IsLinkOpen() const override { return link; }
    void RequestBulk(int code, std::uint8_t a) override
    {
        bulk.emplace_back(code, a);
        if (link) {
            std::lock_guard lock(st.ImageLock);
            QueueRequest(st, code, a);
        }
    }
    void StartProgress() override {}
    void UpdateLinkStatus(int) override {}
    void RefreshCurrentPage() override {}
    void ClampMusicVolume() override { ++clamps[0]; }
    void ClampMicVolume() override { ++clamps[1]; }
    void ClampEffectVolume() override { ++clamps[2]; }
    int ImportMode() override { return ++importMode, 1; }
    int ExportMode() override { return ++exportMode, 1; }
    int ImportAll() override { return ++importAll, 1; }
    int ExportAll() override { return 1; }
};

struct Page {
    std::unique_ptr<DeviceState> st = std::make_unique<DeviceState>();
    UiState ui;
    Host host{*st};
    std::unique_ptr<CSysDlg> page;

    explicit Page(bool link = false, int permission = 0, int chinese = 0)
    {
        ResetImage(*st);
        host.link = link;
        st->StorePermission = static_cast<std::uint8_t>(permission);
        ui.IsChinese = chinese;
        ui.FullMode = 1;
        page = std::make_unique<CSysDlg>(*st, ui, host, nullptr);
        page->ApplyLanguage();
        page->ApplyMode();
        page->LoadFromImage();
        page->show();
    }
    QWidget* W(int id) const
    {
        QWidget* w = page->Control(id);
        if (!w)
            qFatal("no control %d", id);
        return w;
    }
    bool On(int id) const { return W(id)->isEnabled(); }
    CEnglishEdit* Edit(int id) const { return qobject_cast<CEnglishEdit*>(W(id)); }
    void Type(int id, const QString& text) const
    {
        CEnglishEdit* e = Edit(id);
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, text);
    }
    void Click(int id) const { QTest::mouseClick(W(id), Qt::LeftButton); }
    QString Text(int id) const { return qobject_cast<QLabel*>(W(id))->text(); }
    void NameBank(const char* stem)
    {
        for (int k = 1; k <= kStoredModeCount; ++k)
            StringToFixedText(QStringLiteral("%1 %2").arg(QLatin1String(stem)).arg(k).toStdString(), kModeNameSize,
                              st->Bank.StoredModes[k - 1].ModeName);
    }
    std::vector<std::vector<std::uint8_t>> QueuedFrames() const
    {
        std::vector<std::vector<std::uint8_t>> out;
        FrameRecord rec{};
        while (st->Queue.PopInto(rec)) {
            const std::size_t n = rec[2] + 256u * rec[3] + 4u;
            out.emplace_back(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return out;
    }
};

QString ModeItem(const CSysDlg& p, int i) { return p.ControlAs<QComboBox>(sys::ModeList)->itemText(i); }

} // namespace

class SysPageTest : public QObject {
    Q_OBJECT
private slots:
    void modeListPrefixesAndNames()
    {
        Page p;
        auto* list = p.page->ControlAs<QComboBox>(sys::ModeList);
        // Offline without a bank: numbers only, and nothing selected for mode 0.
        QCOMPARE(list->count(), 21);
        for (int i = 0; i < 21; ++i)
            QCOMPARE(ModeItem(*p.page, i), i < 16 ? QStringLiteral("%1-").arg(i + 1) : QStringLiteral("F%1-").arg(i - 15));
        QCOMPARE(list->currentIndex(), -1);

        // A loaded bank brings the names, and mode 0 becomes 1.
        p.NameBank("Room");
        p.st->Bank.StoredModesValid = 1;
        p.st->System.CurrentMode = 0;
        p.page->LoadFromImage();
        QCOMPARE(p.st->System.CurrentMode, 1);
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(ModeItem(*p.page, 4), QStringLiteral("5-Room 5"));
        QCOMPARE(ModeItem(*p.page, 18), QStringLiteral("F3-Room 19"));
        // The current mode shows the name its settings carry (an imported preset's own),
        // which storing would keep; the list keeps the stored name.
        StringToFixedText("Late Show", kModeNameSize, p.st->Image.ModeName);
        p.page->LoadFromImage();
        QCOMPARE(p.Edit(sys::NameEdit)->text(), QStringLiteral("Late Show"));
        QCOMPARE(ModeItem(*p.page, 0), QStringLiteral("1-Room 1"));

        // Picking a mode shows its name; a mode number the processor cannot have selects nothing.
        list->setCurrentIndex(6);
        QCOMPARE(p.Edit(sys::NameEdit)->text(), QStringLiteral("Room 7"));
        QCOMPARE(p.page->SelectedMode(), 7);
        list->setCurrentIndex(0);
        QCOMPARE(p.Edit(sys::NameEdit)->text(), QStringLiteral("Late Show"));
        p.st->System.CurrentMode = 40;
        p.page->LoadFromImage();
        QCOMPARE(list->currentIndex(), -1);
    }

    void enablingFollowsLinkPermissionBankAndMode_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("valid");
        QTest::addColumn<int>("mode");
        // Store, name, import, import all, recall, export all, verify edit
        QTest::addColumn<QString>("expected");
        QTest::newRow("offline, no bank") << false << 1 << 0 << 3 << "0011000";
        QTest::newRow("offline, bank") << false << 1 << 1 << 3 << "0011110";
        QTest::newRow("online, permission, user mode") << true << 1 << 0 << 16 << "1111110";
        QTest::newRow("online, permission, factory mode") << true << 1 << 0 << 17 << "0011110";
        QTest::newRow("online, no permission") << true << 0 << 0 << 3 << "0000111";
    }
    void enablingFollowsLinkPermissionBankAndMode()
    {
        QFETCH(bool, link);
        QFETCH(int, permission);
        QFETCH(int, valid);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        Page p(link, permission);
        p.st->Bank.StoredModesValid = static_cast<std::uint8_t>(valid);
        p.st->System.CurrentMode = static_cast<std::uint8_t>(mode);
        p.page->LoadFromImage();
        const int ids[] = {sys::Store, sys::NameEdit, sys::Import, sys::ImportAll, sys::Recall, sys::ExportAll, sys::VerifyEdit};
        QString got;
        for (int id : ids)
            got += p.On(id) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, expected);
        QVERIFY(p.On(sys::Export));
        QVERIFY(!p.On(sys::VerifyButton));

        // Choosing a mode re-decides storing the same way.
        if (link && permission) {
            p.page->ControlAs<QComboBox>(sys::ModeList)->setCurrentIndex(mode <= 16 ? 16 : 0);
            QCOMPARE(p.On(sys::Store), mode > 16);
            QCOMPARE(p.On(sys::NameEdit), mode > 16);
        }
    }

    void verificationGrantsStorePermission_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("en") << 0 << "No Store Allow" << "Store Allow";
        QTest::newRow("zh") << 1 << QString::fromUtf8("无保存权限") << QString::fromUtf8("有保存权限");
    }
    void verificationGrantsStorePermission()
    {
        QFETCH(int, chinese);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Page p(true, 0, chinese);
        std::memcpy(p.st->System.SystemPassword, "424242", 6);
        p.page->LoadFromImage();
        QCOMPARE(p.Text(sys::PermissionText), before);

        p.Type(sys::VerifyEdit, QStringLiteral("42424"));
        QVERIFY(!p.On(sys::VerifyButton));
        p.Type(sys::VerifyEdit, QStringLiteral("424242"));
        QVERIFY(p.On(sys::VerifyButton));
        p.Click(sys::VerifyButton);

        QCOMPARE(p.st->StorePermission.load(), 1);
        QCOMPARE(p.Text(sys::PermissionText), after);
        for (int id : {sys::Store, sys::NameEdit, sys::Import, sys::ImportAll})
            QVERIFY2(p.On(id), qPrintable(QString::number(id)));
        QVERIFY(!p.On(sys::VerifyEdit));
        QVERIFY(!p.On(sys::VerifyButton));
        // One system-password frame carrying the stored password as old and new one.
        const auto frames = p.QueuedFrames();
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0][4], std::uint8_t{140});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frames[0].data() + 5), 12), QByteArray("424242424242"));

        // Offline the label never claims permission, whatever the language switch does.
        p.host.link = false;
        p.page->ApplyLanguage();
        QCOMPARE(p.Text(sys::PermissionText), before);
    }

    void panelPasswordChangeSteps()
    {
        Page p(true, 1);
        std::memcpy(p.st->System.PanelPassword, "1357", 4);
        p.page->LoadFromImage();
        // Something typed into the system lock stays there through a panel change.
        p.Type(sys::SystemOld, QStringLiteral("999"));

        p.Type(sys::PanelOld, QStringLiteral("1358"));
        QVERIFY(!p.On(sys::PanelNew));
        QVERIFY(!p.On(sys::PanelModify));
        p.Type(sys::PanelOld, QStringLiteral("1357"));
        QVERIFY(p.On(sys::PanelNew));
        p.Type(sys::PanelNew, QStringLiteral("246"));
        QVERIFY(!p.On(sys::PanelConfirm));
        p.Type(sys::PanelNew, QStringLiteral("2468"));
        QVERIFY(p.On(sys::PanelConfirm));
        p.Type(sys::PanelConfirm, QStringLiteral("2468"));
        QVERIFY(p.On(sys::PanelModify));
        // A new password changed after it was confirmed is no longer confirmed.
        p.Type(sys::PanelNew, QStringLiteral("2469"));
        QVERIFY(!p.On(sys::PanelModify));
        p.Type(sys::PanelNew, QStringLiteral("2468"));
        QVERIFY(p.On(sys::PanelModify));
        // Nor does an old password that stopped matching leave the later steps open.
        p.Type(sys::PanelOld, QStringLiteral("0000"));
        QVERIFY(!p.On(sys::PanelConfirm));
        QVERIFY(!p.On(sys::PanelModify));
        p.Type(sys::PanelOld, QStringLiteral("1357"));
        QVERIFY(p.On(sys::PanelModify));
        p.Click(sys::PanelModify);

        const auto frames = p.QueuedFrames();
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0][4], std::uint8_t{141});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frames[0].data() + 5), 8), QByteArray("13572468"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(p.st->System.PanelPassword), 4), QByteArray("2468"));
        for (int id : {sys::PanelOld, sys::PanelNew, sys::PanelConfirm})
            QVERIFY(p.Edit(id)->text().isEmpty());
        QVERIFY(p.On(sys::PanelOld));
        QVERIFY(!p.On(sys::PanelNew) && !p.On(sys::PanelConfirm) && !p.On(sys::PanelModify));
        QCOMPARE(p.Edit(sys::SystemOld)->text(), QStringLiteral("999"));
        // The new stored password is the one the next change starts from.
        p.Type(sys::PanelOld, QStringLiteral("2468"));
        QVERIFY(p.On(sys::PanelNew));
    }

    void systemPasswordChangeNeedsSixDigits()
    {
        Page p(true, 1);
        std::memcpy(p.st->System.SystemPassword, "123456", 6);
        p.page->LoadFromImage();
        p.Type(sys::SystemOld, QStringLiteral("123456"));
        p.Type(sys::SystemNew, QStringLiteral("65432"));
        QVERIFY(!p.On(sys::SystemConfirm));
        p.Type(sys::SystemNew, QStringLiteral("654321"));
        p.Type(sys::SystemConfirm, QStringLiteral("654321"));
        p.Click(sys::SystemModify);
        const auto frames = p.QueuedFrames();
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frames[0].data() + 5), 12), QByteArray("123456654321"));
        QVERIFY(p.Edit(sys::SystemOld)->text().isEmpty());
        QVERIFY(!p.On(sys::SystemModify));
    }

    void passwordEditsHideTheirTextAndSomeTakeDigitsOnly()
    {
        Page p(true, 0);
        const int hidden[] = {sys::VerifyEdit, sys::SystemOld, sys::SystemNew, sys::SystemConfirm,
                              sys::PanelOld, sys::PanelNew, sys::PanelConfirm};
        for (int id : hidden)
            QCOMPARE(p.Edit(id)->echoMode(), QLineEdit::Password);
        QCOMPARE(p.Edit(sys::NameEdit)->echoMode(), QLineEdit::Normal);
        // Number style on 2611, 2612, 2613; the others take any single-byte character.
        std::memcpy(p.st->System.PanelPassword, "12ab", 4);
        std::memcpy(p.st->System.SystemPassword, "123456", 6);
        p.page->LoadFromImage();
        p.Type(sys::SystemOld, QStringLiteral("1a2b3c4d5e6f"));
        QCOMPARE(p.Edit(sys::SystemOld)->text(), QStringLiteral("123456"));
        p.Type(sys::PanelOld, QStringLiteral("12ab"));
        QCOMPARE(p.Edit(sys::PanelOld)->text(), QStringLiteral("12ab"));
        p.Type(sys::PanelNew, QStringLiteral("9x8y7z6"));
        QCOMPARE(p.Edit(sys::PanelNew)->text(), QStringLiteral("9876"));
        QCOMPARE(p.Edit(sys::NameEdit)->maxLength(), 20);
        QCOMPARE(p.Edit(sys::VerifyEdit)->maxLength(), 6);
        QCOMPARE(p.Edit(sys::PanelConfirm)->maxLength(), 4);
    }

    void storeModeSendsPasswordThenNameAndRenames()
    {
        Page p(true, 1);
        std::memcpy(p.st->System.SystemPassword, "777000", 6);
        p.page->LoadFromImage();
        p.page->ControlAs<QComboBox>(sys::ModeList)->setCurrentIndex(2);
        p.Type(sys::NameEdit, QStringLiteral("Late Show"));
        p.Click(sys::Store);
        const auto frames = p.QueuedFrames();
        QCOMPARE(frames.size(), std::size_t{2});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frames[0].data() + 4), 13),
                 QByteArray("\x8c" "777000777000"));
        QCOMPARE(frames[1][4], std::uint8_t{134});
        QCOMPARE(frames[1][5], std::uint8_t{3});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frames[1].data() + 6), 20), QByteArray("Late Show           "));
        QCOMPARE(p.st->System.CurrentMode, 3);
        QCOMPARE(ModeItem(*p.page, 2), QStringLiteral("3-Late Show"));

        // Offline the same click sends nothing and renames nothing.
        Page off(false, 1);
        off.st->Bank.StoredModesValid = 1;
        off.page->LoadFromImage();
        off.page->ControlAs<QComboBox>(sys::ModeList)->setCurrentIndex(2);
        QMetaObject::invokeMethod(off.page->ControlAs<QPushButton>(sys::Store), "click");
        QVERIFY(off.host.bulk.empty());
    }

    void buttonsAskTheWindow()
    {
        Page p(true, 1);
        p.page->ControlAs<QComboBox>(sys::ModeList)->setCurrentIndex(8);
        p.Click(sys::Recall);
        p.Click(sys::ExportAll);
        p.Click(sys::Export);
        p.Click(sys::Import);
        p.Click(sys::ImportAll);
        const std::vector<std::pair<int, int>> expected = {{133, 9}, {130, 1}};
        QCOMPARE(p.host.bulk, expected);
        QCOMPARE(p.host.exportMode + p.host.importMode + p.host.importAll, 3);
    }

    void settingsWriteTheirBytes()
    {
        Page p;
        const auto slide = [&](int id, int pos) {
            auto* s = p.page->ControlAs<CBitmapSlider>(id);
            s->SetPosition(pos);
            emit s->sliderMoved(id, s->GetPosition());
        };
        slide(sys::MusicMax, 30);
        slide(sys::EffectMax, 20);
        slide(sys::GainBase + 3, 7);
        slide(sys::Key, 3);
        QCOMPARE(p.st->System.MusicMaxVolume, 30);
        QCOMPARE(p.st->System.EffectMaxVolume, 20);
        QCOMPARE(p.st->System.InputGain[3], 7);
        QCOMPARE(p.host.clamps[0], 1);
        QCOMPARE(p.host.clamps[2], 1);
        QCOMPARE(p.page->ControlAs<CEditStatic>(sys::ValueBase + 6)->text(), QStringLiteral("-6.5"));

        SetAnalogSensitivity(*&p.st->System, 0);
        p.page->ControlAs<QComboBox>(sys::SensitivityList)->setCurrentIndex(1);
        QCOMPARE(p.st->System.SensitivityKey, 3 * 16 + 1); // the key half kept
        p.page->ControlAs<QComboBox>(sys::InputList)->setCurrentIndex(8);
        QCOMPARE(p.st->System.InputSelect, 8);
        p.page->ControlAs<QComboBox>(sys::PhantomList)->setCurrentIndex(1);
        p.page->ControlAs<QComboBox>(sys::IrList)->setCurrentIndex(1);
        QCOMPARE(p.st->System.PhantomPower, 1);
        QCOMPARE(p.st->System.IrRemote, 1);

        // Loading puts every byte back on its control without writing anything.
        p.st->System.InputGain[0] = 40;
        p.st->System.InputSelect = 2;
        p.page->LoadFromImage();
        QCOMPARE(p.page->ControlAs<CEditStatic>(sys::ValueBase + 3)->text(), QStringLiteral("10.0"));
        QCOMPARE(p.page->ControlAs<QComboBox>(sys::InputList)->currentIndex(), 2);
        QCOMPARE(p.host.clamps[0], 1);
    }

    void easyModeDisablesOnlyTheExpertSettings()
    {
        Page p(true, 1);
        std::vector<int> expert = {sys::PhantomList, sys::IrList};
        for (int k = 0; k < 4; ++k) {
            expert.push_back(sys::GainBase + k);
            expert.push_back(sys::ValueBase + 3 + k);
        }
        const std::vector<int> kept = {sys::EffectMax, sys::MicMax, sys::MusicMax, sys::ValueBase, sys::ValueBase + 1,
                                       sys::ValueBase + 2, sys::InputList, sys::SensitivityList, sys::ModeList,
                                       sys::Recall, sys::Store, sys::NameEdit, sys::Export, sys::Import,
                                       sys::ExportAll, sys::ImportAll, sys::PanelOld, sys::SystemOld};
        for (int full : {0, 1, 0}) {
            p.ui.FullMode = full;
            p.page->ApplyMode();
            for (int id : expert) {
                QVERIFY2(p.On(id) == (full == 1), qPrintable(QString::number(id)));
                if (auto* s = p.page->ControlAs<CBitmapSlider>(id))
                    QCOMPARE(s->IsEnabledSlider(), full == 1);
            }
            for (int id : kept)
                QVERIFY2(p.On(id), qPrintable(QString::number(id)));
            for (int id : {sys::EffectMax, sys::MicMax, sys::MusicMax})
                QVERIFY(p.page->ControlAs<CBitmapSlider>(id)->IsEnabledSlider());
        }
    }

    void metersShowLevelsOnlineAndClearOffline()
    {
        Page p(true, 1);
        p.st->Meters.fill(0);
        p.st->Meters[0] = 200;  // full scale with clip
        p.st->Meters[11] = 116; // two lamps
        p.st->Meters[12 + 5] = 150; // limiting
        p.st->Meters[12 + 6] = 200;
        p.page->UpdateMeters(12);
        p.page->UpdateMeters(24);
        QVERIFY(p.page->Meter(0).IsLit(CSLamp::kClipLamp));
        QVERIFY(p.page->Meter(11).IsLit(1) && !p.page->Meter(11).IsLit(2));
        QVERIFY(!p.page->Meter(3).IsLit(0));
        QVERIFY(p.page->Meter(5).IsLit(CSLamp::kLimitLamp));
        QVERIFY(!p.page->Meter(6).IsLit(CSLamp::kLimitLamp));
        p.host.link = false;
        p.page->UpdateMeters(12);
        for (int i = 0; i < sys::kMeters; ++i)
            for (int lamp = 0; lamp < CSLamp::kLamps; ++lamp)
                QVERIFY(!p.page->Meter(i).IsLit(lamp));
    }
};

QTEST_MAIN(SysPageTest)
#include "sys_page_test.moc"
