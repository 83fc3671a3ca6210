/*
 * Shows one image in a centred label inside a frameless scroll area, with a 25 to 400 percent
 * slider below it. The image is fitted to the viewport and then scaled by the slider value, and it
 * is redrawn whenever the image, the slider or the widget size changes. Left-button releases on
 * the label become the click signal.
 */
#include "zoomluresim.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace kolvar {

ZoomluResim::ZoomluResim(QWidget *parent)
    : QWidget(parent), m_alan(new QScrollArea(this)), m_etiket(new QLabel),
      m_zoom(new QSlider(Qt::Horizontal, this))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_etiket->setAlignment(Qt::AlignCenter);
    m_etiket->setCursor(Qt::PointingHandCursor);
    m_etiket->installEventFilter(this);
    m_alan->setWidget(m_etiket);
    m_alan->setAlignment(Qt::AlignCenter);
    m_alan->setFocusPolicy(Qt::NoFocus);
    m_alan->setFrameShape(QFrame::NoFrame);
    col->addWidget(m_alan, 1);
    m_zoom->setObjectName(QStringLiteral("zoom"));
    m_zoom->setAccessibleName(QStringLiteral("Yakınlaştırma"));
    m_zoom->setRange(25, 400);
    m_zoom->setValue(100);
    m_zoom->setFocusPolicy(Qt::NoFocus);
    col->addWidget(m_zoom);
    connect(m_zoom, &QSlider::valueChanged, this, &ZoomluResim::ciz);
    setFocusPolicy(Qt::NoFocus);
}

void ZoomluResim::setImage(const QImage &resim)
{
    m_resim = resim;
    ciz();
}

void ZoomluResim::ciz()
{
    if (m_resim.isNull()) {
        m_etiket->clear();
        m_etiket->resize(m_alan->viewport()->size());
        return;
    }
    QSize boyut = m_resim.size();
    // The target is at least 1×1, so a zero-size viewport before the first layout still gives a
    // usable size.
    boyut.scale(m_alan->viewport()->size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    // Example: a 400×200 image in a 200×200 viewport fits to 200×100, and at 150 it becomes
    // 300×150 and scrolls.
    boyut = boyut * m_zoom->value() / 100;
    m_etiket->setPixmap(QPixmap::fromImage(
        m_resim.scaled(boyut.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The label is never smaller than the viewport, so a picture smaller than the view stays
    // centred in it.
    m_etiket->resize(m_etiket->pixmap().size().expandedTo(m_alan->viewport()->size()));
}

bool ZoomluResim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_etiket && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit tiklandi();
    return QWidget::eventFilter(watched, event);
}

void ZoomluResim::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ciz();
}

} // namespace kolvar
