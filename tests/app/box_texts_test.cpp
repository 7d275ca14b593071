// Every numeric edit and value label of every page holds the widest text it can show,
// in both languages, with the machine's fonts and with DejaVu Sans standing in for
// Arial (a machine without Arial's metric twin); a box out of focus shows its text from
// the first character; the output page's delay and distance texts never touch.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/KelvoApp.h"
#include "app/KelvoDlg.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/pages/MainDlg.h"

using namespace kelvo;

namespace {

constexpr const char* kDejaVuOnly = "KELVO_TEST_DEJAVU_ONLY";

struct Window {
    QTemporaryDir dir;
    DeviceState st;
    std::unique_ptr<CKelvoDlg> w;
    explicit Window(int chinese)
    {
        ResetImage(st);
        WindowOptions o;
        o.isChinese = chinese;
        o.workingDir = QDir(dir.path());
        o.screen = QSize(1920, 1080);
        o.messageBox = [](const QString&) {};
        o.link.comPorts = [] { return std::vector<QString>{}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
    }
    void Show(int tab)
    {
        w->Tabs().SetCurSel(tab);
        w->ShowPage(tab);
    }
};

QString Widest(const QFontMetrics& fm, const std::function<QString(int)>& text, int lo, int hi, int* code = nullptr)
{
    QString widest;
    for (int c = lo; c <= hi; ++c) {
        const QString t = text(c);
        if (fm.horizontalAdvance(t) > fm.horizontalAdvance(widest)) {
            widest = t;
            if (code)
                *code = c;
        }
    }
    return widest;
}

QString Where(const QWidget* w, int tab)
{
    return QStringLiteral("tab %1, %2 %3 at %4,%5")
        .arg(tab)
        .arg(QLatin1String(w->metaObject()->className()))
        .arg(w->parentWidget() ? QLatin1String(w->parentWidget()->metaObject()->className()) : QLatin1String(""))
        .arg(w->x())
        .arg(w->y());
}

// The edit's text starts at its left edge, also when the cursor sits at its end (as
// while typing), so the whole text fits: Qt scrolls a line edit only when it must.
bool ShowsWholeText(CNumEdit* e)
{
    const int y = e->height() / 2;
    const QPoint head(e->contentsRect().left() + 6, y);
    e->grab();
    if (e->cursorPositionAt(head) > 1)
        return false;
    e->setCursorPosition(int(e->text().size()));
    e->grab();
    const bool fits = e->cursorPositionAt(head) <= 1;
    e->setCursorPosition(0);
    e->grab();
    return fits;
}

} // namespace

class BoxTextsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        InstallConsoleFonts();
        if (qEnvironmentVariableIsSet(kDejaVuOnly)) {
            QFont::removeSubstitutions(QStringLiteral("Arial"));
            QFont::insertSubstitutions(QStringLiteral("Arial"),
                                       {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
            QFont f = QApplication::font();
            f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
            QApplication::setFont(f);
            QCOMPARE(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("DejaVu Sans"));
        }
    }

    void widestTextsFitAndShowTheirHead_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::newRow("English") << 0;
        QTest::newRow("Chinese") << 1;
    }
    void widestTextsFitAndShowTheirHead()
    {
        QFETCH(int, chinese);
        Window win(chinese);
        int edits = 0, labels = 0;
        QStringList faults;
        for (int tab = 0; tab < 10; ++tab) {
            win.Show(tab);
            // The page shown and the header above it.
            QWidget& page = *win.w;
            for (CNumEdit* e : page.findChildren<CNumEdit*>()) {
                if (!e->isVisibleTo(&page))
                    continue;
                ++edits;
                int code = e->GetCodeMin();
                const QString widest = Widest(
                    e->fontMetrics(), [e](int c) { return e->FormatCode(c); }, e->GetCodeMin(), e->GetCodeMax(), &code);
                e->SetValue(code);
                QCOMPARE(e->text(), widest);
                if (!ShowsWholeText(e))
                    faults << Where(e, tab) + QStringLiteral(": ") + widest;
            }
            for (CEditStatic* v : page.findChildren<CEditStatic*>()) {
                if (!v->isVisibleTo(&page))
                    continue;
                ++labels;
                const QFontMetrics fm(v->font());
                const QString widest = Widest(
                    fm, [v](int c) { return v->Format(c); }, v->FitLow(), v->FitHigh());
                if (fm.horizontalAdvance(widest) > v->contentsRect().width())
                    faults << Where(v, tab) + QStringLiteral(": ") + widest;
            }
        }
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(edits > 40);
        QVERIFY(labels > 40);
    }

    void delayAndDistanceKeepApart()
    {
        Window win(0);
        for (int tab : {4, 5, 7}) {
            win.Show(tab);
            auto& page = dynamic_cast<CMainDlg&>(win.w->Page(tab));
            for (auto [value, distance] : {std::pair{CMainDlg::IdDelay1Value, CMainDlg::IdDistance1},
                                           std::pair{CMainDlg::IdDelay2Value, CMainDlg::IdDistance2}}) {
                auto* v = page.Controls().Get<CEditStatic>(value);
                auto* d = page.Controls().Get<CEditStatic>(distance);
                if (!v->isVisibleTo(&page))
                    continue;
                v->SetValue(1500);
                d->SetValue(1500);
                QCOMPARE(v->text(), QStringLiteral("150.0ms"));
                QCOMPARE(d->text(), QStringLiteral("51.000m"));
                const QFontMetrics fm(v->font());
                // Right-aligned texts: where the value's ink starts and the distance's ends.
                const int valueStarts = v->geometry().left() + v->contentsRect().right() - fm.horizontalAdvance(v->text());
                const int distanceEnds = d->geometry().left() + d->contentsRect().right();
                QVERIFY2(valueStarts - distanceEnds >= fm.horizontalAdvance(QLatin1Char(' ')),
                         qPrintable(QStringLiteral("%1 - %2").arg(valueStarts).arg(distanceEnds)));
            }
        }
    }

    void withDejaVuStandingInForArial()
    {
        if (qEnvironmentVariableIsSet(kDejaVuOnly))
            QSKIP("this is that run");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDejaVuOnly), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("widestTextsFitAndShowTheirHead"),
                     QStringLiteral("delayAndDistanceKeepApart")});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

QTEST_MAIN(BoxTextsTest)
#include "box_texts_test.moc"
