#include "cardpayments.h"

#include "database.h"

namespace kolvar::server {

int recordCardPayment(const Database &db, const CardPaymentRecord &p)
{
    const QString date = p.when.date().toString(Qt::ISODate);
    const QString time = p.when.time().toString(QStringLiteral("HH:mm:ss"));
    const QString text = QStringLiteral("Sanal Pos Ödemesi");
    Transaction tx(db);
    const qint64 collection =
        Query(db,
              QStringLiteral("INSERT INTO tahsilatlar (carino, evrakno, tarih, vade, tur, tutar, aciklama) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING idno"),
              {p.carino, QStringLiteral("SP-") + p.when.toString(QStringLiteral("yyyyMMddHHmmss")), date,
               date, QStringLiteral("KREDI KARTI"), p.amount, text})
            .scalar()
            .toLongLong();
    const int sequenceNo =
        Query(db,
              QStringLiteral(
                  "INSERT INTO sanalpos_odemeleri (carino, tahsilat, tarih, saat, tutar, kart_sahibi, "
                  "kart_no, taksit, onay_kodu, banka, aciklama) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?) "
                  "RETURNING sirano"),
              {p.carino, collection, date, time, p.amount, p.holder,
               QStringLiteral("**** **** **** ") + p.last4, p.authorisationCode, p.bank, text})
            .scalar()
            .toInt();
    Query(db,
          QStringLiteral(
              "INSERT INTO ekstre (carino, tarih, vade, evrak, evrakno, turadi, aciklama, borc, alacak, "
              "belge) VALUES (?, ?, ?, 'SANALPOS', ?, ?, ?, 0, ?, ?)"),
          {p.carino, date, date, QString::number(sequenceNo), QStringLiteral("Tahsilat"),
           QStringLiteral("Kredi Kartı - ") + text, p.amount, collection});
    tx.commit();
    return sequenceNo;
}

} // namespace kolvar::server
