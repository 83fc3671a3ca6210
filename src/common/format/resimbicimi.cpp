/*
 * Names a picture format from the leading bytes alone, checked in a fixed order; anything else,
 * empty input included, gives an empty array.
 */
#include "resimbicimi.h"

namespace kolvar {

QByteArray resimBicimi(const QByteArray &b)
{
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (b.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (b.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return {};
}

} // namespace kolvar
