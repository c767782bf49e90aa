#pragma once

#include "core/platform/image_converter.h"
#include "services/afc_backend.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <qcorotimer.h>
#include <qcorotask.h>

namespace corvane::test {

// A phone whose files are byte arrays. get() can be held open until
// releaseOne()/release() (or abortActive() for its owner), to look at a job
// mid-item.
// `shortReads` deliver only the first half of a file and still answer true,
// like a tool that ends quietly when the phone goes away.
class ScriptedAfcBackend : public AfcBackend {
public:
    QHash<QString, QByteArray> files;
    QSet<QString> shortReads;
    bool hold = false;
    QStringList gets;  // phone paths asked for, in order
    QList<const void*> aborted;
    int passes = 0;
    QSet<QString> unknownSizes;  // size() cannot tell these
    bool attached = true;       // reachable()
    int sizeQuestions = 0;

    QCoro::Task<QList<AfcEntry>> list(QString) override { co_return {}; }
    QCoro::Task<bool> exists(QString path) override { co_return files.contains(path); }
    QCoro::Task<bool> remove(QString path) override { co_return files.remove(path) > 0; }
    QCoro::Task<> open() override { co_return; }
    QCoro::Task<> close() override { co_return; }

    QCoro::Task<bool> get(QString remote, QString local, const void* owner) override {
        gets.append(remote);
        QFile::remove(local);
        if (hold) {
            while (hold && passes == 0 && !aborted.contains(owner))
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (hold && passes > 0)
                --passes;
        }
        if (aborted.contains(owner))
            co_return false;
        const auto it = files.constFind(remote);
        if (it == files.cend() || it->isEmpty())
            co_return false;
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly))
            co_return false;
        file.write(shortReads.contains(remote) ? it->left(it->size() / 2) : *it);
        co_return true;
    }

    void abortActive(const void* owner) override { aborted.append(owner); }

    QCoro::Task<std::optional<qint64>> size(QString path) override {
        ++sizeQuestions;
        const auto it = files.constFind(path);
        if (it == files.cend() || unknownSizes.contains(path))
            co_return std::nullopt;
        co_return it->size();
    }
    QCoro::Task<bool> reachable() override { co_return attached; }

    // Lets one held read go on.
    void releaseOne() { ++passes; }

    // Lets every read go on.
    void release() { hold = false; }
};

// Converts by writing "JPEG:" and the source bytes; fails for sources whose
// content begins with "broken".
class FakeConverter : public ImageConverter {
public:
    int conversions = 0;

    QCoro::Task<bool> resize(QString, QString, int) override { co_return false; }
    QCoro::Task<std::optional<QString>> videoFrame(QString, QString, int) override { co_return std::nullopt; }
    QCoro::Task<bool> convertToJpeg(QString source, QString target, int quality) override {
        ++conversions;
        lastQuality = quality;
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            co_return false;
        const QByteArray bytes = in.readAll();
        if (bytes.startsWith("broken"))
            co_return false;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            co_return false;
        out.write("JPEG:" + bytes);
        co_return true;
    }
    int lastQuality = 0;
};

}  // namespace corvane::test
