#include "integrity.h"

#include "database.h"

#include <QSqlRecord>

namespace kolvar::server {

namespace {

// A rule the data must keep: every row of `sql` breaks it; its columns
// fill %1, %2, ... of `ayrinti`.
struct Kural {
    const char *ad;
    const char *sql;
    const char *ayrinti;
};

const Kural kKurallar[] = {
    // One call never writes two orders: the key is unique by the schema, so
    // a repeat here means the index itself no longer holds.
    {"order key twice",
     "SELECT idem_anahtar, COUNT(*) FROM siparisler WHERE idem_anahtar IS NOT NULL "
     "GROUP BY idem_anahtar HAVING COUNT(*) > 1",
     "key %1 on %2 orders"},
    {"order line without order",
     "SELECT l.sirano, l.idno FROM siparis_satirlari l "
     "WHERE NOT EXISTS (SELECT 1 FROM siparisler o WHERE o.idno = l.idno)",
     "line %1 names order %2, which does not exist"},
    // An order is written with its lines in one transaction.
    {"order without lines",
     "SELECT o.idno, o.carino FROM siparisler o "
     "WHERE NOT EXISTS (SELECT 1 FROM siparis_satirlari l WHERE l.idno = o.idno)",
     "order %1 of account %2 has no lines"},
    {"order line of another account",
     "SELECT l.sirano, l.carino, o.idno, o.carino FROM siparis_satirlari l "
     "JOIN siparisler o ON o.idno = l.idno WHERE l.carino <> o.carino",
     "line %1 (account %2) is on order %3 of account %4"},
    // An ordered basket line leaves the basket in the order's transaction.
    {"basket line also ordered",
     "SELECT s.sirano, l.sirano, l.idno FROM sepet s JOIN siparis_satirlari l ON l.sepet_sirano = s.sirano",
     "basket line %1 is still in the basket and is order line %2 of order %3"},
    {"order line amounts",
     "SELECT sirano, idno, miktar, teslimedilen, birimfiyat FROM siparis_satirlari "
     "WHERE miktar < 0 OR teslimedilen < 0 OR birimfiyat < 0 OR ilkfiyat < 0 OR kurtl <= 0 "
     "OR indirimorani1 < 0 OR indirimorani1 > 100 OR indirimorani2 < 0 OR indirimorani2 > 100 "
     "OR indirimorani3 < 0 OR indirimorani3 > 100 OR indirimorani4 < 0 OR indirimorani4 > 100",
     "line %1 of order %2: quantity %3, delivered %4, price %5 (or a discount rate outside 0-100)"},
    {"basket line amounts",
     "SELECT sirano, carino, miktar, birimfiyat FROM sepet "
     "WHERE miktar <= 0 OR birimfiyat < 0 OR kurtl <= 0 "
     "OR indirimorani1 < 0 OR indirimorani1 > 100 OR indirimorani2 < 0 OR indirimorani2 > 100 "
     "OR indirimorani3 < 0 OR indirimorani3 > 100 OR indirimorani4 < 0 OR indirimorani4 > 100",
     "basket line %1 of account %2: quantity %3, price %4 (or a discount rate outside 0-100)"},
    {"order state", "SELECT idno, durum FROM siparisler WHERE durum < 0 OR durum > 5",
     "order %1 has state %2"},
    // An acknowledged order's call key keeps the order's number: the order
    // must still be there.
    {"acknowledged order missing",
     "SELECT k.anahtar, k.sonuc FROM islem_anahtarlari k WHERE k.anahtar LIKE 'SiparisKaydet:%' "
     "AND k.sonuc <> '0' AND k.sonuc <> '' "
     "AND NOT EXISTS (SELECT 1 FROM siparisler o WHERE o.idno = CAST(k.sonuc AS BIGINT))",
     "call %1 was answered with order %2, which does not exist"},
};

} // namespace

QStringList integrityProblems(const Database &db)
{
    QStringList problems;
    for (const QString &sql : db.dialect().integrityChecks()) {
        Query q(db, sql);
        q.exec();
        while (q.next())
            problems << q.value(0).toString();
    }
    return problems;
}

TutarlilikSonucu tutarlilikDenetle(const Database &db)
{
    TutarlilikSonucu sonuc;
    Transaction tx(db, Transaction::Read);
    sonuc.denetimSayisi += int(db.dialect().integrityChecks().size());
    for (const QString &p : integrityProblems(db))
        sonuc.bulgular.append({QStringLiteral("engine"), p});
    for (const Kural &k : kKurallar) {
        ++sonuc.denetimSayisi;
        Query q(db, QString::fromUtf8(k.sql));
        q.exec();
        const int sutunlar = q.raw().record().count();
        while (q.next()) {
            QString ayrinti = QString::fromUtf8(k.ayrinti);
            for (int i = 0; i < sutunlar; ++i)
                ayrinti = ayrinti.arg(q.value(i).toString());
            sonuc.bulgular.append({QString::fromUtf8(k.ad), ayrinti});
        }
    }
    return sonuc;
}

} // namespace kolvar::server
