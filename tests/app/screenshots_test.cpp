// The kelvo binary: --screenshots renders every tab in both languages and both modes and
// exits; a terminated console stops its link and exits normally.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class ScreenshotsTest : public QObject {
    Q_OBJECT
private slots:
    void rendersEveryTabInBothLanguagesAndModes()
    {
        QTemporaryDir dir;
        QProcess kelvo;
        kelvo.setWorkingDirectory(dir.path());
        kelvo.start(QStringLiteral(KELVO_APP_BINARY), {"--screenshots", dir.filePath("shots")});
        QVERIFY(kelvo.waitForFinished(120000));
        QCOMPARE(kelvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kelvo.exitCode(), 0);
        const QStringList files = QDir(dir.filePath("shots")).entryList({"*.png"}, QDir::Files);
        QCOMPARE(files.size(), (10 + 1) * 2 * 2); // every tab, and the effect tab's reverb page
        for (const char* name : {"0-music-en-easy.png", "9-system-zh-full.png", "5-center-zh-easy.png",
                                 "3-effect-reverb-zh-full.png"})
            QVERIFY2(files.contains(name), name);
        QImage en(dir.filePath("shots/9-system-en-easy.png"));
        QImage zh(dir.filePath("shots/9-system-zh-easy.png"));
        QVERIFY(!en.isNull() && !zh.isNull());
        QCOMPARE(en.size(), zh.size());
        QVERIFY(en != zh); // the texts differ
        QVERIFY(QFileInfo(dir.filePath("Mode")).isDir()); // the start-up folder

        // The settings sheet in both languages; its first page as a picture (pdftoppm).
        QVERIFY(QFileInfo(dir.filePath("shots/sheet-zh.pdf")).size() > 0);
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        QVERIFY2(!pdftoppm.isEmpty(), "pdftoppm is missing: install poppler-utils");
        QProcess render;
        render.start(pdftoppm, {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", dir.filePath("shots/sheet-en.pdf"),
                                dir.filePath("shots/sheet-en")});
        QVERIFY(render.waitForFinished(30000));
        QCOMPARE(render.exitCode(), 0);
        const QImage page(dir.filePath("shots/sheet-en.png"));
        QVERIFY(!page.isNull());
        const double aspect = double(page.height()) / page.width();
        QVERIFY2(aspect > 1.25 && aspect < 1.45, "an A4 or Letter page"); // A4 1.41, Letter 1.29
        int dark = 0; // text, table rules and the curve
        for (int y = 0; y < page.height(); y += 2)
            for (int x = 0; x < page.width(); x += 2)
                dark += page.pixelColor(x, y).lightness() < 128;
        QVERIFY2(dark > page.width() * page.height() / 400, "the page is blank");
    }

    void terminatingWhileConnectedExitsCleanly()
    {
        QTemporaryDir dir;
        QProcess kelvo;
        kelvo.setWorkingDirectory(dir.path());
        kelvo.start(QStringLiteral(KELVO_APP_BINARY), {"--demo"});
        QVERIFY(kelvo.waitForStarted());
        QTest::qWait(2500); // long enough to be connected to the simulated processor
        QCOMPARE(kelvo.state(), QProcess::Running);
        kelvo.terminate();
        QVERIFY(kelvo.waitForFinished(30000));
        QCOMPARE(kelvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kelvo.exitCode(), 0);
    }

    void badOptionsExitWithAnError()
    {
        QProcess kelvo;
        kelvo.start(QStringLiteral(KELVO_APP_BINARY), {"--lang", "fr"});
        QVERIFY(kelvo.waitForFinished(30000));
        QCOMPARE(kelvo.exitCode(), 2);
        QVERIFY(kelvo.readAllStandardError().contains("--lang"));
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
