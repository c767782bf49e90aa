// The import journal on its own (the imported rule, a damaged file) and with
// the transfer engine (rows, delete-after, skipping, resuming).
#include "services/import_journal.h"
#include "services/transfer_service.h"

#include "core/platform/scratch_dir.h"
#include "scripted_afc_backend.h"
#include "support/qt_printers.h"
#include "support/spin_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace corvane;
using corvane::test::ScriptedAfcBackend;
using corvane::test::spinUntil;

namespace {

const QString kPhone = QStringLiteral("00008030-001A2B3C4D5E802E");
const QDateTime kListed(QDate(2024, 3, 5), QTime(14, 3, 22));

template <typename T>
T result(QFuture<T> future) {
    future.waitForFinished();
    return future.result();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

bool ended(const TransferJob* job) {
    return job->status() != TransferStatus::queued && job->status() != TransferStatus::running;
}

// Counts the journal's warnings while it lives.
class WarningCounter {
public:
    WarningCounter() {
        count_ = 0;
        previous_ = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter() { qInstallMessageHandler(previous_); }
    int count() const { return count_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString&) {
        if (type == QtWarningMsg && context.category && QByteArray(context.category) == "corvane.journal")
            ++count_;
    }
    static inline int count_ = 0;
    QtMessageHandler previous_ = nullptr;
};

// The engine with a journal, over a scripted phone; the library is `items`.
struct Rig {
    ScratchDir scratch;
    QString dest = scratch.filePath(QStringLiteral("out"));
    QString journalPath = scratch.filePath(QStringLiteral("support/import-journal.sqlite"));
    std::shared_ptr<ImportJournal> journal = std::make_shared<ImportJournal>(journalPath);
    std::shared_ptr<ScriptedAfcBackend> backend = std::make_shared<ScriptedAfcBackend>();
    std::unique_ptr<TransferService> service;
    QList<MediaItemPtr> items;
    QList<QStringList> deleted;
    bool deleteRemoves = false;  // the delete hook takes items off the phone

    Rig() { restart(); }

    // A new engine over the same journal, as after the program started again.
    void restart() {
        service = std::make_unique<TransferService>(nullptr);
        service->setJournal(journal);
        service->setBackend(backend, kPhone);
        service->setItemSource([this] { return items; });
        service->setOnDeleteAfter([this](QString, QList<MediaItemPtr> gone) -> QCoro::Task<std::optional<int>> {
            QStringList paths;
            for (const MediaItemPtr& item : gone) {
                paths << item->path;
                if (deleteRemoves) {
                    items.removeOne(item);
                    backend->files.remove(item->path);
                }
            }
            deleted.append(paths);
            co_return int(gone.size());
        });
    }

    MediaItemPtr phoneFile(const QString& name, const QByteArray& content) {
        const QString path = QStringLiteral("/DCIM/100APPLE/") + name;
        backend->files.insert(path, content);
        auto item = std::make_shared<MediaItem>(path, name, content.size(), MediaType::photo);
        item->modified = kListed;
        items.append(item);
        return item;
    }

    TransferOptions options(bool deleteAfter = false) const {
        TransferOptions o;
        o.destination = dest;
        o.keepStructure = false;
        o.deleteAfter = deleteAfter;
        return o;
    }

    TransferJob* run(const QList<MediaItemPtr>& list, const TransferOptions& o) {
        TransferJob* job = service->enqueue(list, o);
        EXPECT_TRUE(spinUntil([job] { return ended(job); }));
        journal->waitForIdle();
        return job;
    }

    // Shows the phone's interrupted jobs, as opening its library does.
    bool showInterrupted() {
        bool loaded = false;
        [](TransferService* s, bool* done) -> QCoro::Task<> {
            co_await s->loadInterrupted(kPhone);
            *done = true;
        }(service.get(), &loaded);
        return spinUntil([&] { return loaded; });
    }

    QStringList rowPaths() {
        QStringList paths;
        for (const ImportJournal::Row& row : result(journal->rows(kPhone)))
            paths << row.phonePath;
        return paths;
    }

    QSet<QString> imported(const QString& udid = kPhone) {
        QList<ImportJournal::ItemKey> keys;
        for (const MediaItemPtr& item : std::as_const(items))
            keys.append(ImportJournal::keyOf(*item));
        return result(journal->importedPaths(udid, keys));
    }
};

}  // namespace

// "Already imported": a row for this phone and path with the same listed
// size and capture date, whose destination file still has the recorded size.
TEST(ImportJournal, ImportedRule) {
    struct Case {
        const char* what;
        QString udid;  // the phone looked up
        std::function<void(ImportJournal::ItemKey&)> library;  // what the library lists now
        std::function<void(const QString& dest)> destination;
        bool imported;
        std::function<void(ImportJournal::Row&)> written = {};  // the row as copied
    };
    const qint64 captured = 1'700'000'000'000;
    const std::vector<Case> cases = {
        {"as written", kPhone, {}, {}, true},
        {"the UDID spelled without dashes, lower-case", kPhone.toLower().remove(QLatin1Char('-')), {}, {}, true},
        {"another phone with the same paths", QStringLiteral("00008101-000000000000001E"), {}, {}, false},
        {"destination file deleted", kPhone, {}, [](const QString& d) { QFile::remove(d); }, false},
        {"destination file of another size", kPhone, {}, [](const QString& d) { writeFile(d, "changed!!"); }, false},
        {"another listed size", kPhone, [](ImportJournal::ItemKey& k) { k.listedSize += 1; }, {}, false},
        {"another capture date", kPhone, [&](ImportJournal::ItemKey& k) { k.captureMs = captured + 1000; }, {},
         false},
        {"capture date unknown now: the listing time decides", kPhone,
         [](ImportJournal::ItemKey& k) { k.captureMs.reset(); }, {}, true},
        {"capture date unknown now, another listing time", kPhone,
         [](ImportJournal::ItemKey& k) {
             k.captureMs.reset();
             k.listedMs = *k.listedMs + 1000;
         },
         {}, false},
        {"copied before the capture date was known: the listing time decides", kPhone,
         [](ImportJournal::ItemKey& k) {
             k.listedAt = QDateTime::fromMSecsSinceEpoch(*k.listedMs);
             k.listedMs.reset();
         },
         {}, true, [](ImportJournal::Row& r) { r.captureMs.reset(); }},
        {"copied before the capture date was known, another listing time", kPhone,
         [](ImportJournal::ItemKey& k) {
             k.listedAt = QDateTime::fromMSecsSinceEpoch(*k.listedMs + 1000);
             k.listedMs.reset();
         },
         {}, false, [](ImportJournal::Row& r) { r.captureMs.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ImportJournal journal(scratch.filePath(QStringLiteral("journal.sqlite")));
        const QString dest = scratch.filePath(QStringLiteral("out/IMG_0001.JPG"));
        writeFile(dest, "photo");
        ImportJournal::Row row{kPhone, QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"), 5, captured,
                               kListed.toMSecsSinceEpoch(), dest, -1, 0, 1, QStringLiteral("1")};
        if (c.written)
            c.written(row);
        ASSERT_TRUE(result(journal.recordImport(row, -1)));
        if (c.destination)
            c.destination(dest);
        ImportJournal::ItemKey key{row.phonePath, 5, captured, kListed.toMSecsSinceEpoch(), std::nullopt};
        if (c.library)
            c.library(key);
        // A phone path written as outside input (quotes, SQL) is only data.
        ImportJournal::ItemKey other{QStringLiteral("/DCIM/x'); DROP TABLE imports; --.JPG"), 5, captured,
                                     kListed.toMSecsSinceEpoch(), std::nullopt};
        const QSet<QString> found = result(journal.importedPaths(c.udid, {key, other}));
        EXPECT_EQ(found.contains(row.phonePath), c.imported);
        EXPECT_FALSE(found.contains(other.path));
    }
}

// Rows only for items at their destination (copied, or found there as the
// same file); delete-after deletes exactly those; a restart knows them.
TEST(ImportJournal, EngineWritesRowsForVerifiedItemsOnly) {
    Rig rig;
    auto copied = rig.phoneFile(QStringLiteral("IMG_0001.JPG"), "one");
    auto cut = rig.phoneFile(QStringLiteral("IMG_0002.JPG"), "two-two");
    auto there = rig.phoneFile(QStringLiteral("IMG_0003.JPG"), "three");
    rig.backend->shortReads.insert(cut->path);
    // IMG_0003 already lies at the destination as this engine writes it.
    writeFile(rig.dest + QStringLiteral("/IMG_0003.JPG"), "three");
    {
        QFile file(rig.dest + QStringLiteral("/IMG_0003.JPG"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.setFileTime(kListed, QFileDevice::FileModificationTime));
    }
    QSet<QString> marked;
    QObject::connect(rig.service.get(), &TransferService::pathImported, [&](const QString& p) { marked.insert(p); });

    TransferJob* job = rig.run({copied, cut, there}, rig.options(true));

    EXPECT_EQ(job->status(), TransferStatus::completed);
    EXPECT_EQ(rig.rowPaths(), (QStringList{copied->path, there->path}));
    EXPECT_EQ(rig.deleted, (QList<QStringList>{{copied->path, there->path}}));
    EXPECT_TRUE(spinUntil([&] { return marked.size() == 2; }));
    EXPECT_EQ(marked, (QSet<QString>{copied->path, there->path}));
    EXPECT_EQ(rig.imported(), (QSet<QString>{copied->path, there->path}));
    const ImportJournal::Row row = result(rig.journal->rows(kPhone)).constFirst();
    EXPECT_EQ(row.destPath, rig.dest + QStringLiteral("/IMG_0001.JPG"));
    EXPECT_EQ(row.destSize, 3);
    EXPECT_EQ(row.jobId, job->id());
    EXPECT_EQ(row.listedMs, kListed.toMSecsSinceEpoch());

    // The engine's view for the screens: describe counts them, skipImported
    // leaves them out.
    rig.service->setImportedPaths(rig.imported());
    const QStringList all = {copied->path, cut->path, there->path};
    EXPECT_EQ(rig.service->describe(all).value(QStringLiteral("imported")).toInt(), 2);
    TransferJob* again = rig.service->start(all, {{QStringLiteral("destination"), rig.dest},
                                                  {QStringLiteral("skipImported"), true}});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->itemCount(), 1);
    EXPECT_EQ(again->items().constFirst()->path, cut->path);
    EXPECT_EQ(rig.service->start({copied->path}, {{QStringLiteral("destination"), rig.dest},
                                                  {QStringLiteral("skipImported"), true}}),
              nullptr);
    EXPECT_TRUE(spinUntil([again] { return ended(again); }));
}

// A job cut short by an unplug is interrupted; after a restart it shows
// again when its phone is open, and resuming copies only what had not
// arrived (an item gone from the phone is reported so), never a " (2)".
TEST(ImportJournal, InterruptedJobResumesAfterARestart) {
    Rig rig;
    rig.deleteRemoves = true;
    auto first = rig.phoneFile(QStringLiteral("IMG_0001.JPG"), "one");
    auto lost = rig.phoneFile(QStringLiteral("IMG_0002.JPG"), "two");
    auto rest = rig.phoneFile(QStringLiteral("IMG_0003.JPG"), "three");
    auto removed = rig.phoneFile(QStringLiteral("IMG_0004.JPG"), "four");
    rig.backend->files.insert(lost->path, QByteArray());  // the read fails
    rig.backend->attached = false;

    TransferJob* job = rig.run({first, lost, rest, removed}, rig.options(true));
    const QString id = job->id();
    EXPECT_EQ(job->status(), TransferStatus::interrupted);
    EXPECT_TRUE(job->canResume());
    EXPECT_EQ(rig.deleted, (QList<QStringList>{{first->path}}));  // its row was written
    rig.service->setBackend(nullptr);
    EXPECT_FALSE(job->canResume());

    // The program starts again; the phone comes back without IMG_0004.
    rig.restart();
    rig.backend->attached = true;
    rig.backend->files.insert(lost->path, "two");
    rig.backend->files.remove(removed->path);
    rig.items.removeOne(removed);
    rig.backend->gets.clear();
    ASSERT_TRUE(rig.showInterrupted());
    ASSERT_EQ(rig.service->jobs().size(), 1);
    TransferJob* shown = rig.service->jobs().constFirst();
    EXPECT_EQ(shown->id(), id);
    EXPECT_EQ(shown->statusName(), QStringLiteral("interrupted"));
    EXPECT_TRUE(shown->canResume());
    EXPECT_EQ(shown->doneCount(), 2);  // IMG_0001 verified (and deleted), IMG_0004 gone
    EXPECT_EQ(shown->failures().size(), 1);

    ASSERT_TRUE(rig.service->resume(id));
    EXPECT_FALSE(rig.service->resume(id));
    TransferJob* resumed = rig.service->jobs().constFirst();
    ASSERT_TRUE(spinUntil([&] { return ended(resumed); }));
    rig.journal->waitForIdle();

    EXPECT_EQ(resumed->id(), id);
    EXPECT_EQ(resumed->status(), TransferStatus::completed);
    EXPECT_EQ(rig.backend->gets, (QStringList{lost->path, rest->path}));
    EXPECT_EQ(QDir(rig.dest).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
    EXPECT_EQ(rig.rowPaths(), (QStringList{first->path, lost->path, rest->path}));
    // Delete-after: the items whose rows this run wrote; the one deleted
    // before the unplug is not asked for again.
    EXPECT_EQ(rig.deleted, (QList<QStringList>{{first->path}, {lost->path, rest->path}}));
    // Resumed and finished: it does not come back.
    rig.restart();
    EXPECT_TRUE(result(rig.journal->interruptedJobs(kPhone)).isEmpty());
}

// Delete-after on a resumed job takes an item that arrived before the
// interruption only while the phone still lists it as it was copied: a file
// replaced under the same name since was never copied and must stay.
TEST(ImportJournal, ResumeDeletesOnlyWhatThePhoneStillListsAsCopied) {
    Rig rig;
    auto kept = rig.phoneFile(QStringLiteral("IMG_0001.JPG"), "one");
    auto replaced = rig.phoneFile(QStringLiteral("IMG_0002.JPG"), "two");
    auto failed = rig.phoneFile(QStringLiteral("IMG_0003.JPG"), "three");
    auto later = rig.phoneFile(QStringLiteral("IMG_0004.JPG"), "four");
    rig.backend->files.insert(failed->path, QByteArray());  // the read fails
    rig.backend->attached = false;
    TransferJob* job = rig.run({kept, replaced, failed, later}, rig.options(true));
    const QString id = job->id();
    ASSERT_EQ(job->status(), TransferStatus::interrupted);

    // Back again, with IMG_0002 now another photo of another size.
    rig.backend->attached = true;
    rig.backend->files.insert(failed->path, "three");
    rig.backend->files.insert(replaced->path, "another photo");
    auto other = std::make_shared<MediaItem>(replaced->path, replaced->name, 13, MediaType::photo);
    other->modified = kListed.addSecs(60);
    rig.items.replace(rig.items.indexOf(replaced), other);
    rig.deleted.clear();
    ASSERT_TRUE(rig.service->resume(id));
    TransferJob* resumed = rig.service->jobs().constFirst();
    ASSERT_TRUE(spinUntil([&] { return ended(resumed); }));
    EXPECT_EQ(rig.deleted, (QList<QStringList>{{kept->path, failed->path, later->path}}));

    // After a restart nothing from before it is known to be the file copied:
    // only what the resumed run itself copies may go.
    auto fresh = rig.phoneFile(QStringLiteral("IMG_0005.JPG"), "five");
    auto tail = rig.phoneFile(QStringLiteral("IMG_0006.JPG"), "six");
    rig.backend->files.insert(fresh->path, QByteArray());
    rig.backend->attached = false;
    TransferJob* second = rig.run({kept, fresh, tail}, rig.options(true));
    ASSERT_EQ(second->status(), TransferStatus::interrupted);
    rig.restart();
    rig.backend->attached = true;
    rig.backend->files.insert(fresh->path, "five");
    ASSERT_TRUE(rig.showInterrupted());
    rig.deleted.clear();
    ASSERT_TRUE(rig.service->resume(second->id()));
    TransferJob* third = rig.service->jobs().constFirst();
    ASSERT_TRUE(spinUntil([&] { return ended(third); }));
    EXPECT_EQ(rig.deleted, (QList<QStringList>{{fresh->path, tail->path}}));
}

// A journal file that cannot be read is set aside with one warning and a
// new one starts; the transfer never notices.
TEST(ImportJournal, DamagedFileIsSetAsideAndTransfersGoOn) {
    WarningCounter warnings;
    Rig rig;
    writeFile(rig.journalPath, QByteArray("this is not a database, ").repeated(200));
    auto item = rig.phoneFile(QStringLiteral("IMG_0001.JPG"), "one");

    TransferJob* job = rig.run({item}, rig.options());

    EXPECT_EQ(job->status(), TransferStatus::completed);
    EXPECT_TRUE(QFileInfo::exists(rig.dest + QStringLiteral("/IMG_0001.JPG")));
    EXPECT_EQ(rig.rowPaths(), QStringList{item->path});
    const QStringList aside = QDir(QFileInfo(rig.journalPath).absolutePath())
                                  .entryList({QStringLiteral("import-journal.sqlite.damaged-*")}, QDir::Files);
    EXPECT_EQ(aside.size(), 1);
    EXPECT_EQ(warnings.count(), 1);
}

// A journal that is only busy is no damaged one: held by another running
// copy of the program, or locked by another connection, it stays where it
// is with its rows (this run goes on without it, with one warning).
TEST(ImportJournal, BusyJournalIsKeptAndTransfersGoOn) {
    WarningCounter warnings;
    Rig rig;
    auto item = rig.phoneFile(QStringLiteral("IMG_0001.JPG"), "one");
    ASSERT_EQ(rig.run({item}, rig.options())->status(), TransferStatus::completed);
    ASSERT_EQ(rig.rowPaths(), QStringList{item->path});

    ImportJournal second(rig.journalPath);  // another copy of the program
    EXPECT_FALSE(result(second.open()));

    rig.service.reset();  // the first copy ends
    rig.journal.reset();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(rig.journalPath.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        ImportJournal locked(rig.journalPath);
        EXPECT_FALSE(result(locked.open()));
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    const QStringList files = QDir(QFileInfo(rig.journalPath).absolutePath()).entryList(QDir::Files);
    EXPECT_TRUE(files.filter(QStringLiteral("damaged")).isEmpty()) << files.join(' ').toStdString();
    EXPECT_EQ(warnings.count(), 2);
    ImportJournal later(rig.journalPath);
    EXPECT_TRUE(result(later.open()));
    EXPECT_EQ(result(later.rows(kPhone)).size(), 1);
}
