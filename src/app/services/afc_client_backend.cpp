#include "services/afc_client_backend.h"

#include "core/async/clock.h"
#include "core/utils/local_time_offsets.h"
#include "services/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <memory>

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

// Copies UTF-16 code units eight bytes at a time. Names are short, and a
// library call per string costs more than the copy itself.
void copyUnits(QStringView from, char16_t* to) {
    const char16_t* source = from.utf16();
    const qsizetype n = from.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 chunk;
        std::memcpy(&chunk, source + i, sizeof chunk);
        std::memcpy(to + i, &chunk, sizeof chunk);
    }
    for (; i < n; ++i)
        to[i] = source[i];
}

// A new string holding `first` followed by `second`.
QString joined(QStringView first, QStringView second = {}) {
    QString text(first.size() + second.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    copyUnits(first, out);
    copyUnits(second, out + first.size());
    return text;
}

// The first line of the output that begins with "error" in any letter case.
std::optional<QString> firstErrorLine(const QString& output) {
    for (const QStringView line : splitLines(output)) {
        const QStringView text = line.trimmed();
        if (text.startsWith(QLatin1String("error"), Qt::CaseInsensitive))
            return text.toString();
    }
    return std::nullopt;
}

// An error line for AFC's "object not found" (status 8), which ends with
// the status in brackets.
bool objectNotFound(const QString& line) { return line.trimmed().endsWith(QLatin1String("(8)")); }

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
    QStringView name;
    bool safeName;  // as _safeName tells
};

bool isTypeChar(char16_t c) {
    switch (c) {
    case u'-': case u'd': case u'l': case u'f': case u'b': case u'c': case u's':
        return true;
    default:
        return false;
    }
}

bool isModeChar(char16_t c) {
    switch (c) {
    case u'-': case u'r': case u'w': case u'x': case u's': case u'S': case u't': case u'T':
        return true;
    default:
        return false;
    }
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A hand-written reader of one line, working straight on the whole output: a
// carriage return or line feed ends the line (listings of ten thousand lines
// are common, so nothing is split or copied before it is needed).
class Scanner {
public:
    Scanner(const char16_t* at, const char16_t* end) : pos_(at), end_(end) {}
    bool atEnd() const { return pos_ == end_ || *pos_ == u'\n' || *pos_ == u'\r'; }
    bool next(bool (*accepts)(char16_t)) {  // one character that `accepts` takes
        if (atEnd() || !accepts(*pos_))
            return false;
        ++pos_;
        return true;
    }
    bool spaces() {  // one or more white-space characters
        const char16_t* from = pos_;
        while (!atEnd() && QChar::isSpace(*pos_))
            ++pos_;
        return pos_ > from;
    }
    bool token() {  // a run of one or more non-space characters
        const char16_t* from = pos_;
        while (!atEnd() && !QChar::isSpace(*pos_))
            ++pos_;
        return pos_ > from;
    }
    // A run of 1 to 18 digits. (The readers of numbers are inlined by force:
    // a call per field costs more than reading it.)
    Q_ALWAYS_INLINE std::optional<qint64> digits() {
        const char16_t* from = pos_;
        qint64 value = 0;
        while (pos_ != end_ && isDigit(*pos_) && pos_ - from < 18)
            value = value * 10 + (*pos_++ - u'0');
        if (pos_ == from || (pos_ != end_ && isDigit(*pos_)))
            return std::nullopt;
        return value;
    }
    // Exactly `count` digits, not followed by another one; -1 otherwise.
    Q_ALWAYS_INLINE int digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i, ++pos_) {
            if (pos_ == end_ || !isDigit(*pos_))
                return -1;
            value = value * 10 + (*pos_ - u'0');
        }
        return pos_ != end_ && isDigit(*pos_) ? -1 : value;
    }
    bool literal(char c) {  // one given character ("' '" is a plain space)
        if (pos_ == end_ || *pos_ != char16_t(c))
            return false;
        ++pos_;
        return true;
    }
    // A month as afcclient writes it ("Jan" ... "Dec"): 1 to 12, 0 for three
    // other letters (an upper-case one, then two lower-case ones); none
    // when the field is not three such letters.
    std::optional<int> month() {
        const char16_t* from = pos_;
        if (!token() || pos_ - from != 3 || !QChar::isUpper(from[0]) || !QChar::isLower(from[1]) ||
            !QChar::isLower(from[2]))
            return std::nullopt;
        static const char names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
        for (int i = 0; i < 12; ++i)
            if (from[0] == char16_t(names[3 * i]) && from[1] == char16_t(names[3 * i + 1]) &&
                from[2] == char16_t(names[3 * i + 2]))
                return i + 1;
        return 0;
    }
    // The rest of the line; `plain` tells that it holds no "/" and no NUL.
    QStringView restOfLine(bool& plain) {
        const char16_t* from = pos_;
        plain = true;
        for (; !atEnd(); ++pos_)
            if (*pos_ == u'/' || *pos_ == 0)
                plain = false;
        return QStringView(from, pos_);
    }
    const char16_t* position() const { return pos_; }

