#pragma once

#include <QStringList>

// Probe sub-commands of the media library: the Photos database reader and
// the camera-roll scan.
int cmdPhotosDb(const QStringList& args);
int cmdScan(const QStringList& args);
