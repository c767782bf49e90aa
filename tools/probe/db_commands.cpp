/*
 * Implements two probe commands that each print one JSON object on a line: one parses a photo
 * database file, the other scans a phone's camera roll. Both check their arguments first and
 * return 2 with a usage text on stderr if these are wrong. Later errors they handle go through
 * `fail`, which prints an "error" object on stdout and returns 1. The scan runs as a coroutine
 * that hands its errors back as text, and the command waits for it before counting.
 */
#include "db_commands.h"

#include "core/platform/scratch_dir.h"
#include "services/afc_backend.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/photos_db_parser.h"
#include "services/process_runner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <exception>

#include <qcorotask.h>

namespace {

// Compact JSON has no line breaks, so a reader can take one line as one result. The flush hands it
// over at once even when stdout is a pipe.
void printLine(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const QString& message) {
    printLine({{QStringLiteral("error"), message}});
    return 1;
}

}  // namespace

// photosdb FILE: parses a temporary copy of FILE and its -wal/-shm files (the
// original is never opened) and prints counts and the album list.
int cmdPhotosDb(const QStringList& args) {
    if (args.size() != 1) {
        std::fputs("usage: corvane-probe photosdb FILE\n", stderr);
        return 2;
    }
    const QFileInfo source(args[0]);
    if (!source.isFile())
        return fail(QStringLiteral("not a file: ") + args[0]);
    corvane::ScratchDir work;
    const QString copy = work.filePath(source.fileName());
    // SQLite finds the -wal and -shm files by the database's name, so the copies keep the same
    // base name and suffixes. A missing side file is skipped; the empty suffix is the database
    // itself, checked above.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = source.filePath() + suffix;
        if (!QFileInfo::exists(from))
            continue;
        if (!QFile::copy(from, copy + suffix))
            return fail(QStringLiteral("cannot copy ") + from);
        // QFile::copy takes over the source's permissions, so a read-only original would give a
        // copy that SQLite cannot write to, for instance when it works through the -wal file.
        QFile::setPermissions(copy + suffix, QFile::ReadOwner | QFile::WriteOwner);
    }
    try {
        QElapsedTimer timer;
        timer.start();
        const corvane::PhotoDatabase db = corvane::PhotosDbParser().parse(copy);
        // Nanoseconds to milliseconds with the fraction kept: 2500000 becomes 2.5. Copying the
        // files is not included.
        const double parseMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        int favorites = 0;
        int trashed = 0;
        for (const corvane::AssetMeta& meta : db.assets) {
            favorites += meta.favorite ? 1 : 0;
            trashed += meta.trashed ? 1 : 0;
        }
        QJsonArray albums;
        // Each album becomes a small array of kind, title and number of assets, in the order the
        // parser gave them.
        for (const corvane::Album& album : db.albums)
            albums.append(QJsonArray{corvane::albumKindName(album.kind), album.title,
                                     static_cast<int>(album.assetKeys.size())});
        printLine({
            {QStringLiteral("assets"), static_cast<int>(db.assets.size())},
            {QStringLiteral("hiddenCount"), db.hiddenCount()},
            {QStringLiteral("favorites"), favorites},
            {QStringLiteral("trashed"), trashed},
            {QStringLiteral("albums"), albums},
            {QStringLiteral("parseMs"), parseMs},
        });
        return 0;
    } catch (const corvane::PhotosDbException& e) {
        return fail(e.message());
    }
}

namespace {

// An empty `error` means success; the other fields count only then.
struct ScanResult {
    QList<corvane::MediaItemPtr> items;
    double scanMs = 0;
    QString error;
};

// Opens the phone's file access and scans /DCIM; errors end up in `error`
// (QCoro::waitFor would never return from a task that throws).
QCoro::Task<ScanResult> openAndScan(corvane::ProcessRunner* runner, QString udid) {
    ScanResult result;
    try {
        std::unique_ptr<corvane::AfcBackend> backend = corvane::AfcBackend::create(runner, udid);
        if (!backend) {
            result.error = QStringLiteral("afc_none");
            co_return result;
        }
        co_await backend->open();
        // The scanner gets a bare pointer, so the backend has to stay alive until the scan has
        // finished.
        corvane::MediaScanner scanner(backend.get());
        QElapsedTimer timer;
        timer.start();
        result.items = co_await scanner.scan({}, {});
        // Read before the close, so the time covers the scan alone and neither opening nor
        // closing.
        result.scanMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        co_await backend->close();
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    co_return result;
}

}  // namespace

// scan --bin-dir D --udid U: scans the phone's camera roll with the tools in
// D and counts the items by type.
int cmdScan(const QStringList& args) {
    QString binDir;
    QString udid;
    // Reads the arguments in pairs, in either order. A last name without a value is not read: with
    // "--bin-dir D --udid" the udid stays empty and the check below prints the usage.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--bin-dir"))
            binDir = args[i + 1];
        else if (args[i] == QLatin1String("--udid"))
            udid = args[i + 1];
    }
    if (binDir.isEmpty() || udid.isEmpty() || args.size() != 4) {
        std::fputs("usage: corvane-probe scan --bin-dir D --udid U\n", stderr);
        return 2;
    }
    corvane::BinaryLocator locator(binDir);
    corvane::ProcessRunner runner(&locator);
    // Blocks until the coroutine is done. The locator and runner are locals of this function, so
    // they outlive the task that uses them.
    const ScanResult result = QCoro::waitFor(openAndScan(&runner, udid));
    if (!result.error.isEmpty())
        return fail(result.error);
    // Indexed by the numeric value of the item's type, which therefore has to lie between 0 and 3.
    int counts[4] = {0, 0, 0, 0};
    int paired = 0;
    for (const corvane::MediaItemPtr& item : result.items) {
        ++counts[static_cast<int>(item->type)];
        // A paired video is also counted under its own type, so this number overlaps the others
        // and must not be added to them.
        paired += item->isPairedVideo ? 1 : 0;
    }
    printLine({
        {QStringLiteral("photo"), counts[static_cast<int>(corvane::MediaType::photo)]},
        {QStringLiteral("video"), counts[static_cast<int>(corvane::MediaType::video)]},
        {QStringLiteral("livePhoto"), counts[static_cast<int>(corvane::MediaType::livePhoto)]},
        {QStringLiteral("pairedVideos"), paired},
        {QStringLiteral("scanMs"), result.scanMs},
    });
    return 0;
}
