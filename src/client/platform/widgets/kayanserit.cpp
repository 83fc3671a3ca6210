/*
 * Scrolls one picture, either rendered HTML or a given pixmap, from right to left across the
 * widget in a loop. The position comes from elapsed time rather than a per-frame count, so a late
 * timer tick does not slow the scroll; the 16 ms timer only triggers repaints. kareAyarla runs the
 * timer only while started, something is set and the widget is visible, and is called after every
 * change to any of these.
 */
#include "kayanserit.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace kolvar {

KayanSerit::KayanSerit(QWidget *parent) : QWidget(parent)
{
    m_kare.setTimerType(Qt::PreciseTimer);
    m_kare.setInterval(16);
    connect(&m_kare, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_sure.start();
}

void KayanSerit::setHtml(const QString &html)
{
    m_html = html;
    ensurePolished(); // the style sheet's font and colour
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    // Using the ideal width keeps the HTML on one unwrapped line sized to its content.
    doc.setTextWidth(doc.idealWidth());
    const qreal dpr = devicePixelRatioF();
    const QSize boyut = doc.size().toSize().expandedTo(QSize(1, 1));
    // The pixmap is allocated in device pixels and tagged with the ratio, so it is sharp on
    // high-DPI screens and still drawn at its logical size.
    QPixmap pm(boyut * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // The document draws text in the palette's Text colour, so the widget's WindowText colour is
    // passed in that role.
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    doc.documentLayout()->draw(&p, ctx);
    p.end();
    m_oge = pm;
    kareAyarla();
    update();
}

void KayanSerit::setResim(const QPixmap &resim)
{
    m_html.clear();
    m_oge = resim;
    kareAyarla();
    update();
}

void KayanSerit::temizle()
{
    m_html.clear();
    m_oge = QPixmap();
    kareAyarla();
    update();
}

void KayanSerit::baslat()
{
    // The start time is reset only on a real start, so calling baslat again while running does not
    // jump the picture back.
    if (!m_calisiyor)
        m_baslangic = m_sure.elapsed();
    m_calisiyor = true;
    kareAyarla();
}

void KayanSerit::durdur()
{
    m_calisiyor = false;
    kareAyarla();
}

void KayanSerit::kareAyarla()
{
    const bool gerek = m_calisiyor && !m_oge.isNull() && isVisible();
    if (gerek && !m_kare.isActive())
        m_kare.start();
    else if (!gerek)
        m_kare.stop();
}

int KayanSerit::ogeX() const
{
    if (m_oge.isNull())
        return width();
    const int ogeGenislik = qRound(m_oge.width() / m_oge.devicePixelRatio());
    // One loop covers the widget width, the picture's logical width and m_aralik. gecen is
    // milliseconds × m_hiz / 1000. For example, width 400, picture 200 and gap 50 give a loop of
    // 650; at m_hiz 100 after 7 s, gecen is 700, 700 % 650 = 50, and x = 350.
    const qint64 yol = qint64(width()) + ogeGenislik + m_aralik;
    const qint64 gecen = (m_sure.elapsed() - m_baslangic) * m_hiz / 1000;
    return width() - int(gecen % yol);
}

void KayanSerit::paintEvent(QPaintEvent *)
{
    if (m_oge.isNull())
        return;
    QPainter p(this);
    const int h = qRound(m_oge.height() / m_oge.devicePixelRatio());
    // The picture is centred vertically using its logical height.
    p.drawPixmap(ogeX(), (height() - h) / 2, m_oge);
}

void KayanSerit::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    kareAyarla();
}

void KayanSerit::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    kareAyarla();
}

} // namespace kolvar
