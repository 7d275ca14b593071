// The udev rule the USB texts tell the user to copy is the one beside the running
// program: <prefix>/bin/kelvo names <prefix>/lib/udev/..., so the .deb under /usr and a
// build installed under /usr/local or /opt each name their own.
#include <gtest/gtest.h>

#include <QDir>

#include "link/HidTransport.h"

namespace kelvo {
namespace {

TEST(UdevRulePath, FollowsThePrefixTheProgramRunsFrom)
{
    const QString usr = UdevRulePathUnder(QStringLiteral("/usr/bin"));
    ASSERT_TRUE(usr.startsWith(QLatin1String("/usr/"))) << usr.toStdString();
    ASSERT_TRUE(usr.endsWith(QLatin1String("/rules.d/69-kelvo-bridge.rules"))) << usr.toStdString();
    EXPECT_FALSE(usr.contains(QLatin1String("local"))) << usr.toStdString();
    const QString underPrefix = usr.mid(4); // "/lib/udev/rules.d/..." and the like

    for (const char* dir : {"/usr/local/bin", "/opt/kelvo/bin/", "/opt/kelvo/./bin"}) {
        const QString prefix = QDir::cleanPath(QString::fromUtf8(dir)).chopped(4); // without "/bin"
        EXPECT_EQ(UdevRulePathUnder(QString::fromUtf8(dir)).toStdString(), (prefix + underPrefix).toStdString()) << dir;
    }
    // Not in a bin folder (a build tree): the configured prefix, as without a program.
    EXPECT_EQ(UdevRulePathUnder(QStringLiteral("/home/u/kelvo/build/src/app")), UdevRulePathUnder(QString()));
    EXPECT_EQ(UdevRulePathUnder(QStringLiteral("/home/u/cabin")), UdevRulePathUnder(QString()));
}

} // namespace
} // namespace kelvo
