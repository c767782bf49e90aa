/*
 * Drives `AfcClientBackend` through the process runner against a simulated phone and compares its
 * answers with the phone's files read straight from disk. Each test builds its own phone, so files
 * removed or knobs set in one do not reach the next. Knobs make the phone slow, empty-handed or
 * absent, and the tests then check what the backend returns, leaves on disk and still counts as
 * active. Asynchronous calls are mostly waited for one at a time; the abort test instead keeps two
 * copies running side by side.
 */
#include "sim_phone.h"

#include "services/afc_client_backend.h"
#include "services/process_runner.h"
#include "support/qt_printers.h"
#include "support/wait_for.h"
#include "support/spin_until.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The files of a phone folder as the phone's disk has them: name → size.
QMap<QString, qint64> filesOnDisk(const QString& dir) {
    // Hidden and system entries are asked for because `QDir` leaves them out by default, while the
    // phone's listing should show them. The map sorts by name, so comparing it with a listing does
    // not depend on the order of entries.
    QMap<QString, qint64> files;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(info.fileName(), info.size());
    return files;
}

using corvane::test::spinUntil;

struct AfcFixture : ::testing::Test {
    // The default arguments make the fixture default-constructible, which `TEST_F` requires. The
    // initialisers run in the order the members are declared: the locator is taken from the phone,
    // and the runner points to the locator.
    explicit AfcFixture(const QStringList& makeArgs = {QStringLiteral("--folders"), QStringLiteral("2"),
                                                       QStringLiteral("--photos"), QStringLiteral("4"),
                                                       QStringLiteral("--videos"), QStringLiteral("1"),
                                                       QStringLiteral("--odd")})
        : phone(makeArgs), locator(phone.locator()), runner(&locator) {}
    // The phone is checked here and not in the constructor because a fatal assertion needs a
    // function it can return from; when it fails, GoogleTest skips the test body.
    void SetUp() override {
        ASSERT_TRUE(phone.ok) << phone.error.toStdString();
        backend = std::make_unique<AfcClientBackend>(&runner, phone.udid);
    }
    SimPhone phone;
    BinaryLocator locator;
    ProcessRunner runner;
    // Created in `SetUp` once the phone is known to be good, and declared after the runner so that
    // it is destroyed before the runner it points to.
    std::unique_ptr<AfcClientBackend> backend;
    corvane::ScratchDir out;
};

}  // namespace

TEST_F(AfcFixture, ListsTheCameraRollWithSizesDatesAndOddNames) {
    EXPECT_TRUE(AfcBackend::create(&runner, phone.udid) != nullptr);
    test::waitFor(backend->open());

    // Asked for without a leading slash, and below with a trailing one; in both cases the entries
    // must come back with the plain absolute form, such as `/DCIM/100APPLE`.
    const QList<AfcEntry> top = test::waitFor(backend->list(QStringLiteral("DCIM")));
    EXPECT_EQ(backend->detailedListing(), AfcClientBackend::Detailed::yes);
    QStringList folders;
    for (const AfcEntry& e : top) {
        EXPECT_TRUE(e.isDir) << e.name.toStdString();
        EXPECT_EQ(e.path, QStringLiteral("/DCIM/") + e.name);
        folders << e.name;
    }
    folders.sort();
    // Sorted first, since the order of the listing is not part of what is promised. The dot folder
    // must be there too, and sorts ahead of the digits.
    EXPECT_EQ(folders, (QStringList{".MISC", "100APPLE", "101APPLE", "102APPLE", "103APPLE", "Camera Uploads"}));

    // Every file of the folder, with its exact name (spaces, tabs, quotes,
    // Persian letters), size and time.
    const QList<AfcEntry> entries = test::waitFor(backend->list(QStringLiteral("/DCIM/100APPLE/")));
    QMap<QString, qint64> listed;
    for (const AfcEntry& e : entries) {
        EXPECT_FALSE(e.isDir);
        EXPECT_EQ(e.path, QStringLiteral("/DCIM/100APPLE/") + e.name);
        const QFileInfo onDisk(phone.media(QStringLiteral("DCIM/100APPLE/")) + QLatin1Char('/') + e.name);
        EXPECT_EQ(e.modified, onDisk.lastModified().toLocalTime()) << e.name.toStdString();
        listed.insert(e.name, e.size);
    }
    // Equal maps rule out missing files, extra files, altered names and wrong sizes in one go.
    EXPECT_EQ(listed, filesOnDisk(phone.media(QStringLiteral("DCIM/100APPLE"))));
    EXPECT_TRUE(listed.contains(QStringLiteral("  leading spaces.JPG")));
    EXPECT_TRUE(listed.contains(QStringLiteral("My Photo (1).JPG")));
    // 103APPLE is among the folders found above, so this is a folder that exists with nothing in
    // it; the next test covers one that does not exist.
    EXPECT_EQ(test::waitFor(backend->list(QStringLiteral("/DCIM/103APPLE"))), QList<AfcEntry>{});
}

