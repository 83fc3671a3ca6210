#pragma once

#include <platform/grid/gridtypes.h>

#include <QHeaderView>

namespace kolvar {

// Column headers of a grid: the grid's header colours and font, a sort mark
// and a filter button at the right of each section.
class GridHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeaderView(const GridLook *look, QWidget *parent = nullptr);

    QRect filterButtonRect(int logicalIndex) const; // in viewport coordinates
    // Where the caption is written, in viewport coordinates: the section
    // without its padding, the sort mark's room and the filter button.
    QRect captionRect(int logicalIndex) const;
    // The narrowest section that shows the caption whole, wrapped at blanks
    // onto at most two lines (fewer when the header is too low for two).
    int captionWidth(int logicalIndex) const;

Q_SIGNALS:
    void filterButtonClicked(int logicalIndex);
    void customisationRequested(const QPoint &globalPos);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QRect buttonRect(const QRect &section) const;
    QRect textRect(const QRect &section) const;
    QString caption(int logicalIndex) const;
    int captionLines() const;

    const GridLook *m_look;
    bool m_pressOnButton = false;
};

} // namespace kolvar
