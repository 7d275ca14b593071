#include "ui/controls/CSLamp.h"

#include <QTest>

using kelvo::CSLamp;

namespace {

QString LitLamps(const CSLamp& m)
{
    QString s;
    for (int i = 0; i < CSLamp::kLamps; ++i)
        s += m.IsLit(i) ? QLatin1Char('1') : QLatin1Char('0');
    return s; // lamp 0 first
}

} // namespace

class LampTest : public QObject {
    Q_OBJECT
private slots:
    void level_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("lit");
        QTest::newRow("silence") << 0 << "000000000000000000";
        QTest::newRow("just below the first lamp") << 109 << "000000000000000000";
        QTest::newRow("110 lights lamp 0 only") << 110 << "100000000000000000";
        QTest::newRow("one step up") << 116 << "110000000000000000";
        QTest::newRow("199: lamps 0..14, no clip") << 199 << "111111111111111000";
        QTest::newRow("200 lights 0..16") << 200 << "111111111111111110";
        QTest::newRow("above the scale is the top") << 255 << "111111111111111110";
    }
    void level()
    {
        QFETCH(int, level);
        QFETCH(QString, lit);
        CSLamp m;
        m.SetLevel(200); // falling from the top clears what it must
        m.SetLevel(level);
        QCOMPARE(LitLamps(m), lit);
    }

    void limitLampIndependentOfLevel()
    {
        CSLamp m;
        m.SetLevel(130);
        m.SetLimit(199);
        QVERIFY(m.IsLit(CSLamp::kLimitLamp));
        m.SetLevel(0); // the level leaves the limit lamp alone
        QVERIFY(m.IsLit(CSLamp::kLimitLamp));
        m.SetLimit(200);
        QVERIFY(!m.IsLit(CSLamp::kLimitLamp));
        m.SetLevel(200);
        m.SetLimit(0);
        m.Clear();
        QCOMPARE(LitLamps(m), QStringLiteral("000000000000000000"));
    }

    void layoutAndPaint()
    {
        CSLamp m;
        m.resize(53, 264); // 151 dialog units tall: slots of 15, 9 pixels left at the top
        m.Layout();
        QCOMPARE(m.LampRect(0), QRect(0, 264 - 15 + 6, 53, 9));
        QCOMPARE(m.LampRect(16), QRect(0, 264 - 17 * 15 + 6, 53, 9));
        // The limit lamp's slot lies above the top: only a thin band shows.
        QCOMPARE(m.LampRect(17).bottom(), 264 - 17 * 15 - 1);
        QVERIFY(m.LampRect(17).intersected(m.rect()).height() <= 264 % 17);

        m.SetLevel(200);
        m.SetLimit(100);
        const QImage img = m.grab().toImage();
        QCOMPARE(img.pixelColor(10, m.LampRect(0).center().y()), QColor(0, 176, 80));
        QCOMPARE(img.pixelColor(10, m.LampRect(16).center().y()), QColor(255, 255, 0));
        QCOMPARE(img.pixelColor(10, 2), QColor(255, 165, 0));
        QCOMPARE(img.pixelColor(10, m.LampRect(0).top() - 2), QColor(132, 132, 132)); // gap
    }
};

QTEST_MAIN(LampTest)
#include "lamp_test.moc"
