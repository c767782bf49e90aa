/*
 * Checks how Localization chooses its language from saved settings, looks texts up in that
 * language's JSON file, fills placeholders and passes a switch on to QML. The fixture writes a
 * Persian and an English file to a temporary folder before each test, and make() builds the object
 * over that folder and a settings store. Tests that need other texts replace or remove en.json
 * before calling make(). Settings files live in the same folder, so nothing saved by one test
 * reaches another.
 */
#include "core/l10n/localization.h"
#include "core/platform/scratch_dir.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using corvane::Localization;

namespace {

// Translation files and a settings file in a temporary folder.
class LocalizationTest : public ::testing::Test {
protected:
    // The two files differ on purpose: "only.en" is missing from fa.json, which lets a test tell a
    // missing key from a borrowed text.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        writeFile(QStringLiteral("fa.json"), R"({"greeting": "سلام", "count": "{done} از {total}"})");
        writeFile(QStringLiteral("en.json"),
                  R"({"greeting": "Hello", "count": "{done} of {total}", "only.en": "English only"})");
        iniPath = tmp.filePath(QStringLiteral("settings.ini"));
    }

    // Opening for writing truncates, so a second call with the same name replaces the file. The
    // content is flushed when the QFile goes out of scope, before a test goes on to build its
    // object.
    void writeFile(const QString& name, const QByteArray& content) {
        QFile file(tmp.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The object is given the store's address, so the store must outlive it; the tests declare the
    // store first for that reason.
    std::unique_ptr<Localization> make(QSettings& store) {
        return std::make_unique<Localization>(&store, tmp.path());
    }

    corvane::ScratchDir tmp;
    QString iniPath;
};

TEST_F(LocalizationTest, StartsInPersianWhenNothingUsableIsSaved) {
    // Covers nothing saved, a language without a file, and a known code in the wrong case: "EN"
    // must not be taken for "en".
    for (const char* saved : {"", "de", "EN"}) {
        SCOPED_TRACE(saved);
        // A settings file per case, so that a value saved in one cannot decide the next.
        QSettings store(tmp.filePath(QStringLiteral("s-%1.ini").arg(QLatin1String(saved))), QSettings::IniFormat);
        if (*saved)
            store.setValue(QStringLiteral("language"), QString::fromLatin1(saved));
        const auto l10n = make(store);
        EXPECT_EQ(l10n->language(), QStringLiteral("fa"));
        EXPECT_TRUE(l10n->isFa());
        EXPECT_EQ(l10n->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(l10n->translate(QStringLiteral("greeting")), QStringLiteral("سلام"));
    }
}

TEST_F(LocalizationTest, SwitchingNotifiesSavesAndIsRestored) {
    {
        // This block destroys the object and then its settings, so the pair made after it has to
        // start from what was saved at iniPath.
        QSettings store(iniPath, QSettings::IniFormat);
        const auto l10n = make(store);
        QSignalSpy spy(l10n.get(), &Localization::languageChanged);
        // Only a change of the number is required, not a particular step.
        const int revision = l10n->revision();
        l10n->setLanguage(QStringLiteral("en"));
        EXPECT_EQ(spy.count(), 1);
        EXPECT_NE(l10n->revision(), revision);
        EXPECT_EQ(l10n->language(), QStringLiteral("en"));
        EXPECT_FALSE(l10n->isFa());
        EXPECT_EQ(l10n->layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(l10n->translate(QStringLiteral("greeting")), QStringLiteral("Hello"));
        // The same language again, or one that does not exist, changes nothing.
        l10n->setLanguage(QStringLiteral("en"));
        // Neither call may emit the signal, so the spy stays at the one switch above, and the
        // unknown code must not replace "en".
        l10n->setLanguage(QStringLiteral("xx"));
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(l10n->language(), QStringLiteral("en"));
    }
    QSettings store(iniPath, QSettings::IniFormat);
    const auto restored = make(store);
    EXPECT_EQ(restored->language(), QStringLiteral("en"));
    EXPECT_EQ(restored->translate(QStringLiteral("greeting")), QStringLiteral("Hello"));
}

// Nothing is saved, so the language is Persian. Falling back to the other file would give "English
// only" here instead of the key.
TEST_F(LocalizationTest, MissingKeyShowsTheKeyNotTheOtherLanguage) {
    QSettings store(iniPath, QSettings::IniFormat);
    const auto l10n = make(store);
    EXPECT_EQ(l10n->translate(QStringLiteral("only.en")), QStringLiteral("only.en"));
    // Arguments given for an unknown key leave the returned key unchanged.
    EXPECT_EQ(l10n->translate(QStringLiteral("no.such.key"), {{QStringLiteral("n"), 1}}),
              QStringLiteral("no.such.key"));
}

TEST_F(LocalizationTest, FillsNamedPlaceholders) {
    struct Case {
        const char* text;
        QVariantMap args;
        const char* expected;
    };
    // Text is filled in one pass: with a = "{b}" and b = "B", "{a} then {b}" gives "{b} then B",
    // where replacing one name after another would give "B then B". Unknown names, an unclosed
    // brace and a name with a space stay as written, the last even though an argument of that name
    // exists.
    const Case cases[] = {
        {"{done} of {total}", {{"done", 3}, {"total", QStringLiteral("۱۰")}}, "3 of ۱۰"},
        {"{a}{a} {b}", {{"a", "x"}, {"b", "y"}}, "xx y"},
        {"{missing} stays", {{"other", 1}}, "{missing} stays"},
        {"values are not searched again", {}, "values are not searched again"},
        {"{a} then {b}", {{"a", "{b}"}, {"b", "B"}}, "{b} then B"},
        {"{not closed", {{"not", 1}}, "{not closed"},
        {"{x y}", {{"x y", 1}}, "{x y}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Localization::substitute(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected))
            << c.text;

    QSettings store(iniPath, QSettings::IniFormat);
    const auto l10n = make(store);
    // The same filling through translate(), which takes its pattern from en.json: "{done} of
    // {total}" with 2 and 5.
    l10n->setLanguage(QStringLiteral("en"));
    EXPECT_EQ(l10n->translate(QStringLiteral("count"), {{QStringLiteral("done"), 2}, {QStringLiteral("total"), 5}}),
              QStringLiteral("2 of 5"));
}

// A count of one takes the key's singular form where it has one, whatever
// digits the count is shown in; every other count the plural.
TEST_F(LocalizationTest, ACountOfOneTakesTheSingularForm) {
    // Replaces the fixture's file before the object is made. "errors" has no "errors.one" beside
    // it, for the case without a singular.
    writeFile(QStringLiteral("en.json"), R"({"items": "{count} items", "items.one": "{count} item",
                                            "errors": "{count} errors"})");
    QSettings store(iniPath, QSettings::IniFormat);
    const auto l10n = make(store);
    l10n->setLanguage(QStringLiteral("en"));
    struct Case {
        const char* key;
        QVariant count;
        const char* expected;
    };
    // The count may be a number or text already formatted for display. The Persian digit for one
    // selects the singular and is shown unchanged, while "11", "1,001", "1.5" and "-1" contain a
    // one but are not one, so a test on the first or last digit would fail.
    const Case cases[] = {
        {"items", 1, "1 item"},
        {"items", QStringLiteral("1"), "1 item"},
        {"items", QStringLiteral("۱"), "۱ item"},
        {"items", 1.0, "1 item"},
        {"items", 0, "0 items"},
        {"items", QStringLiteral("11"), "11 items"},
        {"items", QStringLiteral("1,001"), "1,001 items"},
        {"items", QStringLiteral("۱٬۰۰۰"), "۱٬۰۰۰ items"},
        {"items", QStringLiteral("1.5"), "1.5 items"},
        {"items", QStringLiteral("-1"), "-1 items"},
        {"errors", 1, "1 errors"},  // no singular form: the one text
    };
    for (const Case& c : cases)
        EXPECT_EQ(l10n->translate(QString::fromLatin1(c.key), {{QStringLiteral("count"), c.count}}),
                  QString::fromUtf8(c.expected))
            << c.key << " " << c.count.toString().toStdString();
}

// A translation file that cannot be used leaves the layer showing keys, with
// one line on standard error per file.
TEST_F(LocalizationTest, MissingOrMalformedFileShowsKeysWithOneWarning) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file at all
    };
    // The malformed text stops after a comma; the array is valid JSON but has no keys to look up.
    const Case cases[] = {
        {"missing", nullptr},
        {"malformed", R"({"greeting": "Hello",)"},
        {"not an object", R"(["greeting", "Hello"])"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() or the case before has left an en.json, which would hide the missing-file case.
        // fa.json stays usable throughout.
        QFile::remove(tmp.filePath(QStringLiteral("en.json")));
        if (c.content)
            writeFile(QStringLiteral("en.json"), c.content);
        QSettings store(tmp.filePath(QStringLiteral("%1.ini").arg(QLatin1String(c.name))), QSettings::IniFormat);
        // Saving the language first makes the object start in English, so the unusable file is the
        // one it needs.
        store.setValue(QStringLiteral("language"), QStringLiteral("en"));
        ::testing::internal::CaptureStderr();
        // Both construction and lookup run while standard error is captured, so a warning counts
        // whichever of them prints it, and a second one from the lookup would be caught.
        const auto l10n = make(store);
        const QString text = l10n->translate(QStringLiteral("greeting"));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, QStringLiteral("greeting"));
        // Counts line ends, so exactly one line is allowed; the check after it makes sure that
        // line names the file.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("en.json"), std::string::npos) << err;
    }
}

// Bindings that call L10n.tr() re-evaluate when the language switches, and
// the layout direction follows.
TEST_F(LocalizationTest, QmlBindingsRetranslateOnSwitch) {
    QSettings store(iniPath, QSettings::IniFormat);
    const auto l10n = make(store);
    // Set before the component is created, because its bindings call L10n as soon as they are
    // first evaluated.
    Localization::setInstance(l10n.get());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));  // the module's QML files, as at start-up
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Corvane
        QtObject {
            property string greeting: L10n.tr("greeting")
            property string count: L10n.tr("count", {done: 1, total: 4})
            property int direction: L10n.layoutDirection
            property bool fa: L10n.isFa
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    // Stops here with the QML error text, since the checks below dereference the object.
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("greeting").toString(), QStringLiteral("سلام"));
    EXPECT_EQ(object->property("count").toString(), QStringLiteral("1 از 4"));
    EXPECT_EQ(object->property("direction").toInt(), int(Qt::RightToLeft));
    // Nothing touches the QML object after this call, so the new values read below can only come
    // from its bindings running again.
    l10n->setLanguage(QStringLiteral("en"));
    EXPECT_EQ(object->property("greeting").toString(), QStringLiteral("Hello"));
    EXPECT_EQ(object->property("count").toString(), QStringLiteral("1 of 4"));
    EXPECT_EQ(object->property("direction").toInt(), int(Qt::LeftToRight));
    EXPECT_FALSE(object->property("fa").toBool());
    // The object goes before the instance is cleared, so none of its bindings can run without a
    // Localization. The instance is cleared in turn before l10n is destroyed at the end of the
    // test.
    object.reset();
    Localization::setInstance(nullptr);
}

}  // namespace
