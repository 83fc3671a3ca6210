#pragma once

#include <QList>
#include <QRect>
#include <QStyleOptionTab>
#include <QTabBar>

namespace kolvar {

// A tab bar that puts its tabs on as many rows as the width needs, so every
// tab stays in view without scroll arrows. Tabs keep their style's size
// (the style sheet's minimum 120 x 45 px); a row starts when the next tab
// would not fit. Indices, texts, icons, visibility and the current tab are
// QTabBar's own; only placing, painting and hit testing are done here (and
// the tabs' places as accessibility tools see them, accessibletabbar.h).
class WrappingTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit WrappingTabBar(QWidget *parent = nullptr);

    // Where tab `index` is drawn, in bar coordinates; empty for a hidden tab.
    // (QTabBar::tabRect() keeps describing the base class's single row.)
    QRect wrappedTabRect(int index) const;
    int wrappedTabAt(const QPoint &pos) const; // -1 when no tab is there
    int rowCount() const;
    // Where the caption of tab `index` is written, in bar coordinates.
    QRect wrappedCaptionRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void tabLayoutChange() override;

private:
    struct Placement {
        QList<QRect> rects; // per tab index; empty for hidden tabs
        int rows = 0;
        int rowHeight = 0;
    };
    // The tabs placed in rows of `width` pixels.
    Placement place(int width) const;
    // The style option of tab `index` where the base class has the tab
    // (the style sheet's drawing looks the tab up there by its index), and
    // in `offset` the move from there to the tab's place in its row.
    QStyleOptionTab styleOption(int index, const Placement &p, QPoint *offset) const;
    // The width the bar is given: its page control's, or its own.
    int availableWidth() const;
    void setHover(int index);

    int m_hover = -1;
};

} // namespace kolvar
