#pragma once

// Whether the column captions of a grid can be read whole.

#include <platform/grid/datagrid.h>
#include <platform/grid/gridheaderview.h>
#include <platform/grid/gridrowmodel.h>

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>

namespace kolvar::test {

// Captions of the grid's visible columns that do not fit where the header
// writes them at the columns' present widths, measured with the header's
// font and wrapped at blanks onto at most two lines.
inline QStringList cutCaptions(const DataGrid &grid)
{
    QStringList cut;
    const QFontMetrics fm(grid.look().headerFont);
    const int twoLines =
        fm.boundingRect(QRect(0, 0, 1, 10000), Qt::TextWordWrap, QStringLiteral("X X")).height();
    for (int c : grid.visibleColumns()) {
        const QString caption = grid.rowModel()->headerData(c, Qt::Horizontal).toString();
        const QRect room = grid.header()->captionRect(c);
        const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, caption);
        if (needed.width() > room.width() || needed.height() > std::min(room.height(), twoLines))
            cut << caption;
    }
    return cut;
}

} // namespace kolvar::test
