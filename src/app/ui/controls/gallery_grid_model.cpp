#include "ui/controls/gallery_grid_model.h"

#include "core/utils/format.h"
#include "models/media_item_map.h"
#include "providers/library_provider.h"

#include <algorithm>
#include <cmath>

namespace corvane {


GalleryGridModel::GalleryGridModel(QObject* parent) : QAbstractListModel(parent) {}

void GalleryGridModel::setLibrary(LibraryProvider* library) {
    if (library_ == library)
        return;
    if (library_)
        disconnect(library_, nullptr, this, nullptr);
    library_ = library;
    if (library_) {
        connect(library_, &LibraryProvider::changed, this, &GalleryGridModel::refresh);
        connect(library_, &LibraryProvider::selectionChanged, this, &GalleryGridModel::onSelectionChanged);
        connect(library_, &LibraryProvider::importedChanged, this, &GalleryGridModel::onImportedChanged);
    }
    Q_EMIT libraryChanged();
    refresh();
}

void GalleryGridModel::setWidth(double width) {
    if (width_ == width)
        return;
    width_ = width;
    reflow();
}

void GalleryGridModel::setTileSize(double size) {
    if (tileSize_ == size)
        return;
    tileSize_ = size;
    reflow();
}

void GalleryGridModel::setPersian(bool persian) {
    if (persian_ == persian)
        return;
    persian_ = persian;
    Q_EMIT persianChanged();
    refresh();
}

int GalleryGridModel::columnsFor(double width, double tileSize) {
    const double available = width - 2 * kSideMargin;
    if (tileSize <= 0 || available <= tileSize)
        return 1;
    return std::max(1, int(std::ceil((available + kSpacing) / (tileSize + kSpacing) - 1e-9)));
}

double GalleryGridModel::cellSize() const {
    const double available = std::max(0.0, width_ - 2 * kSideMargin);
    return std::max(0.0, (available - (columns_ - 1) * kSpacing) / columns_);
}

std::vector<GalleryGridModel::Section> GalleryGridModel::groupSections(const QList<MediaItemPtr>& visible,
                                                                        SortMode sort, bool persian) {
    std::vector<Section> sections;
    if (visible.isEmpty())
        return sections;
    if (sort == SortMode::name || sort == SortMode::size) {
        sections.push_back(Section{QString(), false, false, 0, int(visible.size())});
        return sections;
    }
    // year * 12 + month - 1 in the calendar of the titles (Persian months
    // straddle Gregorian ones); -1 for no date
    int lastKey = -1;
    for (int i = 0; i < int(visible.size()); ++i) {
        const MediaItem& item = *visible[i];
        const std::optional<QDateTime>& date = item.created ? item.created : item.modified;
        int key = -1;
        QDate day;
        if (date) {
            day = date->date();
            if (persian) {
                const auto j = Fmt::toJalali(day.year(), day.month(), day.day());
                key = j[0] * 12 + j[1] - 1;
            } else {
                key = day.year() * 12 + day.month() - 1;
            }
        }
        if (i == 0 || key != lastKey) {
            Section section;
            section.first = i;
            section.header = true;
            section.undated = !date;
            if (date)
                section.title = Fmt::monthYear(*date, persian);
            sections.push_back(section);
            lastKey = key;
        }
        ++sections.back().count;
    }
    return sections;
}

void GalleryGridModel::refresh() {
    GroupKey key;
    QList<MediaItemPtr> visible;
    if (library_) {
        visible = library_->visible();
        key = GroupKey{library_->visibleStamp(), visible.size(), library_->sort(), persian_};
    }
    if (key == key_)
        return;
    key_ = key;
    visible_ = visible;
    sections_ = groupSections(visible_, key.sort, persian_);
    ++regroupCount_;
    beginResetModel();
    buildRows();
    endResetModel();
    Q_EMIT sectionsChanged();
}

void GalleryGridModel::reflow() {
    const int columns = columnsFor(width_, tileSize_);
    const bool laidOut = width_ > 0;
    if (columns == columns_ && laidOut == laidOut_) {
        Q_EMIT geometryChanged();
        return;
    }
    // The new cell size first: a view fills itself during the reset, with
    // rows as tall as the cells it knows (rows of the old, or no, size would
    // make it build a tile for every one of hundreds of flat rows).
    columns_ = columns;
    laidOut_ = laidOut;
    Q_EMIT geometryChanged();
    beginResetModel();
    buildRows();
    endResetModel();
}

void GalleryGridModel::buildRows() {
    rows_.clear();
    // Before the view has its width every row would hold one tile: a view
    // would build a delegate for each of them only to throw them away.
    if (!laidOut_)
        return;
    for (int s = 0; s < int(sections_.size()); ++s) {
        const Section& section = sections_[size_t(s)];
        if (section.header)
            rows_.push_back(Row{s, section.first, 0});
        for (int offset = 0; offset < section.count; offset += columns_)
            rows_.push_back(Row{s, section.first + offset, std::min(columns_, section.count - offset)});
    }
}

void GalleryGridModel::onSelectionChanged() {
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {SelectedRole});
}

void GalleryGridModel::onImportedChanged() {
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {ImportedRole});
}

int GalleryGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant GalleryGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row& row = rows_[size_t(index.row())];
    const Section& section = sections_[size_t(row.section)];
    const bool header = row.count == 0;
    switch (role) {
    case KindRole:
        return header ? QStringLiteral("header") : QStringLiteral("tiles");
    case TitleRole:
        return section.title;
    case TitleKeyRole:
        return section.undated ? QStringLiteral("gallery.date_unknown") : QString();
    case CountRole:
        return section.count;
    case SectionRole:
        return row.section;
    case FirstIndexRole:
        return row.first;
    case PathsRole: {
        QStringList paths;
        for (int i = row.first; i < row.first + row.count; ++i)
            paths.append(visible_[i]->path);
        return paths;
    }
    case ItemsRole: {
        QVariantList items;
        for (int i = row.first; i < row.first + row.count; ++i)
            items.append(mediaItemMap(*visible_[i]));
        return items;
    }
    case SelectedRole: {
        QVariantList selected;
        for (int i = row.first; i < row.first + row.count; ++i)
            selected.append(library_ && library_->isSelected(*visible_[i]));
        return selected;
    }
    case ImportedRole: {
        QVariantList imported;
        for (int i = row.first; i < row.first + row.count; ++i)
            imported.append(library_ && library_->isImported(visible_[i]->path));
        return imported;
    }
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> GalleryGridModel::roleNames() const {
    return {
        {KindRole, "kind"},         {TitleRole, "title"},         {TitleKeyRole, "titleKey"},
        {CountRole, "count"},       {SectionRole, "section"},     {FirstIndexRole, "firstIndex"},
        {PathsRole, "paths"},       {ItemsRole, "items"},         {SelectedRole, "selected"},
        {ImportedRole, "imported"},
    };
}

}  // namespace corvane
