/*
 * Derives comparable parts from file and folder names. Stems and extensions are upper-cased here,
 * so callers may pass names in either case, and months come out as six digits from both sources,
 * so they compare as plain strings.
 */
#include "host/ptp_names.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvane::host {

QString fileStem(const QString& name) {
    const QString upper = name.toUpper();
    const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? upper : upper.left(dot);
}

// Cuts at the first dot, where fileStem cuts at the last. "IMG_0012.HEIC" gives "0012", leading
// zeros kept because the result is text.
QString nameDigits(const QString& name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString head = dot < 0 ? name : name.left(dot);
    QString digits;
    for (const QChar c : head)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

QString folderMonth(const QString& folder) {
    // The month part accepts 01 to 12, so "202412_a" gives "202412" and "202413_a" gives nothing.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})(0[1-9]|1[0-2])_"));
    const QString last = folder.section(QLatin1Char('/'), -1);
    const auto match = pattern.match(last);
    return match.hasMatch() ? match.captured(1) + match.captured(2) : QString();
}

QString monthOf(const QDateTime& when) {
    if (!when.isValid())
        return QString();
    const QDate date = when.toLocalTime().date();
    // The zero padding keeps the width fixed: March 2024 becomes "202403", not "20243".
    return QStringLiteral("%1%2").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0'));
}

namespace {

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

}  // namespace

bool isConvertibleOriginal(const QString& name) {
    const QString ext = extensionOf(name);
    return ext == QLatin1String("HEIC") || ext == QLatin1String("HEIF");
}

bool isJpeg(const QString& name) {
    const QString ext = extensionOf(name);
    return ext == QLatin1String("JPG") || ext == QLatin1String("JPEG");
}

}  // namespace corvane::host
