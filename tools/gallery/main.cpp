// Renders the skinned controls offscreen into PNGs: kelvo_gallery <output folder>.
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/controls/CSLamp.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/Skins.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cstdio>

using namespace kelvo;

namespace {

QWidget* Panel(int w, int h)
{
    auto* p = new QWidget;
    p->resize(w, h);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, QColor(0x1d, 0x21, 0x26));
    p->setPalette(pal);
    return p;
}

CFontStatic* Caption(QWidget* parent, const QString& text, QPoint at, QColor colour = QColor(0xd5, 0xdb, 0xe1))
{
    auto* c = new CFontStatic(parent);
    c->SetText(text);
    c->SetTextColour(colour);
    c->setGeometry(QRect(at, QSize(120, 16)));
    return c;
}

bool Save(QWidget* w, const QString& dir, const QString& name)
{
    w->show();
    QApplication::processEvents();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    delete w;
    return ok;
}

CBitmapSlider* PageSlider(QWidget* parent, QPoint at, int max, int pos, bool enabled = true)
{
    auto* s = new CBitmapSlider(parent);
    s->move(at);
    s->LoadChannelBitmaps(142, 155, false);
    s->LoadThumbBitmaps(141, 141, false);
    s->SetRange(0, max);
    s->SetPosition(pos);
    s->SetEnabled(enabled);
    return s;
}

