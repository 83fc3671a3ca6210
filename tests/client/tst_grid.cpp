/*
 * Tests a DataGrid bound to a ClientDataSet filled from the griddata fixture. Each test gets a
 * fresh dataset and grid from init() and loses both in cleanup(), so no filter, sort, grouping or
 * width carries over from one test to the next. The tests cover captions, incremental search,
 * column filters and their menu, header sorting, the column customisation menu, weight-based
 * column widths, footer and group summaries, keeping focus in step with the dataset cursor, nested
 * update batches, detaching and reattaching the dataset, and per-column cell drawers.
 */
#include "support/gridcaptions.h"
#include "tst_grid_data.h"

#include <platform/grid/gridfooter.h>
#include <platform/grid/gridheaderview.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/grid/gridtableview.h>

#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

using namespace kolvar;
using kolvar::test::cutCaptions;

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Returns false so the paint event still reaches the viewport; counting never suppresses
    // painting.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Returns the first action whose text matches exactly, or nullptr. Callers that dereference the
// result without checking rely on the fixture always offering that entry.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}
} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

    ClientDataSet *ds = nullptr;
    DataGrid *grid = nullptr;

    // focusedRecord() is a dataset row, not a view row, so it indexes the table directly; -1
    // (nothing focused) gives an empty string.
    QString focusedBarkod() const
    {
        const int row = grid->focusedRecord();
        return row >= 0 ? ds->table().string(row, griddata::Barkod) : QString();
    }

