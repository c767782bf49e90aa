#include "core/utils/local_time_offsets.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kBlock = 32 * kDay;

// From the UTC second `at` on, the offset is `after`.
struct Change {
    qint64 at;
    int after;
};

}  // namespace

// What the zone does over the UTC seconds around one block of local time:
// the offset at its start and each change after that.
struct LocalTimeOffsets::Block {
    bool usable = true;
    int first = 0;
    std::vector<Change> changes;
};

struct LocalTimeOffsets::Cache {
    std::string zone;  // the zone the blocks were made for
    // Node-based: a block stays where it is while others are added.
    std::unordered_map<qint64, Block> blocks;
    quint64 generation = 1;  // counts the times the blocks were dropped
};

namespace {

using Block = LocalTimeOffsets::Block;

thread_local LocalTimeOffsets::Cache threadCache;

// The C library's offset at a UTC second; false when it has none or the
// offset is a day or more (no real zone has that; the block math needs less).
bool offsetAt(qint64 utc, int& offset) {
    const time_t t = static_cast<time_t>(utc);
    tm parts{};
    if (!localtime_r(&t, &parts) || parts.tm_gmtoff <= -kDay || parts.tm_gmtoff >= kDay)
        return false;
    offset = static_cast<int>(parts.tm_gmtoff);
    return true;
}

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Samples once a day from a day before the block to a day after it (every
// local time of the block lies within a day of its UTC second) and narrows
// each change down to the second it happens.
Block makeBlock(qint64 index) {
    Block block;
    const qint64 from = index * kBlock - kDay;
    const qint64 to = (index + 1) * kBlock + kDay;
    int previous = 0;
    if (!offsetAt(from, previous)) {
        block.usable = false;
        return block;
    }
    block.first = previous;
    for (qint64 t = from + kDay; t <= to; t += kDay) {
        int current = 0;
        if (!offsetAt(t, current)) {
            block.usable = false;
            return block;
        }
        if (current == previous)
            continue;
        qint64 low = t - kDay;  // still `previous` here
        qint64 high = t;        // already `current` here
        while (high - low > 1) {
            const qint64 middle = low + (high - low) / 2;
            int offset = 0;
            if (!offsetAt(middle, offset) || (offset != previous && offset != current)) {
                block.usable = false;  // more than one change within a day
                return block;
            }
            (offset == previous ? low : high) = middle;
        }
        block.changes.push_back({high, current});
        previous = current;
    }
    return block;
}

// Names the zone the C library uses now: TZ, its abbreviations and its
// offsets at a few fixed dates (a zone file replaced under the same name
// shows in those).
std::string currentZone() {
    std::string zone;
    if (const char* tz = std::getenv("TZ"))
        zone += tz;
    zone += '\n';
    zone += tzname[0] ? tzname[0] : "";
    zone += '\n';
    zone += tzname[1] ? tzname[1] : "";
    for (const qint64 at : {489628800LL, 947894400LL, 963619200LL, 1579046400LL, 1594771200LL, 2067984000LL}) {
        int offset = 0;
        zone += '\n';
        zone += offsetAt(at, offset) ? std::to_string(offset) : std::string("-");
    }
    return zone;
}

}  // namespace

LocalTimeOffsets::LocalTimeOffsets() : cache_(&threadCache) {
    tzset();
    std::string zone = currentZone();
    if (zone != cache_->zone) {
        cache_->zone = std::move(zone);
        cache_->blocks.clear();
        ++cache_->generation;
    }
}

std::optional<int> LocalTimeOffsets::offsetFor(qint64 localSeconds) {
    const qint64 index = floorDiv(localSeconds, kBlock);
    Cache& cache = *cache_;
    if (!last_ || index != lastIndex_ || generation_ != cache.generation) {
        auto it = cache.blocks.find(index);
        if (it == cache.blocks.end()) {
            if (cache.blocks.size() >= 4096) {
                cache.blocks.clear();
                ++cache.generation;
            }
            it = cache.blocks.emplace(index, makeBlock(index)).first;
        }
        last_ = &it->second;
        lastIndex_ = index;
        generation_ = cache.generation;
    }
    const Block& block = *last_;
    if (!block.usable)
        return std::nullopt;
    if (block.changes.empty())
        return block.first;

    // Each stretch between changes has one offset; the local time belongs to
    // a stretch when its UTC second under that offset lies inside it. Two
    // fitting is a repeated time, none a skipped one.
    int fits = 0;
    int answer = 0;
    int offset = block.first;
    qint64 start = std::numeric_limits<qint64>::min();
    for (qsizetype i = 0; i <= qsizetype(block.changes.size()); ++i) {
        const bool last = i == qsizetype(block.changes.size());
        const qint64 end = last ? std::numeric_limits<qint64>::max() : block.changes[i].at;
        const qint64 utc = localSeconds - offset;
        if (utc >= start && utc < end) {
            ++fits;
            answer = offset;
        }
        if (!last) {
            start = end;
            offset = block.changes[i].after;
        }
    }
    if (fits == 1)
        return answer;
    if (fits == 0) {  // skipped: the offset before the change that skipped it
        int before = block.first;
        for (const Change& change : block.changes) {
            if (localSeconds - before >= change.at && localSeconds - change.after < change.at)
                return before;
            before = change.after;
        }
    }
    return std::nullopt;
}

}  // namespace corvane
