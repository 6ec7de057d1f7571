/*
 * Checks SingleInstance, which ties a running copy to its settings file path. The first Claim on a
 * path succeeds; a later Claim on the same path fails and makes the first copy emit
 * anotherCopyStarted. A copy with a different settings path claims freely, and once the first copy
 * is destroyed, the next start can claim its path again.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "shell/single_instance.h"
#include "shell_test_support.h"

namespace lilan {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::OffscreenApp();
        ASSERT_TRUE(dir.isValid());
    }

    // Defaults to the product's settings name, placed inside the test's temporary folder.
    QString SettingsPath(const QString& name = QStringLiteral(u"栎澜排名通.ini")) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, ASecondCopyWakesTheFirstAndGoes) {
    SingleInstance first(SettingsPath());
    ASSERT_TRUE(first.Claim());
    QSignalSpy woken(&first, &SingleInstance::anotherCopyStarted);

    SingleInstance second(SettingsPath());
    EXPECT_FALSE(second.Claim());
    // wait runs the event loop, which is how the wake-up reaches the first copy.
    EXPECT_TRUE(woken.wait(2000));
    EXPECT_EQ(woken.count(), 1);
}

TEST_F(SingleInstanceTest, CopiesWithTheirOwnSettingsRunSideBySide) {
    SingleInstance first(SettingsPath());
    ASSERT_TRUE(first.Claim());
    SingleInstance other(SettingsPath(QStringLiteral("other.ini")));
    EXPECT_TRUE(other.Claim());
}

TEST_F(SingleInstanceTest, TheNextStartAfterTheFirstEndedRuns) {
    auto first = std::make_unique<SingleInstance>(SettingsPath());
    ASSERT_TRUE(first->Claim());
    // Destroying the first copy releases its claim on the path.
    first.reset();
    SingleInstance next(SettingsPath());
    EXPECT_TRUE(next.Claim());
    QSignalSpy woken(&next, &SingleInstance::anotherCopyStarted);
    SingleInstance later(SettingsPath());
    EXPECT_FALSE(later.Claim()); // the new first copy listens in its turn
    EXPECT_TRUE(woken.wait(2000));
}

} // namespace
} // namespace lilan