private Q_SLOTS:
    // Footer totals are formatted by the default locale; the expected strings such as
    // "1,234,687.25" hold only with comma grouping and a dot decimal.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The grid has no parent and so is a top-level window that tests can show. The dataset has the
    // test object as parent but is still deleted explicitly in cleanup().
    void init()
    {
        ds = new ClientDataSet(this);
        griddata::load(*ds);
        grid = new DataGrid;
        grid->resize(830, 300);
        grid->setColumns(griddata::columns());
        grid->setDataSet(ds);
    }

    void cleanup()
    {
        // The grid goes first, before the dataset it is bound to. After detachAndReattach ds is
        // already null, and deleting null does nothing.
        delete grid;
        delete ds;
    }

    void captionsAndDefaults()
    {
        QCOMPARE(grid->rowModel()->headerData(griddata::Adi, Qt::Horizontal).toString(), QString("Açıklama"));
        // No caption: the header is the field name.
        QCOMPARE(grid->rowModel()->headerData(griddata::Satici, Qt::Horizontal).toString(),
                 QString("SATICIADI"));
        QVERIFY(!grid->isColumnVisible(griddata::Tarih));
        QCOMPARE(grid->columnOfCaption(u"Seç"), int(griddata::Sec));
        // Loaded: the dataset's current record is focused.
        QCOMPARE(grid->focusedRecord(), 0);
    }

    void incrementalSearch_data()
    {
        // Each row focuses startRow and column, types the text, and expects the record with that
        // Barkod to end up focused.
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("focused");
        QTest::newRow("first letters") << int(griddata::Adi) << 0 << "KE"
                                       << "B200";
        QTest::newRow("longer prefix moves on") << int(griddata::Adi) << 0 << "KEL"
                                                << "B500";
        QTest::newRow("lower case typed") << int(griddata::Adi) << 0 << "kay"
                                          << "B300";
        // From row 3 "B" finds B100, the first row, so the search wraps to the top when no later
        // row matches.
        QTest::newRow("from the focused row on, wrapping") << int(griddata::Marka) << 3 << "B"
                                                           << "B100";
        // Row 2 (B300) itself starts with "BOS", so the search stays on it rather than moving past
        // it.
        QTest::newRow("focused row itself matches") << int(griddata::Marka) << 2 << "BOS"
                                                    << "B300";
        // Starting on row 1 (B200), a prefix nothing matches leaves the focus where it was.
        QTest::newRow("no match keeps the row") << int(griddata::Adi) << 1 << "XYZ"
                                                << "B200";
        QTest::newRow("other column") << int(griddata::Barkod) << 0 << "B4"
                                      << "B400";
    }

    void incrementalSearch()
    {
        QFETCH(int, column);
        QFETCH(int, startRow);
        QFETCH(QString, typed);
        QFETCH(QString, focused);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        grid->setFocusedRecord(startRow);
        grid->setFocusedColumn(column);
        // Each key typed into the view extends the search prefix. The focused column must not
        // change while the search moves between rows.
        QTest::keyClicks(grid->view(), typed);
        QCOMPARE(focusedBarkod(), focused);
        QCOMPARE(grid->focusedColumn(), column);
    }

    void searchSkipsFilteredRows()
    {
        // With Marka narrowed to ELRING, only the rows kept by the filter can be found;
        // incrementalSearch() reports by its return value whether anything matched.
        grid->setColumnFilter(griddata::Marka, {"ELRING"});
        grid->setFocusedColumn(griddata::Adi);
        QVERIFY(grid->view()->incrementalSearch("KE"));
        QCOMPARE(focusedBarkod(), QString("B200"));
        QVERIFY(!grid->view()->incrementalSearch("FİL")); // B400 is filtered out
    }

    void filterMenu()
    {
        // The menu is created without a parent and is owned by the unique_ptr. Its values are
        // checkable actions, and none is checked while no filter is set.
        std::unique_ptr<QMenu> menu(grid->createFilterMenu(griddata::Marka, nullptr));
        QAction *elring = actionNamed(menu.get(), "ELRING");
        QVERIFY(elring);
        QVERIFY(elring->isCheckable() && !elring->isChecked());
        elring->trigger();
        QCOMPARE(grid->recordCount(), 2);
        QVERIFY(grid->header()
                    ->model()
                    ->headerData(griddata::Marka, Qt::Horizontal, GridRole::Filtered)
                    .toBool());
        // Checking a second value widens the filter from 2 to 3 records, so the checked values are
        // combined, not intersected.
        actionNamed(menu.get(), "MANN")->trigger();
        QCOMPARE(grid->recordCount(), 3);

        // A fresh menu shows the current filter checked.
        std::unique_ptr<QMenu> again(grid->createFilterMenu(griddata::Marka, nullptr));
        QVERIFY(actionNamed(again.get(), "MANN")->isChecked());
        QVERIFY(!actionNamed(again.get(), "BOSCH")->isChecked());
        // The first entry clears this column's filter and brings back all 5 records.
        again->actions().first()->trigger(); // all values
        QCOMPARE(grid->recordCount(), 5);

        grid->setColumnFilter(griddata::Adi, {"KEÇE"});
        grid->setColumnFilter(griddata::Marka, {"ELRING"});
        // clearFilters() drops the filters of every column at once, here those on both Adi and
        // Marka.
        grid->clearFilters();
        QVERIFY(!grid->hasFilters());
        QCOMPARE(grid->recordCount(), 5);
    }

    void filterButtonDoesNotSort()
    {
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        // A click at the centre of the filter button must emit filterButtonClicked with the
        // column, leave the model unsorted (sortColumn -1) and open exactly one child menu named
        // "filterMenu", which is then closed.
        const QRect b = grid->header()->filterButtonRect(griddata::Marka);
        QVERIFY(b.isValid());
        QSignalSpy clicked(grid->header(), &GridHeaderView::filterButtonClicked);
        QTest::mouseClick(grid->header()->viewport(), Qt::LeftButton, {}, b.center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toInt(), int(griddata::Marka));
        QCOMPARE(grid->rowModel()->sortColumn(), -1);
        const auto menus = grid->findChildren<QMenu *>("filterMenu");
        QCOMPARE(menus.size(), 1);
        menus.first()->close();
    }

    void headerSorting_data()
    {
        // Clicks land on the Net column's header. With sorting on, one click sorts ascending (B500
        // first) and a second click descending (B100 first); with sorting off the dataset order
        // stays and B100 remains first.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("first");
        QTest::newRow("one click ascending") << true << 1 << "B500";
        QTest::newRow("second click descending") << true << 2 << "B100";
        QTest::newRow("sorting switched off") << false << 1 << "B100";
    }

    void headerSorting()
    {
        QFETCH(bool, enabled);
        QFETCH(int, clicks);
        QFETCH(QString, first);
        grid->setSortingEnabled(enabled);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        grid->setFocusedRecord(2); // B300
        // 10 px into the Net section and 10 px down puts the click inside the header section
        // rather than on its edge.
        const int x = grid->header()->sectionViewportPosition(griddata::Net) + 10;
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(grid->header()->viewport(), Qt::LeftButton, {}, QPoint(x, 10));
        // sourceRow() maps view row 0 back to its dataset row. The focus must stay on B300
        // wherever sorting moves that record.
        const int firstRow = grid->rowModel()->sourceRow(0);
        QCOMPARE(ds->table().string(firstRow, griddata::Barkod), first);
        QCOMPARE(focusedBarkod(), QString("B300")); // the focus stays on its record
    }

    void customisationMenu()
    {
        // Entries follow column order and are checked when the column is visible; triggering an
        // entry toggles the column's visibility.
        std::unique_ptr<QMenu> menu(grid->createCustomisationMenu(nullptr));
        QStringList listed;
        for (QAction *a : menu->actions())
            listed << a->text();
        // "Seç" is never offered.
        QCOMPARE(listed, QStringList({"Durum", "Barkod", "Açıklama", "Marka", "Net Tutar", "Miktar", "Tarih",
                                      "SATICIADI", "Fiyat Bilgisi"}));
        QVERIFY(actionNamed(menu.get(), "Marka")->isChecked());
        QVERIFY(!actionNamed(menu.get(), "Tarih")->isChecked());
        actionNamed(menu.get(), "Marka")->trigger();
        QVERIFY(!grid->isColumnVisible(griddata::Marka));
        actionNamed(menu.get(), "Tarih")->trigger();
        QVERIFY(grid->isColumnVisible(griddata::Tarih));

        // A column that is not offered is left out of the menu entirely. Marka stays unchecked
        // because it was hidden above.
        grid->setColumnOffered(griddata::Durum, false);
        std::unique_ptr<QMenu> again(grid->createCustomisationMenu(nullptr));
        QVERIFY(!actionNamed(again.get(), "Durum"));
        QVERIFY(!actionNamed(again.get(), "Marka")->isChecked());
    }

    void weightUnit_data()
    {
        // The cases fit a unit of (width - 30) / sum, truncated, and 0 when the sum is 0 or the
        // width is below 30: 130 gives 100 / 10 = 10, 1000 gives 970 / 7 = 138, and 20 gives 0.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("unit");
        QTest::newRow("exact") << 130 << 10 << 10;
        QTest::newRow("truncated") << 1000 << 7 << 138; // 970 / 7 = 138.57
        QTest::newRow("zero sum") << 1000 << 0 << 0;
        QTest::newRow("narrower than the margin") << 20 << 4 << 0;
    }

    void weightUnit()
    {
        QFETCH(int, width);
        QFETCH(int, sum);
        QFETCH(int, unit);
        QCOMPARE(DataGrid::weightUnit(width, sum), unit);
    }

    void applyWeights()
    {
        // Visible: Durum 1, Barkod 2, Açıklama 4, Marka 2, Seç 1, Net 1, Miktar 1 = 12;
        // wide enough for every caption on one line.
        grid->resize(1330, 300);
        QVERIFY(grid->applyWeights());
        // (1330 - 30) / 12 = 108, so Durum gets 108, Açıklama 432 and Marka 216.
        const int unit = (1330 - 30) / 12;
        QCOMPARE(grid->columnWidth(griddata::Durum), unit);
        QCOMPARE(grid->columnWidth(griddata::Adi), 4 * unit);
        QCOMPARE(grid->columnWidth(griddata::Marka), 2 * unit);

        // Hidden columns do not count.
        grid->setColumnVisible(griddata::Adi, false);
        QVERIFY(grid->applyWeights());
        // With Açıklama hidden its weight 4 drops out, leaving 8: 1300 / 8 = 162.
        QCOMPARE(grid->columnWidth(griddata::Durum), (1330 - 30) / 8);
    }

    void applyWeightsDoesNothing_data()
    {
        QTest::addColumn<bool>("noneVisible");
        QTest::newRow("no visible column") << true;
        QTest::newRow("weights sum to zero") << false;
    }

    void applyWeightsDoesNothing()
    {
        QFETCH(bool, noneVisible);
        // Every column gets width 77 and then either all are hidden or all have weight 0.
        // applyWeights() must return false and leave the widths alone, which shows once Barkod is
        // made visible again.
        QList<GridColumn> cols = griddata::columns();
        for (GridColumn &c : cols) {
            if (noneVisible)
                c.visible = false;
            else
                c.weight = 0;
            c.width = 77;
        }
        grid->setColumns(cols);
        QVERIFY(!grid->applyWeights());
        grid->setColumnVisible(griddata::Barkod, true);
        QCOMPARE(grid->columnWidth(griddata::Barkod), 77);
    }

    void shareByWeight_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<QList<int>>("minimums");
        QTest::addColumn<QList<int>>("widths");
        // 100 over weights 1,2,1 gives 25,50,25, every share above its minimum of 10.
        QTest::newRow("no minimum binds")
            << 100 << QList<int>{1, 2, 1} << QList<int>{10, 10, 10} << QList<int>{25, 50, 25};
        // The first share of 25 is below its minimum, so it is fixed at 40 and the remaining 60 is
        // shared over weights 1 and 2 as 20 and 40.
        QTest::newRow("one raised, the rest shared")
            << 100 << QList<int>{1, 1, 2} << QList<int>{40, 0, 0} << QList<int>{40, 20, 40};
        // After the first column is raised to 40, the other 60 over three columns gives 20, below
        // the second column's 22. That one is raised too, and the last 38 is split 19 and 19.
        QTest::newRow("raising one makes another too narrow")
            << 100 << QList<int>{1, 1, 1, 1} << QList<int>{40, 22, 0, 0} << QList<int>{40, 22, 19, 19};
        // When the minimums (80) exceed the room (50), each column still gets its minimum, even
        // though the total overflows.
        QTest::newRow("room for the minimums only")
            << 50 << QList<int>{1, 1} << QList<int>{40, 40} << QList<int>{40, 40};
        // A column with weight 0 gets only its minimum (30); the other column takes the remaining
        // 70.
        QTest::newRow("weight 0") << 100 << QList<int>{0, 1} << QList<int>{30, 0} << QList<int>{30, 70};
        // With negative room the result is just the minimums, and a column whose minimum is 0 gets
        // 0.
        QTest::newRow("no room") << -10 << QList<int>{1, 3} << QList<int>{5, 0} << QList<int>{5, 0};
    }

    void shareByWeight()
    {
        QFETCH(int, room);
        QFETCH(QList<int>, weights);
        QFETCH(QList<int>, minimums);
        QFETCH(QList<int>, widths);
        QCOMPARE(DataGrid::shareByWeight(room, weights, minimums), widths);
    }

    // Shared by weight, a column is never narrower than its caption: the
    // header shows it whole, on two lines where it has blanks, also in the
    // column the rows are sorted by.
    void captionsNeverCut_data()
    {
        // Four grid widths, each with 13 px and 11 px bold header fonts, make eight rows.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fontPixels");
        for (const int width : {420, 600, 830, 1030}) {
            QTest::addRow("%d px, 13 px captions", width) << width << 13;
            QTest::addRow("%d px, 11 px captions", width) << width << 11;
        }
    }

    void captionsNeverCut()
    {
        QFETCH(int, width);
        QFETCH(int, fontPixels);
        GridLook look = grid->look();
        look.headerFont = QFont(QStringLiteral("Arial"));
        look.headerFont.setPixelSize(fontPixels);
        look.headerFont.setBold(true);
        look.headerHeight = 40;
        grid->setLook(look);
        // Fiyat and Satici are shown so that every column competes for the width, and sorting by
        // Durum gives that header its sort indicator.
        grid->setColumnVisible(griddata::Fiyat, true);
        grid->setColumnVisible(griddata::Satici, true);
        grid->sortByColumn(griddata::Durum, Qt::AscendingOrder);
        grid->resize(width, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        QVERIFY(grid->applyWeights());
        // The joined list of cut captions must be empty for every row.
        QCOMPARE(cutCaptions(*grid).join(u", "), QString());
        // A caption with a blank takes two lines rather than a wider column.
        const int net = griddata::Net;
        // Chrome is the column width left over beside the caption rectangle. If the caption width
        // less that chrome is still narrower than "Net Tutar" on one line, the caption must be
        // wrapped.
        const int chrome = grid->columnWidth(net) - grid->header()->captionRect(net).width();
        QVERIFY(grid->header()->captionWidth(net) - chrome <
                QFontMetrics(look.headerFont).horizontalAdvance(QStringLiteral("Net Tutar")));
    }

    // Shared by weight, an amount or a date is never cut ("1.256,..." reads
    // as another amount); descriptions may be.
    void numbersAndDatesNeverCut_data()
    {
        // Three grid widths, from narrow to the width applyWeights uses for one-line captions.
        QTest::addColumn<int>("width");
        for (const int width : {420, 830, 1330})
            QTest::addRow("%d px", width) << width;
    }

    void numbersAndDatesNeverCut()
    {
        QFETCH(int, width);
        grid->setColumnVisible(griddata::Fiyat, true);
        grid->setColumnVisible(griddata::Tarih, true);
        grid->resize(width, 300);
        QVERIFY(grid->applyWeights());
        const QFontMetrics fm(grid->look().font);
        int numeric = 0, dates = 0;
        for (int c : grid->visibleColumns()) {
            for (int r = 0; r < grid->rowModel()->rowCount(); ++r) {
                const QModelIndex i = grid->rowModel()->index(r, c);
                // A cell is checked only if it is a plain text cell and either holds a QDate or is
                // right-aligned, which is how amounts are told apart here. Each such cell must fit
                // its text with 10 px to spare.
                const bool date = i.data(GridRole::Value).metaType().id() == QMetaType::QDate;
                if (i.data(GridRole::Kind).toInt() != int(CellKind::Text) ||
                    !(date || (Qt::Alignment(i.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight)))
                    continue;
                ++(date ? dates : numeric);
                const QString text = i.data(GridRole::Text).toString();
                QVERIFY2(
                    grid->columnWidth(c) >= fm.horizontalAdvance(text) + 10,
                    qPrintable(QStringLiteral("%1 in %2").arg(text, grid->columns().at(c).headerText())));
            }
        }
        // Both counters must be positive, so the test cannot pass without having checked any
        // amount or any date.
        QVERIFY(numeric > 0);
        QVERIFY(dates > 0);
    }

    void bestFitFollowsContent()
    {
        // One width far too narrow and one far too wide: bestFit() must widen Açıklama to its
        // longest text and shrink Barkod below 200.
        grid->setColumnWidth(griddata::Adi, 5);
        grid->setColumnWidth(griddata::Barkod, 500);
        grid->bestFit();
        const QFontMetrics fm(grid->look().font);
        QVERIFY(grid->columnWidth(griddata::Adi) >= fm.horizontalAdvance("FREN BALATASI"));
        QVERIFY(grid->columnWidth(griddata::Barkod) < 200);
    }

    void weightsAroundFixedWidths()
    {
        grid->resize(1230, 300); // wide enough for every caption
        const QList<int> visible = grid->visibleColumns();
        QVERIFY(visible.size() >= 3);
        // The second visible column is pinned at 200 px. Only the other columns share (1230 - 200
        // - 30) by their weights, each getting weight times the truncated unit.
        const int fixedColumn = visible.at(1);
        QVERIFY(grid->applyWeights({{fixedColumn, 200}}));
        int weights = 0;
        for (int c : visible)
            if (c != fixedColumn)
                weights += grid->columns().at(c).weight;
        const int unit = (1230 - 200 - 30) / weights;
        QCOMPARE(grid->columnWidth(fixedColumn), 200);
        for (int c : visible)
            if (c != fixedColumn)
                QCOMPARE(grid->columnWidth(c), grid->columns().at(c).weight * unit);
    }

    void footer()
    {
        // Summaries are keyed by field name. Barkod shows a count of 5 records, Net a sum, and a
        // column without a summary shows an empty footer.
        grid->setSummaries({{"BARKOD", SummaryKind::Count}, {"NETTUTAR", SummaryKind::Sum}});
        QVERIFY(!grid->footer()->isHidden());
        QCOMPARE(grid->footerText(griddata::Barkod), QString("5"));
        QCOMPARE(grid->footerText(griddata::Net), QString("1,234,687.25"));
        QCOMPARE(grid->footerText(griddata::Adi), QString());
        // The footer is recomputed over the filtered records: keeping only BOSCH leaves
        // 1,234,577.75, 109.50 less than the full total.
        grid->setColumnFilter(griddata::Marka, {"BOSCH"});
        QCOMPARE(grid->footerText(griddata::Net), QString("1,234,577.75"));

        // A total wider than its column is written whole, running on to the
        // left, never cut to its last digits.
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        grid->setColumnWidth(griddata::Net, 30);
        QFont bold = grid->look().font;
        bold.setBold(true);
        // In a 30 px column the text rectangle must still be as wide as the bold total. A column
        // without a summary has a null rectangle.
        const QRect r = grid->footer()->textRect(griddata::Net);
        QVERIFY(r.width() >= QFontMetrics(bold).horizontalAdvance(QString("1,234,577.75")));
        QCOMPARE(grid->footer()->textRect(griddata::Adi), QRect());
        grid->clearFilters();
    }

    void groupingHidesItsColumn()
    {
        // Satici is made visible first, so that grouping by SATICIADI has something to hide and
        // clearGrouping() something to restore.
        grid->setColumnVisible(griddata::Satici, true);
        grid->setSummaries({{"NETTUTAR", SummaryKind::Sum}, {"TARIH", SummaryKind::Count}});
        grid->setGrouping("SATICIADI");
        QVERIFY(!grid->isColumnVisible(griddata::Satici));
        QCOMPARE(grid->groupCount(), 3);
        QCOMPARE(grid->groupFooterText(2, griddata::Net), QString("9.50"));
        QCOMPARE(grid->groupFooterText(0, griddata::Tarih), QString("1"));
        grid->collapseAll();
        // Once collapsed, rowCount() counts view rows, while the grand total still covers every
        // record.
        QCOMPARE(grid->rowCount(), 6);
        QCOMPARE(grid->footerText(griddata::Net), QString("1,234,687.25"));
        // A click on a group row opens it.
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        const QRect r = grid->view()->visualRect(grid->rowModel()->index(0, griddata::Barkod));
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, r.center());
        // Clicking the first group row opens that group and adds one view row. Expanding all gives
        // 11 rows, but recordCount() stays at the 5 dataset records.
        QCOMPARE(grid->rowCount(), 7);
        grid->expandAll();
        QCOMPARE(grid->rowCount(), 11);
        QCOMPARE(grid->recordCount(), 5);
        grid->clearGrouping();
        QVERIFY(grid->isColumnVisible(griddata::Satici));
    }

    void focusFollowsAndMovesTheCursor()
    {
        // Setting the grid's focus moves the dataset cursor and emits focusedRecordChanged with
        // the record; setting the column emits focusedColumnChanged and names its field.
        QSignalSpy records(grid, &DataGrid::focusedRecordChanged);
        QSignalSpy columns(grid, &DataGrid::focusedColumnChanged);
        QVERIFY(grid->setFocusedRecord(3));
        QCOMPARE(ds->recNo(), 3);
        QCOMPARE(records.last().first().toInt(), 3);
        grid->setFocusedColumn(griddata::Sec);
        QCOMPARE(grid->focusedField(), QString("SEC"));
        QCOMPARE(columns.last().first().toInt(), int(griddata::Sec));
        // Moving the dataset (locate) moves the grid.
        QVERIFY(ds->locate(u"BARKOD", QStringLiteral("B500")));
        QCOMPARE(grid->focusedRecord(), 4);
        // Under the MANN filter record 4 (B500) is not in the view, so it cannot be focused and
        // setFocusedRecord() returns false.
        grid->setColumnFilter(griddata::Marka, {"MANN"});
        QVERIFY(!grid->setFocusedRecord(4));
    }

    void doubleClickAndPopup()
    {
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        QSignalSpy dbl(grid, &DataGrid::doubleClicked);
        const QRect r = grid->view()->visualRect(grid->rowModel()->index(1, griddata::Adi));
        // A single click comes first, as it does before a real double click. doubleClicked must
        // fire once, carrying row 1.
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(dbl.first().first().toInt(), 1);
        QSignalSpy popup(grid, &DataGrid::popupRequested);
        // Emitting the view's context-menu signal directly is enough for the grid to emit
        // popupRequested once.
        Q_EMIT grid->view()->customContextMenuRequested(r.center());
        QCOMPARE(popup.count(), 1);
    }

    void batchUpdatePaintsOnce()
    {
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        PaintCounter counter;
        grid->view()->viewport()->installEventFilter(&counter);
        // Two nested beginUpdate() calls. Reloading the data and asking for a repaint inside them
        // must not paint, and closing only the inner one keeps the grid updating with no paints.
        grid->beginUpdate();
        grid->beginUpdate();
        griddata::load(*ds);
        grid->view()->viewport()->update();
        QTest::qWait(30);
        grid->endUpdate();
        QTest::qWait(30);
        QCOMPARE(counter.paints, 0); // still inside the outer update
        QVERIFY(grid->isUpdating());
        grid->endUpdate();
        // Only the outermost endUpdate() lets the pending paint happen; QTRY_VERIFY waits for it.
        QTRY_VERIFY(counter.paints > 0);
        QVERIFY(!grid->isUpdating());
    }

    void detachAndReattach()
    {
        // Detached, the grid shows no rows and has no focus (-1).
        grid->detach();
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(grid->focusedRecord(), -1);
        // Filled while detached, as a background load does.
        Table t = griddata::table();
        t.removeRow(0);
        // Data assigned to the dataset while detached must not reach the grid until setDataSet()
        // reattaches it; then the 4 rows left appear, starting at B200.
        ds->assignData(t);
        QCOMPARE(grid->rowCount(), 0);
        grid->setDataSet(ds);
        QCOMPARE(grid->rowCount(), 4);
        QCOMPARE(grid->rowModel()->index(0, griddata::Barkod).data().toString(), QString("B200"));
        // A dataset that goes away leaves an empty grid, not a dangling one.
        delete ds;
        // Nulling ds keeps cleanup() from deleting the dataset a second time.
        ds = nullptr;
        QCOMPARE(grid->rowCount(), 0);
    }

    void drawnCell()
    {
        struct Call {
            int row;
            bool selected;
            RowStyle style;
            QRect rect;
        };
        QList<Call> calls;
        // The Fiyat column gets a drawer that records every call instead of painting; odd, even
        // and selection colours are set so each can be checked.
        QList<GridColumn> cols = griddata::columns();
        cols[griddata::Fiyat].visible = true;
        cols[griddata::Fiyat].drawer = [&](QPainter *, const QRect &rect, int row, bool selected,
                                           const RowStyle &style) {
            calls.append({row, selected, style, rect});
        };
        grid->setColumns(cols);
        GridLook look;
        look.evenRow = QColor(244, 249, 255);
        look.oddRow = QColor(254, 246, 254);
        look.selection = QColor(200, 230, 255);
        grid->setLook(look);
        // Sorting by Net makes view rows differ from dataset rows, so the parity check below must
        // use rowOfSource() on the dataset row the drawer receives.
        grid->sortByColumn(griddata::Net, Qt::AscendingOrder); // view rows differ from dataset rows
        grid->setFocusedRecord(4);                             // B500, first in the view
        grid->resize(1200, 300);
        // grab() renders the grid without showing it, which runs the drawer for the visible rows;
        // at least the 5 records must be drawn.
        grid->grab();
        QVERIFY(calls.size() >= 5);
        for (const Call &c : std::as_const(calls)) {
            const int viewRow = grid->rowModel()->rowOfSource(c.row);
            QCOMPARE(c.style.odd, viewRow % 2 == 1);
            QCOMPARE(c.style.background, viewRow % 2 == 1 ? look.oddRow : look.evenRow);
            QCOMPARE(c.style.selectionBackground, look.selection);
            // Only record 4, the focused one, is drawn as selected; the cell rectangle may be 1 px
            // narrower than the column because of the grid line.
            QCOMPARE(c.selected, c.row == 4);
            QVERIFY(qAbs(c.rect.width() - grid->columnWidth(griddata::Fiyat)) <= 1); // less the grid line
        }
    }
};

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
