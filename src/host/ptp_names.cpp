#include "host/ptp_names.h"

#include <QStringList>

namespace corvane::host {

QString fileFamily(const QString& name) {
    const QStringList pieces = name.toUpper().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QString ext = pieces.isEmpty() ? QString() : pieces.last();
    static const QStringList video = {"MP4", "MOV", "M4V", "AVI"};
    static const QStringList image = {"JPG", "JPEG", "PNG", "HEIC", "HEIF", "DNG", "TIFF", "GIF"};
    if (video.contains(ext))
        return QStringLiteral("video");
    if (image.contains(ext))
        return QStringLiteral("image");
    return ext;
}

QString fileStem(const QString& name) {
    const QString upper = name.toUpper();
    const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? upper : upper.left(dot);
}

QString nameDigits(const QString& name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString head = dot < 0 ? name : name.left(dot);
    QString digits;
    for (const QChar c : head)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

}  // namespace corvane::host
