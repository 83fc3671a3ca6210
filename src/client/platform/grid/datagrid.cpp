/*
 * Implements a data-grid widget over a ClientDataSet. A DataSetModel holds the columns and data,
 * and a GridRowModel on top of it filters, sorts and groups. Grouping adds group header and footer
 * rows, so view rows must be mapped back to records with sourceRow/rowOfSource. A GridTableView
 * shows the rows with a GridHeaderView, a cell delegate and a GridFooter, all drawing with the
 * widget's own GridLook, which they hold by pointer. The focused view row and the dataset's
 * current record follow each other in both directions, guarded by m_syncingCursor. Column widths
 * come from header and content measurement or from per-column weights.
 */
#include "datagrid.h"

#include "datasetmodel.h"
#include "gridcelldelegate.h"
#include "gridexcelexport.h"
#include "gridfooter.h"
#include "gridheaderview.h"
#include "gridrowmodel.h"
#include "gridtableview.h"

#include <platform/clientdataset.h>

#include <QFileDialog>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace kolvar {

namespace {
// Subtracted from the grid width before weights share it, in both weightUnit and applyWeights.
constexpr int WeightMargin = 30; // room left for the indicator and the scroll bar
// Caps the entries in a column's filter menu; values past the 500th are not offered.
constexpr int MaxFilterValues = 500;
// Caps the view rows that bestFit measures per column.
constexpr int BestFitRowLimit = 20000;
// Rows read for the widest number a weighted column must show in full.
constexpr int NumberWidthRowLimit = 500;
} // namespace

// The header, delegate and footer receive &m_look, so any change to m_look followed by applyLook()
// reaches all of them.
DataGrid::DataGrid(QWidget *parent)
    : QWidget(parent), m_data(new DataSetModel(this)), m_rows(new GridRowModel(this)),
      m_view(new GridTableView(this)), m_header(new GridHeaderView(&m_look, m_view)),
      m_delegate(new GridCellDelegate(&m_look, this)), m_footer(nullptr)
{
    // The header starts with the body font until a look with its own headerFont is set.
    m_look.headerFont = m_look.font;
    m_rows->setSourceModel(m_data);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_rows);
    m_view->setItemDelegate(m_delegate);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);

    // The footer is created after the view and row model it reads from, and before the layout that
    // places it under the view.
    m_footer = new GridFooter(&m_look, m_view, m_rows, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    setFocusProxy(m_view);

    connect(m_view, &GridTableView::currentCellChanged, this, &DataGrid::onCurrentCellChanged);
    connect(m_header, &QHeaderView::sectionClicked, this, &DataGrid::onHeaderClicked);
    connect(m_header, &GridHeaderView::filterButtonClicked, this, &DataGrid::showFilterMenu);
    // The customisation menu is built fresh on each request and deletes itself once closed.
    connect(m_header, &GridHeaderView::customisationRequested, this, [this](const QPoint &pos) {
        QMenu *menu = createCustomisationMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(pos);
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // Header and footer rows map to no record, so the signal fires only for rows whose
        // sourceRow is 0 or more.
        const int row = m_rows->sourceRow(index.row());
        if (row >= 0)
            Q_EMIT doubleClicked(row);
    });
    connect(m_view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // A click on a group header row toggles that group between expanded and collapsed.
        if (m_rows->rowKind(index.row()) == GridRowKind::GroupHeader) {
            const int g = m_rows->groupOfRow(index.row());
            setGroupExpanded(g, !m_rows->isGroupExpanded(g));
        }
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QPoint global = m_view->viewport()->mapToGlobal(pos);
        // Listeners get the position before the assigned popup menu is shown.
        Q_EMIT popupRequested(global);
        if (m_popup)
            m_popup->popup(global);
    });
    auto afterReset = [this] {
        updateGroupSpans();
        // A freshly loaded list has its dataset's current record focused.
        if (m_rows->rowCount() > 0 && !m_view->currentIndex().isValid()) {
            const ClientDataSet *ds = m_data->dataSet();
            const int rec = ds && ds->recNo() >= 0 ? ds->recNo() : 0;
            // If the dataset's current record is filtered out of the view, focus falls back to
            // whatever record the first view row maps to.
            setFocusedRecord(rec) || setFocusedRecord(m_rows->sourceRow(0));
        }
    };
    connect(m_rows, &QAbstractItemModel::modelReset, this, afterReset);
    // The focused column is saved before a layout change so it can be kept if the focused row
    // disappears.
    connect(m_rows, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { m_columnBeforeLayout = focusedColumn(); });
    // Spans are rebuilt because group header rows can move or vanish in a layout change.
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, [this] {
        updateGroupSpans();
        // The focused row was filtered out or collapsed: focus the first record.
        if (!m_view->currentIndex().isValid()) {
            for (int r = 0; r < m_rows->rowCount(); ++r) {
                if (m_rows->rowKind(r) == GridRowKind::Data) {
                    // Falls back to column 0 when nothing was focused before the change.
                    const int c = m_columnBeforeLayout >= 0 ? m_columnBeforeLayout : 0;
                    m_view->setCurrentIndex(m_rows->index(r, c));
                    break;
                }
            }
        }
    });

    applyLook();
}