TEST_F(AfcFixture, AMissingFolderKeepsDetailedListings) {
    // A folder the phone does not have is empty; it says nothing about the
    // tool's listing form, so the next folder still comes with sizes and times.
    EXPECT_EQ(test::waitFor(backend->list(QStringLiteral("/DCIM/NoSuchFolder"))), QList<AfcEntry>{});
    // Only `no` is ruled out: after a missing folder the backend may still be undecided about the
    // listing form, but it must not have settled on the plain one.
    EXPECT_NE(backend->detailedListing(), AfcClientBackend::Detailed::no);
    const QList<AfcEntry> entries = test::waitFor(backend->list(QStringLiteral("/DCIM/101APPLE")));
    QMap<QString, qint64> listed;
    for (const AfcEntry& e : entries) {
        EXPECT_TRUE(e.modified.isValid()) << e.name.toStdString();
        listed.insert(e.name, e.size);
    }
    EXPECT_EQ(listed, filesOnDisk(phone.media(QStringLiteral("DCIM/101APPLE"))));
    EXPECT_NE(backend->detailedListing(), AfcClientBackend::Detailed::no);
}

TEST_F(AfcFixture, GetCopiesOnlyWholeNonEmptyFiles) {
    const QString remote = QStringLiteral("/DCIM/100APPLE/My Photo (1).JPG");
    // Nothing here creates `a/b`, so the copy itself has to make the folders on the way to its
    // target.
    const QString local = out.filePath(QStringLiteral("a/b/photo.JPG.part"));
    EXPECT_TRUE(test::waitFor(backend->exists(remote)));
    EXPECT_TRUE(test::waitFor(backend->get(remote, local)));
    EXPECT_EQ(readAll(local), readAll(phone.media(remote)));

    // A leftover from an interrupted copy does not block the next one.
    QFile::resize(local, 3);
    // The target now holds 3 bytes. The copy must replace them: appending to them or taking the
    // file as finished would fail the comparison below.
    EXPECT_TRUE(test::waitFor(backend->get(remote, local)));
    EXPECT_EQ(readAll(local), readAll(phone.media(remote)));

    // A copy that must fail. An empty `knob` leaves the phone as it is, for cases where the remote
    // file alone is the cause.
    struct Case {
        const char* name;
        QString remote;
        QString knob;
        QString value;
    };
    const Case cases[] = {
        {"empty file on the phone", QStringLiteral("/DCIM/100APPLE/empty.JPG"), {}, {}},
        {"missing file (Error: line, exit 0)", QStringLiteral("/DCIM/100APPLE/nope.JPG"), {}, {}},
        {"phone delivers 0 bytes", QStringLiteral("/DCIM/100APPLE/IMG_9001.JPG"), QStringLiteral("zero_read"),
         QStringLiteral("1")},
        {"phone pulled out half-way", QStringLiteral("/DCIM/100APPLE/IMG_9001.JPG"),
         QStringLiteral("unplug_after_bytes"), QStringLiteral("100")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.knob.isEmpty())
            phone.set(c.knob, c.value);
        const QString target = out.filePath(QStringLiteral("fail.part"));
        EXPECT_FALSE(test::waitFor(backend->get(c.remote, target)));
        // A failed copy must take its target away, so that a partial or empty file is never
        // mistaken for a whole one. All cases share this name, so a leftover would also disturb
        // the next case.
        EXPECT_FALSE(QFileInfo::exists(target));
        if (!c.knob.isEmpty())
            phone.unset(c.knob);
        // Attached again after each case, so that a phone pulled out in one does not make the next
        // fail for the wrong reason.
        phone.set(QStringLiteral("attached"), QStringLiteral("1"));
    }
    // Failed copies must leave the count of active ones as well, not just those that succeed.
    EXPECT_EQ(backend->activeCopies(), 0);
}

