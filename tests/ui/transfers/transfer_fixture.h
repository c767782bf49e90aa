#pragma once

#include "core/async/virtual_clock.h"
#include "core/platform/folder_opener.h"
#include "models/transfer_job.h"
#include "services/transfer_service.h"
#include "support/fake_afc_backend.h"
#include "ui/shell/shell_fixture.h"

#include <QCoroTimer>
#include "core/platform/scratch_dir.h"

#include <memory>
#include <optional>

namespace corvane {

// A phone whose reads wait until the test lets them through, one file at a
// time, so that jobs stay running as long as a test needs. Files missing
// from `files` fail their read; the others tell their size when asked.
class GatedAfcBackend : public test::FakeAfcBackend {
public:
    int allowed = 0;       // reads that may finish
    bool closing = false;  // every waiting and later read fails
    QByteArray partial;    // written to the target before a read waits

    QCoro::Task<bool> get(QString remote, QString local, const void* owner) override {
        if (!partial.isEmpty()) {
            QFile file(local);
            if (file.open(QIODevice::WriteOnly))
                file.write(partial);
        }
        while (allowed <= 0 && !closing)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (closing)
            co_return false;
        --allowed;
        co_return co_await FakeAfcBackend::get(remote, local, owner);
    }
    // The engine checks every copy against the listed size and asks the
    // phone when none was listed: the size of the file as held here.
    QCoro::Task<std::optional<qint64>> size(QString path) override {
        const auto it = files.constFind(path);
        if (it == files.cend())
            co_return std::nullopt;
        co_return qint64(it->size());
    }
};

// The whole application with a transfer service over a gated phone, jobs
// copying into a temporary folder and the folder opener recorded.
class TransferFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(destination_.isValid());
        // Speeds and estimates read the job clock; the application keeps
        // its real timers until here.
        clock_.emplace();
        service_ = TransferService::instance();
        ASSERT_NE(service_, nullptr);
        service_->setBackend(phone_);
        FolderOpener::setHandler([this](const QString& path) { opened_.append(path); });
    }

    void TearDown() override {
        // Running jobs end before the application goes.
        phone_->closing = true;
        if (service_)
            (void)QTest::qWaitFor([this] { return service_->activeCount() == 0; }, 5000);
        FolderOpener::setHandler({});
        ShellFixture::TearDown();
        clock_.reset();
    }

    // An item of `size` bytes whose file the phone has unless `missing`.
    MediaItemPtr file(const QString& name, qint64 size, bool missing = false, MediaType type = MediaType::photo) {
        const QString path = "/DCIM/100APPLE/" + name;
        auto it = std::make_shared<MediaItem>(path, name, size, type);
        if (!missing)
            phone_->files.insert(path, QByteArray(int(std::max<qint64>(size, 1)), 'x'));
        return it;
    }

    TransferJob* enqueue(QList<MediaItemPtr> items) {
        TransferOptions options;
        options.destination = destination_.path();
        options.keepStructure = false;
        return service_->enqueue(std::move(items), options);
    }

    // Lets n more reads finish and waits until the job processed them.
    void pass(TransferJob* job, int n, std::chrono::milliseconds took = std::chrono::seconds(1)) {
        const int target = job->doneCount() + n;
        clock_->advance(took);
        phone_->allowed += n;
        ASSERT_TRUE(QTest::qWaitFor([&] { return job->doneCount() >= target; }, 5000));
        settle();
    }

    void waitStatus(TransferJob* job, TransferStatus status) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return job->status() == status; }, 5000)) << job->statusName().toStdString();
        settle();
    }

    QString text(QObject* parent, const QString& name) const {
        QObject* found = findIn(parent, name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    bool shown(QObject* parent, const QString& name) const {
        auto* item = qobject_cast<QQuickItem*>(findIn(parent, name));
        return item && item->isVisible();
    }
    static QString tr(const char* key, const QVariantMap& args = {}) {
        return Localization::instance()->translate(QString::fromLatin1(key), args);
    }

    ScratchDir destination_;
    std::optional<VirtualClock> clock_;
    std::shared_ptr<GatedAfcBackend> phone_ = std::make_shared<GatedAfcBackend>();
    TransferService* service_ = nullptr;
    QStringList opened_;
};

}  // namespace corvane
