/*
 * Builds a small file tree in a scratch folder and checks where BinaryLocator finds a tool there
 * and which source it reports. The Scratch struct points PATH and the layout at that tree, so
 * tools installed on the machine do not interfere. Tests write files, create a locator and compare
 * its answers. A new state of the files mostly gets a new locator, because a locator remembers
 * what it did not find.
 */
#include "fake_tools.h"

#include "core/platform/scratch_dir.h"
#include "services/binary_locator.h"
#include "support/qt_printers.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::ScopedEnv;

namespace {

// Creates missing parent folders and replaces earlier content. Rewriting a file also renews its
// modification time, which the test of the packaged copies relies on.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

// A scratch machine: a custom folder, a PATH folder and the application's own folders.
struct Scratch {
    Scratch() {
        for (const char* dir : {"custom", "path", "exe", "assets/bin/linux", "support"})
            QDir(base.path()).mkpath(QString::fromLatin1(dir));
        // PATH holds nothing but the scratch folder, so a real tool of the same name cannot
        // answer.
        env.set("PATH", dir("path").toUtf8());
    }
    // Only builds the path and creates nothing, so tests can also name folders that do not exist.
    QString dir(const char* name) const { return base.filePath(QString::fromLatin1(name)); }
    BinaryLocator::Layout layout() const {
        BinaryLocator::Layout layout;
        layout.executableDir = dir("exe");
        layout.installPrefix = base.path();
        layout.assetsDir = dir("assets");
        layout.supportDir = dir("support");
        return layout;
    }
    // Members are destroyed in reverse order, so env goes before the folder that its PATH names.
    corvane::ScratchDir base;
    ScopedEnv env;
};

}  // namespace

TEST(BinaryLocator, SearchOrderAndSources) {
    Scratch s;
    const QString tool = QStringLiteral("corvane-test-tool");
    // The tool lies in both folders, so the answer shows that the custom folder comes before PATH.
    writeFile(s.dir("path") + "/" + tool, "p");
    writeFile(s.dir("custom") + "/" + tool, "c");

    BinaryLocator locator(s.dir("custom"), s.layout());
    EXPECT_EQ(locator.find(tool), (BinaryInfo{s.dir("custom") + "/" + tool, BinarySource::custom}));

    // With an empty custom setting the custom step is skipped, even though a
    // file of that name lies in the working folder.
    writeFile(QDir::currentPath() + "/" + tool, "cwd");
    BinaryLocator noCustom(QString(), s.layout());
    EXPECT_EQ(noCustom.find(tool), (BinaryInfo{s.dir("path") + "/" + tool, BinarySource::system}));
    QFile::remove(QDir::currentPath() + "/" + tool);

    // A folder named like the tool is not the tool.
    const QString other = QStringLiteral("corvane-test-other");
    // The folder in the custom place must not end the search: it goes on through PATH, which has
    // no such file, to the bin folder beside the executable.
    QDir(s.dir("custom")).mkdir(other);
    writeFile(s.dir("exe") + "/bin/" + other, "b");
    BinaryLocator withFolder(s.dir("custom"), s.layout());
    EXPECT_EQ(withFolder.find(other), (BinaryInfo{s.dir("exe") + "/bin/" + other, BinarySource::bundled}));
}

TEST(BinaryLocator, MissingStaysMissingUntilInvalidated) {
    Scratch s;
    const QString tool = QStringLiteral("corvane-late-tool");
    BinaryLocator locator(s.dir("custom"), s.layout());
    EXPECT_EQ(locator.find(tool), BinaryInfo{});
    // The file appears after a failed search. The second find still reports it missing, because
    // the miss is remembered until invalidate() drops it.
    writeFile(s.dir("path") + "/" + tool, "x");
    EXPECT_EQ(locator.find(tool).source, BinarySource::missing);
    locator.invalidate();
    EXPECT_EQ(locator.find(tool), (BinaryInfo{s.dir("path") + "/" + tool, BinarySource::system}));
}

TEST(BinaryLocator, FindAllReportsTheSixToolsInOrder) {
    Scratch s;
    writeFile(s.dir("custom") + "/afcclient", "x");
    BinaryLocator locator(s.dir("custom"), s.layout());
    const auto all = locator.findAll();
    QStringList names;
    for (const auto& [name, info] : all)
        names << name;
    EXPECT_EQ(names, (QStringList{"idevice_id", "ideviceinfo", "idevicepair", "idevicebackup2", "afcclient", "ifuse"}));
    // Index 4 is afcclient in the order checked just above.
    EXPECT_EQ(all[4].second.source, BinarySource::custom);
}