TEST_F(AfcFixture, AbortKillsOnlyTheCopiesOfThatOwner) {
    // Slows reading down so far that both copies are still under way when the aborts come.
    phone.set(QStringLiteral("read_kbps"), QStringLiteral("1"));
    // Only the addresses of these two matter: they are the owner tags by which copies are told
    // apart.
    int jobA = 0;
    int jobB = 0;
    // Empty until the copy ends, which keeps "still running" apart from "ended with false".
    std::optional<bool> resultA;
    std::optional<bool> resultB;
    // Everything is passed as a parameter, because a coroutine keeps its parameters in its own
    // frame, while captures would stay in the lambda object. The pointers still refer to locals of
    // the test, which must outlive the tasks.
    auto copy = [](AfcClientBackend* b, QString remote, QString local, const void* owner,
                   std::optional<bool>* result) -> QCoro::Task<> { *result = co_await b->get(remote, local, owner); };
    const QString localA = out.filePath(QStringLiteral("A.part"));
    const QString localB = out.filePath(QStringLiteral("B.part"));
    // QCoro tasks start running when called, so both copies are launched here without being
    // awaited.
    auto taskA = copy(backend.get(), QStringLiteral("/DCIM/100APPLE/IMG_9001.JPG"), localA, &jobA, &resultA);
    auto taskB = copy(backend.get(), QStringLiteral("/DCIM/100APPLE/IMG_9002.JPG"), localB, &jobB, &resultB);
    ASSERT_TRUE(spinUntil([&] { return backend->activeCopies() == 2; }));

    backend->abortActive(&out);  // nobody's tag
    EXPECT_EQ(backend->activeCopies(), 2);
    backend->abortActive(&jobA);
    // Checked without waiting: an aborted copy leaves the count at once, while its result arrives
    // later and has to be waited for.
    EXPECT_EQ(backend->activeCopies(), 1);
    ASSERT_TRUE(spinUntil([&] { return resultA.has_value(); }));
    EXPECT_FALSE(*resultA);
    EXPECT_FALSE(QFileInfo::exists(localA));
    EXPECT_FALSE(resultB.has_value());  // still copying

    backend->abortActive(&jobB);
    ASSERT_TRUE(spinUntil([&] { return resultB.has_value(); }));
    EXPECT_FALSE(*resultB);
    EXPECT_FALSE(QFileInfo::exists(localB));
}

TEST_F(AfcFixture, RemoveAndExists) {
    // Backslashes and a missing leading slash are accepted: this names
    // `/DCIM/100APPLE/IMG_9002.jpg`.
    const QString path = QStringLiteral("DCIM\\100APPLE\\IMG_9002.jpg");
    ASSERT_TRUE(QFileInfo::exists(phone.media(QStringLiteral("DCIM/100APPLE/IMG_9002.jpg"))));
    EXPECT_TRUE(test::waitFor(backend->remove(path)));
    EXPECT_FALSE(QFileInfo::exists(phone.media(QStringLiteral("DCIM/100APPLE/IMG_9002.jpg"))));
    // The neighbour differs only in the case of its extension, so a removal that ignored case
    // could take the wrong file.
    EXPECT_TRUE(QFileInfo::exists(phone.media(QStringLiteral("DCIM/100APPLE/IMG_9002.JPG"))));
    EXPECT_FALSE(test::waitFor(backend->exists(path)));
    // Already gone counts as removed.
    EXPECT_TRUE(test::waitFor(backend->remove(path)));
    // A folder that is not empty stays and is not reported as removed.
    EXPECT_FALSE(test::waitFor(backend->remove(QStringLiteral("/DCIM/101APPLE"))));
}

TEST_F(AfcFixture, OpenFailsWhenThePhoneIsGone) {
    // The first open succeeds, so the failure of the second can only come from detaching the
    // phone; it also shows that an earlier success is not simply reused.
    test::waitFor(backend->open());
    phone.set(QStringLiteral("attached"), QStringLiteral("0"));
    try {
        test::waitFor(backend->open());
        // Reached only when nothing was thrown. `FAIL` returns from the test instead of throwing,
        // so the handler below does not catch it.
        FAIL() << "expected ToolFailedException";
    } catch (const ToolFailedException& e) {
        EXPECT_EQ(e.tool(), QStringLiteral("afcclient"));
        // The text joins the tool's name, its exit code and its own message. Only the start is
        // compared, so more output may follow.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("afcclient exited with 1: No device found.")))
            << e.text().toStdString();
    }
}
