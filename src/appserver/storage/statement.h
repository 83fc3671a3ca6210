#pragma once

// The account's statement: its movements, balances, invoices and
// collections. Callers check access to the account; functions that take a
// Session answer only rows in its reach.

#include <wire/table.h>

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace kolvar::server {

class Database;
struct Session;

// The statement movements of the account between two days (both
// included), oldest first; none outside the session's reach.
Table ekstreTablosu(const Database &db, const Session &s, qint64 carino, const QDate &ilk, const QDate &son);

// Statement movements up to a day: debit, credit and balance.
struct CariDurum {
    double borc = 0, alacak = 0;
    double bakiye() const;
};
CariDurum cariDurumu(const Database &db, qint64 carino, const QString &sonGun = QStringLiteral("9999-12-31"));

// The lines of invoice `idno`, of account `carino` when it is not 0.
Table faturaSatirlari(const Database &db, const Session &s, qint64 idno, qint64 carino);
// The totals of invoice `idno`.
Table faturaToplamlari(const Database &db, const Session &s, qint64 idno);
// Collection `idno` as one row.
Table tahsilatTablosu(const Database &db, const Session &s, qint64 idno);
// The receipt number of the virtual-POS payment behind collection
// `tahsilat`; 0 when there is none.
qint64 sanalPosSirano(const Database &db, const Session &s, qint64 tahsilat);

// A virtual-POS payment as its receipt shows it.
struct SanalPosOdemesi {
    qint64 sirano = 0;
    QString tarih, saat; // ISO texts
    double tutar = 0;
    QString kartSahibi, kartNo;
    int taksit = 0;
    QString onayKodu, banka, aciklama;
    QString carikod, cariadi;
    QString tahsilatEvrakNo; // empty when not yet collected
};
std::optional<SanalPosOdemesi> sanalPosOdemesi(const Database &db, const Session &s, qint64 sirano);

// An account's heading in the reports.
struct CariKarti {
    QString carikod, cariadi, adres1, ilce, il, vergidairesi, vergino;
    int vadeGun = 0;
};
std::optional<CariKarti> cariKarti(const Database &db, qint64 carino);

// Every account in the session's reach, by code, with its balance on a
// day; `saticiAdi` (not empty) keeps the accounts of that representative.
struct CariBakiyesi {
    QString carikod, cariadi;
    int vadeGun = 0;
    double bakiye = 0;
};
QList<CariBakiyesi> cariBakiyeleri(const Database &db, const Session &s, const QString &gun,
                                   const QString &saticiAdi);

// The account's movements between two days (ISO texts, both included),
// oldest first.
struct EkstreHareketi {
    QString tarih, turadi, evrakno;
    double borc = 0, alacak = 0;
};
QList<EkstreHareketi> ekstreHareketleri(const Database &db, qint64 carino, const QString &ilkGun,
                                        const QString &sonGun);

} // namespace kolvar::server
