/*
 * Drives the date-range dialog through its presets, its year, month and day lists and its buttons,
 * then reads back the two dates it holds and the range the library received. A test first stores
 * the result of openDialog in dialog_, because the list helpers search below that object. Presets
 * and year positions are reckoned from today_, so the expected dates move with the day of the run.
 * Covered are the hand-over to the library, the way the two ends adjust each other, and the
 * Persian calendar.
 */
#include "gallery_fixture.h"

#include "core/utils/format.h"

namespace corvane {
namespace {

// The date-range dialog, opened from the gallery's date chip.
class DateRange : public GalleryFixture {
protected:
    // Opens a gallery with one dated photo and reaches the dialog by its chip, as a user would.
    // Returns null after a recorded failure if no dialog appears, so the tests assert on the
    // result before using it.
    QObject* openDialog() {
        QMetaObject::invokeMethod(dialogs_.get(), "record", Q_ARG(QVariant, false));
        open({dated("A.JPG", QDate(2024, 5, 20))});
        click("dateChip");
        EXPECT_TRUE(QTest::qWaitFor([this] { return find("dateRangeDialog") != nullptr; }, 3000));
        QTest::qWait(250);  // the opening transition
        return find("dateRangeDialog");
    }
    // Drops the time of day; an unset end gives an invalid date.
    static QDate dateOf(QObject* o, const char* name) { return o->property(name).toDateTime().date(); }
    QObject* list(const char* field, const char* name) { return findIn(findIn(dialog_, field), name); }
    // Emits the list's activated signal directly instead of opening its popup. The index is
    // zero-based: month 0 is January and day 30 is the 31st.
    void pick(const char* field, const char* name, int index) {
        QObject* combo = list(field, name);
        ASSERT_NE(combo, nullptr);
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
        settle();
    }
    int count(const char* field, const char* name) { return list(field, name)->property("count").toInt(); }
    // Index of a Gregorian year in the year list (newest first, from this year).
    int yearIndex(int year) const { return today_.year() - year; }

    QObject* dialog_ = nullptr;
    const QDate today_ = QDate::currentDate();
};

TEST_F(DateRange, PresetsAndDone) {
    dialog_ = openDialog();
    ASSERT_NE(dialog_, nullptr);
    click(qobject_cast<QQuickItem*>(findIn(dialog_, "preset_7")));
    // Seven days including today, so the first is six days back.
    EXPECT_EQ(dateOf(dialog_, "from"), today_.addDays(-6));
    EXPECT_EQ(dateOf(dialog_, "to"), today_);
    click(qobject_cast<QQuickItem*>(findIn(dialog_, "preset_year")));
    EXPECT_EQ(dateOf(dialog_, "from"), QDate(today_.year(), 1, 1));
    click(qobject_cast<QQuickItem*>(findIn(dialog_, "dateDone")));
    ASSERT_TRUE(library_->from() && library_->to());
    EXPECT_EQ(library_->from()->date(), QDate(today_.year(), 1, 1));
    // The end reaches the last millisecond of its day, so photos taken during that day fall inside
    // the range.
    EXPECT_EQ(library_->to()->time(), QTime(23, 59, 59, 999));
    EXPECT_TRUE(find("dateChip")->property("checked").toBool());
    // Cancel hands nothing back.
    QTest::qWait(300);  // the closing transition
    click("dateChip");
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("dateRangeDialog") != nullptr; }, 3000));
    QTest::qWait(250);
    dialog_ = find("dateRangeDialog");
    // This would clear both dates if it were handed back. The range from the first visit must
    // survive the cancel.
    click(qobject_cast<QQuickItem*>(findIn(dialog_, "preset_all")));
    click(qobject_cast<QQuickItem*>(findIn(dialog_, "dateCancel")));
    EXPECT_TRUE(library_->from().has_value());
}