// Deleting them here also removes them from this widget's children, so the QWidget base destructor
// does not delete them a second time.
DataGrid::~DataGrid()
{
    // The view, its header and the footer measure with m_look while they are
    // hidden and destroyed; they must go before the members do.
    delete m_footer;
    delete m_view;
}

// ---- columns -------------------------------------------------------------------

void DataGrid::setColumns(QList<GridColumn> columns)
{
    // The old group column index may not survive the new column list, so it is looked up again by
    // field name.
    m_groupColumn = -1;
    m_data->setColumns(std::move(columns));
    if (!m_rows->groupField().isEmpty())
        m_groupColumn = m_data->columnOfField(m_rows->groupField());
    // Hides the group column and applies stored widths to the new columns.
    applyColumnState();
}

const QList<GridColumn> &DataGrid::columns() const
{
    return m_data->columns();
}

int DataGrid::columnCount() const
{
    return m_data->columnCount();
}

int DataGrid::columnOfField(QStringView field) const
{
    return m_data->columnOfField(field);
}

// Returns the first column whose header text matches exactly, or -1.
int DataGrid::columnOfCaption(QStringView caption) const
{
    const auto &cols = m_data->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].headerText() == caption)
            return i;
    }
    return -1;
}

bool DataGrid::isColumnVisible(int column) const
{
    return column >= 0 && column < columnCount() && !m_view->isColumnHidden(column);
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= columnCount())
        return;
    m_data->columnState(column).visible = visible;
    // The group column stays hidden even when marked visible; its value is shown in the group
    // header rows instead.
    m_view->setColumnHidden(column, !visible || column == m_groupColumn);
    m_footer->update();
}

bool DataGrid::isColumnOffered(int column) const
{
    return column >= 0 && column < columnCount() && m_data->column(column).offered;
}

// Only records the flag; createCustomisationMenu reads it the next time it is built.
void DataGrid::setColumnOffered(int column, bool offered)
{
    if (column >= 0 && column < columnCount())
        m_data->columnState(column).offered = offered;
}

int DataGrid::columnWidth(int column) const
{
    return m_view->columnWidth(column);
}

void DataGrid::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < columnCount())
        m_view->setColumnWidth(column, width);
}

// Walks the header in visual order, so columns moved by the user come back in their on-screen
// order, not by index.
QList<int> DataGrid::visibleColumns() const
{
    QList<int> result;
    for (int v = 0; v < m_header->count(); ++v) {
        const int c = m_header->logicalIndex(v);
        if (!m_view->isColumnHidden(c))
            result << c;
    }
    return result;
}

void DataGrid::applyColumnState()
{
    const auto &cols = m_data->columns();
    for (int i = 0; i < cols.size(); ++i) {
        // A width of 0 or less leaves the view's current width in place.
        m_view->setColumnHidden(i, !cols[i].visible || i == m_groupColumn);
        if (cols[i].width > 0)
            m_view->setColumnWidth(i, cols[i].width);
    }
    m_footer->update();
}

