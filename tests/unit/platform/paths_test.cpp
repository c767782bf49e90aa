#include "core/platform/paths.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using corvane::Paths;

namespace {

// The folders follow the environment, so tests (and users) can move them.
TEST(Paths, FollowXdgVariables) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    corvane::test::ScopedEnv env;
    env.set("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    env.set("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    env.set("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    env.set("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));

    // Without a user-dirs file the user folders sit in the home folder.
    EXPECT_EQ(Paths::supportDir(), root + QStringLiteral("/data/Corvane/Corvane"));
    EXPECT_EQ(Paths::cacheDir(), root + QStringLiteral("/cache/Corvane/Corvane"));
    EXPECT_EQ(Paths::downloadsDir(), root + QStringLiteral("/home/Downloads"));
    EXPECT_EQ(Paths::picturesDir(), root + QStringLiteral("/home/Pictures"));

    // The XDG user-dirs file names them, as a localized desktop does.
    QDir().mkpath(root + QStringLiteral("/config"));
    QFile dirs(root + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    dirs.close();
    EXPECT_EQ(Paths::downloadsDir(), root + QStringLiteral("/home/Dl"));
    EXPECT_EQ(Paths::picturesDir(), root + QStringLiteral("/home/Bilder"));

    // Nothing is created by asking.
    EXPECT_FALSE(QFileInfo::exists(Paths::supportDir()));
    EXPECT_FALSE(QFileInfo::exists(Paths::cacheDir()));
}

TEST(Paths, TestModeMovesSupportAndCacheAside) {
    QStandardPaths::setTestModeEnabled(true);
    const QString support = Paths::supportDir();
    const QString cache = Paths::cacheDir();
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_TRUE(support.contains(QStringLiteral("/.qttest/"))) << support.toStdString();
    EXPECT_TRUE(cache.contains(QStringLiteral("/.qttest/"))) << cache.toStdString();
    EXPECT_NE(support, Paths::supportDir());
}

}  // namespace
