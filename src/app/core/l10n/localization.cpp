/*
 * Looks up texts for the current language in a hash that load() replaces whole, then fills
 * placeholders from the arguments. The constructor and setLanguage() both pick a supported
 * language before loading its file. A file that fails to load leaves the hash empty, so
 * translate() falls back to showing keys. QML gets the one instance registered through
 * setInstance().
 */
#include "core/l10n/localization.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>

#include <cstdio>

namespace corvane {

namespace {
// Becomes null by itself when the instance is destroyed, so instance() never returns a dangling
// pointer.
QPointer<Localization> g_instance;
}

Localization::Localization(QSettings* store, QString directory, QObject* parent)
    : QObject(parent),
      store_(store),
      directory_(directory.isEmpty() ? QStringLiteral(":/assets/translations") : std::move(directory)) {
    const QString saved = store_ ? store_->value(QLatin1String(kLanguageKey)).toString() : QString();
    language_ = supportedLanguages().contains(saved) ? saved : QString::fromLatin1(kStartLanguage);
    load();
}

QString Localization::translate(const QString& key, const QVariantMap& args) const {
    const auto count = args.constFind(QStringLiteral("count"));
    // With count 1, "files" tries "files.one" first; if that has no text, the plain "files" text
    // is used.
    if (count != args.constEnd() && isOne(*count)) {
        const auto one = texts_.constFind(key + QStringLiteral(".one"));
        if (one != texts_.constEnd())
            return substitute(one.value(), args);
    }
    const auto it = texts_.constFind(key);
    if (it == texts_.constEnd())
        return key;
    return substitute(it.value(), args);
}

void Localization::setLanguage(const QString& language) {
    if (!supportedLanguages().contains(language))
        return;
    // Saving comes before the equality check, so choosing the language already in use still stores
    // it, for instance when it was only the start default.
    if (store_) {
        store_->setValue(QLatin1String(kLanguageKey), language);
        store_->sync();
    }
    if (language == language_)
        return;
    language_ = language;
    // Texts and revision must be new before the signal, because bindings read them again as it is
    // emitted.
    load();
    ++revision_;
    Q_EMIT languageChanged();
}

bool Localization::isOne(const QVariant& count) {
    // Numbers compare as double, so 1 and 1.0 count as one but 1.5 does not.
    if (count.typeId() != QMetaType::QString) {
        bool ok = false;
        const double value = count.toDouble(&ok);
        return ok && value == 1;
    }
    // A figure as Fmt shows it: Western, Persian or Arabic-Indic digits,
    // perhaps with separators; anything else is not a count of one.
    int digits = 0;
    qint64 value = 0;
    for (const QChar c : count.toString()) {
        const int digit = c.digitValue();
        if (digit >= 0) {
            // Eighteen digits always fit in qint64, so the sum below cannot overflow; leading
            // zeros count towards the limit.
            if (++digits > 18)
                return false;
            // "1,000" skips the comma and builds 1, 10, 100, 1000, so it is not one; "1.0" is
            // rejected at the point.
            value = value * 10 + digit;
        } else if (c != QLatin1Char(',') && c != QChar(0x066C) && !c.isSpace()) {
            return false;
        }
    }
    return digits > 0 && value == 1;
}

QString Localization::substitute(QString text, const QVariantMap& args) {
    if (args.isEmpty() || !text.contains(QLatin1Char('{')))
        return text;
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    // Matches run over the original text, so braces inside an argument's value are not expanded
    // again. "{a} of {b}" with only a=2 gives "2 of {b}".
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        out += args.contains(name) ? args.value(name).toString() : match.captured(0);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QHash<QString, QString> Localization::loadFile(const QString& path) {
    QHash<QString, QString> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Localization: cannot read %s\n", qPrintable(path));
        return texts;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        std::fprintf(stderr, "Localization: malformed translation file %s\n", qPrintable(path));
        return texts;
    }
    const QJsonObject object = doc.object();
    // Values that are not strings are skipped, so their keys show as missing texts.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            texts.insert(it.key(), it.value().toString());
    return texts;
}

void Localization::load() {
    texts_ = loadFile(directory_ + QLatin1Char('/') + language_ + QStringLiteral(".json"));
}

void Localization::setInstance(Localization* instance) { g_instance = instance; }

Localization* Localization::instance() { return g_instance; }

Localization* Localization::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could delete an object that C++ owns.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace corvane