// ---- data source -------------------------------------------------------------------

void DataGrid::setDataSet(ClientDataSet *dataSet)
{
    // Setting the same dataset again is a no-op, which also avoids reconnecting.
    if (dataSet == m_data->dataSet())
        return;
    // The old dataset's currentChanged connection is dropped so it can no longer move this grid's
    // focus.
    disconnect(m_currentConnection);
    m_data->setDataSet(dataSet);
    if (dataSet)
        m_currentConnection =
            connect(dataSet, &ClientDataSet::currentChanged, this, &DataGrid::onDataSetCurrentChanged);
}

ClientDataSet *DataGrid::dataSet() const
{
    return m_data->dataSet();
}

// ---- look ------------------------------------------------------------------------------

void DataGrid::setLook(const GridLook &look)
{
    m_look = look;
    applyLook();
}

const GridLook &DataGrid::look() const
{
    return m_look;
}

RowStyle DataGrid::rowStyle(int viewRow) const
{
    return m_delegate->rowStyle(viewRow);
}

void DataGrid::applyLook()
{
    m_view->setFont(m_look.font);
    m_header->setFont(m_look.headerFont);
    m_header->setFixedHeight(m_look.headerHeight);
    m_header->setVisible(m_look.showHeader);
    // A minimum section size of 1 lets a small rowHeight take effect without being raised to the
    // header's default minimum.
    QHeaderView *rows = m_view->verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(m_look.rowHeight);
    rows->setVisible(m_look.indicator);
    rows->setFixedWidth(m_look.indicatorWidth);
    m_view->setWordWrap(m_look.wordWrap);
    QPalette pal = m_view->palette();
    pal.setColor(QPalette::Base, m_look.evenRow);
    pal.setColor(QPalette::Text, m_look.text);
    pal.setColor(QPalette::Highlight, m_look.selection);
    pal.setColor(QPalette::HighlightedText, m_look.selectionText);
    m_view->setPalette(pal);
    // The indicator shows only while sorting is on and a sort column is set.
    m_header->setSortIndicatorShown(m_look.sorting && m_rows->sortColumn() >= 0);
    m_footer->setFont(m_look.font);
    // Summaries force the footer visible even when the look hides it; its height follows its own
    // size hint.
    m_footer->setVisible(m_look.showFooter || !m_rows->summaries().isEmpty());
    m_footer->setFixedHeight(m_footer->sizeHint().height());
    m_view->viewport()->update();
    m_header->viewport()->update();
}

// ---- batch update ----------------------------------------------------------------------

void DataGrid::beginUpdate()
{
    // Nested calls only count up, so updates stay disabled until the outermost endUpdate.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void DataGrid::endUpdate()
{
    // An unmatched endUpdate is ignored rather than taking the depth below zero.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0) {
        setUpdatesEnabled(true);
        m_view->viewport()->update();
        m_footer->update();
    }
}

// ---- rows and focus ----------------------------------------------------------------------

int DataGrid::rowCount() const
{
    return m_rows->rowCount();
}

// When grouped, rowCount includes group header and footer rows, so only the records of each group
// are summed. Two groups of 3 records give 6 here, whatever rowCount says.
int DataGrid::recordCount() const
{
    if (m_rows->groupField().isEmpty())
        return m_rows->rowCount();
    int n = 0;
    for (int g = 0; g < m_rows->groupCount(); ++g)
        n += m_rows->groupRowCount(g);
    return n;
}

int DataGrid::focusedRecord() const
{
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? m_rows->sourceRow(cur.row()) : -1;
}

bool DataGrid::setFocusedRecord(int row)
{
    // A negative view row means the record is filtered out or its group is collapsed, so focus
    // stays put and false is returned.
    const int viewRow = m_rows->rowOfSource(row);
    if (viewRow < 0)
        return false;
    int column = focusedColumn();
    // The focused column is kept when possible; otherwise the first visible column is used, or 0
    // when none is visible.
    if (column < 0 || m_view->isColumnHidden(column)) {
        const QList<int> visible = visibleColumns();
        column = visible.isEmpty() ? 0 : visible.first();
    }
    const QModelIndex idx = m_rows->index(viewRow, column);
    m_view->setCurrentIndex(idx);
    return true;
}

