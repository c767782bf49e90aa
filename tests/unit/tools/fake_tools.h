#pragma once

#include "core/platform/scratch_dir.h"
#include "services/binary_locator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// A temporary tool folder for the locator's custom-folder slot, holding small
// shell scripts that stand in for tools (each script is one child behaviour).
class FakeTools {
public:
    FakeTools() { QDir(root.path()).mkpath(QStringLiteral("bin")); }

    QString dir() const { return root.filePath(QStringLiteral("bin")); }

    QString add(const QString& name, const QByteArray& body) {
        const QString path = QDir(dir()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return path;
    }

    // A layout with no application folders and no package-manager folders,
    // so only the custom folder and PATH count.
    static corvane::BinaryLocator::Layout bareLayout(const QString& base) {
        corvane::BinaryLocator::Layout layout;
        layout.supportDir = QDir(base).filePath(QStringLiteral("support"));
        return layout;
    }

    corvane::BinaryLocator locator() const { return corvane::BinaryLocator(dir(), bareLayout(root.path())); }

    corvane::ScratchDir root;
};
