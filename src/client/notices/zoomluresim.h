#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QScrollArea;
class QSlider;

namespace kolvar {

// A read-only picture viewer with a zoom track bar: 100 % fits the picture
// to the view, more enlarges it inside a scrolled area. A click on the
// picture is reported. Nothing here takes the keyboard focus.
class ZoomluResim : public QWidget
{
    Q_OBJECT
public:
    explicit ZoomluResim(QWidget *parent = nullptr);

    void setImage(const QImage &resim);
    const QImage &image() const { return m_resim; }
    QSlider *zoom() const { return m_zoom; }
    QLabel *resimEtiketi() const { return m_etiket; }

Q_SIGNALS:
    void tiklandi();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ciz();

    QImage m_resim;
    QScrollArea *m_alan;
    QLabel *m_etiket;
    QSlider *m_zoom;
};

} // namespace kolvar
