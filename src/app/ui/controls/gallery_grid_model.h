#pragma once

#include "models/library_filters.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvane {

class LibraryProvider;

// The gallery's grid as a list of rows: a month header (title and item
// count) or a row of up to `columns` tiles. Sections are regrouped only when
// the visible list, its length, the sort mode or the language changes; a new
// width or tile size only re-flows the sections into rows (none before the
// width is known, so that a view never builds one-tile rows). Every role is
// answered in time bounded by the row's length, and the selection and the
// imported marks are roles refreshed by one dataChanged over all rows.
class GalleryGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY geometryChanged)
    Q_PROPERTY(double tileSize READ tileSize WRITE setTileSize NOTIFY geometryChanged)
    Q_PROPERTY(bool persian READ persian WRITE setPersian NOTIFY persianChanged)
    Q_PROPERTY(int columns READ columns NOTIFY geometryChanged)
    Q_PROPERTY(double cellSize READ cellSize NOTIFY geometryChanged)
    Q_PROPERTY(int sectionCount READ sectionCount NOTIFY sectionsChanged)

public:
    static constexpr double kSpacing = 8;
    static constexpr double kSideMargin = 28;
    static constexpr double kBottomSpace = 150;

    enum Role {
        KindRole = Qt::UserRole + 1,  // "header" or "tiles"
        TitleRole,                    // month and year; empty for undated and unsorted-by-date
        TitleKeyRole,                 // "gallery.date_unknown" for the undated section, else empty
        CountRole,                    // items in the row's section
        SectionRole,                  // index of the row's section
        FirstIndexRole,               // index in the visible list of the row's first tile
        PathsRole,                    // the row's item paths
        ItemsRole,                    // the row's items as maps
        SelectedRole,                 // per tile: whether its item is selected
        ImportedRole,                 // per tile: whether its item is already imported
    };
    Q_ENUM(Role)

    struct Section {
        QString title;
        bool undated = false;
        bool header = false;  // shown with a header line
        int first = 0;        // index of its first item in the visible list
        int count = 0;
    };

    explicit GalleryGridModel(QObject* parent = nullptr);

    LibraryProvider* library() const { return library_; }
    void setLibrary(LibraryProvider* library);
    double width() const { return width_; }
    void setWidth(double width);
    double tileSize() const { return tileSize_; }
    void setTileSize(double size);
    bool persian() const { return persian_; }
    void setPersian(bool persian);
    int columns() const { return columns_; }
    double cellSize() const;
    int sectionCount() const { return int(sections_.size()); }
    const std::vector<Section>& sections() const { return sections_; }
    // How often the sections were regrouped (for tests and benchmarks).
    int regroupCount() const { return regroupCount_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Sections of `visible` in the given order: by Gregorian month of each
    // item's date for the date sorts (a new section whenever the month
    // differs from the previous item's), one untitled section otherwise.
    static std::vector<Section> groupSections(const QList<MediaItemPtr>& visible, SortMode sort, bool persian);
    // Tiles per row: as few as keep each cell at most `tileSize` wide.
    static int columnsFor(double width, double tileSize);

Q_SIGNALS:
    void libraryChanged();
    void geometryChanged();
    void persianChanged();
    void sectionsChanged();

private:
    struct Row {
        int section = 0;
        int first = 0;  // index in the visible list (tile rows)
        int count = 0;  // tiles in the row; 0 for a header
    };
    struct GroupKey {
        int stamp = -2;
        qsizetype length = -1;
        SortMode sort = SortMode::newest;
        bool persian = false;
        bool operator==(const GroupKey&) const = default;
    };

    void refresh();
    void reflow();
    void buildRows();
    void onSelectionChanged();
    void onImportedChanged();

    QPointer<LibraryProvider> library_;
    QList<MediaItemPtr> visible_;  // the list the sections were built for
    double width_ = 0;
    double tileSize_ = 160;
    bool persian_ = false;
    int columns_ = 1;
    bool laidOut_ = false;  // the rows are built once the width is known
    GroupKey key_;
    std::vector<Section> sections_;
    std::vector<Row> rows_;
    int regroupCount_ = 0;
};

}  // namespace corvane
