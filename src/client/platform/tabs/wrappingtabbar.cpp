/*
 * Lays a QTabBar's tabs out in rows, then paints, hit-tests and sizes from that layout rather than
 * from the base class's single row. place() is the only layout code. Each query, paint and event
 * recomputes it from the current width, so no placement is cached. sizeHint counts rows for the
 * width the page control will give, while minimumSizeHint reports one row. styleOption starts from
 * the base class's option, which the style sheet finds by index, and returns the offset to the
 * wrapped place. paintEvent applies that offset by translating the painter. Hover, tooltip and
 * mouse handling all go through wrappedTabAt.
 */
#include "wrappingtabbar.h"

#include "accessibletabbar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabWidget>
#include <QToolTip>

#include <algorithm>

namespace kolvar {

WrappingTabBar::WrappingTabBar(QWidget *parent) : QTabBar(parent)
{
    // Installing here means every bar gets the accessibility factory; repeated installs do
    // nothing.
    installWrappingTabBarAccessibility();
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setExpanding(false);
    setMovable(false);
}

int WrappingTabBar::availableWidth() const
{
    // The page control sizes the bar from its hint, so the rows must be
    // counted for the width the bar is about to get.
    if (const auto *pages = qobject_cast<const QTabWidget *>(parentWidget()))
        return pages->width();
    return width();
}

// The first pass takes the tallest visible tab, so every row has one height. The second pass
// places tabs left to right and starts a row only when the row is still empty or the next tab
// would overflow. For example, with width 300 and 120 px tabs, tabs land at x 0 and 120, and the
// third (240 + 120 > 300) starts row 2 at y = rowHeight. Hidden tabs keep an empty QRect.
WrappingTabBar::Placement WrappingTabBar::place(int width) const
{
    Placement p;
    p.rects.resize(count());
    QList<QSize> sizes(count());
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i)) {
            sizes[i] = tabSizeHint(i);
            p.rowHeight = std::max(p.rowHeight, sizes[i].height());
        }
    }
    int x = 0;
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        // A tab wider than the row is clipped to the row width, so it sits alone on its row. A
        // width of 0 or less counts as 1 px, so each tab gets its own row.
        const int w = std::min(sizes[i].width(), std::max(width, 1));
        if (p.rows == 0 || (x > 0 && x + w > width)) {
            ++p.rows;
            x = 0;
        }
        p.rects[i] = QRect(x, (p.rows - 1) * p.rowHeight, w, p.rowHeight);
        x += w;
    }
    return p;
}

QRect WrappingTabBar::wrappedTabRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // Uses the bar's current width, as paintEvent does, so lookups match what is drawn.
    return place(width()).rects.at(index);
}

int WrappingTabBar::wrappedTabAt(const QPoint &pos) const
{
    const Placement p = place(width());
    for (int i = 0; i < p.rects.size(); ++i) {
        if (p.rects.at(i).contains(pos))
            return i;
    }
    return -1;
}

int WrappingTabBar::rowCount() const
{
    return place(width()).rows;
}

// The width hint is the one-row width, while the height covers the rows at the available width.
// For example, three 120 px tabs in a 300 px page control give {360, 2 × rowHeight}.
QSize WrappingTabBar::sizeHint() const
{
    int natural = 0;
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i))
            natural += tabSizeHint(i).width();
    }
    const Placement p = place(availableWidth());
    return {natural, p.rows * p.rowHeight};
}

QSize WrappingTabBar::minimumSizeHint() const
{
    // One row: the height the rows take is asked through sizeHint() once
    // the width is known, and a window not laid out yet must not grow tall
    // from rows counted for a width it does not have.
    int widest = 0, height = 0;
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i)) {
            const QSize s = tabSizeHint(i);
            widest = std::max(widest, s.width());
            height = std::max(height, s.height());
        }
    }
    return {widest, height};
}

QRect WrappingTabBar::wrappedCaptionRect(int index) const
{
    // A hidden tab has an empty placed rect, so there is no caption to report.
    if (index < 0 || index >= count() || !isTabVisible(index))
        return {};
    QPoint offset;
    const QStyleOptionTab opt = styleOption(index, place(width()), &offset);
    return style()->subElementRect(QStyle::SE_TabBarTabText, &opt, this).translated(offset);
}

