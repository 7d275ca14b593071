// The accessibility probe: every control of every page, in both languages, has a name an
// assistive tool can read, and the faders report and take their values.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest>

#include <mutex>

#include "page_walk.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CFontStatic.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"
#include "ui/pages/MusicDlg.h"
#include "ui/pages/PageBinding.h"
#include "ui/pages/SysDlg.h"

using namespace kelvo;

namespace {

// What a user reaches: anything that takes the focus or the pointer's click.
bool IsControl(QWidget* w)
{
    if (qobject_cast<CPage*>(w) || qobject_cast<CEQDlg*>(w) || qobject_cast<QAbstractScrollArea*>(w))
        return false;
    if (w->parentWidget() && qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
        return false; // the viewport
    return w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w) || qobject_cast<CBitmapSlider*>(w) ||
           qobject_cast<CFStatic*>(w);
}

QString Name(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void noControlOfAnyPageIsUnnamed_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::newRow("English") << 0;
        QTest::newRow("Chinese") << 1;
    }

    void noControlOfAnyPageIsUnnamed()
    {
        QFETCH(int, chinese);
        test::Window window(chinese);
        window.w->SelectMode(1);
        QStringList unnamed;
        int controls = 0;
        window.EachPage([&](const QString& page) {
            for (QWidget* w : window.w->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(window.w.get()) || !IsControl(w))
                    continue;
                ++controls;
                // On Linux Qt reads a list out by its current item; its name is still given,
                // for the platforms that read it.
                const bool list = qobject_cast<QComboBox*>(w) != nullptr;
                if (Name(w).trimmed().isEmpty() || (list && w->accessibleName().trimmed().isEmpty()))
                    unnamed << QStringLiteral("%1: %2 %3 at %4,%5")
                                   .arg(page, QLatin1String(w->metaObject()->className()), w->objectName())
                                   .arg(w->mapTo(window.w.get(), QPoint()).x())
                                   .arg(w->mapTo(window.w.get(), QPoint()).y());
            }
        });
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        QVERIFY(controls > 500);
    }

    // Names are the captions beside the controls, in the language shown, and follow a
    // switch of language and the band a strip shows.
    void namesAreTheCaptionsBesideTheControls()
    {
        test::Window window(0);
        window.ShowTab(0);
        auto& music = static_cast<CMusicDlg&>(window.w->Page(0));
        auto& system = window.w->SystemPage();
        struct Row {
            QWidget* w;
            const char* en;
            const char* zh;
        };
        const std::vector<Row> rows = {
            {music.Controls().Control(CMusicDlg::IdGateThreshold), "Threshold", "启动电平"},
            {music.Controls().Control(CMusicDlg::IdCompAttack), "Attack Time(Atk)", "压限启动时间(Atk)"},
            // A crossover's list, box and fader share its caption: told apart by what they are.
            {music.Controls().Control(CMusicDlg::IdHpfType), "HPF Type", "高通 类型"},
            {music.Controls().Control(CMusicDlg::IdHpfFreq), "HPF value", "高通 数值"},
            // The same caption in two groups: the group's title first (in Chinese the captions
            // differ already).
            {music.Controls().Control(CMusicDlg::IdGateRelease), "NoiseGate Release Time", "释放时间"},
            {music.Controls().Control(CMusicDlg::IdCompRelease), "Music Limit Release Time", "压限释放时间"},
            {music.Controls().Control(CMusicDlg::IdLowTimbre), "Low Exciter Timbre", "低音激励 音品"},
            {music.CurveView(), "EQ curve", "均衡曲线"},
            {music.Strips().Strip(2)->QEdit(), "Band 3 Q", "频段 3 Q值"},
            {music.Strips().Strip(2)->Fader(), "Band 3 Gain(dB)", "频段 3 增益(dB)"},
            {system.Control(sys::VerifyEdit), "System password verification", "系统密码验证"},
            // Two old-password boxes, under the titles of their groups.
            {system.Control(sys::PanelOld), "Panel password modify Old password", "面板密码锁修改 旧密码"},
            {system.Control(sys::SystemOld), "System password modify Old password", "系统密码修改 旧密码"},
            {&window.w->Slider(CKelvoDlg::kHeaderMic), "Mic Vol", "话筒音量"},
            {&window.w->Mute(CKelvoDlg::kHeaderEffect), "Effect Vol Mute", "效果音量 静音"},
            {window.w->OutputPage().Controls().Control(CMainDlg::PhaseId(0)), "Music Level Phase", "音乐电平 反相"},
        };
        for (const Row& r : rows) {
            QVERIFY(r.w);
            QCOMPARE(r.w->accessibleName(), QString::fromUtf8(r.en));
        }
        window.w->ToggleLanguage();
        for (const Row& r : rows)
            QCOMPARE(r.w->accessibleName(), QString::fromUtf8(r.zh));

        // The strips scroll to band 15: each names the band it shows now.
        music.Strips().RevealBand(14);
        for (int slot = 0; slot < CMusicDlg::kStrips; ++slot) {
            CEQDlg* strip = music.Strips().Strip(slot);
            QCOMPARE(strip->QEdit()->accessibleName(), QStringLiteral("频段 %1 Q值").arg(strip->BandIndex() + 1));
        }
        QCOMPARE(music.Strips().Strip(CMusicDlg::kStrips - 1)->BandIndex(), 14);
    }

    void abbreviationsHaveTooltipsInBothLanguages()
    {
        test::Window window(1);
        window.ShowTab(0);
        auto& music = static_cast<CMusicDlg&>(window.w->Page(0));
        QComboBox* type = music.Strips().Strip(0)->TypeList();
        auto* slope = music.Controls().Get<QComboBox>(CMusicDlg::IdHpfType);
        auto* release = music.Controls().Control(CMusicDlg::IdGateReleaseValue);
        QWidget* sensitivity = window.w->SystemPage().Control(sys::SensitivityList);
        QVERIFY(type->toolTip().contains(QString::fromUtf8("峰值")));
        QCOMPARE(type->itemData(3, Qt::ToolTipRole).toString(), QString::fromUtf8("高架"));
        QCOMPARE(slope->itemData(3, Qt::ToolTipRole).toString(), QString::fromUtf8("每倍频程 12 dB，巴特沃斯"));
        QVERIFY(release->toolTip().contains(QString::fromUtf8("释放时间")));
        QVERIFY(sensitivity->toolTip().contains(QString::fromUtf8("灵敏度")));
        window.w->ToggleLanguage();
        QVERIFY(type->toolTip().contains(QLatin1String("LS low shelf")));
        QCOMPARE(slope->itemData(3, Qt::ToolTipRole).toString(), QStringLiteral("12 dB per octave, Butterworth"));
        QCOMPARE(slope->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("No filter (bypass)"));
        QVERIFY(release->toolTip().contains(QLatin1String("times the attack time")));
        QVERIFY(sensitivity->toolTip().contains(QLatin1String("VOD and BGM")));
    }

    // Faders and the header sliders report code, range and step, and a value set through
    // the interface reaches the image like a key press.
    void slidersReportAndTakeTheirValue()
    {
        test::Window window(0);
        window.ShowTab(0);
        QAccessibleInterface* header =
            QAccessible::queryAccessibleInterface(&window.w->Slider(CKelvoDlg::kHeaderMusic));
        QVERIFY(header);
        QCOMPARE(header->role(), QAccessible::Slider);
        QAccessibleValueInterface* value = header->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 0);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 84);
        QCOMPARE(value->minimumStepSize().toInt(), 1);
        value->setCurrentValue(30);
        QTRY_COMPARE(int(window.st.System.MusicVolume), 30);
        QCOMPARE(window.w->Value(CKelvoDlg::kHeaderMusic).Code(), 30);
        QCOMPARE(value->currentValue().toInt(), 30);
        QCOMPARE(header->text(QAccessible::Value), QStringLiteral("30"));

        // A vertical fader's value is its gain code, which grows upward.
        auto& music = static_cast<CMusicDlg&>(window.w->Page(0));
        CEQDlg* strip = music.Strips().Strip(0);
        QAccessibleValueInterface* fader = QAccessible::queryAccessibleInterface(strip->Fader())->valueInterface();
        QVERIFY(fader);
        const int before = window.st.Image.MusicL.Eq[0].Gain;
        QCOMPARE(fader->currentValue().toInt(), before);
        QCOMPARE(fader->maximumValue().toInt(), 180);
        fader->setCurrentValue(before + 25);
        QTRY_COMPARE(int(window.st.Image.MusicL.Eq[0].Gain), before + 25);
        QCOMPARE(strip->GainEdit()->Code(), before + 25);
        fader->setCurrentValue(1000); // clamped to the range
        QTRY_COMPARE(int(window.st.Image.MusicL.Eq[0].Gain), 180);

        // A disabled slider takes nothing.
        window.w->SelectMode(0);
        auto* comp = music.Controls().Get<CBitmapSlider>(CMusicDlg::IdCompRatio);
        QVERIFY(!comp->isEnabled());
        const int ratio = window.st.Image.MusicL.Comp.Ratio;
        QAccessible::queryAccessibleInterface(comp)->valueInterface()->setCurrentValue(ratio + 3);
        QTest::qWait(20);
        QCOMPARE(int(window.st.Image.MusicL.Comp.Ratio), ratio);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
