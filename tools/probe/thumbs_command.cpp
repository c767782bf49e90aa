// corvane-probe thumbs --bin-dir D --udid U [--n N] [--backend afcclient|ifuse]
//
// Opens the phone's file access with the tools in D (as the app picks it,
// afcclient else ifuse, unless --backend names one), scans its camera roll
// and asks the thumbnail service for the thumbnails of the first N items
// (all by default) at once, as a gallery page does, in a fresh temporary
// cache. Prints where each thumbnail came from and the wall time:
// {"items":…,"n":…,"phone":…,"converted":…,"original":…,"ffmpeg":…,"none":…,"errors":…,"ms":…,"backend":…}
#include "backend_choice.h"
#include "core/async/task_future.h"
#include "core/platform/scratch_dir.h"
#include "services/afc_backend.h"
#include "services/binary_locator.h"
#include "services/media_scanner.h"
#include "services/process_runner.h"
#include "services/thumbnail_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <QCoroFuture>
#include <QCoroTask>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace {

using namespace corvane;

// Passes every call to the real backend and remembers the items whose
// thumbnail came from the phone's own thumbnail store.
class StoreWatch final : public AfcBackend {
public:
    explicit StoreWatch(AfcBackend* inner) : inner_(inner) {}

    QSet<QString> fromStore;

    QCoro::Task<QList<AfcEntry>> list(QString folder) override { return inner_->list(folder); }
    QCoro::Task<bool> exists(QString path) override { return inner_->exists(path); }
    QCoro::Task<bool> get(QString remote, QString local, const void* owner) override {
        auto copy = inner_->get(remote, local, owner);
        const bool ok = co_await copy;
        // /PhotoData/Thumbnails/<version>/<item path without "/">/<name>
        if (ok && remote.startsWith(QStringLiteral("/PhotoData/Thumbnails/")))
            fromStore.insert(QLatin1Char('/') + remote.section(QLatin1Char('/'), 4, -2));
        co_return ok;
    }
    QCoro::Task<bool> remove(QString path) override { return inner_->remove(path); }
    QCoro::Task<> open() override { return inner_->open(); }
    QCoro::Task<> close() override { return inner_->close(); }
    void abortActive(const void* owner) override { inner_->abortActive(owner); }

private:
    AfcBackend* inner_;
};

void printJson(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const QString& message) {
    printJson({{QStringLiteral("error"), message}});
    return 1;
}

// waitFor does not pass errors on: turn them into values.
QCoro::Task<std::optional<QString>> errorOf(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<QList<MediaItemPtr>> scan(AfcBackend* backend) {
    MediaScanner scanner(backend);
    auto walk = scanner.scan({}, {});
    co_return co_await walk;
}

struct Outcome {
    std::optional<QString> file;
    bool error = false;
};

QCoro::Task<Outcome> settle(QFuture<std::optional<QString>> future) {
    Outcome outcome;
    try {
        outcome.file = co_await future;
    } catch (...) {
        outcome.error = true;
    }
    co_return outcome;
}

}  // namespace

int cmdThumbs(const QStringList& arguments) {
    QString binDir;
    QString udid;
    QString backendChoice;
    int n = -1;
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        const QString& key = arguments[i];
        const QString& value = arguments[i + 1];
        if (key == QLatin1String("--bin-dir"))
            binDir = value;
        else if (key == QLatin1String("--udid"))
            udid = value;
        else if (key == QLatin1String("--n"))
            n = value.toInt();
        else if (key == QLatin1String("--backend") && probe::knownBackend(value))
            backendChoice = value;
        else
            return 2;
    }
    if (binDir.isEmpty() || udid.isEmpty() || arguments.size() % 2 != 0)
        return 2;

    // Every run makes its thumbnails anew, in a cache of its own.
    corvane::ScratchDir cache;
    if (!cache.isValid())
        return fail(QStringLiteral("no temporary folder"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    BinaryLocator locator(binDir);
    ProcessRunner runner(&locator);
    std::unique_ptr<AfcBackend> backend = probe::chooseBackend(&runner, udid, backendChoice);
    if (!backend)
        return fail(QStringLiteral("afc_none"));
    StoreWatch watch(backend.get());
    if (const auto error = QCoro::waitFor(errorOf(watch.open())))
        return fail(*error);

    const QList<MediaItemPtr> items = QCoro::waitFor(scan(&watch));
    const int count = n < 0 ? static_cast<int>(items.size()) : std::min<int>(n, static_cast<int>(items.size()));

    ThumbnailService service(udid, &runner);
    service.setBackend(&watch);
    QElapsedTimer timer;
    timer.start();
    QList<QFuture<std::optional<QString>>> pending;
    for (int i = 0; i < count; ++i)
        pending << toFuture(service.thumbnail(items[i]));
    int phone = 0, converted = 0, original = 0, ffmpeg = 0, none = 0, errors = 0;
    for (int i = 0; i < count; ++i) {
        const Outcome outcome = QCoro::waitFor(settle(pending[i]));
        const MediaItem& item = *items[i];
        if (outcome.error)
            ++errors;
        else if (!outcome.file)
            ++none;
        else if (watch.fromStore.contains(item.path))
            ++phone;
        else if (outcome.file->startsWith(service.fullDir()))
            ++original;
        else if (item.type == MediaType::video)
            ++ffmpeg;
        else
            ++converted;
    }
    const qint64 ms = timer.elapsed();
    QCoro::waitFor(backend->close());
    printJson({
        {QStringLiteral("items"), static_cast<int>(items.size())},
        {QStringLiteral("n"), count},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("converted"), converted},
        {QStringLiteral("original"), original},
        {QStringLiteral("ffmpeg"), ffmpeg},
        {QStringLiteral("none"), none},
        {QStringLiteral("errors"), errors},
        {QStringLiteral("ms"), ms},
        {QStringLiteral("backend"), probe::backendName(backend.get())},
    });
    return 0;
}
