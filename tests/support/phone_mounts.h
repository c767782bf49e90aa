#pragma once

#include "core/platform/mount_table.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace corvane::test {

// A simulated phone's UDID of the running test's own, from a fixed prefix
// (8 hex digits, a dash, 8 more) and the test's name: tests that read the
// machine's whole mount table run side by side under ctest -j, and a
// sibling's mount of a shared UDID would be counted as one's own.
inline QString udidForThisTest(const QString& prefix) {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return prefix + QStringLiteral("%1").arg(qHash(QByteArray(name)) & 0xffffffffu, 8, 16, QLatin1Char('0')).toUpper();
}

// Every mount point on the machine that belongs to this phone.
inline QStringList mountsOfPhone(const QString& udid) {
    QStringList found;
    for (const QString& point : MountTable::mountPoints())
        if (point.contains(udid))
            found << point;
    return found;
}

}  // namespace corvane::test
