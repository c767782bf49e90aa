// corvane-probe: runs the App's services headless. Each sub-command prints
// one JSON object on one line and exits 0 on success; usage errors exit 2.
#include "core/platform/mount_registry.h"
#include "core/platform/scratch_dir.h"
#include "core/platform/quit_signals.h"
#include "core/utils/format.h"
#include "services/process_runner.h"
#include "db_commands.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

int cmdPtpDelete(const QStringList& arguments);  // ptp_delete_command.cpp
int cmdLibrary(const QStringList& arguments);    // library_command.cpp
int cmdThumbs(const QStringList& arguments);     // thumbs_command.cpp
int cmdTools(const QStringList& arguments);      // tools_commands.cpp
int cmdDevices(const QStringList& arguments);    // tools_commands.cpp
int cmdLs(const QStringList& arguments);         // tools_commands.cpp
int cmdTransfer(const QStringList& arguments);   // transfer_command.cpp
int cmdSession(const QStringList& arguments);    // session_command.cpp
int cmdJournalTransfer(const QStringList& arguments);  // journal_command.cpp

namespace {

void printJson(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs("usage: corvane-probe <command> [options]\ncommands: fmt\n", stderr);
    return 2;
}

// fmt: a few formatting results, to show the wiring.
int cmdFmt(const QStringList&) {
    using corvane::Fmt;
    const auto jalali = Fmt::toJalali(2024, 3, 20);
    printJson({
        {QStringLiteral("number"), Fmt::number(1234567, false)},
        {QStringLiteral("numberFa"), Fmt::number(1234567, true)},
        {QStringLiteral("bytes"), Fmt::bytes(1536, false)},
        {QStringLiteral("percent"), Fmt::percent(0.374, false)},
        {QStringLiteral("eta"), Fmt::eta(std::chrono::seconds(90), false)},
        {QStringLiteral("jalali"), QStringLiteral("%1/%2/%3").arg(jalali[0]).arg(jalali[1]).arg(jalali[2])},
        {QStringLiteral("dateFa"), Fmt::date(Fmt::fromJalali(1403, 1, 1), true)},
    });
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("fmt"), cmdFmt},
        {QStringLiteral("photosdb"), cmdPhotosDb},
        {QStringLiteral("scan"), cmdScan},
        {QStringLiteral("ptp-delete"), cmdPtpDelete},
        {QStringLiteral("library"), cmdLibrary},
        {QStringLiteral("thumbs"), cmdThumbs},
        {QStringLiteral("tools"), cmdTools},
        {QStringLiteral("devices"), cmdDevices},
        {QStringLiteral("ls"), cmdLs},
        {QStringLiteral("transfer"), cmdTransfer},
        {QStringLiteral("session"), cmdSession},
        {QStringLiteral("journal-transfer"), cmdJournalTransfer},
    };
    const auto it = commands.find(command);
    if (it == commands.end())
        return usage();
    // No phone mount outlives the probe: on SIGINT, SIGTERM or SIGHUP the
    // mounts go, then the probe ends by that signal; at a normal end the
    // owners have unmounted them, and what is left goes here. The transfer
    // command answers a signal itself (its engine removes the partial files
    // first, then it returns 128 + the signal) and unmounts below.
    if (command != QLatin1String("transfer")) {
        QObject::connect(corvane::QuitSignals::install(), &corvane::QuitSignals::received, [](int signalNumber) {
            // The tools first: an ifuse still mounting must not mount after.
            corvane::ProcessRunner::endAllChildren();
            corvane::MountRegistry::unmountAllNow();
            corvane::ScratchDir::removeAllNow();
            std::signal(signalNumber, SIG_DFL);
            std::raise(signalNumber);
        });
    }
    const int status = it->second(args);
    corvane::MountRegistry::unmountAllNow();
    return status;
}
