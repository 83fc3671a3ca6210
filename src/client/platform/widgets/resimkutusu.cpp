/*
 * Paints a held QImage scaled to fit the widget with its proportions kept, centred on both axes.
 */
#include "resimkutusu.h"

#include <QPainter>

namespace kolvar {

ResimKutusu::ResimKutusu(QWidget *parent) : QWidget(parent) {}

void ResimKutusu::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void ResimKutusu::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize boy = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    // A 400×200 image in a 300×100 widget scales to 200×100 and starts at x 50, y 0.
    const QRect hedef(QPoint((width() - boy.width()) / 2, (height() - boy.height()) / 2), boy);
    p.drawImage(hedef, m_image);
}

} // namespace kolvar
