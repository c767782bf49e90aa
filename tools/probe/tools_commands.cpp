// corvane-probe tools [--bin-dir D]
//   {"tools":{"idevice_id":{"path":…,"source":"custom|bundled|system|missing"},…},"appleDriver":"…"}
// corvane-probe devices --bin-dir D
//   {"udids":[…]}
// corvane-probe ls --bin-dir D --udid U PATH
//   {"entries":[{"name":…,"isDir":…,"size":…,"modified":…},…]}
// Failures print {"error":…} and exit 1; usage errors exit 2.
#include "services/afc_backend.h"
#include "services/binary_locator.h"
#include "services/device_service.h"
#include "services/process_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

using namespace corvane;

// Prints one compact line and flushes it at once, so a reader on a pipe gets the whole object.
// QJsonObject keeps its keys sorted, so "appleDriver" comes out before "tools" whatever the order
// of insertion.
void printJson(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usageError(const char* text) {
    std::fprintf(stderr, "usage: corvane-probe %s\n", text);
    return 2;
}

// The value after `name`, removed from the arguments together with it.
std::optional<QString> takeOption(QStringList& arguments, const QString& name) {
    // Only the first occurrence counts. A name with nothing after it stays in the list, so the
    // caller's check of the leftovers turns it into a usage error: for tools, ["--bin-dir"] yields
    // nullopt and leaves one argument, which exits with 2.
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    const QString value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

// The two tool exceptions carry their own text(), so they are tried before the general what().
QString errorText(const std::exception& error) {
    if (const auto* failed = dynamic_cast<const ToolFailedException*>(&error))
        return failed->text();
    if (const auto* missing = dynamic_cast<const ToolNotFoundException*>(&error))
        return missing->text();
    return QString::fromUtf8(error.what());
}

// Runs a task on the event loop and hands back its result or its error text.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, QString* error, QEventLoop* loop) {
    // Nothing derived from std::exception leaves this coroutine: the waiting caller learns of a
    // failure only through the error text. The pointers must stay valid until the task ends, which
    // await() ensures by blocking.
    try {
        value->emplace(co_await task);
    } catch (const std::exception& e) {
        *error = errorText(e);
    }
    loop->quit();
}

// Lets the plain command functions wait for a coroutine. The error must come in empty, since
// leftover text would be taken for a finished task and the loop would not run.
template <typename T>
std::optional<T> await(QCoro::Task<T> task, QString* error) {
    std::optional<T> value;
    QEventLoop loop;
    auto driver = capture<T>(std::move(task), &value, error, &loop);
    // The task starts running as soon as it is called and may have ended before this line. Its
    // quit() then came before exec() and had no effect, so entering the loop would wait forever.
    if (!value && error->isEmpty())
        loop.exec();
    return value;
}

int fail(const QString& message) {
    printJson({{QStringLiteral("error"), message}});
    return 1;
}

// Backend and path are taken by value, so the coroutine owns them across its suspensions. The
// entries are kept until the backend is closed.
QCoro::Task<QList<AfcEntry>> listFolder(std::unique_ptr<AfcBackend> backend, QString path) {
    co_await backend->open();
    QList<AfcEntry> entries = co_await backend->list(path);
    co_await backend->close();
    co_return entries;
}

}  // namespace

int cmdTools(const QStringList& arguments) {
    QStringList rest = arguments;
    const QString binDir = takeOption(rest, QStringLiteral("--bin-dir")).value_or(QString());
    if (!rest.isEmpty())
        return usageError("tools [--bin-dir D]");
    BinaryLocator locator(binDir);
    ProcessRunner runner(&locator);
    QJsonObject tools;
    for (const auto& [name, info] : locator.findAll()) {
        // A tool that was not found is still listed, with a null path.
        tools.insert(name, QJsonObject{
                               {QStringLiteral("path"), info.found() ? QJsonValue(info.path) : QJsonValue()},
                               {QStringLiteral("source"), binarySourceName(info.source)},
                           });
    }
    printJson({{QStringLiteral("tools"), tools},
               {QStringLiteral("appleDriver"), appleDriverName(DeviceService(&runner).appleDriverState())}});
    return 0;
}

int cmdDevices(const QStringList& arguments) {
    QStringList rest = arguments;
    const auto binDir = takeOption(rest, QStringLiteral("--bin-dir"));
    if (!binDir || !rest.isEmpty())
        return usageError("devices --bin-dir D");
    // Locator, runner and service each get a pointer to the one before, so this order destroys the
    // users first.
    BinaryLocator locator(*binDir);
    ProcessRunner runner(&locator);
    DeviceService service(&runner);
    QString error;
    const auto udids = await(service.listDevices(), &error);
    // No value means failure; an empty list is a success and prints an empty array.
    if (!udids)
        return fail(error);
    printJson({{QStringLiteral("udids"), QJsonArray::fromStringList(*udids)}});
    return 0;
}

int cmdLs(const QStringList& arguments) {
    QStringList rest = arguments;
    const auto binDir = takeOption(rest, QStringLiteral("--bin-dir"));
    const auto udid = takeOption(rest, QStringLiteral("--udid"));
    // Exactly one argument must remain, the folder's path.
    if (!binDir || !udid || rest.size() != 1)
        return usageError("ls --bin-dir D --udid U PATH");
    BinaryLocator locator(*binDir);
    ProcessRunner runner(&locator);
    auto backend = AfcBackend::create(&runner, *udid);
    if (!backend)
        return fail(QStringLiteral("afc_none"));
    QString error;
    const auto entries = await(listFolder(std::move(backend), rest.first()), &error);
    if (!entries)
        return fail(error);
    QJsonArray list;
    for (const AfcEntry& entry : *entries) {
        // An invalid modification time becomes null instead of an empty string.
        list.append(QJsonObject{
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("isDir"), entry.isDir},
            {QStringLiteral("size"), entry.size},
            {QStringLiteral("modified"),
             entry.modified.isValid() ? QJsonValue(entry.modified.toString(Qt::ISODate)) : QJsonValue()},
        });
    }
    printJson({{QStringLiteral("entries"), list}});
    return 0;
}
