// The texts Qt draws itself follow the console's language, and no window title carries
// anything but the console's own text.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/KelvoApp.h"
#include "app/KelvoDlg.h"
#include "app/QtTranslation.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"

using namespace kelvo;

namespace {

bool HasChinese(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

QString Plain(QString s) { return s.remove(QLatin1Char('&')); }

// The texts of Qt's own dialogs as the console would open them now.
struct QtTexts {
    QString lookIn, fileName, open, cancel, ok, undo;
    static QtTexts Now()
    {
        QtTexts t;
        QFileDialog d(nullptr, QString(), QDir::tempPath(), QStringLiteral("*.dia"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        t.lookIn = Plain(d.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text());
        t.fileName = Plain(d.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text());
        auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        t.open = Plain(box->button(QDialogButtonBox::Open)->text());
        t.cancel = Plain(box->button(QDialogButtonBox::Cancel)->text());
        QMessageBox m(QMessageBox::NoIcon, QStringLiteral("Kelvo"), QStringLiteral("x"), QMessageBox::Ok);
        t.ok = Plain(m.button(QMessageBox::Ok)->text());
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        t.undo = Plain(menu->actions().value(0)->text());
        return t;
    }
};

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
    }
};

} // namespace

class ShellTextsTest : public QObject {
    Q_OBJECT
private slots:
    void qtDialogsFollowTheLanguage()
    {
        // scripts/setup.sh installs them (qt6-translations-l10n).
        QVERIFY(QFile::exists(QtTranslation::Folder() + QLatin1Char('/') + QtTranslation::FileName() + ".qm"));
        Window win(0);
        const QtTexts en = QtTexts::Now();
        QCOMPARE(en.lookIn, QStringLiteral("Look in:"));
        QCOMPARE(en.fileName, QStringLiteral("File name:"));
        QCOMPARE(en.open, QStringLiteral("Open"));
        QCOMPARE(en.cancel, QStringLiteral("Cancel"));
        QCOMPARE(en.ok, QStringLiteral("OK"));

        win.w->ToggleLanguage();
        const QtTexts zh = QtTexts::Now();
        for (const QString& s : {zh.lookIn, zh.fileName, zh.open, zh.cancel, zh.ok, zh.undo})
            QVERIFY2(HasChinese(s), qPrintable(s));

        win.w->ToggleLanguage();
        const QtTexts back = QtTexts::Now();
        QCOMPARE(back.lookIn, en.lookIn);
        QCOMPARE(back.open, en.open);
        QCOMPARE(back.ok, en.ok);
        QCOMPARE(back.undo, en.undo);
    }

    void aWindowOpenedInChineseSpeaksChineseAndLeavesNothingBehind()
    {
        {
            Window win(1);
            QVERIFY(HasChinese(QtTexts::Now().ok));
        }
        // Its translation goes with the window.
        QCOMPARE(QtTexts::Now().ok, QStringLiteral("OK"));
    }

    void titlesAreTheConsolesOwnTexts()
    {
        SetApplicationIdentity();
        // No display name: the platforms would append it to every title.
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
        QCoreApplication::setApplicationName(name);
        for (int chinese : {0, 1}) {
            Window win(chinese);
            QCOMPARE(win.w->windowTitle(), QStringLiteral("Kelvo SV-1.04"));
        }
    }
};

QTEST_MAIN(ShellTextsTest)
#include "shell_texts_test.moc"
