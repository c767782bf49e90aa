/*
 * Runs idevice_id, ideviceinfo and idevicepair through a ProcessRunner and turns their text into
 * identifiers, properties and pairing states. Each query is a coroutine that awaits the runner
 * under a time limit; apart from the raw debug listing, the output then goes through the static
 * parsers, which use no member state. info() chains three queries and checks the shared alive_
 * flag between them, because the service may be destroyed while one is pending.
 */
#include "services/device_service.h"

#include "services/process_runner.h"

#include <QRegularExpression>

namespace corvane {

namespace {

const QString kIdeviceInfo = QStringLiteral("ideviceinfo");

// An absent key and a value that is not a whole number both give none, so a real 0 stays distinct
// from unknown.
std::optional<qint64> wholeNumber(const QMap<QString, QString>& values, const QString& key) {
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    bool ok = false;
    const qint64 value = it->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A domain query that may fail in any way: its keys, or none.
QCoro::Task<QMap<QString, QString>> queryDomain(ProcessRunner* runner, QString udid, QString domain) {
    const QStringList arguments = {QStringLiteral("-u"), udid, QStringLiteral("-q"), domain};
    try {
        const ProcessOutput output = co_await runner->run(kIdeviceInfo, arguments, DeviceService::kDomainLimit);
        co_return DeviceService::_parseKv(output.stdOut);
    } catch (const std::exception&) {
        // An empty map makes the later wholeNumber() lookups give none, so a failed domain does
        // not cost info() the values it already has.
        co_return {};
    }
}

}  // namespace

DeviceService::DeviceService(ProcessRunner* runner, AppleDriverProbe driverProbe)
    : runner_(runner), driverProbe_(std::move(driverProbe)) {}

QMap<QString, QString> DeviceService::_parseKv(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    QMap<QString, QString> values;
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts)) {
        // Only the first colon separates, so a value keeps its own: "Time: 10:30" gives "10:30"
        // under "Time".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString key = line.left(colon).trimmed();
        // The key is already trimmed, so indentation does not disqualify a line; only a space
        // inside the key does.
        if (key.isEmpty() || key.contains(QLatin1Char(' ')))
            continue;
        // A repeated key keeps its last value.
        values.insert(key, line.mid(colon + 1).trimmed());
    }
    return values;
}

// The first matching phrase decides, so the order of the checks is part of the result.
PairState DeviceService::_classify(const QString& combined, int exitCode) {
    const QString text = combined.toLower();
    const auto has = [&text](const char* phrase) { return text.contains(QLatin1String(phrase)); };
    // "success" counts only with exit code 0; with any other code the text goes on to the phrases
    // below.
    if (exitCode == 0 && has("success"))
        return PairState::paired;
    // idevicepair reports a refusal as "... the user denied the trust dialog.":
    // the refusal is checked before the phrases of a pending trust dialog.
    if (has("denied"))
        return PairState::denied;
    if (has("trust dialog") || has("pairing dialog") || has("response pending"))
        return PairState::trustRequired;
    if (has("password protected") || has("passcode") || has("locked"))
        return PairState::locked;
    // These phrases win over the exit code: "not paired" gives notPaired even when the tool exits
    // with 0.
    if (has("not paired") || has("invalid hostid") || has("no device found"))
        return PairState::notPaired;
    return exitCode == 0 ? PairState::paired : PairState::error;
}

