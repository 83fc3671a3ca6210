#include "gridheaderview.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kolvar {

namespace {
constexpr int ButtonWidth = 14;
constexpr int Padding = 4;

// A small triangle pointing up or down, centred on `centre`.
QPainterPath triangle(QPoint centre, bool up)
{
    const int cx = centre.x(), cy = centre.y();
    QPainterPath p;
    if (up) {
        p.moveTo(cx - 4, cy + 2);
        p.lineTo(cx + 4, cy + 2);
        p.lineTo(cx, cy - 3);
    } else {
        p.moveTo(cx - 4, cy - 2);
        p.lineTo(cx + 4, cy - 2);
        p.lineTo(cx, cy + 3);
    }
    p.closeSubpath();
    return p;
}
} // namespace

GridHeaderView::GridHeaderView(const GridLook *look, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_look(look)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QRect GridHeaderView::buttonRect(const QRect &section) const
{
    return QRect(section.right() - ButtonWidth - 1, section.top() + 2, ButtonWidth, section.height() - 4);
}

QRect GridHeaderView::filterButtonRect(int logicalIndex) const
{
    if (!m_look->filterButtons || isSectionHidden(logicalIndex))
        return {};
    const QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    return buttonRect(section);
}

QRect GridHeaderView::textRect(const QRect &section) const
{
    QRect r = section.adjusted(Padding, 0, -Padding, 0);
    // The strip at the right holds the filter button and the sort mark; its
    // room is kept whether the column is sorted or not, so a caption that
    // fits is not cut when the user sorts by it.
    if (m_look->filterButtons || m_look->sorting)
        r.setRight(r.right() - ButtonWidth);
    return r;
}

QRect GridHeaderView::captionRect(int logicalIndex) const
{
    if (isSectionHidden(logicalIndex))
        return {};
    return textRect(QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height()));
}

QString GridHeaderView::caption(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
}

int GridHeaderView::captionLines() const
{
    // Two lines as the text layout sets them, one word on each.
    const QFontMetrics fm(m_look->headerFont);
    const int twoLines =
        fm.boundingRect(QRect(0, 0, 1, 10000), Qt::TextWordWrap, QStringLiteral("X X")).height();
    return twoLines <= m_look->headerHeight ? 2 : 1;
}

int GridHeaderView::captionWidth(int logicalIndex) const
{
    const QFontMetricsF fm(m_look->headerFont);
    const QString text = caption(logicalIndex);
    qreal widest = fm.horizontalAdvance(text);
    if (captionLines() > 1) {
        // The best place for the one line break the header has room for.
        const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        for (qsizetype k = 1; k < words.size(); ++k) {
            widest = std::min(widest, std::max(fm.horizontalAdvance(words.first(k).join(u' ')),
                                               fm.horizontalAdvance(words.sliced(k).join(u' '))));
        }
    }
    const QRect probe(0, 0, 1000, m_look->headerHeight);
    const int chrome = probe.width() - textRect(probe).width();
    return int(std::ceil(widest)) + 1 + chrome;
}

void GridHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->fillRect(rect, m_look->header);
    painter->setPen(m_look->header.darker(130));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const QRect text = textRect(rect);
    // The strip at the right: the sort mark above the filter button when
    // there are both, either one alone in the middle.
    const QRect strip = buttonRect(rect);
    const bool both = m_look->sorting && m_look->filterButtons;
    const QRect sortPart = both ? strip.adjusted(0, 0, 0, -strip.height() / 2) : strip;
    const QRect filterPart = both ? strip.adjusted(0, strip.height() / 2, 0, 0) : strip;
    const bool sorted = model() && logicalIndex == sortIndicatorSection() && isSortIndicatorShown();
    if (sorted)
        painter->fillPath(triangle(sortPart.center(), sortIndicatorOrder() == Qt::AscendingOrder),
                          m_look->headerText);

    painter->setFont(m_look->headerFont);
    painter->setPen(m_look->headerText);
    const QString shown = caption(logicalIndex);
    if (captionWidth(logicalIndex) <= rect.width()) {
        painter->drawText(text, int(Qt::AlignCenter | Qt::TextWordWrap), shown);
    } else {
        // Narrower than the caption (the user made it so): its start and an
        // ellipsis, never a middle part that reads as another word.
        const QFontMetrics fm(m_look->headerFont);
        painter->drawText(text, int(Qt::AlignLeft | Qt::AlignVCenter),
                          fm.elidedText(shown, Qt::ElideRight, text.width()));
    }

    if (m_look->filterButtons) {
        const bool active =
            model() && model()->headerData(logicalIndex, orientation(), GridRole::Filtered).toBool();
        const QPainterPath arrow = triangle(filterPart.center(), false);
        if (active) {
            painter->fillRect(filterPart.adjusted(1, 2, -1, -2), m_look->headerText);
            painter->fillPath(arrow, m_look->header);
        } else {
            painter->fillPath(arrow, m_look->headerText);
        }
    }
    painter->restore();
}

QSize GridHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    const QFontMetrics fm(m_look->headerFont);
    const int w = fm.horizontalAdvance(caption(logicalIndex)) + 2 * Padding +
                  (m_look->filterButtons || m_look->sorting ? ButtonWidth : 0) + 12;
    return {w, m_look->headerHeight};
}

void GridHeaderView::mousePressEvent(QMouseEvent *event)
{
    const int logical = logicalIndexAt(event->position().toPoint());
    m_pressOnButton = false;
    if (event->button() == Qt::LeftButton && logical >= 0 &&
        filterButtonRect(logical).contains(event->position().toPoint())) {
        // The filter button is not a click on the section: no sorting.
        m_pressOnButton = true;
        event->accept();
        Q_EMIT filterButtonClicked(logical);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressOnButton) {
        m_pressOnButton = false;
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void GridHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    Q_EMIT customisationRequested(event->globalPos());
}

} // namespace kolvar
