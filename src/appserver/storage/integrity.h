#pragma once

// Whole-database consistency: the engine's own checks and the rules the
// order and basket writes keep. Read only; safe while the server runs.

#include <QList>
#include <QString>
#include <QStringList>

namespace kolvar::server {

class Database;

// What the engine's own checks find wrong (SQLite: the file's structure and
// the foreign keys; PostgreSQL: invalid indexes, constraints not validated);
// empty when all is well.
QStringList integrityProblems(const Database &db);

struct TutarlilikBulgusu {
    QString denetim; // which check: "engine", "order key twice", ...
    QString ayrinti; // what it found, in words
};

struct TutarlilikSonucu {
    int denetimSayisi = 0; // checks run
    QList<TutarlilikBulgusu> bulgular;
};

// Runs every check in one read transaction, so the business rules are
// judged on one consistent state even while orders are being written.
TutarlilikSonucu tutarlilikDenetle(const Database &db);

} // namespace kolvar::server
