// The pages, the window's header and the field registry describe every field alike: each
// control they bind shows the registry's caption, shown text, items and accessible name,
// in both languages; and every registry field is on a page or the header, or has a stated
// reason not to be.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include <mutex>
#include <random>
#include <set>

#include "model/Codecs.h"
#include "model/ControlLimits.h"
#include "model/FieldCaptions.h"
#include "model/FieldRegistry.h"
#include "page_walk.h"
#include "shown_fields.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

// What binds fields in the window as it stands: the header, and the visible pages.
std::vector<const PageBinder*> Binders(CKelvoDlg& top)
{
    std::vector<const PageBinder*> out{&top.HeaderFields()};
    for (CPage* p : BoundPages(top))
        out.push_back(PageBinder::Of(*p));
    return out;
}

// The pages' own words for a walk's place.
void Reload(CKelvoDlg& top)
{
    for (CPage* p : top.findChildren<CPage*>())
        if (p->isVisible())
            p->LoadFromImage();
}

// Fields no page shows, and why. Anything else the registry names must be on a page.
struct NoPage {
    const char* glob;
    const char* why;
};
const NoPage kNoPage[] = {
    {"*Reserved", "reserved bytes"},
    {"ImageSum", "the checksum the link computes"},
    {"*.Kind", "a crossover's fixed kind byte"},
    {"*.EqExtra*", "the extra bands: no page shows them"},
    {"*.DynEq[*].Enable", "no page edits it; its meaning is unknown"},
    {"MusicR.Gate.*", "the music gate is kept in the left channel only"},
    {"MusicR.Comp.*", "the music compressor is kept in the left channel only"},
    {"ReverbB.*", "the spare reverb: no page shows it"},
    {"OutputSync[1]", "the spare flag: no pair uses it"},
    {"Outputs[*][*].Limiter.*", "only the left record of a pair has a limiter row"},
    {"System.PanelPassword", "a secret: the password boxes take a new one and compare the old, never show it"},
    {"System.SystemPassword", "a secret: the password boxes take a new one and compare the old, never show it"},
};

bool Glob(const std::string& glob, const std::string& name)
{
    QString re = QRegularExpression::escape(Q(glob));
    re.replace(QStringLiteral("\\*"), QStringLiteral(".*")).replace(QStringLiteral("\\?"), QStringLiteral("."));
    return QRegularExpression(QRegularExpression::anchoredPattern(re)).match(Q(name)).hasMatch();
}

} // namespace

class FieldWalkTest : public QObject {
    Q_OBJECT
private slots:
    void everyBoundControlShowsTheRegistrysWords_data()
    {
        QTest::addColumn<int>("chinese");
        QTest::newRow("English") << 0;
        QTest::newRow("Chinese") << 1;
    }

    void everyBoundControlShowsTheRegistrysWords()
    {
        QFETCH(int, chinese);
        test::Window window(chinese);
        window.w->SelectMode(1);
        test::Scramble(window.st, 21);
        QStringList faults;
        int checked = 0;
        window.EachPage([&](const QString& where) {
            Reload(*window.w);
            for (const PageBinder* binder : Binders(*window.w))
                checked += CheckShownFields(*binder, window.st, chinese != 0, where, faults);
        });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(checked > 100);
    }

    void everyRegistryFieldIsOnAPageOrSaysWhyNot_data() { everyBoundControlShowsTheRegistrysWords_data(); }

    void everyRegistryFieldIsOnAPageOrSaysWhyNot()
    {
        QFETCH(int, chinese);
        test::Window window(chinese);
        std::vector<std::string> globs;
        window.EachPage([&](const QString&) {
            for (const PageBinder* b : Binders(*window.w))
                for (const PageBinder::Shown& s : b->ShownFields())
                    globs.push_back(b->Glob(s.pattern));
        });
        QStringList missing;
        for (const FieldRegistry* r : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()}) {
            for (const FieldDef& f : r->Fields()) {
                bool found = false;
                for (const std::string& g : globs)
                    found = found || Glob(g, f.name);
                for (const NoPage& n : kNoPage)
                    found = found || Glob(n.glob, f.name);
                if (!found)
                    missing << Q(f.name);
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
        // Each pattern a page binds names fields that exist.
        for (const std::string& g : globs) {
            bool any = false;
            for (const FieldRegistry* r : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()})
                for (const FieldDef& f : r->Fields())
                    any = any || Glob(g, f.name);
            QVERIFY2(any, g.c_str());
        }
    }

    // The drifts once found between the pages, the sheet and undo stay mended: the
    // registry holds the page's words, and undo speaks them.
    void knownDriftsStayMended_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("captionZh");
        QTest::addColumn<QString>("stepZh");
        QTest::newRow("Q three decimals") << "MusicL.Eq[0].Q" << 16 << "1.000" << "Q值" << "音乐左 第1段 Q值";
        QTest::newRow("timbre") << "Mic1.LowExciter.Timbre" << 3 << "3" << "音品" << "话筒1 低音激励 音品";
        QTest::newRow("right pre-delay") << "EchoA.RightPreDelay" << 10 << "10%" << "右通道预延时"
                                         << "回声A 右通道预延时";
        QTest::newRow("feedback") << "Mic2.Feedback" << 1 << "FB.EX1" << "啸叫抑制" << "话筒2 啸叫抑制";
    }

    void knownDriftsStayMended()
    {
        QFETCH(QString, field);
        QFETCH(int, code);
        QFETCH(QString, shown);
        QFETCH(QString, captionZh);
        QFETCH(QString, stepZh);
        FieldRef ref;
        QVERIFY(LookupField(field.toStdString(), ref));
        QCOMPARE(Q(FormatCode(*ref.def, code)), shown);
        QCOMPARE(Q(ref.def->captionZh), captionZh);
        QCOMPARE(Q(ref.def->stepZh), stepZh);
    }
};

QTEST_MAIN(FieldWalkTest)
#include "field_walk_test.moc"
