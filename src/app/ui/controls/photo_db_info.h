#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

struct PhotoDatabase;

// Figures of the device session's loaded Photos database for the screens:
// the number of assets, of the user's and smart albums (id 1 or more; the
// built-in ones are not counted) and of hidden assets, and when it was
// parsed. All 0 (and an invalid time) without a database.
class PhotoDbInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(int assetCount READ assetCount NOTIFY changed)
    Q_PROPERTY(int albumCount READ albumCount NOTIFY changed)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    Q_PROPERTY(QDateTime parsedAt READ parsedAt NOTIFY changed)

public:
    explicit PhotoDbInfo(QObject* parent = nullptr);

    bool loaded() const { return db_ != nullptr; }
    int assetCount() const { return assets_; }
    int albumCount() const { return albums_; }
    int hiddenCount() const { return hidden_; }
    QDateTime parsedAt() const { return parsedAt_; }

Q_SIGNALS:
    void changed();

private:
    void refresh();

    std::shared_ptr<const PhotoDatabase> db_;
    int assets_ = 0;
    int albums_ = 0;
    int hidden_ = 0;
    QDateTime parsedAt_;
};

}  // namespace corvane
