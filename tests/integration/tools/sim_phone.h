#pragma once

#include "test_paths.h"
#include "core/platform/scratch_dir.h"
#include "services/binary_locator.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// One simulated phone in a scratch root, its tool folder (the custom tool
// folder of the locator) and PHONE_SIM_DIR pointing at the root for the
// test's lifetime.
class SimPhone {
public:
    explicit SimPhone(const QStringList& makeArgs = {}) {
        root = dir.filePath(QStringLiteral("root"));
        bin = dir.filePath(QStringLiteral("bin"));
        env.set("PHONE_SIM_DIR", root.toUtf8());
        udid = sim(QStringList{QStringLiteral("make"), root} + makeArgs).trimmed();
        sim({QStringLiteral("tools"), bin});
    }

    static QString simulator() { return QStringLiteral(CORVANE_BIN_DIR "/phone-sim"); }

    // Runs "phone-sim ARGS" and returns its standard output; failures leave ok false.
    QString sim(const QStringList& args) {
        QProcess process;
        process.start(simulator(), args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            ok = false;
            error += QString::fromUtf8(process.readAllStandardError());
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    void set(const QString& key, const QString& value) { sim({QStringLiteral("set"), root, udid, key, value}); }
    void unset(const QString& key) { sim({QStringLiteral("unset"), root, udid, key}); }

    // The phone's media file system (its AFC root) on disk.
    QString media(const QString& phonePath = {}) const {
        return QDir::cleanPath(root + QLatin1Char('/') + udid + QStringLiteral("/media/") + phonePath);
    }

    // A locator that finds the simulated tools through the custom folder and
    // nothing of the application's own folders.
    corvane::BinaryLocator locator() const {
        corvane::BinaryLocator::Layout layout;
        layout.supportDir = dir.filePath(QStringLiteral("support"));
        return corvane::BinaryLocator(bin, layout);
    }

    corvane::ScratchDir dir;
    corvane::test::ScopedEnv env;
    QString root;
    QString bin;
    QString udid;
    bool ok = true;
    QString error;
};
