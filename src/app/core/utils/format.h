#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace corvane {

// Turns numbers, sizes, durations and dates into text. With `fa` the text
// uses Persian words, Persian digits and the Jalali calendar; without it,
// English words, Western digits and the Gregorian calendar. Pure functions.
class Fmt {
public:
    using Jalali = std::array<int, 3>;  // year, month 1..12, day

    static QString digits(const QString& text, bool fa);
    static QString number(qint64 n, bool fa);
    static QString bytes(qint64 n, bool fa);
    static QString percent(double fraction, bool fa);
    static QString duration(std::chrono::milliseconds d, bool fa);
    static QString seconds(double seconds, bool fa);
    static QString eta(std::chrono::milliseconds d, bool fa);
    static QString date(const std::optional<QDateTime>& t, bool fa, bool withTime = false);
    static QString monthYear(const QDateTime& t, bool fa);
    static Jalali toJalali(int gy, int gm, int gd);
    static QDateTime fromJalali(int jy, int jm, int jd);
    static bool isJalaliLeap(int jy);
    static int jalaliMonthLength(int jy, int jm);
};

// Fmt for QML, as the singleton `Fmt`. Bindings pass the Persian flag
// (L10n.isFa) themselves, so they re-evaluate when the language changes.
class FmtQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Fmt)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString digits(const QString& text, bool fa) const { return Fmt::digits(text, fa); }
    Q_INVOKABLE QString number(double n, bool fa) const { return Fmt::number(whole(n), fa); }
    Q_INVOKABLE QString bytes(double n, bool fa) const { return Fmt::bytes(whole(n), fa); }
    Q_INVOKABLE QString percent(double x, bool fa) const { return Fmt::percent(x, fa); }
    Q_INVOKABLE QString durationMs(double ms, bool fa) const {
        return Fmt::duration(std::chrono::milliseconds(whole(ms)), fa);
    }
    Q_INVOKABLE QString seconds(double s, bool fa) const { return Fmt::seconds(s, fa); }
    Q_INVOKABLE QString etaMs(double ms, bool fa) const {
        return Fmt::eta(std::chrono::milliseconds(whole(ms)), fa);
    }
    Q_INVOKABLE QString date(const QDateTime& t, bool fa, bool withTime = false) const {
        return Fmt::date(t.isValid() ? std::optional<QDateTime>(t) : std::nullopt, fa, withTime);
    }
    Q_INVOKABLE QString monthYear(const QDateTime& t, bool fa) const { return Fmt::monthYear(t, fa); }
    Q_INVOKABLE QList<int> toJalali(int gy, int gm, int gd) const {
        const auto j = Fmt::toJalali(gy, gm, gd);
        return {j[0], j[1], j[2]};
    }
    Q_INVOKABLE QDateTime fromJalali(int jy, int jm, int jd) const { return Fmt::fromJalali(jy, jm, jd); }
    Q_INVOKABLE bool isJalaliLeap(int jy) const { return Fmt::isJalaliLeap(jy); }
    Q_INVOKABLE int jalaliMonthLength(int jy, int jm) const { return Fmt::jalaliMonthLength(jy, jm); }

    // A QML number as a whole number: truncated, clamped to the 64-bit range,
    // and 0 for NaN (what undefined arrives as while a binding's data is not
    // there yet); a plain cast would be undefined behaviour for those.
    static qint64 whole(double value) {
        if (std::isnan(value))
            return 0;
        if (value >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (value <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(value);
    }
};

}  // namespace corvane