private:
    const char16_t* pos_;
    const char16_t* end_;
};

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A day of the Gregorian calendar as QDate accepts it (there is no year 0).
bool validDate(int year, int month, int day) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    return day <= lengths[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// Days from 1970-01-01 to a date of the (proleptic) Gregorian calendar.
qint64 daysSinceEpoch(int year, int month, int day) {
    const qint64 y = year - (month <= 2 ? 1 : 0);
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The earliest instant whose local wall-clock time is `local` (seconds from
// 1970-01-01 00:00:00 local time), as its offset from UTC: a time that a
// clock change repeated is read as its first occurrence; one that a change
// skipped gets the offset from before the change.
int earliestOffset(qint64 local) {
    const int before = QDateTime::fromSecsSinceEpoch(local - 2 * 86400).offsetFromUtc();
    const int after = QDateTime::fromSecsSinceEpoch(local + 2 * 86400).offsetFromUtc();
    std::optional<int> best;
    for (const int offset : {before, after}) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(local - offset);
        if (at.offsetFromUtc() == offset && (!best || offset > *best))
            best = offset;  // a larger offset is an earlier instant
    }
    return best.value_or(before);
}

// The instant of a local wall-clock time, carrying the local offset from UTC
// (same date() and time() as a local QDateTime, and no time-zone lookup per
// entry). A time that a clock change repeated gets the earlier of its two
// instants; one that it skipped (afcclient never prints such a time) the
// offset from before the change, so that it still reads as listed.
QDateTime localDateTime(LocalTimeOffsets& offsets, int year, int month, int day, int hour, int minute,
                        int second) {
    const qint64 local = daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    std::optional<int> offset = offsets.offsetFor(local);
    if (!offset)
        offset = earliestOffset(local);
    const qint64 msecs = (local - *offset) * 1000;
    if (*offset == 0)
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, *offset);
}

// Reads one line in afcclient's own layout starting at `at`; on success
// `at` moves to the end of that line.
std::optional<RealLine> parseRealLine(const char16_t*& at, const char16_t* end, LocalTimeOffsets& offsets) {
    Scanner scan(at, end);
    const bool isDir = *at == u'd';
    if (!scan.next(isTypeChar))
        return std::nullopt;
    for (int i = 1; i < 10; ++i)
        if (!scan.next(isModeChar))
            return std::nullopt;
    if (!scan.spaces() || !scan.digits() || !scan.spaces() || !scan.token() || !scan.spaces() || !scan.token() ||
        !scan.spaces())
        return std::nullopt;
    const auto size = scan.digits();
    if (!size || !scan.literal(' '))
        return std::nullopt;
    const int day = scan.digits(2);
    if (day < 0 || !scan.literal(' '))
        return std::nullopt;
    const auto month = scan.month();
    if (!month || !scan.literal(' '))
        return std::nullopt;
    const int year = scan.digits(4);
    if (year < 0 || !scan.literal(' '))
        return std::nullopt;
    const int hour = scan.digits(2);
    if (hour < 0 || !scan.literal(':'))
        return std::nullopt;
    const int minute = scan.digits(2);
    if (minute < 0 || !scan.literal(':'))
        return std::nullopt;
    const int second = scan.digits(2);
    if (second < 0 || !scan.literal(' ') || scan.atEnd())
        return std::nullopt;

    bool plain = false;
    const QStringView name = scan.restOfLine(plain);
    at = scan.position();
    RealLine real{isDir, *size, {}, name, plain && name != u"." && name != u".."};
    if (validDate(year, *month, day) && hour < 24 && minute < 60 && second < 60)
        real.modified = localDateTime(offsets, year, *month, day, hour, minute, second);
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

bool AfcClientBackend::_hasErrorLine(const QString& output) { return firstErrorLine(output).has_value(); }

std::optional<qint64> AfcClientBackend::_parseInfoSize(const QString& output) {
    if (_hasErrorLine(output))
        return std::nullopt;
    static const QRegularExpression sizeField(QStringLiteral("\"?st_size\"?\\s*:\\s*(\\d{1,18})\\b"));
    const QRegularExpressionMatch match = sizeField.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

std::optional<QList<AfcEntry>> AfcClientBackend::_parseLong(const QString& output, const QString& folder) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    LocalTimeOffsets offsets;
    QList<AfcEntry> entries;
    entries.reserve(output.size() / 48 + 1);  // a guess: listing lines are longer
    bool sawListingLine = false;

    const auto addEntry = [&](QStringView name) -> AfcEntry& {
        AfcEntry& entry = entries.emplaceBack();
        entry.name = joined(name);
        entry.path = joined(prefix, name);
        return entry;
    };
    // Lines are the non-empty pieces between line feeds and carriage returns.
    const QStringView text(output);
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
    while (at != end) {
        if (*at == u'\n' || *at == u'\r') {
            ++at;
            continue;
        }
        if (auto real = parseRealLine(at, end, offsets)) {
            sawListingLine = true;
            if (real->safeName) {
                AfcEntry& entry = addEntry(real->name);
                entry.isDir = real->isDir;
                entry.size = real->size;
                entry.modified = std::move(real->modified);
            }
            continue;
        }
        // Any other layout: the name is the last field.
        const char16_t* lineEnd = at;
        while (lineEnd != end && *lineEnd != u'\n' && *lineEnd != u'\r')
            ++lineEnd;
        const QStringView line = QStringView(at, lineEnd).trimmed();
        at = lineEnd;
        if (line.isEmpty() || _skipLine(line))
            continue;
        const QStringList fields = line.toString().split(whitespace, Qt::SkipEmptyParts);
        if (fields.size() < 2)
            return std::nullopt;
        sawListingLine = true;
        if (_safeName(fields.last()))
            parseGeneralLine(fields, addEntry(fields.last()));
    }
    if (!entries.isEmpty() || sawListingLine || text.trimmed().isEmpty())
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
        const ProcessOutput output = co_await runAfc(runner, arguments, kListLimit, true);
        const std::optional<QString> error = firstErrorLine(output.stdOut);
        // A tool without the detailed form takes "-l" for the folder's name,
        // or prints bare names; only then do plain listings take over.
        const bool unsupported = error ? error->contains(QLatin1String("'-l'")) : false;
        if (error && !unsupported) {
            if (objectNotFound(*error))
                co_return QList<AfcEntry>{};  // the folder is gone: nothing in it
            throw ToolFailedException(kTool, output);
        }
        std::optional<QList<AfcEntry>> entries;
        if (!error)
            entries = _parseLong(output.stdOut, folder);
        if (entries) {
            if (self)
                self->detailed_ = Detailed::yes;
            co_return *entries;
        }
        if (!self)
            co_return {};
        self->detailed_ = Detailed::no;
    }
    const QStringList arguments = command({QStringLiteral("ls"), folder});
    const ProcessOutput output = co_await runAfc(runner, arguments, kListLimit, true);
    if (const std::optional<QString> error = firstErrorLine(output.stdOut)) {
        if (objectNotFound(*error))
            co_return QList<AfcEntry>{};
        throw ToolFailedException(kTool, output);
    }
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

    // A copy whose file stops growing has stalled (a hung phone, or one
    // pulled out while the tool waits for it): it ends long before the
    // whole-file limit.
    const std::chrono::milliseconds stallLimit = stallLimit_;
    const std::chrono::milliseconds poll = std::clamp(stallLimit / 12, std::chrono::milliseconds(100),
                                                      std::chrono::milliseconds(5000));
    auto stalled = std::make_shared<bool>(false);
    std::unique_ptr<PeriodicTimer> watchdog;

    QProcess* started = nullptr;
    ProcessCallback track = [self, owner, &started, &watchdog, local, stallLimit, poll, stalled](QProcess* process) {
        started = process;
        if (self)
            self->active_[process] = owner;
        watchdog = std::make_unique<PeriodicTimer>(poll);
        auto lastSize = std::make_shared<qint64>(-1);
        auto lastGrowth = std::make_shared<std::chrono::milliseconds>(Clock::current().now());
        QPointer<QProcess> guard(process);
        QObject::connect(watchdog.get(), &PeriodicTimer::timeout, process,
                         [guard, local, stallLimit, stalled, lastSize, lastGrowth]() {
                             const QFileInfo file(local);
                             const qint64 size = file.exists() ? file.size() : -1;
                             const auto now = Clock::current().now();
                             if (size != *lastSize) {
                                 *lastSize = size;
                                 *lastGrowth = now;
                             } else if (now - *lastGrowth >= stallLimit && guard &&
                                        guard->state() != QProcess::NotRunning) {
                                 *stalled = true;
                                 guard->kill();
                             }
                         });
        watchdog->start();
    };
    const QStringList arguments = command({QStringLiteral("get"), _norm(remote), local});
    ProcessOutput output;
    try {
        output = co_await runAfc(runner_, arguments, kGetLimit, false, track);
    } catch (...) {
        watchdog.reset();
        if (self && started)
            self->active_.erase(started);
        QFile::remove(local);
        throw;
    }
    watchdog.reset();
    const bool aborted = !self || !started || !self->active_.count(started);
    if (self && started)
        self->active_.erase(started);

    const QFileInfo file(local);
    if (output.exitCode == 0 && !_hasErrorLine(output.combined()) && file.isFile() && file.size() >= 1)
        co_return true;
    QFile::remove(local);
    // A stall or the whole-file limit is a time-out, unlike a copy that the
    // job's owner stopped.
    if (!aborted && (*stalled || output.exitCode == -9)) {
        if (*stalled) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stallLimit).count();
            output.exitCode = -9;
            output.stdErr += QStringLiteral("\nTimed out: no data for %1s").arg(seconds);
        }
        throw ToolFailedException(kTool, output);
    }
    co_return false;
}

QCoro::Task<std::optional<qint64>> AfcClientBackend::size(QString path) {
    const QStringList arguments = command({QStringLiteral("info"), _norm(path)});
    const ProcessOutput output = co_await runAfc(runner_, arguments, kInfoLimit, false);
    if (output.exitCode != 0)
        co_return std::nullopt;
    co_return _parseInfoSize(output.stdOut);
}

QCoro::Task<bool> AfcClientBackend::reachable() { return _listed(runner_, udid_); }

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
