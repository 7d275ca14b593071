#include "ui/controls/CEditStatic.h"
#include "ui/controls/CEnglishEdit.h"
#include "ui/controls/CFontStatic.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using kelvo::CEditStatic;

class LabelsTest : public QObject {
    Q_OBJECT
private slots:
    void displayModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Integer modes take whole scale and offset.
        QTest::newRow("20 level") << 20 << 0 << 200 << 1.0 << 0.0 << "%" << 150 << "150%";
        QTest::newRow("20 offset") << 20 << 0 << 34 << 1.0 << 22.0 << "dB" << 0 << "-22dB";
        QTest::newRow("20 key") << 20 << 0 << 14 << 1.0 << 7.0 << "" << 14 << "7";
        QTest::newRow("47 at the minimum: OFF without unit") << 47 << 0 << 100 << 2.0 << 1.0 << "ms" << 0 << "OFF";
        QTest::newRow("47 above it: scaled with unit") << 47 << 0 << 100 << 2.0 << 1.0 << "ms" << 5 << "9ms";
        QTest::newRow("47 below the minimum shows OFF") << 47 << 3 << 100 << 1.0 << 0.0 << "" << 1 << "OFF";
        QTest::newRow("14 delay") << 14 << 0 << 1500 << 0.1 << 0.0 << "ms" << 1234 << "123.4ms";
        QTest::newRow("14 input gain") << 14 << 0 << 40 << 0.5 << 10.0 << "" << 15 << "-2.5";
        QTest::newRow("14 never -0.0") << 14 << 0 << 40 << 0.5 << 10.0 << "" << 20 << "0.0";
        QTest::newRow("48 distance") << 48 << 0 << 0 << 0.0 << 0.0 << "" << 15 << "0.510m";
        QTest::newRow("5 attack") << 5 << 0 << 19 << 0.0 << 0.0 << "ms" << 2 << "1.0ms";
        QTest::newRow("6 release") << 6 << 0 << 7 << 0.0 << 0.0 << "" << 7 << "Atk X32";
        QTest::newRow("46 release again") << 46 << 0 << 7 << 0.0 << 0.0 << "" << 0 << "Atk X2";
        QTest::newRow("12 ratio") << 12 << 0 << 40 << 0.0 << 0.0 << "" << 40 << "100";
        QTest::newRow("12 past the table shows nothing") << 12 << 0 << 40 << 0.0 << 0.0 << "" << 41 << "";
        QTest::newRow("range 0..70 shown 84") << 20 << 0 << 70 << 1.0 << 0.0 << "" << 84 << "84";
        QTest::newRow("range 0..70 shown -3") << 20 << 0 << 70 << 1.0 << 0.0 << "" << -3 << "0";
        QTest::newRow("no range: maximum 0 does not cap") << 20 << 0 << 0 << 1.0 << 0.0 << "" << 1500 << "1500";
    }
    void displayModes()
    {
        QFETCH(int, mode);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(double, scale);
        QFETCH(double, offset);
        QFETCH(QString, unit);
        QFETCH(int, code);
        QFETCH(QString, text);
        CEditStatic label;
        label.SetRange(minimum, maximum);
        label.SetDisplayMode(mode);
        if (mode == CEditStatic::ModeInteger || mode == CEditStatic::ModeIntegerOff)
            label.SetScaling(true, int(scale), int(offset), unit);
        else
            label.SetRealScaling(true, scale, offset, unit);
        label.SetValue(code);
        QCOMPARE(label.text(), text);
    }

    void defaultsShowThePlainCode()
    {
        CEditStatic label;
        label.SetValue(42);
        QCOMPARE(label.text(), QStringLiteral("42"));
        QCOMPARE(label.Code(), 42);
    }

    void englishEditDropsDoubleByteCharacters()
    {
        QWidget w;
        auto* edit = new kelvo::CEnglishEdit(&w, 2614);
        w.show();
        QSignalSpy changes(edit, &kelvo::CEnglishEdit::enChange);
        QTest::keyClicks(edit, QStringLiteral("Ab1"));
        QCOMPARE(edit->text(), QStringLiteral("Ab1"));
        QCOMPARE(changes.count(), 3); // one per typed character
        QCOMPARE(changes.last().at(0).toInt(), 2614);
        QTest::keyClick(edit, Qt::Key_Shift); // no character, no notice
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("音"));
        QApplication::sendEvent(edit, &typed);
        QInputMethodEvent composed(QString(), {});
        composed.setCommitString(QStringLiteral("乐"));
        QApplication::sendEvent(edit, &composed);
        QCOMPARE(edit->text(), QStringLiteral("Ab1"));
        QCOMPARE(changes.count(), 3);
        edit->setText(QStringLiteral("x")); // a program change notifies too
        QCOMPARE(changes.count(), 4);
        QCOMPARE(edit->palette().color(QPalette::Base), QColor(250, 250, 250));
    }

    void captionAlignmentAndColour()
    {
        kelvo::CFontStatic caption;
        caption.resize(120, 16);
        caption.SetText(QStringLiteral("Off Line"));
        caption.SetTextColour(Qt::white);
        caption.SetBackgroundColour(Qt::black);
        // White text on the fill: find where the ink lies for each alignment.
        const auto inkSpan = [&caption] {
            const QImage img = caption.grab().toImage();
            int first = img.width(), last = -1;
            for (int x = 0; x < img.width(); ++x)
                for (int y = 0; y < img.height(); ++y)
                    if (qGray(img.pixel(x, y)) > 128) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            return std::pair{first, last};
        };
        const auto left = inkSpan();
        QVERIFY(left.first < 4);
        caption.SetAlignment(kelvo::CFontStatic::Align::Centre);
        const auto centre = inkSpan();
        QVERIFY(std::abs((centre.first + centre.second) / 2 - 60) <= 2);
        caption.SetAlignment(kelvo::CFontStatic::Align::Right);
        QVERIFY(inkSpan().second > 115);
    }
};

QTEST_MAIN(LabelsTest)
#include "labels_test.moc"
