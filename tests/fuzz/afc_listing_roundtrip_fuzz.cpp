// Prints a detailed listing exactly as afcclient does ("ls -l": mode, link
// count, owner, group, size, "DD Mon YYYY HH:MM:SS", one space, the name
// verbatim) from entries the input describes, and checks that the parser
// reads back every entry with a safe name: same name, size, kind and time,
// in order, and nothing else.
//
// Input: records of a 10-byte header (entry type, and a size factor in the
// top bit; size, 3 bytes; day; month; year, 2 bytes; hour; minute and
// second), each folded into range, then the entry's name up to the next
// newline byte. afcclient prints base names, which are never empty.
#include "services/afc_client_backend.h"

#include <QDate>
#include <QTime>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Printed {
    QString name;
    bool isDir;
    qint64 size;
    QDate date;
    QTime time;
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 10;
    QList<Printed> printed;
    QString output;
    size_t pos = 0;
    while (pos + kHeader <= size) {
        const uint8_t* h = data + pos;
        pos += kHeader;
        size_t end = pos;
        while (end < size && data[end] != '\n')
            ++end;
        QString name = QString::fromUtf8(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(end - pos));
        name.remove(QLatin1Char('\r'));
        pos = end + 1;
        if (name.isEmpty())
            continue;

        static const char kTypes[] = "-dlfbcs";
        const char type = kTypes[h[0] % 7];
        const qint64 bytes = (qint64(h[1]) << 16 | qint64(h[2]) << 8 | h[3]) * (h[0] & 0x80 ? 100003 : 1);
        const int day = 1 + h[4] % 28;
        const int month = 1 + h[5] % 12;
        const int year = 1970 + (h[6] << 8 | h[7]) % 8000;
        const int hour = h[8] % 24;
        const int minute = h[9] % 60;
        const int second = (h[9] / 60 + h[8]) % 60;

        QString line = QLatin1Char(type) + QLatin1String(type == 'd' ? "rwxr-xr-x" : "rw-r--r--");
        line += QStringLiteral(" %1 mobile mobile %2 ")
                    .arg(type == 'd' ? 3 : 1, 4)
                    .arg(bytes, 10);
        line += QStringLiteral("%1 %2 %3 %4:%5:%6 ")
                    .arg(day, 2, 10, QLatin1Char('0'))
                    .arg(QLatin1String(kMonths[month - 1]))
                    .arg(year)
                    .arg(hour, 2, 10, QLatin1Char('0'))
                    .arg(minute, 2, 10, QLatin1Char('0'))
                    .arg(second, 2, 10, QLatin1Char('0'));
        line += name + QLatin1Char('\n');
        output += line;
        printed.append({name, type == 'd', bytes, QDate(year, month, day), QTime(hour, minute, second)});
    }

    const QString folder = QStringLiteral("/DCIM/100APPLE");
    const auto entries = corvane::AfcClientBackend::_parseLong(output, folder);
    if (!entries)
        std::abort();  // a real listing must always parse
    qsizetype next = 0;
    for (const Printed& p : printed) {
        if (!corvane::AfcClientBackend::_safeName(p.name))
            continue;
        if (next >= entries->size())
            std::abort();  // an entry went missing
        const corvane::AfcEntry& e = entries->at(next++);
        if (e.name != p.name || e.path != folder + QLatin1Char('/') + p.name || e.isDir != p.isDir ||
            e.size != p.size || e.modified.date() != p.date || e.modified.time() != p.time)
            std::abort();
    }
    if (next != entries->size())
        std::abort();  // an entry that was never printed
    return 0;
}
