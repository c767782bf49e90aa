#include "services/afc_client_backend.h"

#include "services/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace corvane {

namespace {

const QString kTool = QStringLiteral("afcclient");

// Runs one afcclient command inside the runner's afcSlots.
QCoro::Task<ProcessOutput> runAfc(ProcessRunner* runner, QStringList arguments, std::chrono::milliseconds timeout,
                                  bool throwOnError, ProcessCallback onProcess = {}) {
    auto job = [runner, arguments, timeout, throwOnError, onProcess]() {
        return runner->run(kTool, arguments, timeout, throwOnError, onProcess);
    };
    co_return co_await runner->afcSlots().run(job);
}

QStringList splitLines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

QString childPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A non-negative whole number that fits in 64 bits.
std::optional<qint64> wholeNumber(QStringView field) {
    if (field.isEmpty())
        return std::nullopt;
    for (const QChar c : field)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QDateTime parseIsoLocal(const QString& text) {
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODate);
    if (!value.isValid())
        return {};
    return value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
}

// The layout afcclient itself prints for "ls -l":
//   -rw-r--r--    1 mobile mobile    2345678 05 Mar 2024 14:03:22 IMG 0001.HEIC
// type and mode, link count, owner, group, size, "DD Mon YYYY HH:MM:SS" in
// local time, one space, then the name verbatim to the end of the line
// (names may hold spaces).
struct RealLine {
    bool isDir;
    qint64 size;
    QDateTime modified;
    QString name;
};

std::optional<RealLine> parseRealLine(const QString& line) {
    static const QRegularExpression layout(QStringLiteral(
        "^([-dlfbcs])[-rwxsStT]{9}\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+) "
        "(\\d{2}) ([A-Z][a-z]{2}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) (.+)$"));
    const auto match = layout.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const auto size = wholeNumber(match.capturedView(2));
    if (!size)
        return std::nullopt;
    static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    RealLine real{match.capturedView(1) == QLatin1String("d"), *size, {}, match.captured(9)};
    const int month = months.indexOf(match.captured(4)) + 1;
    const QDate date(match.capturedView(5).toInt(), month, match.capturedView(3).toInt());
    const QTime time(match.capturedView(6).toInt(), match.capturedView(7).toInt(), match.capturedView(8).toInt());
    if (month > 0 && date.isValid() && time.isValid())
        real.modified = QDateTime(date, time, Qt::LocalTime);
    return real;
}

// The general rules for any other "ls -l" style: the name is the last field.
void parseGeneralLine(const QStringList& fields, AfcEntry& entry) {
    static const QRegularExpression datePattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    static const QRegularExpression timePattern(QStringLiteral("^\\d{2}:\\d{2}"));
    const qsizetype n = fields.size();
    const QString& mode = fields.first();
    entry.isDir = mode.startsWith(QLatin1Char('d')) || mode == QLatin1String("S_IFDIR") ||
                  mode.contains(QLatin1String("DIR"), Qt::CaseInsensitive);

    qsizetype dateIndex = -1;
    for (qsizetype i = 1; i <= n - 2; ++i) {
        if (datePattern.match(fields[i]).hasMatch()) {
            dateIndex = i;
            break;
        }
    }
    if (dateIndex >= 0) {
        QString text = fields[dateIndex];
        if (dateIndex + 1 < n - 1 && timePattern.match(fields[dateIndex + 1]).hasMatch())
            text += QLatin1Char('T') + fields[dateIndex + 1];
        entry.modified = parseIsoLocal(text);
    }

    qint64 size = -1;  // none yet
    if (dateIndex >= 0) {
        for (qsizetype i = 1; i < dateIndex; ++i)
            if (const auto value = wholeNumber(fields[i]))
                size = *value;
    } else {
        for (qsizetype i = 1; i <= n - 2; ++i)
            if (const auto value = wholeNumber(fields[i]))
                size = std::max(size, *value);
    }
    if (size <= 0) {
        size = -1;
        for (qsizetype i = 1; i <= n - 2; ++i) {
            if (dateIndex >= 0 && (i == dateIndex || i == dateIndex + 1))
                continue;
            if (const auto value = wholeNumber(fields[i]))
                size = std::max(size, *value);
        }
    }
    entry.size = std::max<qint64>(size, 0);
}

}  // namespace

AfcClientBackend::AfcClientBackend(ProcessRunner* runner, QString udid) : runner_(runner), udid_(std::move(udid)) {}

QStringList AfcClientBackend::command(std::initializer_list<QString> words) const {
    QStringList arguments = {QStringLiteral("-u"), udid_, QStringLiteral("--")};
    for (const QString& word : words)
        arguments << word;
    return arguments;
}

QString AfcClientBackend::_norm(const QString& path) {
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!normal.startsWith(QLatin1Char('/')))
        normal.prepend(QLatin1Char('/'));
    return normal;
}

bool AfcClientBackend::_skipLine(QStringView line) {
    static const QRegularExpression pattern(QStringLiteral("^(total\\s|afc:|(?i:error)|Usage|Listing)"));
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace())
        ++start;
    return pattern.match(line.mid(start).toString()).hasMatch();
}

