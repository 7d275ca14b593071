// "Fit to measurement…" on a room made here: the fit it shows, the band count it takes,
// and Apply writing exactly the shown bands.
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <vector>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <tuple>

#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/MeasurementText.h"
#include "model/SyncEngine.h"
#include "ui/eq/MeasurementFitDialog.h"

using namespace kelvo;

namespace {

// 84 dB with a +8 dB mode at 120 Hz and a -5 dB dip at 900 Hz, 1/24 octave points.
Measurement Room()
{
    Measurement m;
    for (int i = 0; i <= 240; ++i) {
        const double f = 15.0 * std::pow(1600.0, i / 240.0);
        double db = 84.0;
        for (const auto& [fc, gain, q] : {std::tuple{120.0, 8.0, 5.0}, std::tuple{900.0, -5.0, 2.0}}) {
            const double A = std::pow(10.0, gain / 40.0), w0 = 2 * std::numbers::pi * fc / 192000.0;
            const double alpha = std::sin(w0) / (2 * q), cs = std::cos(w0);
            const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / 192000.0);
            db += 20 * std::log10(std::abs((1 + alpha * A - 2 * cs * z1 + (1 - alpha * A) * z1 * z1) /
                                           (1 + alpha / A - 2 * cs * z1 + (1 - alpha / A) * z1 * z1)));
        }
        m.points.emplace_back(f, db);
    }
    return m;
}

} // namespace

class MeasurementFitDialogTest : public QObject {
    Q_OBJECT
private slots:
    void ShowsTheFitAndAppliesExactlyIt()
    {
        DeviceState st;
        ResetImage(st);
        SyncShadowsFromEdit(st, 1);
        MeasurementFitDialog dlg(st, 4, Room(), QStringLiteral("EchoA"), false);
        const MeasurementFitResult& fit = dlg.Result();
        QVERIFY2(fit.ok, fit.error.c_str());
        QVERIFY(fit.after.rmsDb < 1.0);
        QVERIFY(fit.before.maxDb > 4.0);
        QVERIFY2(dlg.ErrorText().contains(QLatin1String("before RMS")) && dlg.ErrorText().contains(QLatin1String("after RMS")),
                 qPrintable(dlg.ErrorText()));

        // Two bands only: the others become BY, and the error can only be larger.
        const double withAll = fit.after.rmsDb;
        dlg.BandsBox()->setValue(2);
        emit dlg.BandsBox()->editingFinished();
        QVERIFY(dlg.Result().after.rmsDb >= withAll - 1e-9);
        for (std::size_t i = 2; i < dlg.Result().bands.size(); ++i)
            QCOMPARE(dlg.Result().bands[i].Type, u8(0));

        QCOMPARE(dlg.Apply(), 1);
        QCOMPARE(std::memcmp(st.Image.EchoA.Eq, dlg.Result().bands.data(), sizeof st.Image.EchoA.Eq), 0);
    }

    void ATargetFileChangesTheFitAndABadOneKeepsTheOldTarget()
    {
        DeviceState st;
        ResetImage(st);
        QTemporaryDir dir;
        const QString house = dir.filePath("house.txt"), bad = dir.filePath("bad.txt");
        QFile h(house), b(bad);
        QVERIFY(h.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
        h.write("* house\n20 5\n100 5\n300 0\n20000 0\n");
        b.write("20 5\n10 4\n");
        h.close();
        b.close();
        MeasurementFitDialog dlg(st, 4, Room(), QStringLiteral("EchoA"), false);
        const std::vector<EqBand> flat = dlg.Result().bands;
        QVERIFY(dlg.SetTargetFile(house));
        QVERIFY(std::abs(dlg.Result().target[static_cast<std::size_t>(dlg.Result().span.first)] - 5.0) < 1e-9);
        QVERIFY(std::memcmp(flat.data(), dlg.Result().bands.data(), flat.size() * sizeof(EqBand)) != 0);
        const std::vector<EqBand> curved = dlg.Result().bands;
        QVERIFY(!dlg.SetTargetFile(bad));
        QVERIFY(std::memcmp(curved.data(), dlg.Result().bands.data(), curved.size() * sizeof(EqBand)) == 0);
    }
};

QTEST_MAIN(MeasurementFitDialogTest)
#include "measurement_fit_dialog_test.moc"
