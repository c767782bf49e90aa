// ptp-delete: the delete channel end to end in one process: the host's
// channel handler and camera session (folder cameras with --camera or
// --camera-dir, else real cameras through libgphoto2) on one side of a
// messenger, the App's delete client on the other.
#include "services/ptp_delete_service.h"

#include "host/camera/default_browser.h"
#include "host/ptp_channel.h"
#include "host/ptp_session.h"

#include "channel/binary_messenger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <qcorotask.h>

#include <cstdio>

namespace {

// Parses cameras and delete targets from the command line, then sends one delete request from the
// client service through an in-process messenger to the host's camera session. The coroutine asks
// for the camera first, deletes only if it is there, and reads the catalog status last; its
// outcome travels back in this struct. The command waits for it, sorts the names and prints one
// JSON line with a fixed key order.
struct Outcome {
    bool available = false;
    corvane::PtpCatalogStatus status;
    corvane::PtpDeleteResult result;
};

// The strings and targets are taken by value so that they live in the coroutine's frame across its
// suspensions. The service is a bare pointer and must outlive the task. The status is asked for on
// both paths, so it shows the state after the delete or after the failed search.
QCoro::Task<Outcome> run(corvane::PtpDeleteService* service, QString udid, QList<corvane::PtpTarget> targets) {
    Outcome outcome;
    outcome.available = co_await service->available(udid);
    if (outcome.available) {
        outcome.result = co_await service->deleteFiles(udid, targets);
    } else {
        // Without the phone's camera the host would hold the request until
        // it gives up; say so instead of waiting.
        outcome.result.errorText = QStringLiteral("no camera found within 8 seconds");
    }
    outcome.status = co_await service->catalogStatus(udid);
    co_return outcome;
}

constexpr const char* kUsage =
    "usage: corvane-probe ptp-delete [--camera UDID=DIR]... [--camera-dir DIR] [--udid UDID] "
    "NAME[:MONTH[:SIZE]]...\n"
    "  --camera UDID=DIR  serve DIR as the camera of the phone UDID (repeatable)\n"
    "  --camera-dir DIR   serve DIR as a camera (the one phone, when no --udid is given)\n"
    "  --udid UDID        the phone to delete on (needed with several cameras or real ones)\n"
    "  MONTH is YYYYMM, SIZE in bytes\n";

// The serial of the camera --camera-dir serves.
const QString kCameraDirSerial = QStringLiteral("SIMULATED");

// NAME, NAME:MONTH or NAME:MONTH:SIZE; nullopt when malformed.
std::optional<corvane::PtpTarget> parseTarget(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    // Splitting an empty text still gives one empty part, so parts[0] exists here.
    if (parts.size() > 3 || parts[0].isEmpty())
        return std::nullopt;
    // A size of -1 marks one that was not given; a typed negative size is refused below, so the
    // two cannot be confused.
    corvane::PtpTarget target{parts[0], QString(), -1};
    static const QRegularExpression month(QStringLiteral("^\\d{6}$"));
    if (parts.size() >= 2) {
        // An empty month is allowed, which lets a size be given without one: "A.JPG::1024" gives
        // an empty month and size 1024.
        if (!parts[1].isEmpty() && !month.match(parts[1]).hasMatch())
            return std::nullopt;
        target.month = parts[1];
    }
    if (parts.size() == 3) {
        bool ok = false;
        // An empty size is malformed, unlike an empty month: the conversion of "" fails and clears
        // ok.
        target.size = parts[2].toLongLong(&ok);
        if (!ok || target.size < 0)
            return std::nullopt;
    }
    return target;
}

}  // namespace

int cmdPtpDelete(const QStringList& arguments) {
    QStringList cameras;  // "SERIAL=DIR"
    QString udid;
    QList<corvane::PtpTarget> targets;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool takesValue =
            a == QStringLiteral("--camera-dir") || a == QStringLiteral("--camera") || a == QStringLiteral("--udid");
        // Checked once for the three options that take a value, so each arguments[++i] below stays
        // in range.
        if (takesValue && i + 1 >= arguments.size()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (a == QStringLiteral("--camera-dir")) {
            cameras.append(kCameraDirSerial + QLatin1Char('=') + arguments[++i]);
        } else if (a == QStringLiteral("--camera")) {
            const QString value = arguments[++i];
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            // Refuses a missing "=" (-1), an empty serial (0) and an empty folder: "A=" has eq 1
            // and size 2, so 2 >= 2. A ";" is refused because it separates the cameras in the
            // joined list below.
            if (eq <= 0 || eq + 1 >= value.size() || value.contains(QLatin1Char(';'))) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            cameras.append(value);
        } else if (a == QStringLiteral("--udid")) {
            udid = arguments[++i];
        } else {
            const auto target = parseTarget(a);
            if (!target) {
                std::fprintf(stderr, "corvane-probe ptp-delete: not a target: %s\n%s", qPrintable(a), kUsage);
                return 2;
            }
            targets.append(*target);
        }
    }
    // Without --udid, the one folder camera is the phone.
    if (udid.isEmpty() && cameras.size() == 1)
        udid = cameras.first().section(QLatin1Char('='), 0, 0);
    // Several cameras without --udid also end here, since only a single camera can supply the
    // udid.
    if (targets.isEmpty() || udid.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // These locals are destroyed in reverse order: the service first, then owner and session, and
    // the messenger they were set up with last.
    channel::BinaryMessenger messenger;
    const QString simulated = cameras.join(QLatin1Char(';'));
    // The factory holds its own copy of the camera list, so it does not depend on when the session
    // calls it.
    corvane::host::PtpSession session([simulated]() { return corvane::host::createBrowser(simulated); });
    QObject owner;
    corvane::host::registerPtpChannel(messenger, session, &owner);
    corvane::PtpDeleteService service(messenger);

    const Outcome outcome = QCoro::waitFor(run(&service, udid, targets));

    QJsonArray deleted;
    // Sorted so that the output does not depend on the order in which the result holds the names.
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
        // Takes an object or an array, the two kinds a QJsonDocument can be built from.
        return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
    };
    // A lone string cannot form a document, so it is wrapped in an array and the brackets are cut
    // off: ["x"] becomes "x", with quotes and escapes kept.
    const QString errorText = outcome.result.errorText
                                  ? json(QJsonArray{*outcome.result.errorText}).mid(1).chopped(1)
                                  : QStringLiteral("null");
    QStringList notNames = outcome.result.notDeleted.keys();
    notNames.sort();
    QJsonArray notDeleted;
    for (const QString& name : notNames)
        notDeleted.append(QJsonObject{{QStringLiteral("name"), name},
                                      {QStringLiteral("reason"), outcome.result.notDeleted.value(name)}});
    // The five values go in through a single arg call. With chained calls, a file name containing
    // "%4" would be taken for a placeholder by a later one.
    const QString line =
        QStringLiteral("{\"available\":%1,\"status\":%2,\"deleted\":%3,\"notDeleted\":%4,\"errorText\":%5}")
            .arg(outcome.available ? QStringLiteral("true") : QStringLiteral("false"), json(status), json(deleted),
                 json(notDeleted), errorText);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // 0 even when no camera was found or some files were not deleted; the caller has to read that
    // from the line.
    return 0;
}