int DataGrid::focusedColumn() const
{
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? cur.column() : -1;
}

QString DataGrid::focusedField() const
{
    const int c = focusedColumn();
    return c >= 0 ? m_data->column(c).field : QString();
}

void DataGrid::setFocusedColumn(int column)
{
    const QModelIndex cur = m_view->currentIndex();
    if (!cur.isValid() || column < 0 || column >= columnCount())
        return;
    m_view->setCurrentIndex(m_rows->index(cur.row(), column));
}

void DataGrid::onCurrentCellChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The dataset is synced only when the row changes or on first focus; moving between columns of
    // the same row leaves it alone.
    if (current.row() != previous.row() || !previous.isValid()) {
        const int rec = current.isValid() ? m_rows->sourceRow(current.row()) : -1;
        ClientDataSet *ds = m_data->dataSet();
        // m_syncingCursor stops the setRecNo from coming back through onDataSetCurrentChanged and
        // moving the grid again.
        if (rec >= 0 && ds && !m_syncingCursor && ds->recNo() != rec) {
            m_syncingCursor = true;
            ds->setRecNo(rec);
            m_syncingCursor = false;
        }
        Q_EMIT focusedRecordChanged(rec);
    }
    if (current.column() != previous.column())
        Q_EMIT focusedColumnChanged(current.isValid() ? current.column() : -1);
}

void DataGrid::onDataSetCurrentChanged(int row)
{
    // The guard here is the other half of the two-way sync; a row the grid already focuses needs
    // no change.
    if (m_syncingCursor || row < 0 || row == focusedRecord())
        return;
    m_syncingCursor = true;
    setFocusedRecord(row);
    m_syncingCursor = false;
}

// ---- filters -------------------------------------------------------------------------

void DataGrid::setColumnFilter(int column, const QStringList &acceptedTexts)
{
    m_rows->setColumnFilter(column, acceptedTexts);
    m_header->viewport()->update();
}

QStringList DataGrid::columnFilter(int column) const
{
    return m_rows->columnFilter(column);
}

void DataGrid::clearFilters()
{
    m_rows->clearFilters();
    m_header->viewport()->update();
}

bool DataGrid::hasFilters() const
{
    return m_rows->hasFilters();
}

QMenu *DataGrid::createFilterMenu(int column, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("filterMenu"));
    QAction *all = menu->addAction(tr("(Tümü)"));
    // An empty accepted list clears the column's filter, so "(Tümü)" shows every row again.
    connect(all, &QAction::triggered, this, [this, column] { setColumnFilter(column, {}); });
    menu->addSeparator();
    const QStringList values = m_rows->distinctTexts(column);
    const QStringList current = m_rows->columnFilter(column);
    for (int i = 0; i < values.size() && i < MaxFilterValues; ++i) {
        const QString &value = values[i];
        QString label = value.isEmpty() ? tr("(Boş)") : value;
        // Ampersands are doubled so a value such as "A&B" is shown as is and not read as a
        // shortcut mnemonic.
        label.replace(u'&', QStringLiteral("&&"));
        QAction *a = menu->addAction(label);
        a->setCheckable(true);
        a->setChecked(current.contains(value));
        a->setData(value);
        connect(a, &QAction::toggled, this, [this, column, value](bool on) {
            // The filter is read when the item is toggled, not when the menu was built, so several
            // toggles in one open menu add up.
            QStringList accepted = m_rows->columnFilter(column);
            accepted.removeAll(value);
            if (on)
                accepted << value;
            setColumnFilter(column, accepted);
        });
    }
    return menu;
}

