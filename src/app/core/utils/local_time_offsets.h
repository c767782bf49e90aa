#pragma once

#include <QtGlobal>

#include <optional>

namespace corvane {

// The system time zone's offset from UTC for local wall-clock times, as the
// C library (and so QDateTime's local time) computes it, without a time-zone
// lookup per call. Phone listings carry thousands of local times; asking
// QDateTime for each one re-reads the zone every time.
//
// The zone is sampled once a day over blocks of 32 days and every change of
// offset found is narrowed down to its second; the blocks are kept per thread
// until the zone changes. A daily sample cannot miss a change: in the zone
// database (1900-2200) no offset changes twice within four days.
//
// Make one for a batch of look-ups on one thread and drop it afterwards.
class LocalTimeOffsets {
public:
    // Re-reads the system zone; cached blocks are dropped when it differs
    // from the one they were made for.
    LocalTimeOffsets();

    // The offset in seconds for `localSeconds` (a wall-clock time counted in
    // seconds from 1970-01-01 00:00:00 local time). A time that a clock
    // change skipped gets the offset in force before the change. None when
    // a clock change repeated the time, or the zone is out of the usual
    // range: the caller then asks QDateTime itself.
    std::optional<int> offsetFor(qint64 localSeconds);

    struct Block;
    struct Cache;

private:
    Cache* cache_;  // this thread's blocks
    // The block looked up last (listings are mostly in time order).
    qint64 lastIndex_ = 0;
    const Block* last_ = nullptr;
    quint64 generation_ = 0;
};

}  // namespace corvane