QStringList DeviceService::_parseDeviceIds(const ProcessOutput& output) {
    // A failed run that still printed something is parsed, so identifiers listed before the
    // failure are kept.
    if (output.exitCode != 0 && output.stdOut.trimmed().isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    // Anchored at both ends, so a message line among the identifiers is dropped as a whole.
    static const QRegularExpression udid(QStringLiteral("^[0-9a-fA-F-]{25,40}$"));
    QStringList ids;
    for (const QString& piece : output.stdOut.split(breaks, Qt::SkipEmptyParts)) {
        const QString id = piece.trimmed();
        if (udid.match(id).hasMatch())
            ids << id;
    }
    return ids;
}

QCoro::Task<QStringList> DeviceService::listDevices() {
    const QStringList arguments = {QStringLiteral("-l")};
    const ProcessOutput output = co_await runner_->run(QStringLiteral("idevice_id"), arguments, kListLimit);
    co_return _parseDeviceIds(output);
}

QCoro::Task<ProcessOutput> DeviceService::debugListDevices() {
    const QStringList arguments = {QStringLiteral("-d"), QStringLiteral("-l")};
    co_return co_await runner_->run(QStringLiteral("idevice_id"), arguments, kDebugListLimit);
}

QCoro::Task<DeviceInfo> DeviceService::info(QString udid) {
    // Copied before the first await: this may be gone when the coroutine resumes, and runner_ and
    // alive_ with it. The shared pointer keeps the flag readable after the destructor has set it
    // to false.
    ProcessRunner* runner = runner_;
    const std::shared_ptr<bool> alive = alive_;
    const QStringList arguments = {QStringLiteral("-u"), udid};
    const ProcessOutput basic = co_await runner->run(kIdeviceInfo, arguments, kInfoLimit, true);
    const QMap<QString, QString> values = _parseKv(basic.stdOut);

    DeviceInfo info;
    info.deviceName = values.value(QStringLiteral("DeviceName"));
    info.productType = values.value(QStringLiteral("ProductType"));
    info.productVersion = values.value(QStringLiteral("ProductVersion"));
    // Once the flag is false the runner must not be used again; the caller gets what was read so
    // far.
    if (!*alive)
        co_return info;

    const QMap<QString, QString> disk = co_await queryDomain(runner, udid, QStringLiteral("com.apple.disk_usage"));
    if (!*alive)
        co_return info;
    info.totalDiskCapacity = wholeNumber(disk, QStringLiteral("TotalDiskCapacity"));
    info.totalDataAvailable = wholeNumber(disk, QStringLiteral("TotalDataAvailable"));
    // The second key is read only when the first is absent or not a number; a reported 0 is kept.
    if (!info.totalDataAvailable)
        info.totalDataAvailable = wholeNumber(disk, QStringLiteral("AmountDataAvailable"));

    const QMap<QString, QString> battery =
        co_await queryDomain(runner, udid, QStringLiteral("com.apple.mobile.battery"));
    // No flag check is needed after this last query, as only locals are used from here on.
    if (const auto level = wholeNumber(battery, QStringLiteral("BatteryCurrentCapacity")))
        info.batteryLevel = static_cast<int>(*level);
    co_return info;
}

QCoro::Task<PairResult> DeviceService::pairStatus(QString udid) {
    const QStringList arguments = {QStringLiteral("-u"), udid, QStringLiteral("validate")};
    const ProcessOutput output = co_await runner_->run(QStringLiteral("idevicepair"), arguments, kValidateLimit);
    // Classification and message both use the combined output, so a phrase is found whichever
    // stream the tool wrote it to.
    co_return PairResult{_classify(output.combined(), output.exitCode), output.combined()};
}

QCoro::Task<PairResult> DeviceService::pair(QString udid) {
    const QStringList arguments = {QStringLiteral("-u"), udid, QStringLiteral("pair")};
    const ProcessOutput output = co_await runner_->run(QStringLiteral("idevicepair"), arguments, kPairLimit);
    co_return PairResult{_classify(output.combined(), output.exitCode), output.combined()};
}

QCoro::Task<std::optional<bool>> DeviceService::backupWillEncrypt(QString udid) {
    const QStringList arguments = {QStringLiteral("-u"), udid, QStringLiteral("-q"),
                                   QStringLiteral("com.apple.mobile.backup"), QStringLiteral("-k"),
                                   QStringLiteral("WillEncrypt")};
    ProcessOutput output;
    try {
        output = co_await runner_->run(kIdeviceInfo, arguments, kDomainLimit);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const auto answer = [](const QString& text) -> std::optional<bool> {
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
        return std::nullopt;
    };
    // Tests whether there is an answer, not what it is: a bare "false" is returned here too.
    if (const auto bare = answer(output.stdOut.trimmed().toLower()))
        co_return bare;
    // Otherwise the output may be a "WillEncrypt: true" line. Without that key the lookup gives an
    // empty string, which answer() turns into none.
    co_return answer(_parseKv(output.stdOut).value(QStringLiteral("WillEncrypt")).toLower());
}

}  // namespace corvane