void DataGrid::showFilterMenu(int column)
{
    QMenu *menu = createFilterMenu(column, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect b = m_header->filterButtonRect(column);
    menu->popup(m_header->viewport()->mapToGlobal(b.bottomLeft()));
}

// ---- customisation ---------------------------------------------------------------------

QMenu *DataGrid::createCustomisationMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("customisationMenu"));
    const auto &cols = m_data->columns();
    for (int i = 0; i < cols.size(); ++i) {
        // The group column is left out because setColumnVisible could not show it anyway.
        if (!cols[i].offered || i == m_groupColumn)
            continue;
        QString label = cols[i].headerText();
        label.replace(u'&', QStringLiteral("&&"));
        QAction *a = menu->addAction(label);
        a->setCheckable(true);
        a->setChecked(cols[i].visible);
        a->setData(i);
        connect(a, &QAction::toggled, this, [this, i](bool on) { setColumnVisible(i, on); });
    }
    return menu;
}

// ---- sorting --------------------------------------------------------------------------------

void DataGrid::setSortingEnabled(bool enabled)
{
    m_look.sorting = enabled;
    // Turning sorting off also drops the current sort (sort(-1)), returning rows to their source
    // order.
    if (!enabled && m_rows->sortColumn() >= 0)
        m_rows->sort(-1);
    applyLook();
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order)
{
    m_rows->sort(column, order);
    m_header->setSortIndicator(column, order);
    m_header->setSortIndicatorShown(column >= 0);
}

void DataGrid::onHeaderClicked(int column)
{
    if (!m_look.sorting) {
        m_header->setSortIndicatorShown(false);
        return;
    }
    // Clicking the column sorted ascending switches it to descending; any other click sorts
    // ascending. Column 2 ascending, click 2 gives descending; click 2 again gives ascending;
    // click 3 gives ascending.
    const Qt::SortOrder order = (m_rows->sortColumn() == column && m_rows->sortOrder() == Qt::AscendingOrder)
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    sortByColumn(column, order);
}

// ---- summaries and grouping ------------------------------------------------------------

void DataGrid::setSummaries(QList<GridSummary> summaries)
{
    m_rows->setSummaries(std::move(summaries));
    // applyLook is rerun because having summaries decides whether the footer is shown.
    applyLook();
}

QString DataGrid::footerText(int column) const
{
    return m_footer->cellText(column);
}

QString DataGrid::groupFooterText(int group, int column) const
{
    // Finds the first footer row belonging to the group; the result is empty when no such row is
    // in the model.
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        if (m_rows->rowKind(r) == GridRowKind::GroupFooter && m_rows->groupOfRow(r) == group)
            return m_rows->index(r, column).data(GridRole::Text).toString();
    }
    return {};
}

void DataGrid::setGrouping(const QString &field, Qt::SortOrder order)
{
    m_rows->setGrouping(field, order);
    m_groupColumn = field.isEmpty() ? -1 : m_data->columnOfField(field);
    // The column state is applied before the spans, so visibleColumns already excludes the newly
    // hidden group column.
    applyColumnState();
    updateGroupSpans();
}

void DataGrid::clearGrouping()
{
    setGrouping(QString());
}

int DataGrid::groupCount() const
{
    return m_rows->groupCount();
}

void DataGrid::collapseAll()
{
    m_rows->setAllGroupsExpanded(false);
}

void DataGrid::expandAll()
{
    m_rows->setAllGroupsExpanded(true);
}

void DataGrid::setGroupExpanded(int group, bool expanded)
{
    m_rows->setGroupExpanded(group, expanded);
}

// A group header reads across the row: one span from the first shown column.
void DataGrid::updateGroupSpans()
{
    // Spans are cleared only when some were recorded, so ungrouped grids never call clearSpans.
    if (!m_spanRows.isEmpty()) {
        m_view->clearSpans();
        m_spanRows.clear();
    }
    if (m_rows->groupField().isEmpty())
        return;
    const QList<int> visible = visibleColumns();
    if (visible.isEmpty())
        return;
    const int first = visible.first();
    // The span runs from the first visible column to the last column, hidden ones included. With 6
    // columns and column 1 first visible, it covers columns 1 to 5.
    const int span = columnCount() - first;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        if (m_rows->rowKind(r) == GridRowKind::GroupHeader) {
            if (span > 1)
                m_view->setSpan(r, first, 1, span);
            // The row is recorded even when span is 1, so a later call still clears the view's
            // spans.
            m_spanRows << r;
        }
    }
}

