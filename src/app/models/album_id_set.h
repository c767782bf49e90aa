#pragma once

#include <QList>

#include <algorithm>

namespace corvane {

// A small set of album ids, kept as a sorted list: a media item is in few
// albums, and a hash set would cost several hundred bytes per item even for
// one id (100,000 items stay in memory). Offers the set operations the
// library uses.
class AlbumIdSet {
public:
    AlbumIdSet() = default;
    AlbumIdSet(std::initializer_list<qint64> ids) {
        for (const qint64 id : ids)
            insert(id);
    }

    void insert(qint64 id) {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (it == ids_.end() || *it != id)
            ids_.insert(it, id);
    }
    bool remove(qint64 id) {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (it == ids_.end() || *it != id)
            return false;
        ids_.erase(it);
        return true;
    }
    bool contains(qint64 id) const { return std::binary_search(ids_.cbegin(), ids_.cend(), id); }
    bool isEmpty() const { return ids_.isEmpty(); }
    qsizetype size() const { return ids_.size(); }
    void clear() { ids_.clear(); }
    auto begin() const { return ids_.cbegin(); }
    auto end() const { return ids_.cend(); }

    friend bool operator==(const AlbumIdSet&, const AlbumIdSet&) = default;

private:
    QList<qint64> ids_;  // ascending, no duplicates
};

}  // namespace corvane
