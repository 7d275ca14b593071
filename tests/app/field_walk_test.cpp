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
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/pages/Page.h"
#include "ui/pages/PageBinding.h"

using namespace kelvo;

namespace {

std::span<std::uint8_t> Bytes(DeviceState& st, Block b)
{
    if (b == Block::System)
        return {reinterpret_cast<std::uint8_t*>(&st.System), sizeof(SystemBlock)};
    return {reinterpret_cast<std::uint8_t*>(&st.Image), sizeof(ParamImage)};
}

// Every number field a control can set gets a random code a control could give it, so
// the shown texts are compared away from the defaults; the header volumes a level under
// their maximum, muted or not.
void Scramble(DeviceState& st, unsigned seed)
{
    std::mt19937 rng(seed);
    std::lock_guard lock(st.ImageLock);
    for (const FieldRegistry* r : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()}) {
        for (const FieldDef& f : r->Fields()) {
            if (f.kind != FieldKind::Number || f.display.rule == ShowRule::Volume || f.display.rule == ShowRule::Mode ||
                f.name == "OutputMode" || f.name.ends_with(".Kind") || f.name == "ImageSum")
                continue;
            const int steps = (f.maxCode - f.minCode) / std::max(1, f.step);
            const int code = f.minCode + static_cast<int>(rng() % static_cast<unsigned>(steps + 1)) * std::max(1, f.step);
            WriteCode(f, Bytes(st, r->block()), code);
        }
    }
    for (const FieldDef& f : FieldRegistry::ForSystem().Fields()) {
        if (f.display.rule != ShowRule::Volume)
            continue;
        int maximum = 0;
        ReadCode(*FieldRegistry::ForSystem().Find(f.boundBy), Bytes(st, Block::System), maximum);
        const int level = static_cast<int>(rng() % static_cast<unsigned>(maximum + 1));
        WriteCode(f, Bytes(st, Block::System), level | (rng() % 2 ? limit::kMuteBit : 0));
    }
    StringToFixedText("Walk " + std::to_string(seed), kModeNameSize, st.Image.ModeName);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString ShownCaption(QWidget* w)
{
    if (auto* c = qobject_cast<CFontStatic*>(w))
        return c->Text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return {};
}

QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// What binds fields in the window as it stands: the header, and the visible pages.
std::vector<const PageBinder*> Binders(CKelvoDlg& top)
{
    std::vector<const PageBinder*> out{&top.HeaderFields()};
    for (CPage* p : top.findChildren<CPage*>())
        if (p->isVisible() && PageBinder::Of(*p))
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
        Scramble(window.st, 21);
        QStringList faults;
        int checked = 0;
        window.EachPage([&](const QString& where) {
            Reload(*window.w);
            for (const PageBinder* binder : Binders(*window.w)) {
                const PageBinder& b = *binder;
                for (const PageBinder::Shown& s : b.ShownFields()) {
                    std::string path = b.Resolve(s.pattern);
                    const bool row = path.find("[*]") != std::string::npos;
                    if (row)
                        path.replace(path.find("[*]"), 3, "[0]");
                    FieldRef ref;
                    const QString at = where + QStringLiteral(" ") + Q(path);
                    if (!LookupField(path, ref)) {
                        faults << at + QStringLiteral(": no such field");
                        continue;
                    }
                    const FieldDef& f = *ref.def;
                    const QString caption = Q(chinese ? f.captionZh : f.captionEn);
                    QWidget* captionWidget = s.caption ? b.Control(s.caption) : nullptr;
                    if (captionWidget && captionWidget->isVisible() && ShownCaption(captionWidget) != caption)
                        faults << at + QStringLiteral(": caption \"%1\", registry \"%2\"").arg(ShownCaption(captionWidget), caption);
                    int code = 0;
                    {
                        std::lock_guard lock(window.st.ImageLock);
                        ReadCode(f, Bytes(window.st, ref.block), code);
                    }
                    // A header volume's label shows its level; its mute button the top bit.
                    const bool volume = f.display.rule == ShowRule::Volume;
                    const QString text = Q(FormatCode(f, volume ? code & ~limit::kMuteBit : code));
                    for (int id : s.controls) {
                        QWidget* w = b.Control(id);
                        if (!w || !w->isVisible())
                            continue;
                        ++checked;
                        if (auto* v = qobject_cast<CEditStatic*>(w); v && v->Format(v->Code()) != text)
                            faults << at + QStringLiteral(": label \"%1\", registry \"%2\"").arg(v->Format(v->Code()), text);
                        if (auto* e = qobject_cast<QLineEdit*>(w); e && f.kind == FieldKind::Text) {
                            std::lock_guard lock(window.st.ImageLock);
                            const QString name = Q(FormatField(f, Bytes(window.st, ref.block), false));
                            if (e->text() != name)
                                faults << at + QStringLiteral(": box \"%1\", field \"%2\"").arg(e->text(), name);
                        }
                        if (auto* e = qobject_cast<CNumEdit*>(w); e && !text.startsWith(e->text()))
                            faults << at + QStringLiteral(": edit \"%1\", registry \"%2\"").arg(e->text(), text);
                        if (auto* l = qobject_cast<QComboBox*>(w)) {
                            QStringList want;
                            for (int c = f.minCode; c <= f.maxCode; ++c)
                                want << Q(FormatCode(f, c));
                            QStringList items;
                            for (int i = 0; i < l->count(); ++i)
                                items << l->itemText(i);
                            if (items != want)
                                faults << at + QStringLiteral(": items %1, registry %2").arg(items.join(','), want.join(','));
                            else if (l->currentText() != text)
                                faults << at + QStringLiteral(": list shows \"%1\", registry \"%2\"").arg(l->currentText(), text);
                        }
                        if (auto* button = qobject_cast<CBitButton*>(w);
                            button && f.maxCode == 1 && button->IsChecked() != (code != 0))
                            faults << at + QStringLiteral(": button state differs from the field");
                        if (auto* button = qobject_cast<CBitButton*>(w);
                            button && volume && button->IsChecked() != ((code & limit::kMuteBit) != 0))
                            faults << at + QStringLiteral(": mute state differs from the field");
                        if (auto* slider = qobject_cast<CBitmapSlider*>(w);
                            slider && volume && slider->GetPosition() != (code & ~limit::kMuteBit))
                            faults << at + QStringLiteral(": slider at %1, level %2").arg(slider->GetPosition()).arg(code & ~limit::kMuteBit);
                        // A slider is named after the caption beside it; where the page holds
                        // several of that caption, the title of its group comes first
                        // ("NoiseGate Release Time"), never a number after it.
                        const QString spoken = AccessibleName(w);
                        static const QRegularExpression numbered(QStringLiteral("\\(\\d+\\)$"));
                        if (qobject_cast<CBitmapSlider*>(w) && captionWidget &&
                            (!spoken.endsWith(caption) || numbered.match(spoken).hasMatch() ||
                             (spoken != caption && !spoken.endsWith(QLatin1Char(' ') + caption))))
                            faults << at + QStringLiteral(": slider named \"%1\", registry \"%2\"").arg(spoken, caption);
                    }
                }
            }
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
