/*
 * Checks that LoadDeployment reads the cool-down and interval-jitter keys from the deployment
 * section of a GBK settings file. Missing or non-integer values keep their defaults, and
 * out-of-range numbers are clamped. The same key in a later section must be ignored.
 */
#include <gtest/gtest.h>

#include "core/deployment.h"
#include "settings/settings_store.h"
#include "support/gbk.h"
#include "support/temp_files.h"

namespace lilan {
namespace {

TEST(LoadDeployment, CoolDownAndJitterKeysAreTakenWithinTheirLimits) {
    struct Case {
        const char* lines; // of the section "[部署]", UTF-8
        int cooldownSeconds, cooldownMaxSeconds, cooldowns, jitter;
    };
    // Clamping, as the rows show: cool-down seconds of 0 become 1 and are capped at 86400, the
    // count is capped at 100, jitter at 100 %, and a count or jitter of 0 is kept.
    const Case cases[] = {
        {"", 60, 960, 4, 30}, // the defaults
        {"验证冷却秒数=30\r\n验证冷却上限秒数=600\r\n验证冷却次数=2\r\n访问间隔浮动=10\r\n", 30, 600, 2, 10},
        {"验证冷却秒数=0\r\n验证冷却上限秒数=0\r\n验证冷却次数=0\r\n访问间隔浮动=0\r\n", 1, 1, 0, 0},
        {"验证冷却秒数=86401\r\n验证冷却上限秒数=100000\r\n验证冷却次数=101\r\n访问间隔浮动=150\r\n", 86400, 86400, 100,
         100},
        // Not a whole number: the default stays.
        {"验证冷却秒数=-5\r\n验证冷却上限秒数=abc\r\n验证冷却次数=\r\n访问间隔浮动=3.5\r\n", 60, 960, 4, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        test::TempDir dir;
        const std::string path = dir.File("settings.ini");
        // The trailing section sets the count to 9, and no case expects 9, so only the deployment
        // section may be read.
        test::WriteFileBytes(path, test::Gbk(std::string("[部署]\r\n") + c.lines + "[其他]\r\n验证冷却次数=9\r\n"));
        SettingsStore settings;
        ASSERT_TRUE(settings.OpenFile(path));
        Deployment deployment;
        LoadDeployment(settings, deployment);
        EXPECT_EQ(deployment.cooldownSeconds, c.cooldownSeconds);
        EXPECT_EQ(deployment.cooldownMaxSeconds, c.cooldownMaxSeconds);
        EXPECT_EQ(deployment.cooldowns, c.cooldowns);
        EXPECT_EQ(deployment.intervalJitterPercent, c.jitter);
    }
}

} // namespace
} // namespace lilan