// ---- widths --------------------------------------------------------------------------------

int DataGrid::weightUnit(int gridWidth, int weightSum)
{
    // Returns the pixels per weight unit, or 0 for no positive weight. A 630 px grid with weights
    // summing to 6 gets (630 - 30) / 6 = 100.
    if (weightSum <= 0)
        return 0;
    return std::max(0, (gridWidth - WeightMargin) / weightSum);
}

// Shares room by weight. A column whose share would fall under its minimum is pinned at that
// minimum, taken out of the pool, and the rest are shared again. With room 600, weights [1,1,4]
// and minimums [150,0,0], the unit is 100, so column 0 is pinned at 150. That leaves 450 over
// weight 5, a unit of 90, giving [150,90,360]. Each pass pins at least one more column or returns,
// so the loop ends.
QList<int> DataGrid::shareByWeight(int room, const QList<int> &weights, const QList<int> &minimums)
{
    QList<int> widths(weights.size(), -1); // -1: still shared by weight
    int sum = 0;
    for (int w : weights)
        sum += std::max(w, 0);
    for (;;) {
        // Integer division leaves the remainder unassigned. Once room runs out, the unit becomes 0
        // and each remaining column with a minimum is pinned at it.
        const int unit = sum > 0 ? std::max(0, room / sum) : 0;
        bool raised = false;
        for (qsizetype i = 0; i < weights.size(); ++i) {
            const int minimum = minimums.value(i);
            // Negative weights count as 0; a zero-weight column gets its minimum, or 0 when it has
            // none.
            if (widths[i] < 0 && std::max(weights[i], 0) * unit < minimum) {
                widths[i] = minimum;
                room -= minimum;
                sum -= std::max(weights[i], 0);
                raised = true;
            }
        }
        if (raised)
            continue;
        for (qsizetype i = 0; i < weights.size(); ++i) {
            if (widths[i] < 0)
                widths[i] = std::max(weights[i], 0) * unit;
        }
        return widths;
    }
}

int DataGrid::numberWidth(int column) const
{
    // An amount cut to "1.256,..." or a date cut to "26.11.2..." reads as
    // another value, so right-aligned (numeric) and date cells are never made
    // narrower than their widest text. Descriptions may be cut; they show an
    // ellipsis and the whole text on hover.
    const int rows = std::min(m_rows->rowCount(), NumberWidthRowLimit);
    // Measures with the body font over the first 500 view rows; header and footer rows are
    // skipped.
    const QFontMetrics fm(m_look.font);
    int widest = 0;
    for (int r = 0; r < rows; ++r) {
        if (m_rows->rowKind(r) != GridRowKind::Data)
            continue;
        const QModelIndex index = m_rows->index(r, column);
        // Any data cell that is not plain text means the column has no minimum from its content,
        // so 0 is returned.
        if (index.data(GridRole::Kind).toInt() != int(CellKind::Text))
            return 0;
        // Right-aligned cells always count; a left-aligned cell counts only if its value is a
        // date, time or date-time, and empty values are skipped.
        if (!(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight)) {
            const QVariant value = index.data(GridRole::Value);
            if (!value.isValid())
                continue;
            const int type = value.metaType().id();
            if (type != QMetaType::QDate && type != QMetaType::QDateTime && type != QMetaType::QTime)
                return 0;
        }
        widest = std::max(widest, fm.horizontalAdvance(index.data(GridRole::Text).toString()));
    }
    // Adds 10 px of padding to the widest text; 0 means no minimum.
    return widest > 0 ? widest + 10 : 0;
}

