#include "ui/controls/backup_folder.h"

#include "core/async/await_within.h"
#include "services/backup_service.h"

#include <QDateTime>
#include <QtConcurrent/QtConcurrent>

namespace corvane {

namespace {

struct FolderState {
    bool exists = false;
    std::optional<QDateTime> time;
};

FolderState lookAt(const QString& root, const QString& udid) {
    FolderState state;
    state.exists = BackupService::existingBackup(root, udid);
    state.time = BackupService::existingBackupTime(root, udid);
    return state;
}

}  // namespace

BackupFolder::BackupFolder(QObject* parent) : QObject(parent) {}

QCoro::QmlTask BackupFolder::check(const QString& root, const QString& udid) { return checkTask(root, udid); }

QCoro::Task<QVariantMap> BackupFolder::checkTask(QString root, QString udid) {
    QVariantMap answer{{QStringLiteral("exists"), false}, {QStringLiteral("time"), QVariant()}};
    if (root.isEmpty() || udid.isEmpty())
        co_return answer;
    QFuture<FolderState> future = QtConcurrent::run(lookAt, root, udid);
    const std::optional<FolderState> state = co_await awaitWithin(future, kCheckLimit);
    if (!state)
        co_return answer;
    answer.insert(QStringLiteral("exists"), state->exists);
    if (state->exists && state->time)
        answer.insert(QStringLiteral("time"), *state->time);
    co_return answer;
}

}  // namespace corvane
