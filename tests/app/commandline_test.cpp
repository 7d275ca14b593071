// The console's command line and the language it starts in.
#include <QtTest>

#include "app/KelvoApp.h"
#include "app/Texts.h"

using namespace kelvo;

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("usb");
        QTest::addColumn<int>("lang"); // -1 from the locale
        QTest::addColumn<QString>("shots");
        QTest::newRow("nothing: the search as usual") << QStringList{} << true << false << "" << "" << -1 << "";
        QTest::newRow("demo") << QStringList{"--demo"} << true << true << "" << "" << -1 << "";
        QTest::newRow("port") << QStringList{"--port", "COM3"} << true << false << "COM3" << "" << -1 << "";
        QTest::newRow("usb") << QStringList{"--usb=/dev/hidraw2"} << true << false << "" << "/dev/hidraw2" << -1 << "";
        QTest::newRow("lang zh") << QStringList{"--lang", "zh"} << true << false << "" << "" << 1 << "";
        QTest::newRow("lang en, screenshots")
            << QStringList{"--lang", "en", "--screenshots", "out"} << true << false << "" << "" << 0 << "out";
        QTest::newRow("unknown language") << QStringList{"--lang", "fr"} << false << false << "" << "" << -1 << "";
        QTest::newRow("two links") << QStringList{"--demo", "--port", "COM1"} << false << false << "" << "" << -1 << "";
        QTest::newRow("empty port name") << QStringList{"--port="} << false << false << "" << "" << -1 << "";
        QTest::newRow("port without a value") << QStringList{"--port"} << false << false << "" << "" << -1 << "";
        QTest::newRow("a second file") << QStringList{"a.dia", "b.dia"} << false << false << "" << "" << -1 << "";
        QTest::newRow("unknown option") << QStringList{"--fast"} << false << false << "" << "" << -1 << "";
    }
    void parses()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        CommandLine cl;
        QString error;
        QCOMPARE(ParseCommandLine(QStringList{"kelvo"} + args, cl, error), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QTEST(cl.demo, "demo");
        QTEST(cl.port, "port");
        QTEST(cl.usb, "usb");
        QTEST(cl.isChinese.value_or(-1), "lang");
        QTEST(cl.screenshots, "shots");
    }
    void takesOneFileToOpen()
    {
        CommandLine cl;
        QString error;
        QVERIFY(ParseCommandLine({"kelvo", "--port", "COM3", "C:/presets/hall.dia"}, cl, error));
        QCOMPARE(cl.file, QStringLiteral("C:/presets/hall.dia"));
        QCOMPARE(cl.port, QStringLiteral("COM3"));
        QVERIFY(ParseCommandLine({"kelvo"}, cl, error));
        QVERIFY(cl.file.isEmpty());
        QVERIFY(!ParseCommandLine({"kelvo", "a.dia", "b.dat"}, cl, error));
        QVERIFY(error.contains("b.dat"));
    }

    void chineseOnlyForTheMainlandLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("chinese");
        QTest::newRow("zh_CN") << "zh_CN" << 1;
        QTest::newRow("zh_TW") << "zh_TW" << 0;
        QTest::newRow("zh_HK") << "zh_HK" << 0;
        QTest::newRow("en_US") << "en_US" << 0;
        QTest::newRow("de_DE") << "de_DE" << 0;
    }
    void chineseOnlyForTheMainlandLocale()
    {
        QFETCH(QString, locale);
        QTEST(IsChineseLocale(QLocale(locale)), "chinese");
    }
};

QTEST_MAIN(CommandLineTest)
#include "commandline_test.moc"
