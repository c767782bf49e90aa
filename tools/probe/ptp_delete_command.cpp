// ptp-delete: the delete channel end to end in one process: the host's
// channel handler and camera session (the folder camera with --camera-dir,
// else real cameras through libgphoto2) on one side of a messenger, the
// App's delete client on the other.
#include "services/ptp_delete_service.h"

#include "host/camera/default_browser.h"
#include "host/ptp_channel.h"
#include "host/ptp_session.h"

#include "channel/binary_messenger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <qcorotask.h>

#include <cstdio>

namespace {

struct Outcome {
    bool available = false;
    corvane::PtpCatalogStatus status;
    corvane::PtpDeleteResult result;
};

QCoro::Task<Outcome> run(corvane::PtpDeleteService* service, QList<corvane::PtpTarget> targets) {
    Outcome outcome;
    outcome.available = co_await service->available();
    if (outcome.available) {
        outcome.result = co_await service->deleteFiles(targets);
    } else {
        // Without a camera the host would hold the request for its whole
        // 900-second queue limit; say so instead of waiting.
        outcome.result.errorText = QStringLiteral("no camera found within 8 seconds");
    }
    outcome.status = co_await service->catalogStatus();
    co_return outcome;
}

}  // namespace

int cmdPtpDelete(const QStringList& arguments) {
    QString cameraDir;
    QList<corvane::PtpTarget> targets;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--camera-dir")) {
            if (i + 1 >= arguments.size()) {
                std::fputs("usage: corvane-probe ptp-delete [--camera-dir DIR] NAME...\n", stderr);
                return 2;
            }
            cameraDir = arguments[++i];
        } else {
            targets.append(corvane::PtpTarget{arguments[i], QString()});
        }
    }
    if (targets.isEmpty()) {
        std::fputs("usage: corvane-probe ptp-delete [--camera-dir DIR] NAME...\n", stderr);
        return 2;
    }

    channel::BinaryMessenger messenger;
    corvane::host::PtpSession session([cameraDir]() { return corvane::host::createBrowser(cameraDir); });
    QObject owner;
    corvane::host::registerPtpChannel(messenger, session, &owner);
    corvane::PtpDeleteService service(messenger);

    const Outcome outcome = QCoro::waitFor(run(&service, targets));

    QJsonArray deleted;
    QStringList names(outcome.result.deleted.cbegin(), outcome.result.deleted.cend());
    names.sort();
    for (const QString& name : names)
        deleted.append(name);
    const QJsonObject status{
        {QStringLiteral("hasCamera"), outcome.status.hasCamera},
        {QStringLiteral("sessionOpen"), outcome.status.sessionOpen},
        {QStringLiteral("ready"), outcome.status.ready},
        {QStringLiteral("percent"), outcome.status.percent},
        {QStringLiteral("files"), outcome.status.files},
        {QStringLiteral("answered"), outcome.status.answered},
    };
    // Written by hand to keep the keys in this order.
    const auto json = [](const auto& value) {
        return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
    };
    const QString errorText = outcome.result.errorText
                                  ? json(QJsonArray{*outcome.result.errorText}).mid(1).chopped(1)
                                  : QStringLiteral("null");
    const QString line = QStringLiteral("{\"available\":%1,\"status\":%2,\"deleted\":%3,\"errorText\":%4}")
                             .arg(outcome.available ? QStringLiteral("true") : QStringLiteral("false"),
                                  json(status), json(deleted), errorText);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}
