#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/Skins.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using kelvo::CBitButton;
using kelvo::CEnTabCtrl;

class ButtonsTabsTest : public QObject {
    Q_OBJECT
private slots:
    // Every skin the controls, pages and main window load, at the size of its control.
    void skinsExistAtTheirControlSizes_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QSize>("size");
        const QSize slider = kelvo::du::Size(105, 10), volume = kelvo::du::Size(67, 11);
        const QSize key = kelvo::du::Size(50, 14);
        for (int n : {142, 155})
            QTest::addRow("%d page slider channel", n) << n << slider;
        for (int n : {134, 169})
            QTest::addRow("%d volume channel", n) << n << volume;
        for (int n : {152, 154, 157, 158, 168})
            QTest::addRow("%d key", n) << n << key;
        for (int n : {160, 161})
            QTest::addRow("%d phase key", n) << n << kelvo::du::Size(15, 14);
        for (int n : {172, 173})
            QTest::addRow("%d mute key", n) << n << kelvo::du::Size(10, 10);
        QTest::newRow("138 fader channel") << 138 << kelvo::du::Size(22, 66);
        QTest::newRow("167 window background") << 167 << kelvo::du::Size(723, 373);
        QTest::newRow("170 meter background") << 170 << QSize(816, 322);
        QTest::newRow("174 meter background") << 174 << QSize(816, 322);
        QTest::newRow("141 slider thumb fits") << 141 << QSize(11, slider.height());
        QTest::newRow("133 volume thumb fits") << 133 << QSize(10, volume.height());
        QTest::newRow("137 fader thumb fits") << 137 << QSize(21, 14);
    }
    void skinsExistAtTheirControlSizes()
    {
        QFETCH(int, number);
        QFETCH(QSize, size);
        QVERIFY(kelvo::skins::Exists(number));
        QCOMPARE(kelvo::skins::Pixmap(number).size(), size);
    }

    void dialogUnits()
    {
        QCOMPARE(kelvo::du::Rect(38, 2, 67, 11), QRect(67, 4, 117, 19)); // corners mapped apart
        QCOMPARE(kelvo::du::Size(723, 373), QSize(1265, 653));
        QCOMPARE(kelvo::du::X(-2), -4); // half away from zero
    }

    void buttonStates()
    {
        QWidget w;
        auto* b = new CBitButton(&w, 3831);
        b->setText(QStringLiteral("Connect"));
        b->SetBitmaps(152, 158, 154, 0, 0, 0); // checked skins fall back to the unchecked
        b->SetTextColours(Qt::white, Qt::yellow, Qt::red, Qt::black, Qt::blue, Qt::green);
        w.resize(200, 60);
        w.show();
        QCOMPARE(b->size(), kelvo::skins::Pixmap(152).size()); // sized to its skin
        QCOMPARE(b->CurrentBitmap(), 152);
        QTest::mouseMove(b, QPoint(5, 5));
        QVERIFY(b->IsHover());
        QCOMPARE(b->CurrentBitmap(), 158);
        QCOMPARE(b->CurrentTextColour(), QColor(Qt::yellow));
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(b->CurrentBitmap(), 154);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!b->IsChecked()); // a click does not toggle
        b->SetChecked(true);
        QCOMPARE(b->CurrentBitmap(), 158);
        QCOMPARE(b->CurrentTextColour(), QColor(Qt::blue));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b, &leave);
        QVERIFY(!b->IsHover());
        QCOMPARE(b->CurrentBitmap(), 152);
        QCOMPARE(b->CurrentTextColour(), QColor(Qt::black));
    }

    void disabledButton()
    {
        CBitButton b;
        b.SetBitmaps(152, 152, 152, 154, 154, 154);
        b.setEnabled(false);
        QCOMPARE(b.CurrentBitmap(), 0); // no disabled skins: button face
        b.SetDisabledBitmaps(152, 154);
        QCOMPARE(b.CurrentBitmap(), 152);
        b.SetChecked(true);
        QCOMPARE(b.CurrentBitmap(), 154);
        QCOMPARE(b.CurrentTextColour(), QColor(153, 153, 153));
    }

    void tabColoursFromTheLookWord_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("selected");
        QTest::addColumn<QColor>("other");
        QTest::addColumn<QColor>("otherText");
        QTest::addColumn<QColor>("otherEnd");
        const QColor white(255, 255, 255), none;
        // The main window's look.
        QTest::newRow("31 on white") << 31 << white << white << QColor(229, 229, 229) << QColor(25, 25, 25)
                                     << QColor(178, 178, 178);
        // Flat without back tabs: unselected tabs take the background itself.
        QTest::newRow("1 on white") << 1 << white << QColor(200, 200, 200) << white << QColor(25, 25, 25)
                                    << QColor(178, 178, 178);
        // Without flat and colour: darker button face, text at half.
        QTest::newRow("0, no background") << 0 << none << QColor(200, 200, 200) << QColor(180, 180, 180)
                                          << QColor(100, 100, 100) << QColor(140, 140, 140);
        QTest::newRow("4 highlights from the face") << 4 << none << QColor(255, 255, 255) << QColor(180, 180, 180)
                                                    << QColor(100, 100, 100) << QColor(140, 140, 140);
    }
    void tabColoursFromTheLookWord()
    {
        QFETCH(int, look);
        QFETCH(QColor, background);
        QFETCH(QColor, selected);
        QFETCH(QColor, other);
        QFETCH(QColor, otherText);
        QFETCH(QColor, otherEnd);
        CEnTabCtrl tabs;
        QPalette pal = tabs.palette();
        pal.setColor(QPalette::Button, QColor(200, 200, 200));
        pal.setColor(QPalette::WindowText, Qt::black);
        tabs.setPalette(pal);
        tabs.SetBkgndColor(background);
        CEnTabCtrl::EnableCustomLook(true, look);
        QCOMPARE(tabs.GetTabColor(true), selected);
        QCOMPARE(tabs.GetTabColor(false), other);
        QCOMPARE(tabs.GetTabTextColor(false), otherText);
        QCOMPARE(tabs.GetTabTextColor(true), QColor(Qt::black));
        QCOMPARE(tabs.GradientEnd(false), otherEnd);
        CEnTabCtrl::EnableCustomLook(false, look);
        QCOMPARE(CEnTabCtrl::CustomLook(), 0);
    }

    void tabControlDrawsAndSelects()
    {
        CEnTabCtrl tabs(nullptr, 1028);
        QCOMPARE(tabs.EnableDraw(3), false); // refused, unchanged
        QCOMPARE(tabs.GetDrawType(), 0);
        QVERIFY(tabs.EnableDraw(2));
        tabs.SetBkgndColor(Qt::white);
        CEnTabCtrl::EnableCustomLook(true, 31);
        for (const char* t : {"Music", "DEQ", "Mic"})
            tabs.InsertItem(tabs.GetItemCount(), QString::fromLatin1(t));
        tabs.SetCurSel(0);
        tabs.resize(400, 120);
        tabs.show();
        const QImage img = tabs.grab().toImage();
        const QRect other = tabs.GetItemRect(2);
        QCOMPARE(img.pixelColor(other.left() + 2, other.top() + 1), QColor(229, 229, 229)); // gradient top
        const QRect sel = tabs.GetItemRect(0);
        QCOMPARE(img.pixelColor(sel.left() + 2, sel.top() - 1), QColor(Qt::white)); // drawn 2 px taller

        QSignalSpy change(&tabs, &CEnTabCtrl::selChange);
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, other.center());
        QCOMPARE(tabs.GetCurSel(), 2);
        QCOMPARE(change.count(), 1);
        QCOMPARE(change.first().at(0).toInt(), 1028);
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, other.center()); // already selected
        QCOMPARE(change.count(), 1);
        CEnTabCtrl::EnableCustomLook(false, 0);
    }

    // Assistive tools see a tab list whose tabs carry the captions and the selection, and
    // whose pages follow the tabs; the keys move the selection as a user expects.
    void tabsAreATabListOfTabs()
    {
        QWidget window;
        CEnTabCtrl tabs(&window, 1028);
        for (const char* t : {"Music", "DEQ", "Mic", "System"})
            tabs.InsertItem(tabs.GetItemCount(), QString::fromLatin1(t));
        QWidget page(&tabs);
        page.setAccessibleName(QStringLiteral("page"));
        tabs.SetCurSel(1);
        tabs.resize(400, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&tabs);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QCOMPARE(list->childCount(), 5); // four tabs, then the page
        QCOMPARE(list->child(4)->object(), &page);
        QCOMPARE(list->indexOfChild(list->child(4)), 4);
        const QStringList names{"Music", "DEQ", "Mic", "System"};
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* tab = list->child(i);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->text(QAccessible::Name), names[i]);
            QCOMPARE(bool(tab->state().selected), i == 1);
            QCOMPARE(tab->parent(), list);
            QCOMPARE(list->indexOfChild(tab), i);
            QCOMPARE(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
        }
        QCOMPARE(list->text(QAccessible::Value), QStringLiteral("DEQ"));

        // Pressing a tab shows its page, as a click does.
        QSignalSpy change(&tabs, &CEnTabCtrl::selChange);
        list->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(tabs.GetCurSel(), 3);
        QCOMPARE(change.count(), 1);
        QVERIFY(list->child(3)->state().selected);
        QVERIFY(!list->child(1)->state().selected);

        // Keys: arrows step and stop at the ends, Home and End go to them.
        struct Step {
            Qt::Key key;
            int selected;
        };
        for (const Step& s : {Step{Qt::Key_Right, 3}, Step{Qt::Key_Left, 2}, Step{Qt::Key_Home, 0},
                              Step{Qt::Key_Left, 0}, Step{Qt::Key_End, 3}}) {
            QTest::keyClick(&tabs, s.key);
            QCOMPARE(tabs.GetCurSel(), s.selected);
        }
        QCOMPARE(change.count(), 4); // Right at the end and Left at the start change nothing

        // With the focus the selected tab is the list's focused child.
        window.activateWindow();
        tabs.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tabs.hasFocus());
        QCOMPARE(list->focusChild(), list->child(3));
        QVERIFY(list->child(3)->state().focused);
    }
};

QTEST_MAIN(ButtonsTabsTest)
#include "buttons_tabs_test.moc"