CBitButton* Key(QWidget* parent, QPoint at, int released, int pressed, const QString& text, bool checked)
{
    auto* b = new CBitButton(parent);
    b->move(at);
    b->SetBitmaps(released, released, released, pressed, pressed, pressed);
    b->SetDisabledBitmaps(released, pressed);
    b->setText(text);
    b->SetChecked(checked);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(dir);
    bool ok = true;

    // Every skin on its own, on a dark plate, labelled with its number.
    {
        const QList<int> numbers = skins::Numbers();
        QWidget* sheet = Panel(1300, 60);
        int x = 10, y = 10, rowH = 0;
        for (int n : numbers) {
            const QPixmap pix = skins::Pixmap(n);
            if (pix.width() > 300)
                continue; // the backgrounds get their own pictures
            if (x + pix.width() > 1280) {
                x = 10;
                y += rowH + 24;
                rowH = 0;
            }
            auto* l = new QLabel(sheet);
            l->setPixmap(pix);
            l->move(x, y);
            Caption(sheet, QString::number(n), QPoint(x, y + pix.height() + 2));
            x += std::max(pix.width(), 30) + 16;
            rowH = std::max(rowH, pix.height());
        }
        sheet->resize(1300, y + rowH + 30);
        ok &= Save(sheet, dir, QStringLiteral("skins"));
    }

    // Header strip: volumes with their values and mutes, status, connect and language.
    {
        QWidget* w = Panel(du::X(723), du::Y(40));
        auto* bg = new QLabel(w);
        bg->setPixmap(skins::Pixmap(167));
        const char* names[] = {"Music Vol", "Mic Vol", "Effect Vol"};
        const int cap[] = {4, 144, 282}, sl[] = {38, 174, 324}, val[] = {109, 246, 396}, mute[] = {123, 262, 412};
        const int pos[] = {60, 42, 35};
        for (int k = 0; k < 3; ++k) {
            Caption(w, QString::fromLatin1(names[k]), du::Point(cap[k], 3), Qt::white);
            auto* s = new CBitmapSlider(w);
            s->move(du::Point(sl[k], 2));
            s->LoadChannelBitmaps(134, 169, false);
            s->LoadThumbBitmaps(133, 133, false);
            s->SetRange(0, k == 2 ? 70 : 84);
            s->SetPosition(pos[k]);
            auto* v = new CEditStatic(w);
            v->setGeometry(du::Rect(val[k], 3, 14, 9));
            v->SetValue(pos[k]);
            QPalette pal = v->palette();
            v->setPalette(pal);
            auto* m = new CBitButton(w);
            m->move(du::Point(mute[k], 2));
            m->SetBitmaps(172, 172, 172, 173, 173, 173);
            m->SetChecked(k == 1);
        }
        auto* status = new CFontStatic(w);
        status->setGeometry(du::Rect(490, 3, 113, 9));
        status->SetAlignment(CFontStatic::Align::Centre);
        status->SetTextColour(Qt::white);
        status->SetText(QStringLiteral("3:KTV Party"));
        for (auto [x, text, checked] : {std::tuple{608, "Disconnect", false}, std::tuple{666, "中文", false}}) {
            auto* b = new CBitButton(w);
            b->move(du::Point(x, 1));
            b->SetBitmaps(168, 168, 168, 168, 168, 168);
            b->SetTextColours(Qt::white, Qt::white, Qt::white, Qt::black, Qt::black, Qt::black);
            b->setText(QString::fromUtf8(text));
            b->SetChecked(checked);
        }
        ok &= Save(w, dir, QStringLiteral("header"));
    }

    // Page controls: sliders with labels, keys in both states, a disabled row, edits.
    {
        QWidget* w = Panel(700, 330);
        Caption(w, QStringLiteral("Limit Level"), QPoint(10, 8));
        PageSlider(w, QPoint(10, 26), 34, 20);
        auto* l1 = new CEditStatic(w);
        l1->setGeometry(150, 8, 60, 16);
        l1->SetScaling(true, 1, 22, QStringLiteral("dB"));
        l1->SetValue(20);
        Caption(w, QStringLiteral("Attack Time"), QPoint(10, 52));
        PageSlider(w, QPoint(10, 70), 19, 6);
        auto* l2 = new CEditStatic(w);
        l2->setGeometry(150, 52, 60, 16);
        l2->SetDisplayMode(CEditStatic::ModeAttack);
        l2->SetScaling(true, 1, 0, QStringLiteral("ms"));
        l2->SetValue(6);
        Caption(w, QStringLiteral("Disabled (Easy Mode)"), QPoint(10, 96));
        PageSlider(w, QPoint(10, 114), 100, 70, false);
        Caption(w, QStringLiteral("Focused (edit beside it)"), QPoint(10, 140));
        PageSlider(w, QPoint(10, 158), 361, 204)->SetFocusLook(true);
        auto* f = new CNumEdit(w);
        f->setGeometry(QRect(QPoint(205, 156), du::Size(36, 12)));
        f->SetCodeRange(0, 361);
        f->SetKind(CNumEdit::KindFrequency, QStringLiteral("Hz"));
        f->SetValue(204);

        Key(w, QPoint(260, 10), 152, 154, QStringLiteral("SYNC"), false);
        Key(w, QPoint(360, 10), 152, 154, QStringLiteral("EQ Pass"), true);
        Key(w, QPoint(260, 45), 158, 157, QStringLiteral("EchoA"), true);
        Key(w, QPoint(360, 45), 158, 157, QStringLiteral("Reverb"), false);
        Key(w, QPoint(460, 10), 161, 160, QString(), false);
        Key(w, QPoint(495, 10), 161, 160, QString(), true);
        Key(w, QPoint(460, 45), 152, 154, QStringLiteral("Auto"), false)->setEnabled(false);
        Key(w, QPoint(560, 45), 152, 154, QStringLiteral("Disco"), true)->setEnabled(false);

        for (int i = 0; i < 3; ++i) {
            auto* fader = new CBitmapSlider(w);
            fader->move(270 + 60 * i, 100);
            fader->LoadChannelBitmaps(138, 138, false);
            fader->LoadThumbBitmaps(137, 137, true, CBitmapSlider::kColourFromPixel, 0, 0);
            fader->SetOrientationVertical(true);
            fader->SetRange(0, 180);
            fader->SetMargins(18, 1, 0, 2);
            fader->SetReversedPosition(std::array{120, 165, 40}[static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < 4; ++i) {
            auto* m = new CSLamp(w);
            m->setGeometry(470 + 50 * i, 100, du::X(20), du::Y(120));
            m->Layout();
            m->SetLevel(std::array{200, 170, 130, 100}[static_cast<std::size_t>(i)]);
            m->SetLimit(i == 0 ? 150 : 255);
        }
        ok &= Save(w, dir, QStringLiteral("page-controls"));
    }

    // The tab frame with the main window's look.
    {
        auto* tabs = new CEnTabCtrl;
        tabs->resize(du::X(720), 80);
        tabs->EnableDraw(2);
        tabs->SetBkgndColor(Qt::white);
        CEnTabCtrl::EnableCustomLook(true, 31);
        for (const char* t : {"Music", "DEQ", "Mic", "Effect", "Main", "Center", "SUB", "Rear", "Surround", "System"})
            tabs->InsertItem(tabs->GetItemCount(), QString::fromLatin1(t));
        tabs->SetCurSel(9);
        ok &= Save(tabs, dir, QStringLiteral("tabs"));
    }

    // The system page's meters over their background, in both languages.
    for (int bg : {170, 174}) {
        QWidget* w = Panel(870, 340);
        auto* back = new QLabel(w);
        back->setPixmap(skins::Pixmap(bg));
        back->move(5, 6);
        for (int i = 0; i < 12; ++i) {
            auto* m = new CSLamp(w);
            m->setGeometry(du::Rect(29 + i * 400 / 11, 19, 30, 151));
            m->Layout();
            m->SetLevel(110 + 8 * i);
            m->SetLimit(i % 5 == 0 ? 120 : 255);
        }
        ok &= Save(w, dir, QStringLiteral("meters-%1").arg(bg));
    }
    return ok ? 0 : 1;
}
