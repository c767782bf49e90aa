#include "core/utils/format.h"

// Placeholder bodies so the skeleton links; the real formatting replaces them.
namespace corvane {

QString Fmt::digits(const QString& text, bool) { return text; }
QString Fmt::number(qint64 n, bool) { return QString::number(n); }
QString Fmt::bytes(qint64 n, bool) { return QString::number(n); }
QString Fmt::percent(double x, bool) { return QString::number(qRound(x * 100)) + QLatin1Char('%'); }
QString Fmt::duration(std::chrono::milliseconds d, bool) { return QString::number(d.count()); }
QString Fmt::seconds(double s, bool) { return QString::number(s); }
QString Fmt::eta(std::chrono::milliseconds d, bool) { return QString::number(d.count()); }
QString Fmt::date(const std::optional<QDateTime>& t, bool, bool) { return t ? t->toString() : QString(); }
QString Fmt::monthYear(const QDateTime& t, bool) { return t.toString(); }
Fmt::Jalali Fmt::toJalali(int, int, int) { return {0, 0, 0}; }
QDateTime Fmt::fromJalali(int, int, int) { return {}; }
bool Fmt::isJalaliLeap(int) { return false; }
int Fmt::jalaliMonthLength(int, int) { return 30; }

}  // namespace corvane
