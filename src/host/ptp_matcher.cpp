/*
 * Decides which catalogue files a delete request stands for. It indexes the catalogue by
 * upper-cased name and its JPEGs also by stem, then resolves the requests in order against those
 * indexes. A request that leads to a single file is matched; the others are reported as missing or
 * ambiguous.
 */
#include "host/ptp_matcher.h"

#include "host/ptp_names.h"

#include <QHash>
#include <QSet>

namespace corvane::host {

namespace {

QString displayName(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name; }

}  // namespace

PtpMatcher::Outcome PtpMatcher::match(const QList<PtpRequest>& requests, const QList<CameraFile>& catalogue) {
    QHash<QString, QList<qsizetype>> byName;
    QHash<QString, QList<qsizetype>> jpegsByStem;
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        const CameraFile& f = catalogue[i];
        if (!f.isFile || f.name.isEmpty())
            continue;
        byName[f.name.toUpper()].append(i);
        if (isJpeg(f.name))
            jpegsByStem[fileStem(f.name)].append(i);
    }

    Outcome out;
    QSet<qsizetype> chosen;
    for (const PtpRequest& r : requests) {
        const QString name = r.name.toUpper();
        const auto inMonth = [&r, &catalogue](qsizetype i) { return r.month.isEmpty() || catalogue[i].month == r.month; };
        QList<qsizetype> candidates;
        bool converted = false;
        const QList<qsizetype> exact = byName.value(name);
        // The branch depends on the name alone, before month and size are applied. If
        // IMG_0001.HEIC exists but in another month, the request counts as missing and does not
        // fall through to a JPEG of that stem.
        if (!exact.isEmpty()) {
            for (qsizetype i : exact) {
                const qint64 size = catalogue[i].size;
                // A size both sides know must agree.
                if (inMonth(i) && (r.size < 0 || size < 0 || size == r.size))
                    candidates.append(i);
            }
        } else if (isConvertibleOriginal(name)) {
            // Sizes are not compared here, since the requested size belongs to the original and
            // the candidate is a different file.
            for (qsizetype i : jpegsByStem.value(fileStem(name)))
                if (inMonth(i))
                    candidates.append(i);
            converted = true;
        }
        if (candidates.isEmpty()) {
            out.missing.append(r);
            continue;
        }
        if (candidates.size() > 1) {
            QStringList where;
            for (qsizetype i : candidates)
                where.append(catalogue[i].id);
            out.ambiguous.append(name);
            out.notes.append(QStringLiteral("%1 fits %2 files, deleting none: %3")
                                 .arg(name)
                                 .arg(candidates.size())
                                 .arg(where.join(QStringLiteral(", "))));
            continue;
        }
        const qsizetype match = candidates.first();
        if (converted)
            out.notes.append(QStringLiteral("matched %1 by stem → %2").arg(name, displayName(catalogue[match].name)));
        // Two requests can lead to one file: with just IMG_1.JPG in the catalogue, IMG_1.HEIC and
        // IMG_1.JPG both match it. The file is then listed once for deletion, while both names
        // stay in pending with its id.
        if (!chosen.contains(match)) {
            chosen.insert(match);
            out.toDelete.append(catalogue[match]);
        }
        out.pending.append(name);
        out.fileIds.append(catalogue[match].id);
    }
    return out;
}

}  // namespace corvane::host
