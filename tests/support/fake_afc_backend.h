#pragma once

#include "services/afc_backend.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <stdexcept>

namespace corvane::test {

// An in-memory phone file system: folder path → entries for list(), file
// path → content for exists/get/remove. Folders named in `failing` throw on
// list(). Records every folder listed and the owner tag of every get().
class FakeAfcBackend : public AfcBackend {
public:
    QHash<QString, QList<AfcEntry>> folders;
    QStringList failing;
    QStringList listed;
    QHash<QString, QByteArray> files;  // for exists/get
    bool attached = true;              // reachable()

    void addFolder(const QString& folder, const QStringList& names) {
        QList<AfcEntry>& entries = folders[folder];
        for (const QString& item : names) {
            AfcEntry entry;
            entry.isDir = item.endsWith(QLatin1Char('/'));
            entry.name = entry.isDir ? item.chopped(1) : item;
            entry.path = folder + QLatin1Char('/') + entry.name;
            entry.size = entry.isDir ? 0 : 1000 + entries.size();
            entry.modified = QDateTime(QDate(2024, 5, 1), QTime(12, 0).addSecs(entries.size() * 60));
            entries.append(entry);
        }
    }

    QCoro::Task<QList<AfcEntry>> list(QString folder) override {
        listed.append(folder);
        if (failing.contains(folder))
            throw std::runtime_error("afcclient exited with 1: Error: Permission denied");
        co_return folders.value(folder);
    }
    QCoro::Task<bool> exists(QString path) override { co_return files.contains(path); }
    QCoro::Task<bool> get(QString remote, QString local, const void* owner) override {
        owners.append(owner);
        const auto it = files.constFind(remote);
        if (it == files.cend() || it->isEmpty())
            co_return false;
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly))
            co_return false;
        file.write(*it);
        co_return true;
    }
    QCoro::Task<bool> remove(QString path) override { co_return files.remove(path) > 0; }
    QCoro::Task<> open() override { co_return; }
    QCoro::Task<> close() override { co_return; }
    void abortActive(const void*) override {}
    QCoro::Task<bool> reachable() override { co_return attached; }

    QList<const void*> owners;  // owner tag of every get()
};

}  // namespace corvane::test
