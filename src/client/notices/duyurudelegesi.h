#pragma once

#include <QStyledItemDelegate>

namespace kolvar {

// Draws an announcement's picture (ResimRolu) scaled into its cell with its
// proportions kept; no focus rectangle.
class DuyuruDelegesi : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace kolvar