TEST_F(DateRange, FieldsPullEachOtherAndClampTheDay) {
    dialog_ = openDialog();
    ASSERT_NE(dialog_, nullptr);
    // A whole year in the past, so no date picked below lies after today.
    const int year = today_.year() - 1;
    // From: 31 January of last year; To: 10 March of that year.
    pick("fromField", "yearList", yearIndex(year));
    pick("fromField", "monthList", 0);
    pick("fromField", "dayList", 30);
    EXPECT_EQ(dateOf(dialog_, "from"), QDate(year, 1, 31));
    pick("toField", "yearList", yearIndex(year));
    pick("toField", "monthList", 2);
    pick("toField", "dayList", 9);
    EXPECT_EQ(dateOf(dialog_, "to"), QDate(year, 3, 10));
    EXPECT_EQ(dateOf(dialog_, "from"), QDate(year, 1, 31));
    // April has 30 days: the 31st becomes the 30th, shown and stored, and a
    // start after the end pulls the end along.
    pick("fromField", "monthList", 3);
    EXPECT_EQ(dateOf(dialog_, "from"), QDate(year, 4, 30));
    EXPECT_EQ(list("fromField", "dayList")->property("displayText").toString(), "30");
    EXPECT_EQ(dateOf(dialog_, "to"), QDate(year, 4, 30));
    // An end before the start pulls the start back.
    pick("toField", "monthList", 1);
    // The bool adds 1 in a leap year, giving 29 February; the day 30 taken over from April is cut
    // to the month's last day.
    EXPECT_EQ(dateOf(dialog_, "to"), QDate(year, 2, 28 + QDate::isLeapYear(year)));
    EXPECT_EQ(dateOf(dialog_, "from"), dateOf(dialog_, "to"));
    // Clearing one side leaves the other.
    click(qobject_cast<QQuickItem*>(findIn(findIn(dialog_, "fromField"), "dateFieldClear")));
    EXPECT_FALSE(dialog_->property("from").toDateTime().isValid());
    EXPECT_EQ(dateOf(dialog_, "to"), QDate(year, 2, 28 + QDate::isLeapYear(year)));
}

TEST_F(DateRange, PersianCalendar) {
    dialog_ = openDialog();
    ASSERT_NE(dialog_, nullptr);
    // Switched while the dialog is open, so its lists have to change calendar in place.
    Localization::instance()->setLanguage("fa");
    settle();
    // The year list now counts back from the current Jalali year, so 1403 sits at j[0] - 1403.
    const auto j = Fmt::toJalali(today_.year(), today_.month(), today_.day());
    struct Case {
        int year;
        int esfandDays;
    };
    // 1403 is a leap year, 1402 a common one.
    for (const Case c : {Case{1403, 30}, Case{1402, 29}}) {
        SCOPED_TRACE(c.year);
        pick("fromField", "yearList", j[0] - c.year);
        // Index 11 is the twelfth month, Esfand, the one whose length depends on the leap year.
        pick("fromField", "monthList", 11);
        EXPECT_EQ(count("fromField", "dayList"), c.esfandDays);
        // The dialog stores Gregorian dates, so the pick is converted back to check its Jalali
        // year and month.
        const auto picked = Fmt::toJalali(dateOf(dialog_, "from").year(), dateOf(dialog_, "from").month(),
                                          dateOf(dialog_, "from").day());
        EXPECT_EQ(picked[0], c.year);
        EXPECT_EQ(picked[1], 12);
    }
    click(qobject_cast<QQuickItem*>(findIn(dialog_, "preset_year")));
    // The year preset follows the calendar shown: it starts at the first day of the Jalali year,
    // not on 1 January.
    EXPECT_EQ(dateOf(dialog_, "from"), Fmt::fromJalali(j[0], 1, 1).date());
    EXPECT_EQ(findIn(dialog_, "calendarName")->property("text").toString(),
              Localization::instance()->translate("gallery.calendar_jalali"));
}

}  // namespace
}  // namespace corvane