QStyleOptionTab WrappingTabBar::styleOption(int index, const Placement &p, QPoint *offset) const
{
    QStyleOptionTab opt;
    const QRect r = p.rects.at(index);
    initStyleOption(&opt, index);
    *offset = r.topLeft() - opt.rect.topLeft();
    opt.rect.setSize(r.size());
    // The row number comes from y; max guards against a zero row height.
    opt.row = r.top() / std::max(p.rowHeight, 1);
    opt.state.setFlag(QStyle::State_MouseOver, index == m_hover && isTabEnabled(index));
    // Ends and neighbours within the tab's own row.
    const auto neighbour = [&](int step) {
        // Hidden tabs (empty rects) are skipped, and the nearest visible tab counts only if it is
        // on the same row. The first tab of a row is therefore Beginning even when a tab ends the
        // row above.
        for (int j = index + step; j >= 0 && j < count(); j += step) {
            if (!p.rects.at(j).isEmpty())
                return p.rects.at(j).top() == r.top() ? j : -1;
        }
        return -1;
    };
    const int before = neighbour(-1), after = neighbour(1);
    if (before < 0 && after < 0)
        opt.position = QStyleOptionTab::OnlyOneTab;
    else if (before < 0)
        opt.position = QStyleOptionTab::Beginning;
    else if (after < 0)
        opt.position = QStyleOptionTab::End;
    else
        opt.position = QStyleOptionTab::Middle;
    // Only a same-row neighbour marks its side as next to the selected tab.
    opt.selectedPosition = before >= 0 && before == currentIndex() ? QStyleOptionTab::PreviousIsSelected
                           : after >= 0 && after == currentIndex() ? QStyleOptionTab::NextIsSelected
                                                                   : QStyleOptionTab::NotAdjacent;
    return opt;
}

void WrappingTabBar::paintEvent(QPaintEvent *)
{
    const Placement p = place(width());
    QStylePainter painter(this);
    // The painter is translated so the base-positioned option lands in its row. save and restore
    // keep the translations from adding up across tabs.
    const auto draw = [&](int i) {
        QPoint offset;
        const QStyleOptionTab opt = styleOption(i, p, &offset);
        painter.save();
        painter.translate(offset);
        painter.drawControl(QStyle::CE_TabBarTab, opt);
        painter.restore();
    };
    // The current tab last, over its neighbours' edges.
    for (int i = 0; i < count(); ++i) {
        if (i != currentIndex() && !p.rects.at(i).isEmpty())
            draw(i);
    }
    // currentIndex() is -1 when there are no tabs.
    if (currentIndex() >= 0 && !p.rects.at(currentIndex()).isEmpty())
        draw(currentIndex());
}

void WrappingTabBar::resizeEvent(QResizeEvent *event)
{
    // The layout depends on the width, so the whole bar is repainted.
    QTabBar::resizeEvent(event);
    update();
}

void WrappingTabBar::tabLayoutChange()
{
    update();
}

void WrappingTabBar::setHover(int index)
{
    // Repaints only when the hovered tab changes.
    if (index == m_hover)
        return;
    m_hover = index;
    update();
}

bool WrappingTabBar::event(QEvent *event)
{
    // The base class finds tabs in its single row; these events must see
    // the rows drawn here.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setHover(wrappedTabAt(static_cast<QHoverEvent *>(event)->position().toPoint()));
        // The event is consumed, so the base class never tracks hover against its own single row.
        return true;
    case QEvent::HoverLeave: setHover(-1); return true;
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        // No tab under the pointer gives an empty tooltip, which hides any tooltip showing.
        const QString tip = tabToolTip(wrappedTabAt(help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    default: return QTabBar::event(event);
    }
}

void WrappingTabBar::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored, so they go on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int i = wrappedTabAt(event->position().toPoint());
    if (i >= 0 && isTabEnabled(i))
        setCurrentIndex(i);
    // The base class is not called, so its single-row geometry cannot also pick a tab.
    event->accept();
}

void WrappingTabBar::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore(); // tabs are not dragged
}

void WrappingTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept(); // the press has chosen the tab
}

void WrappingTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int i = wrappedTabAt(event->position().toPoint());
    // The signal carries the wrapped index and is not emitted for a miss.
    if (i >= 0)
        Q_EMIT tabBarDoubleClicked(i);
    event->accept();
}

} // namespace kolvar
