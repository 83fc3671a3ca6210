#include "adresler.h"

namespace kolvar {

namespace {
Adresler &current()
{
    static Adresler a{QStringLiteral(KOLVAR_SERVER_HOST), KOLVAR_SERVER_PORT,
                      QStringLiteral(KOLVAR_UPDATE_HOST), QStringLiteral(KOLVAR_WEB_HOST)};
    return a;
}
QString &odemeAyari()
{
    static QString kok = QStringLiteral(KOLVAR_PAYMENT_ROOT);
    return kok;
}
} // namespace

const Adresler &adresler()
{
    return current();
}

void setAdresler(const Adresler &a)
{
    current() = a;
}

QString odemeKoku()
{
    const QString &kok = odemeAyari();
    return kok.isEmpty() ? QStringLiteral("https://") + current().web : kok;
}

void setOdemeKoku(const QString &kok)
{
    odemeAyari() = kok;
}

} // namespace kolvar
