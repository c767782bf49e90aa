#pragma once

#include <QList>
#include <QPair>
#include <QString>

typedef struct _CameraAbilitiesList CameraAbilitiesList;
typedef struct _GPContext GPContext;

namespace corvane::host {

// Lists the Apple cameras on USB ports as (model, port) pairs. Loads the
// driver list once; used only on the camera worker thread.
class GphotoDetector {
public:
    GphotoDetector() = default;
    ~GphotoDetector();
    GphotoDetector(const GphotoDetector&) = delete;
    GphotoDetector& operator=(const GphotoDetector&) = delete;

    QList<QPair<QString, QString>> detect();

private:
    CameraAbilitiesList* abilities_ = nullptr;
    GPContext* context_ = nullptr;
};

}  // namespace corvane::host
