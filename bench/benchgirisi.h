#pragma once

// The sign-in of the benches that drive the main window against a running
// server: --host, --port and --user, and the demo user's session in the
// window's `bagc` and `sbilgi`.

#include <app/unit1.h>
#include <platform/connection/dsconnection.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QCommandLineParser>
#include <QTextStream>

namespace kolvar::bench {

inline void girisSecenekleri(QCommandLineParser &parser)
{
    parser.addOptions({{QStringLiteral("host"), QStringLiteral("Server address."), QStringLiteral("IP"),
                        QStringLiteral("127.0.0.1")},
                       {QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("PORT"),
                        QStringLiteral("9090")},
                       {QStringLiteral("user"), QStringLiteral("Demo user."), QStringLiteral("NAME"),
                        QStringLiteral("BAYI")}});
}

// False (and a line on stderr) when the server refused the user.
inline bool girisYap(TForm1 &form, const QCommandLineParser &parser)
{
    form.bagc()->setHostName(parser.value(QStringLiteral("host")));
    form.bagc()->setPort(quint16(parser.value(QStringLiteral("port")).toUInt()));
    const QString user = parser.value(QStringLiteral("user"));
    bool girdi = false;
    BaglantiylaCagir<void>(*form.bagc(), Bildir::Hayir, [&](TServerMethods1Client &p) {
        TSonucBilgisi *r = p.GirisDogrula(QStringLiteral("DEMO-") + user, user, QStringLiteral("1234"));
        if (r && !r->ADI().isEmpty()) {
            form.sbilgi().Kopyala(*r);
            girdi = true;
        }
    });
    if (!girdi)
        QTextStream(stderr) << "sign-in failed\n";
    return girdi;
}

} // namespace kolvar::bench
