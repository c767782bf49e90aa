#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The window's memory of decoded images. Qt Quick keeps an image it decoded
// from a file, keyed by the file's URL, for a while after no item shows it,
// and hands it out again for the same URL without reading the file. After the
// thumbnail cache on disk was emptied that would show deleted files (and a
// thumbnail made again at the same path would not be read), so
// `ImageCache.clear()` drops every decoded image no item shows.
class ImageCache : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static void clear();
};

}  // namespace corvane
