#pragma once

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace corvane {

// The localization layer: one JSON file per language (key → text with named
// placeholders in braces), the current language saved in the preferences
// store, and a change signal on switching so every binding re-translates.
//
// QML reaches it as the singleton `Localization`; screens call
// `L10n.tr(key, args)` (a QML helper that also reads `revision`, so that
// bindings re-evaluate when the language changes).
class Localization : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool isFa READ isFa NOTIFY languageChanged)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY languageChanged)
    Q_PROPERTY(int revision READ revision NOTIFY languageChanged)
    Q_PROPERTY(QStringList supportedLanguages READ supportedLanguages CONSTANT)

public:
    static constexpr const char* kLanguageKey = "language";
    static constexpr const char* kStartLanguage = "fa";

    // Reads the saved language from the store (start language when none) and
    // loads its file from `directory` (":/assets/translations" by default).
    explicit Localization(QSettings* store, QString directory = QString(), QObject* parent = nullptr);

    QString language() const { return language_; }
    bool isFa() const { return language_ == QLatin1String("fa"); }
    Qt::LayoutDirection layoutDirection() const { return isFa() ? Qt::RightToLeft : Qt::LeftToRight; }
    int revision() const { return revision_; }
    QStringList supportedLanguages() const { return {QStringLiteral("fa"), QStringLiteral("en")}; }

    // Text of `key` in the current language with {name} placeholders filled
    // from args; a key without a text shows the key itself. When args has a
    // "count" of one (a number, or digits as shown, Persian ones too) and
    // "<key>.one" has a text, that singular form is used.
    Q_INVOKABLE QString translate(const QString& key, const QVariantMap& args = {}) const;
    // Switches language (unknown codes are ignored), saves it, notifies.
    Q_INVOKABLE void setLanguage(const QString& language);

    // Whether a count argument (a number or a shown figure) is exactly one.
    static bool isOne(const QVariant& count);
    // Fills {name} placeholders; unknown placeholders stay as written.
    static QString substitute(QString text, const QVariantMap& args);
    // Parses one translation file; an empty map (and one warning on standard
    // error) when it is missing or malformed.
    static QHash<QString, QString> loadFile(const QString& path);

    // The instance that start-up made, handed to QML.
    static void setInstance(Localization* instance);
    static Localization* instance();
    static Localization* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void languageChanged();

private:
    void load();

    QSettings* store_;
    QString directory_;
    QString language_;
    QHash<QString, QString> texts_;
    int revision_ = 0;
};

}  // namespace corvane