bool AfcClientBackend::_safeName(QStringView name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool AfcClientBackend::_hasErrorLine(const QString& output) {
    for (const QString& line : splitLines(output))
        if (line.trimmed().startsWith(QLatin1String("error"), Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<QList<AfcEntry>> AfcClientBackend::_parseLong(const QString& output, const QString& folder) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QList<AfcEntry> entries;
    bool sawListingLine = false;
    for (const QString& raw : splitLines(output)) {
        QString line = raw;
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line.trimmed().isEmpty() || _skipLine(line))
            continue;
        const QStringList fields = line.trimmed().split(whitespace, Qt::SkipEmptyParts);
        if (fields.size() < 2)
            return std::nullopt;
        sawListingLine = true;

        AfcEntry entry;
        if (const auto real = parseRealLine(raw)) {
            entry.name = real->name;
            entry.isDir = real->isDir;
            entry.size = real->size;
            entry.modified = real->modified;
        } else {
            entry.name = fields.last();
            parseGeneralLine(fields, entry);
        }
        if (!_safeName(entry.name))
            continue;
        entry.path = childPath(folder, entry.name);
        entries.append(entry);
    }
    if (!entries.isEmpty() || sawListingLine || output.trimmed().isEmpty())
        return entries;
    return std::nullopt;
}

QList<AfcEntry> AfcClientBackend::_parseShort(const QString& output, const QString& folder) {
    static const QRegularExpression cameraFolder(QStringLiteral("^\\d{3}[A-Z]{5}$"));
    QList<AfcEntry> entries;
    for (const QString& raw : splitLines(output)) {
        const QString name = raw.trimmed();
        if (name.isEmpty() || _skipLine(name) || !_safeName(name))
            continue;
        const QString upper = name.toUpper();
        AfcEntry entry;
        entry.name = name;
        entry.path = childPath(folder, name);
        entry.isDir = cameraFolder.match(upper).hasMatch() || upper == QLatin1String("DCIM") ||
                      upper == QLatin1String("PHOTODATA");
        entries.append(entry);
    }
    return entries;
}

QCoro::Task<> AfcClientBackend::open() {
    const QStringList arguments = command({QStringLiteral("devinfo")});
    co_await runAfc(runner_, arguments, kOpenLimit, true);
}

QCoro::Task<> AfcClientBackend::close() { co_return; }

QCoro::Task<QList<AfcEntry>> AfcClientBackend::list(QString folder) {
    QPointer<AfcClientBackend> self(this);
    ProcessRunner* runner = runner_;
    folder = _norm(folder);
    if (detailed_ != Detailed::no) {
        const QStringList arguments = command({QStringLiteral("ls"), QStringLiteral("-l"), folder});
        const ProcessOutput output = co_await runAfc(runner, arguments, kListLimit, false);
        std::optional<QList<AfcEntry>> entries;
        if (output.exitCode == 0)
            entries = _parseLong(output.stdOut, folder);
        if (self)
            self->detailed_ = entries ? Detailed::yes : Detailed::no;
        if (entries)
            co_return *entries;
        if (!self)
            co_return {};
    }
    const QStringList arguments = command({QStringLiteral("ls"), folder});
    const ProcessOutput output = co_await runAfc(runner, arguments, kListLimit, true);
    co_return _parseShort(output.stdOut, folder);
}

QCoro::Task<bool> AfcClientBackend::exists(QString path) {
    const QStringList arguments = command({QStringLiteral("info"), _norm(path)});
    const ProcessOutput output = co_await runAfc(runner_, arguments, kInfoLimit, false);
    co_return output.exitCode == 0 && !output.combined().toLower().contains(QLatin1String("error"));
}

QCoro::Task<bool> AfcClientBackend::get(QString remote, QString local, const void* owner) {
    QPointer<AfcClientBackend> self(this);
    QDir().mkpath(QFileInfo(local).absolutePath());
    // afcclient refuses to overwrite an existing file; a leftover from an
    // earlier, interrupted copy would make every retry fail.
    QFile::remove(local);

    QProcess* started = nullptr;
    ProcessCallback track = [self, owner, &started](QProcess* process) {
        started = process;
        if (self)
            self->active_[process] = owner;
    };
    const QStringList arguments = command({QStringLiteral("get"), _norm(remote), local});
    ProcessOutput output;
    try {
        output = co_await runAfc(runner_, arguments, kGetLimit, false, track);
    } catch (...) {
        if (self && started)
            self->active_.erase(started);
        QFile::remove(local);
        throw;
    }
    if (self && started)
        self->active_.erase(started);

    const QFileInfo file(local);
    if (output.exitCode == 0 && !_hasErrorLine(output.combined()) && file.isFile() && file.size() >= 1)
        co_return true;
    QFile::remove(local);
    co_return false;
}

QCoro::Task<bool> AfcClientBackend::remove(QString path) {
    QPointer<AfcClientBackend> self(this);
    path = _norm(path);
    const QStringList arguments = command({QStringLiteral("rm"), path});
    const ProcessOutput output = co_await runAfc(runner_, arguments, kRemoveLimit, false);
    if (output.exitCode == 0 && !output.combined().toLower().contains(QLatin1String("error")))
        co_return true;
    if (!self)
        co_return false;
    co_return !(co_await self->exists(path));
}

void AfcClientBackend::abortActive(const void* owner) {
    for (auto it = active_.begin(); it != active_.end();) {
        if (it->second != owner) {
            ++it;
            continue;
        }
        if (it->first->state() != QProcess::NotRunning)
            it->first->kill();
        it = active_.erase(it);
    }
}

}  // namespace corvane
