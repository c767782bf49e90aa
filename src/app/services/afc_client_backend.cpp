#include "services/afc_client_backend.h"

#include "services/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// The non-empty pieces between runs of CR and LF, as views into `text`.
QList<QStringView> splitLines(QStringView text) {
    QList<QStringView> lines;
    lines.reserve(text.size() / 48 + 1);  // a guess: listing lines are longer
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            continue;
        if (i > start)
            lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    return lines;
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

// A hand-written scanner (listings of ten thousand lines are common).
class Scanner {
public:
    explicit Scanner(QStringView text) : text_(text) {}
    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    bool spaces() {  // one or more white-space characters
        const qsizetype from = pos_;
        while (!atEnd() && text_[pos_].isSpace())
            ++pos_;
        return pos_ > from;
    }
    bool space() {  // exactly one plain space
        if (peek() != QLatin1Char(' '))
            return false;
        ++pos_;
        return true;
    }
    QStringView token() {  // a run of non-space characters
        const qsizetype from = pos_;
        while (!atEnd() && !text_[pos_].isSpace())
            ++pos_;
        return text_.mid(from, pos_ - from);
    }
    std::optional<qint64> digits(int exactly = 0) {
        const qsizetype from = pos_;
        while (!atEnd() && text_[pos_] >= QLatin1Char('0') && text_[pos_] <= QLatin1Char('9'))
            ++pos_;
        const qsizetype count = pos_ - from;
        if (count == 0 || (exactly && count != exactly) || count > 18)
            return std::nullopt;
        qint64 value = 0;
        for (qsizetype i = from; i < pos_; ++i)
            value = value * 10 + (text_[i].unicode() - '0');
        return value;
    }
    bool literal(char c) {
        if (peek() != QLatin1Char(c))
            return false;
        ++pos_;
        return true;
    }
    QStringView rest() const { return text_.mid(pos_); }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

int monthNumber(QStringView name) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == QLatin1String(months[i]))
            return i + 1;
    return 0;
}

// Converting a local date-time to an instant is costly (a time-zone lookup
// per call), and a listing holds thousands of them: the offset from UTC is
// looked up once per local date and hour and the entries carry that offset.
QDateTime localDateTime(const QDate& date, const QTime& time) {
    thread_local QHash<qint64, int> offsets;
    const qint64 key = date.toJulianDay() * 24 + time.hour();
    auto it = offsets.constFind(key);
    if (it == offsets.constEnd()) {
        if (offsets.size() > 4096)
            offsets.clear();
        it = offsets.insert(key, QDateTime(date, QTime(time.hour(), 30), Qt::LocalTime).offsetFromUtc());
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, *it);
}

std::optional<RealLine> parseRealLine(QStringView line) {
    const auto oneOf = [](QChar c, const char* set) {
        for (; *set; ++set)
            if (c == QLatin1Char(*set))
                return true;
        return false;
    };
    if (line.size() < 10 || !oneOf(line[0], "-dlfbcs"))
        return std::nullopt;
    for (int i = 1; i < 10; ++i)
        if (!oneOf(line[i], "-rwxsStT"))
            return std::nullopt;
    Scanner scan(line.mid(10));
    if (!scan.spaces() || !scan.digits() || !scan.spaces() || scan.token().isEmpty() || !scan.spaces() ||
        scan.token().isEmpty() || !scan.spaces())
        return std::nullopt;
    const auto size = scan.digits();
    if (!size || !scan.space())
        return std::nullopt;
    const auto day = scan.digits(2);
    if (!day || !scan.space())
        return std::nullopt;
    const QStringView monthName = scan.token();
    const int month = monthNumber(monthName);
    if (monthName.size() != 3 || !monthName[0].isUpper() || !scan.space())
        return std::nullopt;
    for (const QChar c : monthName.mid(1))
        if (!c.isLower())
            return std::nullopt;
    const auto year = scan.digits(4);
    if (!year || !scan.space())
        return std::nullopt;
    const auto hour = scan.digits(2);
    if (!hour || !scan.literal(':'))
        return std::nullopt;
    const auto minute = scan.digits(2);
    if (!minute || !scan.literal(':'))
        return std::nullopt;
    const auto second = scan.digits(2);
    if (!second || !scan.space() || scan.atEnd())
        return std::nullopt;

    RealLine real{line[0] == QLatin1Char('d'), *size, {}, scan.rest().toString()};
    const QDate date(static_cast<int>(*year), month, static_cast<int>(*day));
    const QTime time(static_cast<int>(*hour), static_cast<int>(*minute), static_cast<int>(*second));
    if (month > 0 && date.isValid() && time.isValid())
        real.modified = localDateTime(date, time);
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
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace())
        ++start;
    const QStringView text = line.mid(start);
    if (text.startsWith(QLatin1String("total")) && text.size() > 5 && text[5].isSpace())
        return true;
    return text.startsWith(QLatin1String("afc:")) || text.startsWith(QLatin1String("error"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("Usage")) || text.startsWith(QLatin1String("Listing"));
}

bool AfcClientBackend::_safeName(QStringView name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool AfcClientBackend::_hasErrorLine(const QString& output) {
    for (const QStringView line : splitLines(output))
        if (line.trimmed().startsWith(QLatin1String("error"), Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<QList<AfcEntry>> AfcClientBackend::_parseLong(const QString& output, const QString& folder) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QList<QStringView> lines = splitLines(output);
    QList<AfcEntry> entries;
    entries.reserve(lines.size());
    bool sawListingLine = false;
    for (const QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || _skipLine(line))
            continue;

        AfcEntry entry;
        if (auto real = parseRealLine(raw)) {
            entry.name = std::move(real->name);
            entry.isDir = real->isDir;
            entry.size = real->size;
            entry.modified = std::move(real->modified);
        } else {
            const QStringList fields = line.toString().split(whitespace, Qt::SkipEmptyParts);
            if (fields.size() < 2)
                return std::nullopt;
            entry.name = fields.last();
            parseGeneralLine(fields, entry);
        }
        sawListingLine = true;
        if (!_safeName(entry.name))
            continue;
        entry.path.reserve(prefix.size() + entry.name.size());
        entry.path.append(prefix).append(entry.name);
        entries.append(std::move(entry));
    }
    if (!entries.isEmpty() || sawListingLine || QStringView(output).trimmed().isEmpty())
        return entries;
    return std::nullopt;
}

QList<AfcEntry> AfcClientBackend::_parseShort(const QString& output, const QString& folder) {
    static const QRegularExpression cameraFolder(QStringLiteral("^\\d{3}[A-Z]{5}$"));
    QList<AfcEntry> entries;
    for (const QStringView raw : splitLines(output)) {
        const QString name = raw.trimmed().toString();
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
