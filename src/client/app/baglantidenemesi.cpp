/*
 * Checks the configured application server and update host from the command line. It prints the
 * address settings, makes one EchoString call with short timeouts and prints the reply or the
 * error. It then fetches the update host's ip.php and prints the trimmed answer.
 */
#include "baglantidenemesi.h"

#include <platform/connection/dsconnection.h>
#include <remote/methodcatalogue.h>
#include <server/adresler.h>
#include <signin/disip.h>

namespace kolvar {

int BaglantiDenemesi(QTextStream &out)
{
    const Adresler &a = adresler();
    out << "sunucu " << a.sunucu << ':' << a.port << (a.tls ? " (TLS" : " (TLS yok")
        << (a.tls && !a.caDosyasi.isEmpty() ? QStringLiteral(", CA %1)").arg(a.caDosyasi)
                                            : QStringLiteral(")"))
        << ": ";
    int code = 0;
    DSConnection c;
    BaglantiyiAyarla(&c, a);
    c.setConnectTimeout(5000);
    c.setReadTimeout(10000);
    try {
        const Response r =
            c.call(*findMethod(QStringLiteral("EchoString")), {WireValue(QStringLiteral("tamam"))});
        // A refused call prints the server's error message; a successful one prints the first
        // result, expected to be the echoed string.
        out << (r.isError ? r.errorMessage : std::get<QString>(r.results.value(0))) << '\n';
        code = r.isError ? 1 : 0;
    } catch (const std::exception &e) {
        out << QString::fromUtf8(e.what()) << '\n';
        code = 1;
    }
    out << "güncelleme " << a.webAdresi(a.guncelleme) << "/ip.php: ";
    const std::optional<QString> ip = IpSayfasiAl(a.guncelleme, 3000, 5000);
    out << (ip ? ip->trimmed() : QStringLiteral("cevap yok")) << '\n';
    // The exit code is 1 when either step failed, and 0 only when the echo call succeeded and
    // ip.php answered.
    return ip ? code : 1;
}

} // namespace kolvar
