// Checks the shipped translation files against each other and against the
// keys that the screens and services look up, so that a text cannot be added
// in one language only, lose a placeholder in translation, or be used by a
// screen without having a text at all.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "test_paths.h"

namespace {

const QString kSourceDir = QStringLiteral(CORVANE_SOURCE_DIR);

QString translationPath(const QString& language) {
    return kSourceDir + QStringLiteral("/assets/translations/") + language + QStringLiteral(".json");
}

// Reads one translation file as key → text. Fails the test (and returns what
// it has) when the file is missing, is not one JSON object, or holds a value
// that is not a non-empty string.
QMap<QString, QString> readTranslations(const QString& language) {
    QMap<QString, QString> texts;
    QFile file(translationPath(language));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "cannot read " << qPrintable(file.fileName());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << qPrintable(language) << ".json: " << qPrintable(error.errorString()) << " at offset " << error.offset;
    EXPECT_TRUE(doc.isObject()) << qPrintable(language) << ".json is not one JSON object";
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        EXPECT_TRUE(it.value().isString() && !it.value().toString().trimmed().isEmpty())
            << qPrintable(language) << ".json: \"" << qPrintable(it.key()) << "\" has no text";
        texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QSet<QString> names;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

QString joined(QSet<QString> set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QStringLiteral(", "));
}

// Keys passed literally to the localization layer: L10n.tr("key", ...) in QML
// and translate("key", ...) in QML or C++, also with the literal wrapped in
// QStringLiteral and friends. A key computed at run time is not seen.
QStringList literalKeys(const QString& text) {
    static const QRegularExpression call(QStringLiteral(
        "(?:\\bL10n\\s*\\.\\s*tr|\\btranslate)\\s*\\(\\s*"
        "(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8)\\s*\\(\\s*)?"
        "u?[\"']([^\"'\\\\\\s]+)[\"']"));
    QStringList keys;
    for (auto match = call.globalMatch(text); match.hasNext();)
        keys.append(match.next().captured(1));
    return keys;
}

// Every literal key of the application's sources, mapped to the first file
// (relative to the source tree) that uses it.
QMap<QString, QString> keysUsedBySources() {
    QMap<QString, QString> keys;
    const QDir root(kSourceDir);
    QDirIterator it(kSourceDir + QStringLiteral("/src/app"),
                    {QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.mjs"),
                     QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "cannot read " << qPrintable(file.fileName());
        for (const QString& key : literalKeys(QString::fromUtf8(file.readAll())))
            if (!keys.contains(key))
                keys.insert(key, root.relativeFilePath(file.fileName()));
    }
    return keys;
}

TEST(TranslationFiles, BothLanguagesHaveTheSameKeysAndPlaceholders) {
    const QMap<QString, QString> en = readTranslations(QStringLiteral("en"));
    const QMap<QString, QString> fa = readTranslations(QStringLiteral("fa"));
    ASSERT_FALSE(en.isEmpty());
    ASSERT_FALSE(fa.isEmpty());

    for (auto it = en.cbegin(); it != en.cend(); ++it)
        EXPECT_TRUE(fa.contains(it.key())) << "\"" << qPrintable(it.key()) << "\" has no Persian text";
    for (auto it = fa.cbegin(); it != fa.cend(); ++it)
        EXPECT_TRUE(en.contains(it.key())) << "\"" << qPrintable(it.key()) << "\" has no English text";

    for (auto it = en.cbegin(); it != en.cend(); ++it) {
        if (!fa.contains(it.key()))
            continue;
        const QSet<QString> enNames = placeholders(it.value());
        const QSet<QString> faNames = placeholders(fa.value(it.key()));
        EXPECT_EQ(enNames, faNames) << "\"" << qPrintable(it.key()) << "\": English {" << qPrintable(joined(enNames))
                                    << "} but Persian {" << qPrintable(joined(faNames)) << "}";
    }

    // Persian texts use the Persian forms of yeh and kaf; the Arabic letters
    // look alike but break searching and sorting.
    for (auto it = fa.cbegin(); it != fa.cend(); ++it)
        EXPECT_FALSE(it.value().contains(QChar(0x064A)) || it.value().contains(QChar(0x0643)))
            << "\"" << qPrintable(it.key()) << "\": Arabic yeh or kaf in a Persian text";
}

TEST(TranslationFiles, EveryKeyTheSourcesUseHasTextsInBothLanguages) {
    ASSERT_TRUE(QDir(kSourceDir + QStringLiteral("/src/app")).exists());
    const QMap<QString, QString> en = readTranslations(QStringLiteral("en"));
    const QMap<QString, QString> fa = readTranslations(QStringLiteral("fa"));

    // The scan itself must see literal keys, with or without a wrapper.
    EXPECT_EQ(literalKeys(QStringLiteral("L10n.tr(\"connect.searching\"); L10n.tr('common.items', {count: n});"
                                         " loc->translate(QStringLiteral(\"common.close\")); L10n.tr(key);"
                                         " L10n.tr(\"delete.reason.\" + code)")),
              (QStringList{QStringLiteral("connect.searching"), QStringLiteral("common.items"),
                           QStringLiteral("common.close"), QStringLiteral("delete.reason.")}));

    const QMap<QString, QString> used = keysUsedBySources();
    for (auto it = used.cbegin(); it != used.cend(); ++it) {
        const QString& key = it.key();
        if (key.endsWith(QLatin1Char('.')) || key.endsWith(QLatin1Char('_'))) {
            // A prefix completed at run time ("delete.reason." + code,
            // "gallery.sort_" + mode): the
            // group must exist in both languages.
            const auto hasPrefix = [&key](const QMap<QString, QString>& texts) {
                auto found = texts.lowerBound(key);
                return found != texts.cend() && found.key().startsWith(key);
            };
            EXPECT_TRUE(hasPrefix(en) && hasPrefix(fa))
                << "no texts for the key group \"" << qPrintable(key) << "\" used in " << qPrintable(it.value());
            continue;
        }
        EXPECT_TRUE(en.contains(key)) << "\"" << qPrintable(key) << "\" (used in " << qPrintable(it.value())
                                      << ") has no English text";
        EXPECT_TRUE(fa.contains(key)) << "\"" << qPrintable(key) << "\" (used in " << qPrintable(it.value())
                                      << ") has no Persian text";
    }
}

}  // namespace
