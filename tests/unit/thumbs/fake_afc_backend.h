#pragma once

#include "core/async/clock.h"
#include "services/afc_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace corvane::test {

// A phone whose files are the contents of a local folder (`root` + phone
// path). get() copies after `delay`, records every remote path asked for
// and the largest number of copies running at once, and throws for paths in
// `throwing`.
class FakeAfcBackend : public AfcBackend {
public:
    explicit FakeAfcBackend(QString root) : root(std::move(root)) {}

    QString root;
    std::chrono::milliseconds delay{0};
    QStringList throwing;
    QStringList requested;
    int running = 0;
    int maxRunning = 0;

    // Writes a phone file.
    void put(const QString& phonePath, const QByteArray& bytes) {
        const QString local = root + phonePath;
        QDir().mkpath(QFileInfo(local).path());
        QFile file(local);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    // Copies a local file onto the phone.
    void putFile(const QString& phonePath, const QString& source) {
        QFile file(source);
        if (file.open(QIODevice::ReadOnly))
            put(phonePath, file.readAll());
    }
    int requestsUnder(const QString& prefix) const {
        return static_cast<int>(std::count_if(requested.begin(), requested.end(),
                                              [&](const QString& p) { return p.startsWith(prefix); }));
    }

    QCoro::Task<QList<AfcEntry>> list(QString) override { co_return QList<AfcEntry>{}; }
    QCoro::Task<bool> exists(QString path) override { co_return QFileInfo::exists(root + path); }
    QCoro::Task<bool> get(QString remote, QString local, const void*) override {
        requested << remote;
        ++running;
        maxRunning = std::max(maxRunning, running);
        if (delay.count() > 0)
            co_await Clock::current().sleep(delay);
        --running;
        if (throwing.contains(remote))
            throw std::runtime_error("afcclient exited with 1: device went away");
        const QString source = root + remote;
        if (!QFileInfo(source).isFile() || QFileInfo(source).size() == 0)
            co_return false;
        QDir().mkpath(QFileInfo(local).path());
        QFile::remove(local);
        co_return QFile::copy(source, local);
    }
    QCoro::Task<bool> remove(QString path) override { co_return QFile::remove(root + path); }
    QCoro::Task<> open() override { co_return; }
    QCoro::Task<> close() override { co_return; }
    void abortActive(const void*) override {}
};

}  // namespace corvane::test
