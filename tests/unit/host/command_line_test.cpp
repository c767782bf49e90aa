#include "host/command_line.h"

#include <gtest/gtest.h>

using corvane::host::CommandLine;

namespace {

CommandLine parse(const QStringList& args) { return CommandLine::parse(QStringList{"/usr/bin/corvane"} + args); }

// Qt's own options pass through to QGuiApplication; help and version print
// and end with 0; everything else that is not ours ends with 2 and a message
// on standard error naming what was typed.
TEST(CommandLine, OptionsAndUsageErrors) {
    struct Case {
        QStringList args;
        CommandLine::Action action;
        int exitCode;
        const char* out;  // expected at the start of standard output
        const char* err;  // expected within standard error
    };
    using A = CommandLine::Action;
    const Case cases[] = {
        {{}, A::run, 0, "", ""},
        {{"-platform", "offscreen", "-reverse", "--display=:1", "-qwindowtitle", "x"}, A::run, 0, "", ""},
        {{"--check-qml"}, A::checkQml, 0, "", ""},
        {{"--version"}, A::exit, 0, "corvane " CORVANE_VERSION "\n", ""},
        {{"-platform", "offscreen", "-v"}, A::exit, 0, "corvane ", ""},
        {{"--help"}, A::exit, 0, "Usage: corvane [options]\n", ""},
        {{"-h"}, A::exit, 0, "Usage: corvane [options]\n", ""},
        {{"--bogus"}, A::exit, 2, "", "corvane: unknown option '--bogus'\nTry 'corvane --help'"},
        {{"-x=1"}, A::exit, 2, "", "unknown option '-x'"},
        {{"photos"}, A::exit, 2, "", "unexpected argument 'photos'"},
        {{"-platform"}, A::exit, 2, "", "missing value after '-platform'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.exitCode, c.exitCode);
        if (*c.out)
            EXPECT_TRUE(line.out.startsWith(QString::fromUtf8(c.out))) << line.out.toStdString();
        else
            EXPECT_TRUE(line.out.isEmpty()) << line.out.toStdString();
        if (*c.err)
            EXPECT_TRUE(line.err.contains(QString::fromUtf8(c.err))) << line.err.toStdString();
        else
            EXPECT_TRUE(line.err.isEmpty()) << line.err.toStdString();
    }
    // The help names every option a user may give, and not the hidden check.
    const QString help = parse({"--help"}).out;
    for (const char* option : {"-h, --help", "-v, --version", "-platform"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << option;
    EXPECT_FALSE(help.contains("check-qml"));
}

}  // namespace
