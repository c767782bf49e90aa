/*
 * Turns the program's arguments into a decision to run, check the QML or exit with text, without
 * printing or exiting itself. The parser is told about the program's own options and Qt's, so
 * whatever it rejects is a usage error. Qt's options are only recognised here and leave no trace
 * in the result.
 */
#include "host/command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace corvane::host {

namespace {

// Usage errors end with 2, as command-line tools do.
constexpr int kUsageError = 2;

// Written by hand rather than generated by the parser, so a new option must be added here as well.
QString helpText() {
    return QStringLiteral(
        "Usage: corvane [options]\n"
        "\n"
        "Copies photos and videos from an iPhone connected by USB to a folder on this\n"
        "computer, shows the phone's camera roll, and can delete the copied items from\n"
        "the phone afterwards. The phone is found through usbmuxd and the\n"
        "libimobiledevice tools (idevice_id, ideviceinfo, idevicepair, afcclient or\n"
        "ifuse, idevicebackup2).\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "Qt's standard options (-platform NAME, -display DISPLAY, -reverse, ...) are\n"
        "accepted as well.\n");
}

// The text goes to err and out stays empty, so standard output gets nothing on a usage error.
CommandLine usageError(const QString& message) {
    CommandLine line;
    line.action = CommandLine::Action::exit;
    line.exitCode = kUsageError;
    line.err = QStringLiteral("corvane: %1\nTry 'corvane --help' for more information.\n").arg(message);
    return line;
}

// The options QGuiApplication and its platform plug-ins take (each also
// with two dashes), with and without a value.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                       "display", "geometry", "title", "icon", "name", "visual",
                                       "style", "stylesheet", "qmljsdebugger", "dialogs", "fontengine"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"};

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // Without this mode "-platform" would be read as the bundled short options p, l, a and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    QCommandLineOption checkQml(QStringLiteral("check-qml"));
    checkQml.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, version, checkQml});
    for (const char* name : kQtValueOptions) {
        // The value name makes the option take a value, so "xcb" in "-platform xcb" is not left
        // over as a positional argument.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // Unlike process(), parse() returns false on an error instead of ending the program.
    if (!parser.parse(arguments)) {
        // Name the unknown option as it was typed ("--bogus", not "bogus").
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            for (const QString& argument : arguments.mid(1)) {
                // For "--bogus=3" this yields "--bogus", which without its dashes matches the
                // parser's "bogus" and is quoted with them.
                const QString typed = argument.section(u'=', 0, 0);
                if (typed.startsWith(u'-') && QString(typed).remove(QRegularExpression(QStringLiteral("^-+"))) ==
                                                  unknown.constFirst())
                    return usageError(QStringLiteral("unknown option '%1'").arg(typed));
            }
        }
        // Otherwise the parser's own message ("Missing value after '-platform'.").
        QString message = parser.errorText();
        // Fits the message into the "corvane: ..." line: "Missing value after '-platform'."
        // becomes "missing value after '-platform'".
        if (message.endsWith(u'.'))
            message.chop(1);
        if (!message.isEmpty())
            message[0] = message[0].toLower();
        return usageError(message);
    }
    // The program takes no positional arguments: "corvane photos" ends here, naming "photos".
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));

    CommandLine line;
    // Help wins over version, and version over the QML check. Errors were handled above, so
    // "--help --bogus" is still a usage error.
    if (parser.isSet(help)) {
        line.action = Action::exit;
        line.out = helpText();
    } else if (parser.isSet(version)) {
        line.action = Action::exit;
        // CORVANE_VERSION must be a string literal, as it is joined to its neighbours at compile
        // time.
        line.out = QStringLiteral("corvane " CORVANE_VERSION "\n");
    } else if (parser.isSet(checkQml)) {
        line.action = Action::checkQml;
    }
    return line;
}

}  // namespace corvane::host
