#pragma once

#include "models/media_item.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcorotask.h>

namespace corvane {

class ThumbnailService;

// A local file for one item of the open library, asked of the thumbnail
// service: the memoised tile thumbnail, the large preview, or the full-size
// original. QML: MediaFile { path: item.path; kind: MediaFile.Preview }.
//
// The request starts when the object is complete and again whenever `path`
// or `kind` changes. A result that arrives for an earlier path or kind, for
// an object that is gone, or after the library was reopened is dropped.
// `running` while the service works; then either `url` is set, or `failed`
// (no file: no library, unknown item, or nothing could be made), with
// `errorText` when the service raised an error.
class MediaFile : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY requestChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY requestChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY resultChanged)
    Q_PROPERTY(bool running READ running NOTIFY resultChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY resultChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY resultChanged)

public:
    enum Kind { Thumbnail, Preview, Original };
    Q_ENUM(Kind)

    explicit MediaFile(QObject* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& path);
    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    QUrl url() const { return url_; }
    bool running() const { return running_; }
    bool failed() const { return failed_; }
    QString errorText() const { return errorText_; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void requestChanged();
    void resultChanged();

private:
    void start();
    QCoro::Task<> fetch(quint64 generation, ThumbnailService* thumbs, MediaItemPtr item, Kind kind);
    void finish(const std::optional<QString>& file, const QString& error);

    QString path_;
    Kind kind_ = Preview;
    bool complete_ = false;
    quint64 generation_ = 0;
    QUrl url_;
    bool running_ = false;
    bool failed_ = false;
    QString errorText_;
};

}  // namespace corvane
