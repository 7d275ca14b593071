// A box keeps its size and shows its whole widest text, its font giving way when it must;
// what still does not fit is shown from its first character, never its tail.
#include "model/Codecs.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/controls/TextFit.h"

#include <QFontInfo>
#include <QTest>

using namespace kelvo;

namespace {

QFont Sans(int px)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    return f;
}

// The character under the box's left text edge, as the line edit has scrolled its text.
int HeadShown(CNumEdit* e)
{
    e->grab();
    return e->cursorPositionAt(QPoint(e->contentsRect().left() + 5, e->height() / 2));
}

} // namespace

class BoxTextTest : public QObject {
    Q_OBJECT
private slots:
    void editFontGivesWayForItsWidestValue_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("roomy box keeps its font") << 120 << false;
        QTest::newRow("narrow box takes a smaller one") << 44 << true;
    }
    void editFontGivesWayForItsWidestValue()
    {
        QFETCH(int, width);
        QFETCH(bool, smaller);
        QWidget w;
        w.setFont(Sans(12));
        auto* e = new CNumEdit(&w, 1024);
        e->setGeometry(0, 0, width, 21);
        e->SetCodeRange(0, kQCodeMax);
        e->SetKind(CNumEdit::KindQ);
        e->SetValue(kQCodeMax);
        w.show();
        QCOMPARE(e->text(), QStringLiteral("128.000"));
        QCOMPARE(QFontInfo(e->font()).pixelSize() < 12, smaller);
        QVERIFY(e->fontMetrics().horizontalAdvance(e->WidestText()) <= e->TextRoom());
        // Typing position at the end: still nothing scrolled away.
        e->setCursorPosition(7);
        QCOMPARE(HeadShown(e), 0);

        // A wider font given later is fitted again.
        w.setFont(Sans(16));
        QVERIFY(e->fontMetrics().horizontalAdvance(e->WidestText()) <= e->TextRoom());
    }

    void aBoxTooNarrowForAnyFontShowsItsHead()
    {
        QWidget w;
        w.setFont(Sans(12));
        auto* e = new CNumEdit(&w, 1023);
        auto* other = new QLineEdit(&w);
        other->move(0, 40);
        e->setGeometry(0, 0, 24, 21);
        e->SetCodeRange(0, kFreqCodeMax);
        e->SetKind(CNumEdit::KindFrequency, QStringLiteral("Hz"));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QFontInfo(e->font()).pixelSize(), textfit::kMinPixelSize);
        other->setFocus();
        e->SetValue(kFreqCodeMax);
        QCOMPARE(HeadShown(e), 0);
        // Typed into and left: the head again, not the end the cursor was at.
        e->setFocus();
        QTest::keyClick(e, Qt::Key_End);
        QVERIFY(HeadShown(e) > 0);
        other->setFocus();
        QCOMPARE(HeadShown(e), 0);
    }

    // A console sets up hundreds of boxes of a few kinds: each range's widest text is
    // found once, however many boxes and sets, and it is still the widest.
    void theWidestTextOfARangeIsFoundOnce()
    {
        QWidget w;
        w.setFont(Sans(12));
        const auto make = [&](int max) {
            auto* e = new CNumEdit(&w, 1022);
            e->setGeometry(0, 0, 40, 21);
            e->SetCodeRange(0, max);
            e->SetScale(0.25);
            e->SetOffset(7.0);
            e->SetKind(CNumEdit::KindLinear);
            for (int code : {0, max / 2, max})
                e->SetValue(code);
            e->resize(41, 21);
            return e;
        };
        const int before = CNumEdit::WidestTextScans();
        CNumEdit* first = make(173);
        QCOMPARE(CNumEdit::WidestTextScans() - before, 1);
        make(173);
        QCOMPARE(CNumEdit::WidestTextScans() - before, 1);
        CNumEdit* other = make(11);
        QCOMPARE(CNumEdit::WidestTextScans() - before, 2);

        const QFontMetrics fm(Sans(12));
        for (CNumEdit* e : {first, other}) {
            int widest = 0;
            for (int code = e->GetCodeMin(); code <= e->GetCodeMax(); ++code)
                widest = std::max(widest, fm.horizontalAdvance(e->FormatCode(code)));
            QCOMPARE(fm.horizontalAdvance(e->WidestText()), widest);
        }
    }

    void labelFontGivesWayForItsWidestValue()
    {
        QWidget w;
        w.setFont(Sans(12));
        auto* v = new CEditStatic(&w, 1281);
        v->setGeometry(0, 0, 40, 17);
        v->SetRealScaling(true, 0.1, 0, QStringLiteral("ms"));
        v->SetRange(0, 1500);
        v->SetDisplayMode(CEditStatic::ModeReal);
        v->SetValue(0);
        w.show();
        QCOMPARE(v->WidestText(), QStringLiteral("100.0ms"));
        QVERIFY(QFontInfo(v->font()).pixelSize() < 12);
        QVERIFY(QFontMetrics(v->font()).horizontalAdvance(QStringLiteral("150.0ms")) <= v->contentsRect().width());
        // Widened: the font the label was given comes back.
        v->resize(200, 17);
        QCOMPARE(QFontInfo(v->font()).pixelSize(), 12);
    }
};

QTEST_MAIN(BoxTextTest)
#include "box_text_test.moc"
