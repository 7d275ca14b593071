// The kelvo binary: --screenshots renders every tab in both languages and both modes and
// exits; a terminated console stops its link and exits normally.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/controls/DialogUnits.h"
#include "ui/controls/Skins.h"

namespace {

// The header's connect button skin as the SVG gives it at ratio device pixels a pixel.
QImage HeaderButton(qreal ratio)
{
    QSvgRenderer svg(QStringLiteral(":/skins/168-header-button.svg"));
    QImage image((QSizeF(svg.defaultSize()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    return image;
}

// The largest difference of a colour channel between a and b over r.
int MaxDifference(const QImage& a, const QImage& b, QRect r)
{
    int worst = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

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

    // At 2x the skins are drawn from their SVGs at 2x, not as 1x bitmaps blown up: the left
    // edge of the connect button (clear of its text) is the SVG's own at that scale.
    void scaledShotsAreSharp()
    {
        QTemporaryDir dir;
        QProcess kelvo;
        kelvo.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        kelvo.setProcessEnvironment(env);
        kelvo.start(QStringLiteral(KELVO_APP_BINARY), {"--screenshots", dir.filePath("shots")});
        QVERIFY(kelvo.waitForFinished(120000));
        QCOMPARE(kelvo.exitCode(), 0);
        const QStringList files = QDir(dir.filePath("shots")).entryList({"*.png"}, QDir::Files);
        QCOMPARE(files.size(), (10 + 1) * 2 * 2);

        QVERIFY(kelvo::skins::Exists(168)); // loads the skin resources
        const QImage sharp = HeaderButton(2).convertToFormat(QImage::Format_RGB32);
        const QImage soft = HeaderButton(1)
                                .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
        // Rows clear of the rounded corners, columns clear of the caption.
        const QRect edge(0, 10, 16, 30);
        QVERIFY(MaxDifference(sharp, soft, edge) >= 20); // the check tells the two apart
        for (const char* name : {"0-music-en-easy.png", "9-system-zh-full.png"}) {
            const QImage shot =
                QImage(dir.filePath(QStringLiteral("shots/") + name)).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shot.width(), 2 * kelvo::du::X(723));
            // The page layout starts below the menu bar: the button is looked for in the
            // rows above the tabs.
            int difference = 255;
            for (int top = 0; top < shot.height() / 4; ++top) {
                const QImage button = shot.copy(QRect(QPoint(2 * kelvo::du::X(608), top), sharp.size()));
                difference = std::min(difference, MaxDifference(button, sharp, edge));
            }
            QVERIFY2(difference <= 8, qPrintable(QStringLiteral("%1 differs by %2").arg(name).arg(difference)));
        }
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
