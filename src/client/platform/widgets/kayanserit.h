#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace kolvar {

// A marquee: one item (HTML text or a picture) moving from the right edge to
// the left and coming in again. The item is drawn into a pixmap once when it
// is set; every frame only copies that pixmap at a new offset, so scrolling
// costs no text layout. The frame timer runs only while the marquee is
// started, visible and has an item.
class KayanSerit : public QWidget
{
    Q_OBJECT
public:
    explicit KayanSerit(QWidget *parent = nullptr);

    // The item as HTML (colours, bold, …) in the marquee's font.
    void setHtml(const QString &html);
    void setResim(const QPixmap &resim);
    // No item: nothing is drawn and no frame runs.
    void temizle();
    bool bos() const { return m_oge.isNull(); }
    const QString &html() const { return m_html; }
    // The item as drawn; what every frame copies.
    const QPixmap &oge() const { return m_oge; }

    void baslat();
    void durdur();
    bool calisiyor() const { return m_calisiyor; }
    // True while frames are being drawn.
    bool kareler() const { return m_kare.isActive(); }

    void setAralik(int px) { m_aralik = px; }
    void setHiz(int pxSaniye) { m_hiz = pxSaniye; }
    // Where the item's left edge is now, relative to the widget.
    int ogeX() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void kareAyarla();

    QString m_html;
    QPixmap m_oge;
    QTimer m_kare;
    QElapsedTimer m_sure;
    qint64 m_baslangic = 0;
    bool m_calisiyor = false;
    int m_aralik = 5;
    int m_hiz = 90;
};

} // namespace kolvar
