// A serial port that closes in the middle of a command is named as the cause.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "cli/kelvoctl_process.h"
#include "link/link_harness.h"

namespace kelvo::test {
namespace {

TEST(PortLoss, AClosedPortIsNamedNotASilentProcessor)
{
    sim::SimFaults faults;
    faults.vanishAfter = 12; // in the middle of the read-back
    PtySim sim(faults);
    QTemporaryDir dir;
    const QString file = dir.filePath("x.dia");
    const Result r = Kelvoctl({"backup", file, "--port", sim.Path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("serial port '%1' closed").arg(sim.Path()))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("no valid reply"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("no answer"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
} // namespace kelvo::test
