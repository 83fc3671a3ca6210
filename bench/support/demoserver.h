#pragma once

// What the client benchmarks share: the options that name a running server
// and a demo user, and signing a main window in as that user.

#include <app/unit1.h>
#include <platform/connection/dsconnection.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QCommandLineParser>

namespace kolvar::bench {

inline QList<QCommandLineOption> demoServerOptions()
{
    return {{QStringLiteral("host"), QStringLiteral("Server address."), QStringLiteral("IP"),
             QStringLiteral("127.0.0.1")},
            {QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("PORT"),
             QStringLiteral("9090")},
            {QStringLiteral("user"), QStringLiteral("Demo user."), QStringLiteral("NAME"),
             QStringLiteral("BAYI")}};
}

// GirisDogrula for the demo user from its demo computer; the session record
// goes into the window. False when the server refused or was not there.
inline bool demoSignIn(TForm1 &form, const QCommandLineParser &parser)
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
    return girdi;
}

} // namespace kolvar::bench
