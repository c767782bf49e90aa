// Fuzzes the line splitter: the input is cut into chunks at the bytes the
// fuzzer chooses; no line may hold a CR or LF or be blank, and the lines
// must be the same whatever the chunking.
#include "services/crlf_splitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 16;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    corvane::CrLfSplitter whole;
    QStringList expected = whole.add(text);
    expected << whole.finish();

    corvane::CrLfSplitter chunked;
    QStringList lines;
    for (qsizetype i = 0; i < text.size(); i += static_cast<qsizetype>(step))
        lines << chunked.add(text.mid(i, static_cast<qsizetype>(step)));
    lines << chunked.finish();

    if (lines != expected)
        std::abort();
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty() || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            std::abort();
    }
    return 0;
}
