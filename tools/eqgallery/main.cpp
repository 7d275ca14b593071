// Renders curve views offscreen into PNGs: kelvo_eqgallery <output folder>.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <cstdio>

#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"

using namespace kelvo;

namespace {

void Shape(CKTVEQ& set, int i, int type, int freq, int gain, int q)
{
    CFilter* f = set.GetAt(i);
    f->SetType(type);
    f->SetFreqCode(freq);
    f->SetGainCode(gain);
    f->SetQCode(q);
}

bool Save(QWidget& w, const QString& path)
{
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void Hover(QWidget& w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w.mapToGlobal(p)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(dir);

    DeviceState st;
    ResetImage(st);
    EqBandSets sets(st);
    bool ok = true;

    // Music left: a few bands, a 24 dB high-pass and an 18 dB low-pass, band 4 hovered.
    {
        CKTVEQ& set = sets.Set(0);
        Shape(set, 1, BandLowShelf, 40, 150, 10);
        Shape(set, 4, BandPeaking, 110, 85, 20);
        Shape(set, 7, BandPeaking, 175, 160, 30);
        Shape(set, 10, BandHighShelf, 270, 100, 10);
        Shape(set, 12, BandPeaking, 300, 140, 45);
        set.GetHighPass()->SetCrossoverType(9);
        set.GetHighPass()->SetCrossoverFreqCode(30);
        set.GetLowPass()->SetCrossoverType(6);
        set.GetLowPass()->SetCrossoverFreqCode(340);
        CFStatic view(sets);
        view.resize(du::Size(706, 167));
        view.InitPlot();
        view.LayoutSets(0);
        view.SelectView(0);
        Hover(view, set.GetAt(4)->MarkerCentre());
        ok &= Save(view, dir + QStringLiteral("/eq-view-music.png"));

        // The same with the channel's EQ bypassed and a boost highlighted.
        st.Image.MusicL.EqBypass = 1;
        view.Redraw(7, true);
        ok &= Save(view, dir + QStringLiteral("/eq-view-bypass.png"));
        st.Image.MusicL.EqBypass = 0;
    }

    // A dynamic EQ view and a row of band strips under a microphone view.
    {
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, QColor(0x1d, 0x21, 0x26));
        page.setPalette(pal);
        page.resize(du::X(706) + 20, du::Y(167) + du::Y(139) + 30);
        CKTVEQ& mic = sets.Set(2);
        for (int i = 0; i < 20; ++i)
            Shape(mic, i, 1 + i % 3, 10 + i * 17, 90 + (i * 29) % 70, 8 + (i * 7) % 30);
        mic.GetLowPass()->SetCrossoverType(11);
        mic.GetLowPass()->SetCrossoverFreqCode(320);
        auto* view = new CFStatic(sets, &page);
        view->setGeometry(QRect(QPoint(10, 10), du::Size(706, 167)));
        view->InitPlot();
        view->LayoutSets(2);
        view->SelectView(2);
        for (int i = 0; i < 20; ++i) {
            auto* strip = new CEQDlg(sets, &page);
            strip->move(10 + i * (du::X(CEQDlg::kTemplateWidth) + 6), view->geometry().bottom() + 12);
            strip->SetCurveView(view);
            strip->SetView(2, false);
            strip->SetBand(i);
        }
        view->Redraw(5, false);
        page.show();
        ok &= Save(page, dir + QStringLiteral("/eq-mic-strips.png"));
    }
    return ok ? 0 : 1;
}
