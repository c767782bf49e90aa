#pragma once

#include <QString>

namespace corvane {

// Where a tool was found: the custom tool folder, a folder inside the
// application (or its executable copy), a package-manager folder or PATH.
enum class BinarySource { custom, bundled, system, missing };

inline QString binarySourceName(BinarySource source) {
    switch (source) {
    case BinarySource::custom: return QStringLiteral("custom");
    case BinarySource::bundled: return QStringLiteral("bundled");
    case BinarySource::system: return QStringLiteral("system");
    case BinarySource::missing: break;
    }
    return QStringLiteral("missing");
}

// A located tool; path is empty when the tool is missing.
struct BinaryInfo {
    QString path;
    BinarySource source = BinarySource::missing;

    bool found() const { return source != BinarySource::missing; }
    friend bool operator==(const BinaryInfo&, const BinaryInfo&) = default;
};

}  // namespace corvane
