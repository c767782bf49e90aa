/*
 * Checks that Paths works out its folders from the environment whenever it is asked. The two
 * environment tests point HOME or XDG variables into a scratch folder, change them or the files
 * behind them, and compare the next answer with a full path. The test-mode case flips Qt's own
 * switch instead.
 */
#include "core/platform/paths.h"
#include "core/platform/scratch_dir.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using corvane::Paths;

namespace {

// The folders follow the environment, so tests (and users) can move them.
TEST(Paths, FollowXdgVariables) {
    // Locals are destroyed in reverse order, so env goes before the folder its variables point
    // into.
    corvane::ScratchDir tmp;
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
    // QFile does not create parent folders, so the config folder has to exist before this file is
    // opened for writing.
    QFile dirs(root + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // Closing flushes the buffered lines, so the next lookup reads them: "$HOME/Dl" with HOME at
    // root/home gives root/home/Dl.
    dirs.close();
    EXPECT_EQ(Paths::downloadsDir(), root + QStringLiteral("/home/Dl"));
    EXPECT_EQ(Paths::picturesDir(), root + QStringLiteral("/home/Bilder"));

    // Nothing is created by asking.
    EXPECT_FALSE(QFileInfo::exists(Paths::supportDir()));
    EXPECT_FALSE(QFileInfo::exists(Paths::cacheDir()));
}

TEST(Paths, TestModeMovesSupportAndCacheAside) {
    // The switch is process-wide. Both paths are taken first and the switch is turned off before
    // any check, so later tests see the ordinary folders.
    QStandardPaths::setTestModeEnabled(true);
    const QString support = Paths::supportDir();
    const QString cache = Paths::cacheDir();
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_TRUE(support.contains(QStringLiteral("/.qttest/"))) << support.toStdString();
    EXPECT_TRUE(cache.contains(QStringLiteral("/.qttest/"))) << cache.toStdString();
    EXPECT_NE(support, Paths::supportDir());
}

// Phones are mounted in the user's own runtime folder, never under the
// support folder; without a private runtime folder, under the cache.
TEST(Paths, MountsRootIsPrivateRuntimeFolderElseCache) {
    corvane::ScratchDir tmp;
    const QString root = tmp.path();
    const QString privateRun = root + QStringLiteral("/run-private");
    const QString openRun = root + QStringLiteral("/run-open");
    // The modes are set by chmod after creation, because what mkpath gives depends on the umask.
    QDir().mkpath(privateRun);
    QDir().mkpath(openRun);
    ::chmod(QFile::encodeName(privateRun).constData(), 0700);
    ::chmod(QFile::encodeName(openRun).constData(), 0755);
    corvane::test::ScopedEnv env;
    env.set("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    const QString fallback = root + QStringLiteral("/cache/Corvane/Corvane/mounts");
    struct Case {
        const char* name;
        // nullopt unsets the variable, which is a different case from setting it to some text.
        std::optional<QString> runtime;
        QString expected;
    };
    // Only an absolute, existing folder with mode 0700 is used, with "/corvane" added. The
    // relative row has the name of a real private folder under root, yet still falls back.
    const Case cases[] = {
        {"private runtime folder", privateRun, privateRun + QStringLiteral("/corvane")},
        {"runtime folder others may enter", openRun, fallback},
        {"no runtime folder", std::nullopt, fallback},
        {"missing runtime folder", root + QStringLiteral("/gone"), fallback},
        {"relative runtime folder", QStringLiteral("run-private"), fallback},
    };
    // One env serves all rows, so each row sets or unsets the variable and inherits nothing from
    // the row before.
    for (const Case& c : cases) {
        if (c.runtime)
            env.set("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtime));
        else
            env.unset("XDG_RUNTIME_DIR");
        EXPECT_EQ(Paths::mountsRoot(), c.expected) << c.name;
        EXPECT_FALSE(Paths::mountsRoot().startsWith(Paths::supportDir())) << c.name;
    }
}

}  // namespace