bool DataGrid::applyWeights(const QHash<int, int> &fixedWidths)
{
    const QList<int> visible = visibleColumns();
    QList<int> shared, weights, minimums;
    int sum = 0, fixedSum = 0;
    for (int c : visible) {
        // Columns with a fixed width take that width and are left out of the weighted share.
        if (const auto it = fixedWidths.constFind(c); it != fixedWidths.cend()) {
            fixedSum += *it;
        } else {
            shared << c;
            weights << m_data->column(c).weight;
            // A shared column never goes below its caption width or the width its numbers and
            // dates need.
            minimums << std::max(m_header->captionWidth(c), numberWidth(c));
            sum += m_data->column(c).weight;
        }
    }
    // Nothing is resized when no column is visible, or when the shared columns carry no weight and
    // none is fixed.
    if (visible.isEmpty() || (sum <= 0 && fixedSum == 0))
        return false;
    // Fixed widths and WeightMargin come out of the widget width first; the rest is shared by
    // weight.
    const QList<int> widths = shareByWeight(width() - fixedSum - WeightMargin, weights, minimums);
    // Batched so the view is repainted once after all widths are set, not once per column.
    beginUpdate();
    for (auto it = fixedWidths.cbegin(); it != fixedWidths.cend(); ++it) {
        // Fixed widths for hidden columns are ignored.
        if (visible.contains(it.key()))
            m_view->setColumnWidth(it.key(), *it);
    }
    for (qsizetype i = 0; i < shared.size(); ++i)
        m_view->setColumnWidth(shared[i], widths[i]);
    endUpdate();
    return true;
}

void DataGrid::bestFit()
{
    const QFontMetrics fm(m_look.font);
    const int rows = std::min(m_rows->rowCount(), BestFitRowLimit);
    beginUpdate();
    for (int c : visibleColumns()) {
        const GridColumn &col = m_data->column(c);
        // Starts from the header's own size hint, so a column is never narrower than its caption.
        int w = m_header->sectionSizeHint(c);
        switch (col.kind) {
        case CellKind::Custom:
        case CellKind::Picture: continue; // the window decides these widths
        case CellKind::Check:
        // Check and icon columns get at least 32 px and are not measured by content.
        case CellKind::Icon: w = std::max(w, 32); break;
        case CellKind::Text:
        case CellKind::Memo:
            for (int r = 0; r < rows; ++r) {
                // Group header rows are skipped because they span several columns and would widen
                // this one.
                if (m_rows->rowKind(r) == GridRowKind::GroupHeader)
                    continue;
                const QString text = m_rows->index(r, c).data(GridRole::Text).toString();
                // Each text gets 10 px of padding; footer rows are measured like data rows.
                w = std::max(w, fm.horizontalAdvance(text) + 10);
            }
            break;
        }
        m_view->setColumnWidth(c, w);
    }
    endUpdate();
}

// ---- export ------------------------------------------------------------------------------

QString DataGrid::excelFilter()
{
    return QStringLiteral("Excel|*.xls*");
}

void DataGrid::setFileChooser(FileChooser chooser)
{
    m_chooser = std::move(chooser);
}

bool DataGrid::exportToExcel(QString *error)
{
    QString path;
    // A file chooser set with setFileChooser replaces the save dialog.
    if (m_chooser) {
        path = m_chooser(this, excelFilter());
    } else {
        // "Name|pattern" as the file dialog writes it: "Name (pattern)".
        const QStringList parts = excelFilter().split(u'|');
        path = QFileDialog::getSaveFileName(this, QString(), QString(),
                                            QStringLiteral("%1 (%2)").arg(parts.value(0), parts.value(1)));
    }
    // An empty path, as from a cancelled dialog, writes nothing and returns false.
    if (path.isEmpty())
        return false;
    return exportToExcel(GridExcelExport::fileName(path), error);
}

bool DataGrid::exportToExcel(const QString &path, QString *error) const
{
    QList<GridExcelExport::Column> cols;
    // Columns go out in on-screen order with their current widths; hidden columns are left out.
    for (int c : visibleColumns())
        cols.append({c, m_view->columnWidth(c)});
    return GridExcelExport::write(*m_rows, cols, path, error);
}

void DataGrid::setPopupMenu(QMenu *menu)
{
    m_popup = menu;
}

GridTableView *DataGrid::view() const
{
    return m_view;
}

GridHeaderView *DataGrid::header() const
{
    return m_header;
}

GridFooter *DataGrid::footer() const
{
    return m_footer;
}

GridRowModel *DataGrid::rowModel() const
{
    return m_rows;
}

DataSetModel *DataGrid::dataModel() const
{
    return m_data;
}

} // namespace kolvar
