// A settings write that fails tells the user once, in the current language,
// and does not break the writes after it.
#include "shell_fixture.h"

#include "core/platform/remove_tree.h"
#include "providers/settings_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane {
namespace {

using SettingsFailure = ShellFixture;

TEST_F(SettingsFailure, EachFailedWriteShowsOneToastInTheCurrentLanguageAndLaterWritesWork) {
    SettingsProvider* settings = SettingsProvider::instance();
    ASSERT_NE(settings, nullptr);
    QObject* host = find("toastHost");
    ASSERT_NE(host, nullptr);
    const int before = host->property("serial").toInt();

    // The settings folder turns into a regular file: no write can land.
    const QString folder = QFileInfo(QSettings().fileName()).absolutePath();
    ASSERT_TRUE(removeTree(folder).removed);
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    const auto tr = [](const char* key) { return Localization::instance()->translate(QString::fromLatin1(key)); };
    QObject* message = findIn(host, "toastMessage");
    ASSERT_NE(message, nullptr);
    // As the settings screen calls them: the task is dropped.
    QMetaObject::invokeMethod(settings, "setConvertHeic", Q_ARG(bool, true));
    settle();
    EXPECT_EQ(host->property("serial").toInt(), before + 1);
    EXPECT_TRUE(host->property("error").toBool());
    EXPECT_EQ(message->property("text").toString(), tr("settings.write_failed"));
    EXPECT_EQ(Localization::instance()->language(), "fa");

    Localization::instance()->setLanguage("en");
    QMetaObject::invokeMethod(settings, "setKeepStructure", Q_ARG(bool, false));
    settle();
    EXPECT_EQ(host->property("serial").toInt(), before + 2);
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("Could not save the setting"));

    // The folder is back: the next write lands without a toast.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    QMetaObject::invokeMethod(settings, "setOverwriteExisting", Q_ARG(bool, true));
    settle();
    EXPECT_EQ(host->property("serial").toInt(), before + 2);
    EXPECT_EQ(QSettings().value("overwrite_existing").toString(), "true");
}

}  // namespace
}  // namespace corvane
