#pragma once

// The hand-over of orders to the back office: orders with their lines as
// the export and the push send them, the handed-over flag (siparisler.aktar)
// and the push queue's bookkeeping beside it (aktar_deneme, aktar_sonraki,
// aktar_hata).

#include <pricing/fiyat.h>

#include <QList>
#include <QString>

namespace kolvar::server {

class Database;

struct HandoverLine {
    qint64 sirano = 0;
    qint64 stokno = 0;
    QString barkod, stokadi; // the stock code and name as ordered
    double miktar = 0, teslimedilen = 0;
    Indirimler ind{};
    double kdv = 0;   // VAT rate in percent
    SatirTutari st;   // amounts, as the order tables compute them
    QString kur;      // currency
    QString aciklama; // the line's note
};

struct HandoverOrder {
    qint64 idno = 0; // the order number the back office matches by
    qint64 carino = 0;
    QString carikod, cariadi;
    QString tarih, saat; // "2026-12-01", "14:05:09"
    int durum = 0;
    int teslimId = 0, kargoId = 0, kargoYeni = 0; // delivery kind, cargo kind, carrier
    QString teslimAdi, kargoAdi, kargoYeniAdi;
    QString aciklama; // the dealer's note
    qint64 verenId = 0;
    QString verenAdi;
    bool verenTemsilci = false; // placed by a sales representative
    bool aktarildi = false;
    qint64 aktarZamani = 0; // seconds since the epoch; 0 while not handed over
    int aktarDeneme = 0;    // push attempts so far
    QString aktarHata;      // the back office's last refusal
    QList<HandoverLine> satirlar;
    // Sums of the lines, rounded as the order tables round them.
    double tutar = 0, netTutar = 0, vergiTutari = 0;
};

struct HandoverFilter {
    bool onlyNew = false; // not handed over yet
    QString since;        // orders dated from this day on ("YYYY-MM-DD"); empty: all
    int limit = 0;        // 0: no limit
};

// Orders with their lines, oldest first. Two queries however many orders.
QList<HandoverOrder> handoverOrders(const Database &db, const HandoverFilter &filter);

// Marks the orders handed over in one transaction with one audit record
// naming `source`; the number that were not marked before. Numbers already
// marked or of no order are passed over.
int markHandedOver(const Database &db, const QList<qint64> &idnos, qint64 now, const QString &source);
// The same for one order (the push records its successes so); false when
// there is no such order.
bool markOrderHandedOver(const Database &db, qint64 idno, qint64 now, const QString &source);

// Push queue. An order is due while it is not handed over, its next attempt
// time has come and it has had fewer than `maxAttempts` attempts. Claiming
// counts the attempt and moves its next attempt to now + `leaseSeconds`, so
// no other server takes it meanwhile, and one that dies mid-attempt leaves
// it to be tried again after the lease. At most `limit` orders.
QList<HandoverOrder> claimDueHandovers(const Database &db, qint64 now, int maxAttempts, qint64 leaseSeconds,
                                       int limit);
// The attempt was refused: the next one not before `nextAttempt`.
void recordHandoverFailure(const Database &db, qint64 idno, const QString &error, qint64 nextAttempt);

} // namespace kolvar::server
