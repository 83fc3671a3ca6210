#pragma once

// The example files of docs/examples/ and what they need around them, for
// the tests that import them (from a file and over HTTP).

#include <storage/basket.h>
#include <storage/database.h>
#include <storage/orders.h>
#include <storage/users.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace kolvar::testing {

inline QString examplesDir()
{
    return QStringLiteral(KOLVAR_SOURCE_DIR "/docs/examples/");
}

// The example files, in the order their references need.
inline const QStringList kExampleOrder{
    QStringLiteral("reps"),      QStringLiteral("accounts"),       QStringLiteral("users"),
    QStringLiteral("stocks"),    QStringLiteral("prices"),         QStringLiteral("stock-states"),
    QStringLiteral("pictures"),  QStringLiteral("delivery-kinds"), QStringLiteral("cargo-kinds"),
    QStringLiteral("carriers"),  QStringLiteral("invoices"),       QStringLiteral("collections"),
    QStringLiteral("statement"), QStringLiteral("exchange-rates"), QStringLiteral("order-states")};

inline QString examplePath(const QString &kind)
{
    return kind == u"pictures" ? examplesDir() + QStringLiteral("pictures")
                               : examplesDir() + kind + QStringLiteral(".csv");
}

inline qint64 scalarOf(const kolvar::server::Database &db, const QString &sql)
{
    kolvar::server::Query q(db, sql);
    q.exec();
    return q.scalar(0).toLongLong();
}

// An order of the example dealer for two example stocks: the order the
// order-states example speaks of. Needs the examples up to carriers; 0 when
// it could not be placed.
inline qint64 placeExampleOrder(const kolvar::server::Database &db)
{
    using namespace kolvar::server;
    const qint64 carino =
        scalarOf(db, QStringLiteral("SELECT carino FROM cariler WHERE carikod = '120.01.001'"));
    const qint64 user = scalarOf(db, QStringLiteral("SELECT sirano FROM kullanicilar WHERE adi = 'OZOTO'"));
    for (const char *code : {"BOS-0986494524", "MAN-W7008"}) {
        const qint64 stokno = scalarOf(
            db, QStringLiteral("SELECT stokno FROM stoklar WHERE barkod = '%1'").arg(QLatin1String(code)));
        if (!sepeteEkle(db, user, carino, stokno, 2, std::nullopt))
            return 0;
    }
    Session s;
    s.user = user;
    s.userName = QStringLiteral("OZOTO");
    s.carino = carino;
    if (!siparisKaydet(db, s, carino, 1, 1, QStringLiteral(""), 1, {QStringLiteral("test-order"), true}))
        return 0;
    return scalarOf(db, QStringLiteral("SELECT MAX(idno) FROM siparisler"));
}

} // namespace kolvar::testing
