/*
 * Plays a GIF held in memory. setGif checks the signature, builds a QBuffer and a QMovie that
 * reads from it, and swaps them in for the old pair only after the first frame decodes. The widget
 * owns both. birak stops and detaches the movie before resetting it and then the buffer the movie
 * reads from.
 */
#include "gifoynatici.h"

namespace kolvar {

GifOynatici::GifOynatici(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

GifOynatici::~GifOynatici()
{
    birak();
}

void GifOynatici::birak()
{
    if (m_movie)
        m_movie->stop();
    QLabel::setMovie(nullptr);
    m_movie.reset();
    m_buffer.reset();
}

bool GifOynatici::setGif(const QByteArray &gif)
{
    if (!gif.startsWith("GIF87a") && !gif.startsWith("GIF89a"))
        return false;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(gif);
    buffer->open(QIODevice::ReadOnly);
    auto movie = std::make_unique<QMovie>(buffer.get(), QByteArrayLiteral("gif"));
    if (!movie->isValid() || !movie->jumpToFrame(0))
        return false;
    const QSize boyut = movie->currentImage().size();
    // The old picture is released only after the new one has proved valid, so a failed call leaves
    // the old picture playing.
    birak();
    clear();
    m_buffer = std::move(buffer);
    m_movie = std::move(movie);
    m_boyut = boyut;
    m_movie->setCacheMode(QMovie::CacheAll);
    QLabel::setMovie(m_movie.get());
    if (m_otomatik)
        setFixedHeight(boyut.height());
    m_movie->start();
    return true;
}

void GifOynatici::temizle()
{
    birak();
    clear();
    m_boyut = QSize();
    if (m_otomatik)
        setFixedHeight(0);
}

} // namespace kolvar
