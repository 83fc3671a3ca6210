/*
 * Decodes hexadecimal picture text into bytes, then those bytes into an image whose format the
 * bytes themselves identify.
 */
#include "hexcoz.h"

namespace kolvar {

namespace {

int hane(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QByteArray HexCoz(QStringView text)
{
    QByteArray out;
    // Rounds up so an odd length reserves room for the last single digit, e.g. five digits give
    // three bytes.
    out.reserve((text.size() + 1) / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const QStringView parca = text.mid(i, 2);
        int deger = 0;
        for (const QChar c : parca) {
            const int h = hane(c);
            if (h < 0)
                throw HexHatasi(
                    QStringLiteral("'%1' geçerli bir onaltılık sayı değil").arg(parca).toStdString());
            deger = deger * 16 + h;
        }
        // A pair never exceeds 255 and a lone final digit such as A gives 10, so the mask leaves
        // every value as it is.
        out.append(char(deger & 0xff));
    }
    return out;
}

QImage resimCoz(const QByteArray &bytes)
{
    const QByteArray bicim = resimBicimi(bytes);
    if (bicim.isEmpty())
        return {};
    return QImage::fromData(bytes, bicim.constData());
}

} // namespace kolvar
