#pragma once

// The account's statement: its movements, balances, invoices and
// collections. Callers check access to the account; functions that take a
// Session answer only rows in its reach.

#include <wire/table.h>

#include <QDate>
#include <QString>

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

} // namespace kolvar::server
