/*
 * Exercises SettingsProvider against INI files in a temporary folder, so no test touches the
 * user's own settings or home. A test typically writes a file, puts a QSettings and a provider
 * over it, calls setters and waits for their tasks, then compares the properties, the signals and
 * what a second QSettings reads back. The later tests resolve the destination and backup folders
 * under a faked environment and drive the same provider from QML. The environment and the file
 * must be in place before the provider is created, and the QML tests must register their instance
 * before they create the component.
 */
#include "core/platform/scratch_dir.h"
#include "providers/settings_provider.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using corvane::SettingsProvider;
using ThemeMode = corvane::SettingsProvider::ThemeMode;

namespace {

// A settings file, a home folder and XDG folders inside one temporary folder.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with paths
        // built from an invalid folder.
        ASSERT_TRUE(tmp.isValid());
        home = tmp.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        env.set("HOME", QFile::encodeName(home));
        // Only HOME names a home folder by default; the one case that needs USERPROFILE sets it
        // itself.
        env.unset("USERPROFILE");
        env.set("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        env.set("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
        env.set("XDG_CACHE_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("cache"))));
        // Only the path is chosen here. Unless a test calls writeIni(), no file exists yet and the
        // provider starts from an empty store.
        iniPath = tmp.filePath(QStringLiteral("settings.ini"));
    }

    // Writes a new settings file as a user might have edited it. Each gets its
    // own name: QSettings caches files by name, size and modification time.
    void writeIni(const QByteArray& lines) {
        // Call this before provider(), which opens whatever iniPath names on its first call and
        // keeps that store. The first call gives settings-1.ini, the second settings-2.ini.
        iniPath = tmp.filePath(QStringLiteral("settings-%1.ini").arg(++files));
        QFile file(iniPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // QSettings maps the [General] section to keys without a group, so theme_mode here is read
        // back as plain "theme_mode". The QFile goes out of scope right after, which flushes and
        // closes it before a store can open the path.
        file.write("[General]\n" + lines + "\n");
    }

    // Built on first use so that a test can call writeIni() beforehand. Later calls return the
    // same object, so a reference to it stays good for the whole test.
    SettingsProvider& provider() {
        if (!provider_) {
            store_ = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
            provider_ = std::make_unique<SettingsProvider>(store_.get());
        }
        return *provider_;
    }

    // What is on disk, read by a separate store.
    QVariant stored(const QString& key) const {
        QSettings file(iniPath, QSettings::IniFormat);
        return file.value(key);
    }
    // Needed beside stored(): a missing key and a stored empty string both turn into empty text,
    // and only contains() tells them apart.
    bool isStored(const QString& key) const {
        QSettings file(iniPath, QSettings::IniFormat);
        return file.contains(key);
    }

    // Members are destroyed in reverse order: the provider first, then the store it was given as a
    // raw pointer, then the environment and last the folder that holds the files. Keep this order
    // when adding members.
    corvane::ScratchDir tmp;
    corvane::test::ScopedEnv env;
    QString home;
    QString iniPath;
    int files = 0;

private:
    std::unique_ptr<QSettings> store_;
    std::unique_ptr<SettingsProvider> provider_;
};

// The three folders are optionals, and a fresh store must give no value at all rather than an
// empty string. The setter tests below rely on that difference.
TEST_F(SettingsTest, FreshStoreYieldsDefaults) {
    auto& p = provider();
    EXPECT_EQ(p.themeMode(), ThemeMode::System);
    EXPECT_FALSE(p.destinationDir());
    EXPECT_FALSE(p.backupDir());
    EXPECT_FALSE(p.customBinDir());
    EXPECT_TRUE(p.keepStructure());
    EXPECT_FALSE(p.convertHeic());
    EXPECT_FALSE(p.overwriteExisting());
    EXPECT_FALSE(p.deleteAfterTransfer());
    EXPECT_TRUE(p.skipImported());
    EXPECT_TRUE(p.showHiddenDefault());
    EXPECT_FALSE(p.videoHardwareAcceleration());
    EXPECT_EQ(p.gridSize(), 160.0);
}

// One stored line and the property value it must load as (read through the
// meta-object, as QML reads it). Wrong types load the default.
struct LoadCase {
    const char* ini;
    const char* property;
    // Its type also selects the comparison: a double is compared with a small tolerance, a string
    // or bool as a QVariant.
    QVariant expected;
};

// Each case goes through a whole load: one INI line, a new store, a new provider, one property
// read. Nothing from an earlier case can leak into the next, so a garbage line must yield the
// default by itself.
TEST_F(SettingsTest, LoadsStoredValuesAndDefaultsForGarbage) {
    // Some lines look valid but must not load. Theme names are case-sensitive, so "Dark" gives
    // "system". Words such as "no" are not booleans, so skip_imported stays true. "nan" and "inf"
    // may parse as doubles, yet the grid size stays 160. QSettings splits an unquoted "1, 2" into
    // a string list, while the quoted form stays one string; both are rejected.
    const LoadCase cases[] = {
        {"theme_mode=light", "themeModeName", QStringLiteral("light")},
        {"theme_mode=dark", "themeModeName", QStringLiteral("dark")},
        {"theme_mode=system", "themeModeName", QStringLiteral("system")},
        {"theme_mode=Dark", "themeModeName", QStringLiteral("system")},
        {"theme_mode=", "themeModeName", QStringLiteral("system")},
        {"theme_mode=purple", "themeModeName", QStringLiteral("system")},
        {"theme_mode=1", "themeModeName", QStringLiteral("system")},
        {"keep_structure=false", "keepStructure", false},
        {"keep_structure=banana", "keepStructure", true},
        {"keep_structure=", "keepStructure", true},
        {"convert_heic=true", "convertHeic", true},
        {"convert_heic=yes please", "convertHeic", false},
        {"overwrite_existing=true", "overwriteExisting", true},
        {"delete_after_transfer=true", "deleteAfterTransfer", true},
        {"delete_after_transfer=\"1, 2\"", "deleteAfterTransfer", false},
        {"skip_imported=false", "skipImported", false},
        {"skip_imported=no", "skipImported", true},
        {"show_hidden_default=false", "showHiddenDefault", false},
        {"show_hidden_default=@Variant(garbage)", "showHiddenDefault", true},
        {"video_hw_accel=true", "videoHardwareAcceleration", true},
        {"grid_size=240.5", "gridSize", 240.5},
        {"grid_size=90", "gridSize", 90.0},
        {"grid_size=huge", "gridSize", 160.0},
        {"grid_size=nan", "gridSize", 160.0},
        {"grid_size=inf", "gridSize", 160.0},
        {"grid_size=1, 2", "gridSize", 160.0},
        {"grid_size=", "gridSize", 160.0},
        {"destination_dir=/media/photos", "destinationDir", QStringLiteral("/media/photos")},
        {"backup_dir=/srv/backups", "backupDir", QStringLiteral("/srv/backups")},
        {"custom_bin_dir=/opt/tools/bin", "customBinDir", QStringLiteral("/opt/tools/bin")},
        {"custom_bin_dir=a, b", "customBinDir", QString()},
    };
    for (const auto& c : cases) {
        // Puts the INI line into every failure message of this round, since all cases share the
        // same assertions.
        SCOPED_TRACE(c.ini);
        writeIni(c.ini);
        QSettings store(iniPath, QSettings::IniFormat);
        SettingsProvider p(&store);
        const QVariant value = p.property(c.property);
        if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(value, c.expected);
    }
}

// One setter call, the value the store must then hold (none: the key is
// absent) and a check of the property.
struct SetCase {
    const char* name;
    // Returns the setter's task unawaited, so that the test can connect its listener first and
    // then decide when to wait.
    std::function<QCoro::Task<>(SettingsProvider&)> set;
    const char* key;
    // An empty optional means the key must be gone; an optional holding "" means the key must be
    // there with empty text. The folder cases need both.
    std::optional<QVariant> stored;
    // Runs twice per case: on the provider that was changed and on a second one loaded from the
    // same file.
    std::function<bool(const SettingsProvider&)> holds;
};

// Checks one contract for the whole table: the property changes, the store holds the value by the
// time changed is emitted, the signal comes once, and a reload gives the same value.
TEST_F(SettingsTest, EverySetterStoresThenNotifiesOnce) {
    using Dir = std::optional<QString>;
    // The folder setters differ on the empty string. Destination and backup store it and drop the
    // key only for nullopt, whereas the tool folder drops its key for "" too. Choosing the system
    // theme writes "system" although that is the default, and 333.25 must come back exactly,
    // without being limited or rounded.
    const SetCase cases[] = {
        {"theme dark", [](auto& p) { return p.setThemeMode(ThemeMode::Dark); }, "theme_mode",
         QStringLiteral("dark"), [](auto& p) { return p.themeMode() == ThemeMode::Dark; }},
        {"theme system keeps the key", [](auto& p) { return p.setThemeMode(ThemeMode::System); },
         "theme_mode", QStringLiteral("system"), [](auto& p) { return p.themeMode() == ThemeMode::System; }},
        {"destination", [](auto& p) { return p.setDestinationDir(QStringLiteral("/media/x")); },
         "destination_dir", QStringLiteral("/media/x"),
         [](auto& p) { return p.destinationDir() == Dir(QStringLiteral("/media/x")); }},
        {"empty destination is stored", [](auto& p) { return p.setDestinationDir(QStringLiteral("")); },
         "destination_dir", QStringLiteral(""),
         [](auto& p) { return p.destinationDir() == Dir(QStringLiteral("")); }},
        {"no destination removes", [](auto& p) { return p.setDestinationDir(std::nullopt); },
         "destination_dir", std::nullopt, [](auto& p) { return !p.destinationDir(); }},
        {"empty backup dir is stored", [](auto& p) { return p.setBackupDir(QStringLiteral("")); },
         "backup_dir", QStringLiteral(""), [](auto& p) { return p.backupDir() == Dir(QStringLiteral("")); }},
        {"no backup dir removes", [](auto& p) { return p.setBackupDir(std::nullopt); }, "backup_dir",
         std::nullopt, [](auto& p) { return !p.backupDir(); }},
        {"tool folder", [](auto& p) { return p.setCustomBinDir(QStringLiteral("/opt/bin")); },
         "custom_bin_dir", QStringLiteral("/opt/bin"),
         [](auto& p) { return p.customBinDir() == Dir(QStringLiteral("/opt/bin")); }},
        {"empty tool folder removes", [](auto& p) { return p.setCustomBinDir(QStringLiteral("")); },
         "custom_bin_dir", std::nullopt, [](auto& p) { return !p.customBinDir(); }},
        {"keep structure", [](auto& p) { return p.setKeepStructure(false); }, "keep_structure", false,
         [](auto& p) { return !p.keepStructure(); }},
        {"convert heic", [](auto& p) { return p.setConvertHeic(true); }, "convert_heic", true,
         [](auto& p) { return p.convertHeic(); }},
        {"overwrite", [](auto& p) { return p.setOverwriteExisting(true); }, "overwrite_existing", true,
         [](auto& p) { return p.overwriteExisting(); }},
        {"delete after", [](auto& p) { return p.setDeleteAfterTransfer(true); }, "delete_after_transfer",
         true, [](auto& p) { return p.deleteAfterTransfer(); }},
        {"skip imported", [](auto& p) { return p.setSkipImported(false); }, "skip_imported", false,
         [](auto& p) { return !p.skipImported(); }},
        {"hidden", [](auto& p) { return p.setShowHiddenDefault(false); }, "show_hidden_default", false,
         [](auto& p) { return !p.showHiddenDefault(); }},
        {"hw video", [](auto& p) { return p.setVideoHardwareAcceleration(true); }, "video_hw_accel", true,
         [](auto& p) { return p.videoHardwareAcceleration(); }},
        {"grid size unclamped", [](auto& p) { return p.setGridSize(333.25); }, "grid_size", 333.25,
         [](auto& p) { return p.gridSize() == 333.25; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a file that holds a value for every key.
        writeIni("theme_mode=light\ndestination_dir=/old\nbackup_dir=/old\ncustom_bin_dir=/old\n"
                 "keep_structure=true\nconvert_heic=false\noverwrite_existing=false\n"
                 "delete_after_transfer=false\nskip_imported=true\nshow_hidden_default=true\n"
                 "video_hw_accel=false\ngrid_size=160");
        // The starting values differ from what each case sets, for example grid_size 160 against
        // 333.25, so every setter makes a real change and a setter that did nothing would fail.
        QSettings store(iniPath, QSettings::IniFormat);
        SettingsProvider p(&store);
        const QString key = QString::fromLatin1(c.key);
        // When listeners hear of it, the value is on disk already.
        int notifications = 0;
        // Starts as false, so a signal that never comes fails this check as well as the count.
        bool onDiskAtNotify = false;
        // The lambda has no receiver object, so it runs directly inside the emit. It therefore
        // sees the store as it is at that moment, not as it is once the task has ended.
        QObject::connect(&p, &SettingsProvider::changed, [&] {
            ++notifications;
            // Compared as text because an INI file keeps no types: false is read back as "false"
            // and 333.25 as "333.25". For a removed key the text would be empty either way, hence
            // the test for presence.
            onDiskAtNotify = c.stored ? stored(key).toString() == c.stored->toString() : !isStored(key);
        });
        // The connection above must exist before this call, or a notification sent while the
        // setter runs would be missed.
        corvane::test::waitFor(c.set(p));
        EXPECT_TRUE(c.holds(p));
        EXPECT_EQ(notifications, 1);
        EXPECT_TRUE(onDiskAtNotify);
        // A new provider over the same file loads what was set.
        QSettings again(iniPath, QSettings::IniFormat);
        // Built while the first provider and its store are still alive, so the value cannot depend
        // on a write made when they are destroyed.
        SettingsProvider reloaded(&again);
        EXPECT_TRUE(c.holds(reloaded));
    }
}

// Pins down what a failed write leaves behind: the new value stays in memory, changed stays
// silent, writeFailed is emitted once per attempt, and the waiting caller gets an exception.
TEST_F(SettingsTest, FailingWriteFailsTheSetterWithoutNotifyingAndLaterWritesStillWork) {
    // The settings file would live under a regular file: every write fails,
    // even for root.
    QFile blocker(tmp.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Only the file's existence matters. As "blocker" is not a folder, "blocker/settings.ini" can
    // be neither created nor opened.
    blocker.close();
    const QString path = tmp.filePath(QStringLiteral("blocker/settings.ini"));
    QSettings store(path, QSettings::IniFormat);
    SettingsProvider p(&store);
    QSignalSpy spy(&p, &SettingsProvider::changed);
    QSignalSpy failures(&p, &SettingsProvider::writeFailed);
    EXPECT_THROW(corvane::test::waitFor(p.setConvertHeic(true)), std::runtime_error);
    // The property is not rolled back when the write fails. Callers that catch the exception still
    // see the value they asked for.
    EXPECT_TRUE(p.convertHeic());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_THROW(corvane::test::waitFor(p.reset()), std::runtime_error);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(failures.count(), 2);
    // There is no task to wait for here, so the failure shows up only through the signal, which
    // takes the count from 2 to 3.
    p.markLanguageChosen();
    EXPECT_EQ(failures.count(), 3);

    // Once the folder can be made, the next write goes through and brings the
    // earlier one along.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // The store is the same one that failed three times. This write must succeed without a new
    // provider and without another writeFailed, so the count stays at 3.
    corvane::test::waitFor(p.setKeepStructure(false));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(failures.count(), 3);
    QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("keep_structure")).toString(), QStringLiteral("false"));
    // The value set before the failed reset() is the one that arrives, so a reset that could not
    // be written must not drop it from the store either.
    EXPECT_EQ(file.value(QStringLiteral("convert_heic")).toString(), QStringLiteral("true"));
}

TEST_F(SettingsTest, ResetRestoresDefaultsOnceAndKeepsLanguageKeys) {
    // Each of the twelve settings holds something other than its default, so a setting that
    // reset() forgets shows up below. The last three keys are not among those settings and must
    // survive.
    writeIni("theme_mode=dark\ndestination_dir=/d\nbackup_dir=/b\ncustom_bin_dir=/c\n"
             "keep_structure=false\nconvert_heic=true\noverwrite_existing=true\n"
             "delete_after_transfer=true\nskip_imported=false\nshow_hidden_default=false\n"
             "video_hw_accel=true\ngrid_size=300\nlanguage_chosen=true\nlanguage=en\nunrelated=kept");
    auto& p = provider();
    // Proves that the file was really loaded. Otherwise the defaults after the reset would prove
    // nothing.
    EXPECT_EQ(p.themeMode(), ThemeMode::Dark);
    QSignalSpy spy(&p, &SettingsProvider::changed);
    corvane::test::waitFor(p.reset());
    // Twelve values change but listeners hear one signal, so they must read all properties again
    // rather than expect one signal per setting.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(p.themeMode(), ThemeMode::System);
    EXPECT_FALSE(p.destinationDir());
    EXPECT_FALSE(p.backupDir());
    EXPECT_FALSE(p.customBinDir());
    EXPECT_TRUE(p.keepStructure());
    EXPECT_FALSE(p.convertHeic());
    EXPECT_FALSE(p.overwriteExisting());
    EXPECT_FALSE(p.deleteAfterTransfer());
    EXPECT_TRUE(p.skipImported());
    EXPECT_TRUE(p.showHiddenDefault());
    EXPECT_FALSE(p.videoHardwareAcceleration());
    EXPECT_EQ(p.gridSize(), 160.0);
    QSettings file(iniPath, QSettings::IniFormat);
    // The list is exact: reset() has to remove its keys, not write the defaults into them. A
    // left-over grid_size=160 would fail here.
    EXPECT_EQ(file.allKeys(), (QStringList{"language", "language_chosen", "unrelated"}));
}

TEST_F(SettingsTest, MarkLanguageChosenWritesWithoutNotifying) {
    auto& p = provider();
    QSignalSpy spy(&p, &SettingsProvider::changed);
    // Returns without a task, so the key must be readable as soon as the call is over.
    p.markLanguageChosen();
    EXPECT_EQ(stored(QStringLiteral("language_chosen")).toBool(), true);
    EXPECT_EQ(spy.count(), 0);
}

// Resolving the default destination: the environment and folders present,
// and where the folder must end up (relative to the temporary folder).
struct DestinationCase {
    const char* name;
    // Goes through the setter when present, and may contain "<tmp>". Without a value the setter is
    // not called at all, which differs from choosing "".
    std::optional<QString> chosen;
    // Also picks the folder that serves as home in this case: "home" when true, "profile" when
    // false.
    bool homeSet;
    bool userProfileSet;
    QString picturesName;  // the desktop's pictures folder under home; empty: the desktop names none
    // When false, the desktop still names the folder but nothing is there, which must send the
    // resolver on to the next choice.
    bool picturesExists;
    bool downloadsKnown;
    QString expected;  // "<tmp>" stands for the temporary folder
    // Whether the folder must exist afterwards. Default folders are made on demand; a chosen one
    // is returned as it is and not made.
    bool created;
};

// The order under test is the chosen folder, then pictures, downloads and home. The three defaults
// get a "Corvane" folder inside them, while a chosen path gets nothing added. For example, with no
// pictures folder and no known downloads folder the result is <tmp>/home/Corvane.
TEST_F(SettingsTest, ResolvesTheDestinationFolder) {
    const DestinationCase cases[] = {
        {"pictures", std::nullopt, true, false, "Pictures", true, true, "<tmp>/home/Pictures/Corvane", true},
        {"empty choice counts as none", QStringLiteral(""), true, false, "Pictures", true, true,
         "<tmp>/home/Pictures/Corvane", true},
        {"localized pictures folder", std::nullopt, true, false, "Bilder", true, true, "<tmp>/home/Bilder/Corvane",
         true},
        {"no pictures: downloads", std::nullopt, true, false, "Pictures", false, true, "<tmp>/downloads/Corvane", true},
        {"no pictures, no downloads: home", std::nullopt, true, false, "Pictures", false, false, "<tmp>/home/Corvane",
         true},
        {"USERPROFILE when HOME is unset", std::nullopt, false, true, "", false, false, "<tmp>/profile/Corvane", true},
        {"chosen folder that is gone", QStringLiteral("<tmp>/gone/photos"), true, false, "Pictures", true, true,
         "<tmp>/gone/photos", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case, since a folder made by an earlier case would otherwise satisfy
        // the check that this one made it.
        corvane::ScratchDir root;
        // Takes the path by value because replace() edits the string in place, and the table
        // entries are const.
        const auto resolve = [&](QString path) { return path.replace(QStringLiteral("<tmp>"), root.path()); };
        corvane::test::ScopedEnv caseEnv;
        const QString caseHome = root.filePath(c.homeSet ? QStringLiteral("home") : QStringLiteral("profile"));
        if (c.homeSet)
            caseEnv.set("HOME", QFile::encodeName(caseHome));
        else
            caseEnv.unset("HOME");
        if (c.userProfileSet)
            caseEnv.set("USERPROFILE", QFile::encodeName(caseHome));
        QDir().mkpath(caseHome);
        // A localized desktop names its folders in user-dirs.dirs; "Pictures"
        // also exists there, unused.
        caseEnv.set("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        QDir().mkpath(root.filePath(QStringLiteral("config")));
        QFile dirs(root.filePath(QStringLiteral("config/user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        // Qt's standard paths read this file, so for "Bilder" it holds
        // XDG_PICTURES_DIR="$HOME/Bilder". An empty name leaves just "$HOME/", and that case
        // replaces the lookup further down instead of relying on this line.
        dirs.write("XDG_PICTURES_DIR=\"$HOME/" + c.picturesName.toUtf8() + "\"\n");
        // Closed before the provider looks up a folder, so that the line is on disk and not still
        // in the buffer.
        dirs.close();
        if (c.picturesExists) {
            QDir().mkpath(caseHome + QStringLiteral("/") + c.picturesName);
            // In the "Bilder" case both folders now exist, so a resolver with a fixed "Pictures"
            // would find one and return the wrong path.
            QDir().mkpath(caseHome + QStringLiteral("/Pictures"));
        }

        QSettings store(root.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        SettingsProvider p(&store);
        // A null string stands for a desktop that knows no downloads folder. The named folder is
        // not created here, so resolving has to make "downloads" along with "Corvane" inside it.
        const QString downloads = c.downloadsKnown ? root.filePath(QStringLiteral("downloads")) : QString();
        p.setDownloadsDirLookup([downloads] { return downloads; });
        if (c.picturesName.isEmpty())
            p.setPicturesDirLookup([] { return QString(); });
        if (c.chosen)
            corvane::test::waitFor(p.setDestinationDir(resolve(*c.chosen)));

        const QString expected = resolve(c.expected);
        EXPECT_EQ(corvane::test::waitFor(p.resolveDestinationDir()), expected);
        // For the chosen folder that is gone this expects false: the path is handed back, and
        // neither it nor its parent "gone" is made.
        EXPECT_EQ(QFileInfo(expected).isDir(), c.created);
    }
}

TEST_F(SettingsTest, DestinationFolderThatCannotBeMadeFails) {
    // The fixture has no user-dirs.dirs, so the pictures folder is "Pictures" under home. It must
    // exist, or the resolver would move on and never meet the file placed in its way.
    QDir().mkpath(home + QStringLiteral("/Pictures"));
    QFile file(home + QStringLiteral("/Pictures/Corvane"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A failure to make the folder reaches the caller as an exception; the resolver must not
    // quietly fall back to downloads or home.
    EXPECT_THROW(corvane::test::waitFor(provider().resolveDestinationDir()), std::runtime_error);
}

TEST_F(SettingsTest, ResolvesTheBackupFolder) {
    auto& p = provider();
    // The default lies under XDG_DATA_HOME, which SetUp pointed at "data". Nothing there exists
    // yet, so the whole chain of folders has to be made.
    const QString expected = tmp.filePath(QStringLiteral("data/Corvane/Corvane/Backups"));
    EXPECT_EQ(corvane::test::waitFor(p.resolveBackupDir()), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());

    // An empty backup folder is stored as such, yet it resolves to the same default as no choice.
    corvane::test::waitFor(p.setBackupDir(QStringLiteral("")));
    EXPECT_EQ(corvane::test::waitFor(p.resolveBackupDir()), expected);

    const QString chosen = tmp.filePath(QStringLiteral("not/there"));
    corvane::test::waitFor(p.setBackupDir(chosen));
    EXPECT_EQ(corvane::test::waitFor(p.resolveBackupDir()), chosen);
    // As with the destination, a chosen folder is returned without being made.
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

// The QML singleton: properties, a setter called from QML, null clearing a
// folder, and a task whose then() receives the resolved folder.
TEST_F(SettingsTest, QmlSeesTheStartUpInstance) {
    auto& p = provider();
    // Must come before the component is created, because its bindings read the singleton at once.
    SettingsProvider::setInstance(&p);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // size and theme are bindings, so they follow the provider only if its change signal reaches
    // QML. run() waits for none of the setters; only the resolved path comes back through a
    // callback.
    component.setData(R"(
        import QtQml
        import Corvane
        QtObject {
            property real size: SettingsProvider.gridSize
            property string theme: SettingsProvider.themeModeName
            property string backup: ""
            function run() {
                SettingsProvider.setGridSize(210)
                SettingsProvider.setThemeMode(SettingsProvider.Dark)
                SettingsProvider.setDestinationDir("/x")
                SettingsProvider.setDestinationDir(null)
                SettingsProvider.resolveBackupDir().then(function(path) { backup = path })
            }
        })",
                      QUrl());
    // The caller owns what create() returns. Declared last, the object goes before the component
    // and the engine it depends on.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("size").toDouble(), 160.0);
    QMetaObject::invokeMethod(object.get(), "run");
    EXPECT_EQ(p.gridSize(), 210.0);
    // Read without running the event loop in between, so the binding must have been updated during
    // run() itself.
    EXPECT_EQ(object->property("size").toDouble(), 210.0);
    EXPECT_EQ(object->property("theme").toString(), QStringLiteral("dark"));
    // null clears as the empty string does.
    EXPECT_EQ(p.destinationDir(), QString());
    // The callback may need the event loop. The loop ends as soon as the path arrives and gives up
    // after 100 rounds of at most 10 ms, about a second, so a lost callback fails the test rather
    // than hanging it.
    for (int i = 0; i < 100 && object->property("backup").toString().isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(object->property("backup").toString(), tmp.filePath(QStringLiteral("data/Corvane/Corvane/Backups")));
    // The registered pointer is static and would outlive the provider, which is destroyed with the
    // fixture.
    SettingsProvider::setInstance(nullptr);
}

// From QML a folder setter takes null and undefined as the empty string
// (never the text "null"): the destination and backup folders store it (the
// default then applies), the tools folder's key goes.
TEST_F(SettingsTest, FolderSettersTakeQmlNullAndUndefinedAsEmpty) {
    auto& p = provider();
    SettingsProvider::setInstance(&p);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // kind indexes the value list and which picks the setter. Passing numbers lets the value be
    // made inside QML, so null and undefined reach the setter as the script's own values.
    component.setData(R"(
        import QtQml
        import Corvane
        QtObject {
            function set(which, kind) {
                const value = [null, undefined, "", "/srv/x"][kind]
                if (which === 0) SettingsProvider.setDestinationDir(value)
                if (which === 1) SettingsProvider.setBackupDir(value)
                if (which === 2) SettingsProvider.setCustomBinDir(value)
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    // The order must match the numbers that set() compares with which. An optional holding an
    // empty string and nullopt are unequal, so the table separates "stored as empty" from "key
    // removed".
    const struct {
        std::optional<QString> (SettingsProvider::*read)() const;
        std::optional<QString> cleared;
    } setters[] = {{&SettingsProvider::destinationDir, QString()},
                   {&SettingsProvider::backupDir, QString()},
                   {&SettingsProvider::customBinDir, std::nullopt}};
    for (int which = 0; which < 3; ++which) {
        for (int kind : {0, 1, 2}) {  // null, undefined, ""
            SCOPED_TRACE(testing::Message() << which << " " << kind);
            // Sets a real path first (kind 3). Without it, the second and third rounds would start
            // from an already cleared folder and pass even if the setter ignored the call.
            QMetaObject::invokeMethod(object.get(), "set", Q_ARG(QVariant, which), Q_ARG(QVariant, 3));
            EXPECT_EQ((p.*setters[which].read)(), QStringLiteral("/srv/x"));
            QMetaObject::invokeMethod(object.get(), "set", Q_ARG(QVariant, which), Q_ARG(QVariant, kind));
            EXPECT_EQ((p.*setters[which].read)(), setters[which].cleared);
        }
    }
    SettingsProvider::setInstance(nullptr);
}

// Resolving hands out the chosen folder and keeps it: every later call
// (the backup dialog's next opening) gets it again.
TEST_F(SettingsTest, ResolvingAChosenFolderKeepsIt) {
    auto& p = provider();
    corvane::test::waitFor(p.setDestinationDir(QStringLiteral("/srv/photos")));
    corvane::test::waitFor(p.setBackupDir(QStringLiteral("/srv/backups")));
    // The second pass shows that resolving does not use up the choice: a provider that dropped it
    // would return the default folder here.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(corvane::test::waitFor(p.resolveDestinationDir()), QStringLiteral("/srv/photos"));
        EXPECT_EQ(corvane::test::waitFor(p.resolveBackupDir()), QStringLiteral("/srv/backups"));
    }
    EXPECT_EQ(p.backupDir(), QStringLiteral("/srv/backups"));
}

}  // namespace
