#pragma once

#include <QImage>
#include <QWidget>

namespace kolvar {

// A picture drawn centred in the widget, scaled down or up with its
// proportions kept; empty when it has none.
class ResimKutusu : public QWidget
{
    Q_OBJECT
public:
    explicit ResimKutusu(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void clear() { setImage({}); }
    const QImage &image() const { return m_image; }
    bool isEmpty() const { return m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace kolvar
