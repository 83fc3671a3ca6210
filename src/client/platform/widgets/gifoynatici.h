#pragma once

#include <QBuffer>
#include <QLabel>
#include <QMovie>

#include <memory>

namespace kolvar {

// An animated GIF played from bytes in memory. Stretched to the control, or
// (otomatikBoyut) making the control as high as the picture.
class GifOynatici : public QLabel
{
    Q_OBJECT
public:
    explicit GifOynatici(QWidget *parent = nullptr);
    ~GifOynatici() override;

    // False, and the picture unchanged, when the bytes are no GIF.
    bool setGif(const QByteArray &gif);
    void temizle();
    void setOtomatikBoyut(bool otomatik) { m_otomatik = otomatik; }

    bool gifVar() const { return m_movie != nullptr; }
    int kareSayisi() const { return m_movie ? m_movie->frameCount() : 0; }
    QSize resimBoyutu() const { return m_boyut; }

private:
    void birak();

    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QMovie> m_movie;
    QSize m_boyut;
    bool m_otomatik = false;
};

} // namespace kolvar
