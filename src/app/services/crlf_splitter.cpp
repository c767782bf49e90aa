/*
 * Buffers text in carry_ across add() calls and cuts it at each CR or LF; finish() must follow the
 * last add() to hand over an unterminated tail.
 */
#include "services/crlf_splitter.h"

namespace corvane {

namespace {

bool isBlank(QStringView text) { return text.trimmed().isEmpty(); }

}  // namespace

QStringList CrLfSplitter::add(const QString& chunk) {
    QStringList lines;
    carry_ += chunk;
    qsizetype start = 0;
    for (qsizetype i = 0; i < carry_.size(); ++i) {
        const QChar c = carry_.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        const QStringView piece = QStringView(carry_).mid(start, i - start);
        // CR LF leaves an empty piece between its two characters; dropping it makes the pair end
        // one line.
        if (!isBlank(piece))
            lines.append(piece.toString());
        start = i + 1;
    }
    carry_.remove(0, start);
    return lines;
}

QStringList CrLfSplitter::finish() {
    QStringList lines;
    if (!isBlank(carry_))
        lines.append(carry_);
    carry_.clear();
    return lines;
}

}  // namespace corvane
