#include "db_commands.h"

#include "services/photos_db_parser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

namespace {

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
    QTemporaryDir work;
    const QString copy = work.filePath(source.fileName());
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = source.filePath() + suffix;
        if (!QFileInfo::exists(from))
            continue;
        if (!QFile::copy(from, copy + suffix))
            return fail(QStringLiteral("cannot copy ") + from);
        QFile::setPermissions(copy + suffix, QFile::ReadOwner | QFile::WriteOwner);
    }
    try {
        QElapsedTimer timer;
        timer.start();
        const corvane::PhotoDatabase db = corvane::PhotosDbParser().parse(copy);
        const double parseMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        int favorites = 0;
        int trashed = 0;
        for (const corvane::AssetMeta& meta : db.assets) {
            favorites += meta.favorite ? 1 : 0;
            trashed += meta.trashed ? 1 : 0;
        }
        QJsonArray albums;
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

int cmdScan(const QStringList&) {
    return 2;
}
