// The search message on Windows: a candidate reworded from its Win32 code reads in Windows
// terms in both languages, with no Linux advice; without a Windows cause the texts stay
// as they are.
#include <QtTest>

#include "app/ConnectionTexts.h"
#include "link/LinkOutcome.h"
#include "link/WindowsOutcome.h"
#include "model/DeviceState.h"

using namespace kelvo;

class WindowsTextsTest : public QObject {
    Q_OBJECT
private slots:
    void aHeldComPortIsInUseInBothLanguages()
    {
        CandidateReport r;
        r.kind = LinkCom;
        r.name = QStringLiteral("COM12");
        r.outcome = LinkOutcome::Permission; // what Qt makes of "access denied"
        r.systemText = QStringLiteral("Access is denied.");
        ApplyWindowsCause(r, 5);
        UiState en;
        en.IsChinese = 0;
        const QString line = CandidateLine(en, r);
        QVERIFY2(line.contains("COM12: in use by another program."), qPrintable(line));
        QVERIFY2(line.contains("Fix: close the program that holds the COM port"), qPrintable(line));
        QVERIFY2(!line.contains("usermod") && !line.contains("dialout"), qPrintable(line));
        UiState zh;
        QVERIFY(CandidateLine(zh, r).contains(QString::fromUtf8("关闭占用该 COM 口的程序")));
    }

    void aMissingAdapterPointsToDeviceManager()
    {
        CandidateReport r;
        r.kind = LinkCom;
        r.name = QStringLiteral("COM5");
        r.outcome = LinkOutcome::Absent;
        ApplyWindowsCause(r, 2);
        UiState en;
        en.IsChinese = 0;
        QVERIFY(FixText(en, r).contains("Device Manager"));
        QVERIFY(FixText(UiState{}, r).contains(QString::fromUtf8("设备管理器")));
    }

    void withoutAWindowsCauseTheTextsStay()
    {
        CandidateReport r;
        r.kind = LinkCom;
        r.name = QStringLiteral("/dev/ttyUSB0");
        r.outcome = LinkOutcome::Permission;
        r.group = QStringLiteral("dialout");
        UiState en;
        en.IsChinese = 0;
        QVERIFY(FixText(en, r).contains("sudo usermod -aG dialout"));
    }
};

QTEST_MAIN(WindowsTextsTest)
#include "windows_texts_test.moc"
