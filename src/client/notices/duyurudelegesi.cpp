/*
 * Paints an announcement cell: the picture, fitted within a 2 px margin and centered on the base
 * colour, or only the base colour when there is no picture.
 */
#include "duyurudelegesi.h"

#include "duyurumodeli.h"

#include <QImage>
#include <QPainter>

namespace kolvar {

void DuyuruDelegesi::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    // Filling with the base colour, without calling the base class, also means no selection
    // highlight is drawn.
    painter->fillRect(option.rect, option.palette.base());
    const QImage resim = index.data(DuyuruModeli::ResimRolu).value<QImage>();
    if (resim.isNull())
        return;
    const QRect alan = option.rect.adjusted(2, 2, -2, -2);
    QSize boyut = resim.size();
    // For example, a 1200×800 picture in a 601×401 area becomes 601×400.
    boyut.scale(alan.size(), Qt::KeepAspectRatio);
    QRect hedef(QPoint(0, 0), boyut);
    hedef.moveCenter(alan.center());
    // save and restore keep the smoothing hint from leaking into the view's later painting.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(hedef, resim);
    painter->restore();
}

} // namespace kolvar