TEST(BinaryLocator, PackagedToolsGetAnExecutableCopy) {
    Scratch s;
    const QString assets = s.dir("assets") + "/bin/linux";
    // Of these four files only idevice_id may be copied: hidden files and .txt files stay behind,
    // whatever the case of the ending.
    writeFile(assets + "/idevice_id", "AAAA");
    writeFile(assets + "/.hidden", "h");
    writeFile(assets + "/README.TXT", "r");
    writeFile(assets + "/notes.txt", "n");
    const QString copyDir = s.dir("support") + "/bin";

    {
        BinaryLocator locator(QString(), s.layout());
        // The copy folder comes before the packaged one, which is why find returns the copy.
        EXPECT_EQ(locator.bundledDirs(), (QStringList{copyDir, assets}));
        EXPECT_EQ(QDir(copyDir).entryList(QDir::Files | QDir::Hidden), QStringList{"idevice_id"});
        EXPECT_TRUE(QFileInfo(copyDir + "/idevice_id").isExecutable());
        EXPECT_EQ(locator.find("idevice_id"), (BinaryInfo{copyDir + "/idevice_id", BinarySource::bundled}));
    }

    // An unchanged tool (same size, copy not older) is not copied again but
    // is marked executable again.
    writeFile(copyDir + "/idevice_id", "BBBB");
    QFile::setPermissions(copyDir + "/idevice_id", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        // A fresh locator, so nothing that the first one remembered can answer.
        BinaryLocator locator(QString(), s.layout());
        locator.bundledDirs();
        QFile copy(copyDir + "/idevice_id");
        copy.open(QIODevice::ReadOnly);
        EXPECT_EQ(copy.readAll(), "BBBB");
        EXPECT_TRUE(QFileInfo(copyDir + "/idevice_id").isExecutable());
    }

    // A newer packaged tool replaces the copy.
    {
        QFile source(assets + "/idevice_id");
        // The file must be open for setFileTime, and ReadWrite keeps its content where WriteOnly
        // would empty it. The size stays the same, so only the time, an hour ahead, can cause the
        // new copy.
        source.open(QIODevice::ReadWrite);
        source.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
    }
    BinaryLocator locator(QString(), s.layout());
    locator.bundledDirs();
    QFile copy(copyDir + "/idevice_id");
    copy.open(QIODevice::ReadOnly);
    EXPECT_EQ(copy.readAll(), "AAAA");
}

TEST(BinaryLocator, BundledAndExtraFoldersKeepOnlyExistingOnesInOrder) {
    Scratch s;
    QDir(s.dir("exe")).mkdir("bin");
    auto layout = s.layout();
    layout.systemDirs = {s.dir("path"), s.dir("no-such-folder")};
    BinaryLocator locator(s.dir("custom"), layout);
    // The packaged asset folder gets its copy folder first, even while empty;
    // the install prefix's lib/corvane/bin does not exist and is left out.
    const QStringList bundled = {s.dir("support") + "/bin", s.dir("exe") + "/bin", s.dir("assets") + "/bin/linux"};
    EXPECT_EQ(locator.bundledDirs(), bundled);
    // The order is the custom folder, the bundled folders, then the system folders, without the
    // one that does not exist.
    EXPECT_EQ(locator.extraPathDirs(), QStringList{s.dir("custom")} + bundled + QStringList{s.dir("path")});
    EXPECT_TRUE(locator.missingRuntimeLibs().isEmpty());
}

// A folder someone prepared and started the program from must not choose the
// programs it runs: its assets/bin/linux is neither searched nor put on the
// tools' PATH.
TEST(BinaryLocator, TheFolderTheProgramStartsFromIsNotSearched) {
    Scratch s;
    const QString prepared = s.dir("prepared");
    writeFile(prepared + "/assets/bin/linux/idevice_id", "planted");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(prepared));
    ScopedEnv env;
    // Keeps the user's own data folder, and any tool copies in it, out of the search.
    env.set("XDG_DATA_HOME", s.dir("support").toUtf8());
    BinaryLocator locator(QString(), BinaryLocator::Layout::system());
    const BinaryInfo found = locator.find("idevice_id");
    const QStringList extra = locator.extraPathDirs();
    // The answers are collected first and the working folder is put back before the checks, so
    // later tests do not run inside a scratch folder.
    QDir::setCurrent(before);

    // The machine's own folders may still hold the tool, so the test rules out only a bundled
    // source and paths below the prepared folder.
    EXPECT_NE(found.source, BinarySource::bundled) << found.path.toStdString();
    EXPECT_FALSE(found.path.startsWith(prepared)) << found.path.toStdString();
    for (const QString& dir : extra)
        EXPECT_FALSE(dir.startsWith(prepared)) << dir.toStdString();
}
