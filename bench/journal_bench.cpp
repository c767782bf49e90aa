// The import journal's cost, each side measured in turn in the same run so
// that load on the machine hits both alike:
//  - overhead: one transfer job of 2,000 small files (24 KiB) from the
//    simulated phone over afcclient, with the journal (a row committed with
//    synchronous=FULL per item, the job and its items recorded; timed from
//    enqueue until the job has ended, which includes waiting for every row
//    to reach the disk) against the same job without a journal. Target:
//    with / without <= 1.05.
//  - lookup: the imported state of 100,000 library items (what opening a
//    library does: the items' keys taken from the MediaItems, the journal's
//    query for the phone, the match in memory, a stat of each candidate's
//    destination file, the set of imported paths back on this thread)
//    against a bare SQLite query over the same 100,000 rows (the same
//    SELECT stepped to the end on an open connection, every column read as
//    SQLite gives it, nothing built from them). Target: lookup / bare <= 1.5.
// The last line is {"overheadRatio":…,"lookupRatio":…}.
#include "core/platform/scratch_dir.h"
#include "services/afc_client_backend.h"
#include "services/binary_locator.h"
#include "services/import_journal.h"
#include "services/process_runner.h"
#include "services/transfer_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include <sys/stat.h>

namespace {

using namespace corvane;

constexpr int kSmallFiles = 2000;
constexpr qint64 kSmallSize = 24 * 1024;
constexpr int kRows = 100000;
const QString kLookupPhone = QStringLiteral("00008030-0000000000000B0B");

struct Setup {
    ScratchDir dir;
    QString root = dir.filePath(QStringLiteral("phones"));
    QString bin = dir.filePath(QStringLiteral("bin"));
    QString udid;
    QList<MediaItemPtr> small;
    int runs = 0;
    // The lookup's library and journal.
    QList<MediaItemPtr> library;
    std::unique_ptr<ImportJournal> journal;
    sqlite3* bare = nullptr;
};

Setup* setup = nullptr;
double withJournal = 0, withoutJournal = 0, lookup = 0, bareQuery = 0, keying = 0, statting = 0;
QList<QByteArray> destinations;  // of the lookup's rows, for the stat figure

bool runQuiet(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
}

bool prepareCopies() {
    if (!setup)
        setup = new Setup;
    if (!setup->udid.isEmpty())
        return true;
    const QString sim = QStringLiteral(CORVANE_BIN_DIR "/phone-sim");
    QDir().mkpath(setup->root);
    if (!runQuiet(sim, {QStringLiteral("tools"), setup->bin}) ||
        !runQuiet(sim, {QStringLiteral("make"), setup->root, QStringLiteral("--photos"), QStringLiteral("1"),
                        QStringLiteral("--no-db")},
                  &setup->udid))
        return false;
    qputenv("PHONE_SIM_DIR", setup->root.toUtf8());
    const QString media = setup->root + QLatin1Char('/') + setup->udid + QStringLiteral("/media");
    QDir().mkpath(media + QStringLiteral("/DCIM/200BENCH"));
    std::mt19937_64 random(7);
    QByteArray bytes(kSmallSize, Qt::Uninitialized);
    for (int i = 0; i < kSmallFiles; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        const QString phonePath = QStringLiteral("/DCIM/200BENCH/") + name;
        for (char& c : bytes)
            c = char(random());
        QFile file(media + phonePath);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        auto item = std::make_shared<MediaItem>(phonePath, name, kSmallSize, MediaType::photo);
        item->modified = QDateTime(QDate(2024, 1, 1), QTime(12, 0));
        setup->small << item;
    }
    return true;
}

// One job of the small files into a new folder, with a new journal or none;
// wall seconds until the job ended, or a negative number on failure.
double engineRun(bool journaled) {
    const int run = ++setup->runs;
    BinaryLocator locator(setup->bin);
    ProcessRunner runner(&locator);
    TransferService service(nullptr);
    service.setBackend(std::make_shared<AfcClientBackend>(&runner, setup->udid), setup->udid);
    std::shared_ptr<ImportJournal> journal;
    if (journaled) {
        journal = std::make_shared<ImportJournal>(setup->dir.filePath(QStringLiteral("journal-%1.sqlite").arg(run)));
        journal->open().waitForFinished();  // the program opens it at start-up
        service.setJournal(journal);
    }
    TransferOptions options;
    options.destination = setup->dir.filePath(QStringLiteral("out-%1").arg(run));
    options.keepStructure = false;

    const auto start = std::chrono::steady_clock::now();
    TransferJob* job = service.enqueue(setup->small, options);
    QEventLoop loop;
    auto ended = [job]() {
        return job->status() != TransferStatus::running && job->status() != TransferStatus::queued;
    };
    QObject::connect(job, &TransferJob::changed, &loop, [&]() {
        if (ended())
            loop.quit();
    });
    if (!ended())
        loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (job->status() != TransferStatus::completed || job->errorCount() != 0)
        return -1;
    if (journal) {
        auto rows = journal->rows(setup->udid);
        rows.waitForFinished();
        if (rows.result().size() != kSmallFiles)
            return -1;
    }
    return seconds;
}

void BM_JournalOverhead(benchmark::State& state) {
    if (!prepareCopies()) {
        state.SkipWithError("no simulated phone");
        return;
    }
    for (auto _ : state) {
        // Alternate which side goes first.
        const bool journalFirst = setup->runs % 4 == 0;
        const double a = engineRun(journalFirst);
        const double b = engineRun(!journalFirst);
        if (a < 0 || b < 0) {
            state.SkipWithError("a job failed");
            return;
        }
        withJournal += journalFirst ? a : b;
        withoutJournal += journalFirst ? b : a;
        state.SetIterationTime(a + b);
    }
}

bool prepareLookup() {
    if (!setup)
        setup = new Setup;
    if (setup->journal)
        return true;
    const QString path = setup->dir.filePath(QStringLiteral("lookup.sqlite"));
    const QString out = setup->dir.filePath(QStringLiteral("imported"));
    {
        ImportJournal schema(path);
        if (!schema.open().result())
            return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO imports(udid, phone_path, listed_size, capture_ms, listed_ms, dest_path, "
                       "dest_size, dest_mtime_ms, copied_ms, job_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, 0, '1')",
                       -1, &insert, nullptr);
    const QByteArray udid = ImportJournal::udidKey(kLookupPhone).toUtf8();
    const qint64 base = QDateTime(QDate(2023, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < kRows; ++i) {
        // A camera roll of 100 folders of 1,000, copied with its structure.
        const QString folder = QStringLiteral("DCIM/%1APPLE").arg(100 + i / 1000);
        const QString name = QStringLiteral("IMG_%1.HEIC").arg(i, 6, 10, QLatin1Char('0'));
        const QString phonePath = QLatin1Char('/') + folder + QLatin1Char('/') + name;
        const QString dest = out + QLatin1Char('/') + folder + QLatin1Char('/') + name;
        const qint64 size = 1 + i % 7;
        if (i % 1000 == 0)
            QDir().mkpath(out + QLatin1Char('/') + folder);
        QFile file(dest);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'x'));
        file.close();
        auto item = std::make_shared<MediaItem>(phonePath, name, size, MediaType::photo);
        item->created = QDateTime::fromMSecsSinceEpoch(base + qint64(i) * 60000);
        item->modified = item->created;
        item->refreshDateMs();  // as the scan and the database merge do
        setup->library << item;
        const QByteArray p = phonePath.toUtf8();
        const QByteArray d = dest.toUtf8();
        destinations << d;
        sqlite3_bind_text(insert, 1, udid.constData(), int(udid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, size);
        sqlite3_bind_int64(insert, 4, item->created->toMSecsSinceEpoch());
        sqlite3_bind_int64(insert, 5, item->modified->toMSecsSinceEpoch());
        sqlite3_bind_text(insert, 6, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 7, size);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    setup->bare = db;
    setup->journal = std::make_unique<ImportJournal>(path);
    return setup->journal->open().result();
}

// What opening a library does, timed from the items to the set.
double lookupRun(qsizetype* found) {
    const auto start = std::chrono::steady_clock::now();
    QList<ImportJournal::ItemKey> keys;
    keys.reserve(setup->library.size());
    for (const MediaItemPtr& item : std::as_const(setup->library)) {
        keys.append(ImportJournal::keyOf(*item));
    }
    keying += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFuture<QSet<QString>> future = setup->journal->importedPaths(kLookupPhone, std::move(keys));
    future.waitForFinished();
    *found = future.result().size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One stat() per destination file and nothing else: the floor under the
// lookup's file check (reported, not part of either side).
double statRun() {
    const auto start = std::chrono::steady_clock::now();
    qint64 sum = 0;
    for (const QByteArray& path : std::as_const(destinations)) {
        struct stat info {};
        if (::stat(path.constData(), &info) == 0)
            sum += info.st_size;
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same rows through SQLite alone.
double bareRun(qsizetype* rows) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(setup->bare,
                       "SELECT phone_path, listed_size, capture_ms, listed_ms, dest_path, dest_size "
                       "FROM imports WHERE udid=?1",
                       -1, &select, nullptr);
    const QByteArray udid = ImportJournal::udidKey(kLookupPhone).toUtf8();
    sqlite3_bind_text(select, 1, udid.constData(), int(udid.size()), SQLITE_TRANSIENT);
    qint64 sum = 0;
    *rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        sum += sqlite3_column_bytes(select, 0) + (sqlite3_column_text(select, 0) ? 1 : 0);
        sum += sqlite3_column_int64(select, 1) + sqlite3_column_int64(select, 2) + sqlite3_column_int64(select, 3);
        sum += sqlite3_column_bytes(select, 4) + (sqlite3_column_text(select, 4) ? 1 : 0);
        sum += sqlite3_column_int64(select, 5);
        ++*rows;
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImportedLookup(benchmark::State& state) {
    if (!prepareLookup()) {
        state.SkipWithError("no journal");
        return;
    }
    qsizetype found = 0, rows = 0;
    lookupRun(&found);  // both warm: connection open, pages and files cached
    bareRun(&rows);
    for (auto _ : state) {
        const double a = lookupRun(&found);
        const double b = bareRun(&rows);
        if (found != kRows || rows != kRows) {
            state.SkipWithError("not every item found");
            return;
        }
        lookup += a;
        bareQuery += b;
        statting += statRun();
        state.SetIterationTime(a + b);
    }
}

BENCHMARK(BM_JournalOverhead)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ImportedLookup)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double overhead = withoutJournal > 0 ? withJournal / withoutJournal : 0;
    const double lookupRatio = bareQuery > 0 ? lookup / bareQuery : 0;
    std::printf("2,000 small files: engine with journal %.2f s / without %.2f s = %.3f (target <= 1.05)\n",
                withJournal, withoutJournal, overhead);
    std::printf("100,000 items: imported lookup %.1f ms / bare SQLite query %.1f ms = %.3f (target <= 1.5)\n",
                lookup * 1000, bareQuery * 1000, lookupRatio);
    std::printf("  of which taking the keys from the items: %.1f ms; 100,000 bare stat() calls of the "
                "destination files alone: %.1f ms\n",
                keying * 1000, statting * 1000);
    std::printf("{\"overheadRatio\":%.3f,\"lookupRatio\":%.3f}\n", overhead, lookupRatio);
    benchmark::Shutdown();
    delete setup;
    return 0;
}
