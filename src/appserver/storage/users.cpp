/*
 * Keeps users, their registered computers and their sessions in the database through the Database
 * and Query helpers, and decides which customer accounts a session may act for. A sign-in stores a
 * session under a token hash with insertSession. Later calls load it with storedSession, then
 * extend or delete it. mayActFor and accountScope answer the same access question: one for a
 * single account number, the other as SQL text for a query. The administration half lists users,
 * machines and sessions and changes a user's state; disabling a user or changing a password ends
 * their sessions through endSessions.
 */
#include "users.h"

#include "database.h"

namespace kolvar::server {

void insertSession(const Database &db, const QString &hash, qint64 user, const QString &machineId, qint64 now,
                   qint64 expires)
{
    // The sweep and the insert run in one transaction and take effect at tx.commit(). A session
    // whose expiry equals now survives the sweep, because the DELETE uses a strict <.
    Transaction tx(db);
    // Expired sessions are swept by the sign-ins that create new ones.
    Query(db, QStringLiteral("DELETE FROM oturumlar WHERE son_kullanma < ?"), {now});
    Query(
        db,
        QStringLiteral("INSERT INTO oturumlar (token_hash, kullanici, bilgisayarid, olusturma, son_kullanma) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {hash, user, machineId, now, expires});
    tx.commit();
}

std::optional<StoredSession> storedSession(const Database &db, const QString &hash)
{
    // Returns nothing unless the user is active and, when the user has an account, that account is
    // not withdrawn. A user with no carino passes the NOT EXISTS test, since c.carino = NULL
    // matches no row. The setting comes from a subquery, so it is NULL, read as an empty string,
    // when ayarlar has no session_max_hours row.
    Query q(
        db,
        QStringLiteral("SELECT k.sirano, k.adi, k.musteri_tipi, COALESCE(k.carino, 0), "
                       "COALESCE(k.satici_no, 0), o.bilgisayarid, o.olusturma, o.son_kullanma, "
                       "(SELECT deger FROM ayarlar WHERE anahtar = 'session_max_hours') "
                       "FROM oturumlar o JOIN kullanicilar k ON k.sirano = o.kullanici "
                       "WHERE o.token_hash = ? AND k.aktif = 1 "
                       // the users of a withdrawn account are out with it
                       "AND NOT EXISTS (SELECT 1 FROM cariler c WHERE c.carino = k.carino AND c.aktif = 0)"),
        {hash});
    if (!q.next())
        return std::nullopt;
    StoredSession stored;
    Session &s = stored.session;
    s.user = q.value(0).toLongLong();
    s.userName = q.value(1).toString();
    s.musteriTipi = q.value(2).toInt();
    // Columns 3 and 4 were COALESCEd, so a user without an account or a representative number
    // reads 0 here.
    s.carino = q.value(3).toLongLong();
    s.saticiNo = q.value(4).toLongLong();
    s.machineId = q.value(5).toString();
    stored.created = q.value(6).toLongLong();
    stored.expires = q.value(7).toLongLong();
    stored.maxHoursSetting = q.value(8).toString();
    // An open SELECT keeps SQLite's read snapshot; a following UPDATE would
    // then fail at once with "database is locked" instead of waiting.
    q.raw().finish();
    return stored;
}

void extendSession(const Database &db, const QString &hash, qint64 expires)
{
    // Updates no row when the hash is unknown; the caller chooses the new expiry.
    Query(db, QStringLiteral("UPDATE oturumlar SET son_kullanma = ? WHERE token_hash = ?"), {expires, hash});
}

void deleteSession(const Database &db, const QString &hash)
{
    // Deleting an unknown hash changes nothing.
    Query(db, QStringLiteral("DELETE FROM oturumlar WHERE token_hash = ?"), {hash});
}

bool mayActFor(const Database &db, const Session &session, qint64 carino)
{
    // Numbers of 0 or less are refused before any other rule, even for a type 2 session.
    if (carino <= 0)
        return false;
    // The user's own account needs no query.
    if (carino == session.carino)
        return true;
    // Type 2 may act for any account, but the account must still exist in cariler.
    if (session.servesAllAccounts())
        return Query(db, QStringLiteral("SELECT 1 FROM cariler WHERE carino = ?"), {carino}).next();
    // Only representatives with a number reach the last query. For example, saticiNo 7 may act for
    // account 42 when cariler row 42 has satici_no 7.
    if (!session.isRepresentative() || session.saticiNo <= 0)
        return false;
    Query q(db, QStringLiteral("SELECT 1 FROM cariler WHERE carino = ? AND satici_no = ?"),
            {carino, session.saticiNo});
    return q.next();
}

QString accountScope(const Session &session, const QString &column)
{
    // Every account column references cariler, whose numbers start at 1.
    if (session.servesAllAccounts())
        return QStringLiteral("%1 > 0").arg(column);
    // Example: type 1 with carino 5 and saticiNo 7 over column o.carino gives (o.carino = 5 OR
    // o.carino IN (SELECT carino FROM cariler WHERE satici_no = 7)). arg formats only the
    // session's integers into the text. A representative without an account puts 0 in the first
    // test, which no account number matches.
    if (session.isRepresentative() && session.saticiNo > 0) {
        return QStringLiteral("(%1 = %2 OR %1 IN (SELECT carino FROM cariler WHERE satici_no = %3))")
            .arg(column)
            .arg(session.carino)
            .arg(session.saticiNo);
    }
    // A plain user with an account sees only that one.
    if (session.carino > 0)
        return QStringLiteral("%1 = %2").arg(column).arg(session.carino);
    // Always false, so a session with no account and no representative number matches no row.
    return QStringLiteral("1 = 0");
}

std::optional<MachineUser> machineUser(const Database &db, const QString &machineId)
{
    // Column 3 multiplies the user's aktif by the account's (1 when there is no account), so it is
    // 0 when either is 0. The representative is the user's own satici_no when set, else the
    // account's. The LEFT JOINs let a missing account or representative come back as '' and 0.
    Query q(db,
            QStringLiteral("SELECT k.sirano, k.adi, k.musteri_tipi, k.aktif * COALESCE(c.aktif, 1), k.mail, "
                           "COALESCE(k.carino, 0), "
                           "COALESCE(c.carikod, ''), COALESCE(c.cariadi, ''), COALESCE(s.satici_no, 0), "
                           "COALESCE(s.adi, ''), COALESCE(s.mail, ''), COALESCE(s.telefon, '') "
                           "FROM bilgisayarlar b JOIN kullanicilar k ON k.sirano = b.kullanici "
                           "LEFT JOIN cariler c ON c.carino = k.carino "
                           "LEFT JOIN saticilar s ON s.satici_no = COALESCE(k.satici_no, c.satici_no) "
                           "WHERE b.bilgisayarid = ?"),
            {machineId});
    if (!q.next())
        return std::nullopt;
    MachineUser m;
    m.user = q.value(0).toLongLong();
    m.name = q.value(1).toString();
    m.musteriTipi = q.value(2).toInt();
    m.aktif = q.value(3).toInt();
    m.mail = q.value(4).toString();
    m.carino = q.value(5).toLongLong();
    m.carikod = q.value(6).toString();
    m.cariAdi = q.value(7).toString();
    m.saticiNo = q.value(8).toLongLong();
    m.saticiAdi = q.value(9).toString();
    m.saticiMail = q.value(10).toString();
    m.saticiTelefon = q.value(11).toString();
    return m;
}

std::optional<UserCredentials> userCredentials(const Database &db, qint64 user)
{
    // The third column is the same product as in machineUser: 0 when either the user or their
    // account is inactive.
    Query q(db,
            QStringLiteral("SELECT k.adi, k.sifre_hash, k.aktif * COALESCE(c.aktif, 1) FROM kullanicilar k "
                           "LEFT JOIN cariler c ON c.carino = k.carino WHERE k.sirano = ?"),
            {user});
    if (!q.next())
        return std::nullopt;
    return UserCredentials{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()};
}

std::optional<NamedUser> userByName(const Database &db, const QString &name)
{
    // Names are matched exactly, and only the first row is read.
    Query q(
        db,
        QStringLiteral("SELECT sirano, COALESCE(carino, 0), musteri_tipi FROM kullanicilar WHERE adi = ?"),
        {name});
    if (!q.next())
        return std::nullopt;
    return NamedUser{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt()};
}

void registerMachine(const Database &db, const QString &machineId, qint64 user, qint64 now)
{
    // On a known identifier the row is rewritten with the new user and time; son_giris and
    // son_adres keep their earlier values.
    Query(db,
          QStringLiteral("INSERT INTO bilgisayarlar (bilgisayarid, kullanici, kayit_zamani) VALUES (?, ?, ?) "
                         "ON CONFLICT (bilgisayarid) DO UPDATE SET kullanici = excluded.kullanici, "
                         "kayit_zamani = excluded.kayit_zamani"),
          {machineId, user, now});
}

bool accountExists(const Database &db, qint64 carino)
{
    return Query(db, QStringLiteral("SELECT 1 FROM cariler WHERE carino = ?"), {carino}).next();
}

AddedUser addUser(const Database &db, const NewUser &u)
{
    AddedUser added;
    Transaction tx(db);
    // An account number of 0 or less means no account and is not checked. Both checks return
    // before tx.commit().
    if (u.carino > 0 && !accountExists(db, u.carino)) {
        added.outcome = AddedUser::NoAccount;
        return added;
    }
    // The account check comes first, so a missing account is reported even when the name is also
    // taken.
    if (Query(db, QStringLiteral("SELECT 1 FROM kullanicilar WHERE adi = ?"), {u.name}).next()) {
        added.outcome = AddedUser::NameTaken;
        return added;
    }
    // A null QVariant of type LongLong binds NULL for a missing number. Its toLongLong() is 0,
    // which is what saticiNo reports for a non-representative.
    const QVariant noNumber{QMetaType(QMetaType::LongLong)};
    QVariant satici = noNumber;
    if (u.representative) {
        // A representative serves the accounts that name their number.
        satici =
            Query(db, QStringLiteral("INSERT INTO saticilar (adi) VALUES (?) RETURNING satici_no"), {u.name})
                .scalar();
    }
    // A null mail is stored as an empty string, and a carino of 0 as NULL; aktif starts at 1.
    added.user =
        Query(db,
              QStringLiteral(
                  "INSERT INTO kullanicilar (adi, sifre_hash, musteri_tipi, carino, satici_no, aktif, mail) "
                  "VALUES (?, ?, ?, ?, ?, 1, ?) RETURNING sirano"),
              {u.name, u.passwordHash, u.musteriTipi, u.carino > 0 ? QVariant(u.carino) : noNumber, satici,
               u.mail.isNull() ? QString(QLatin1StringView("")) : u.mail})
            .scalar()
            .toLongLong();
    tx.commit();
    added.saticiNo = satici.toLongLong();
    return added;
}

// ---- administration

namespace {

// Its first placeholder is the time after which a session counts as live, so each caller binds now
// before any other value. The two subqueries count every registered computer and the sessions
// expiring after that time.
const QString kUserColumns = QStringLiteral(
    "SELECT k.sirano, k.adi, k.musteri_tipi, COALESCE(k.carino, 0), COALESCE(c.carikod, ''), "
    "COALESCE(c.cariadi, ''), COALESCE(k.satici_no, 0), k.aktif, COALESCE(c.aktif, 1), k.mail, "
    "(SELECT COUNT(*) FROM bilgisayarlar b WHERE b.kullanici = k.sirano), "
    "(SELECT COUNT(*) FROM oturumlar o WHERE o.kullanici = k.sirano AND o.son_kullanma > ?) "
    "FROM kullanicilar k LEFT JOIN cariler c ON c.carino = k.carino ");

// Reads every remaining row. active and accountActive are true only for a stored value of exactly
// 1, and the account flag defaults to 1 when there is no account.
QList<UserInfo> readUsers(Query &q)
{
    QList<UserInfo> list;
    while (q.next()) {
        UserInfo u;
        u.user = q.value(0).toLongLong();
        u.name = q.value(1).toString();
        u.musteriTipi = q.value(2).toInt();
        u.carino = q.value(3).toLongLong();
        u.carikod = q.value(4).toString();
        u.cariAdi = q.value(5).toString();
        u.saticiNo = q.value(6).toLongLong();
        u.active = q.value(7).toInt() == 1;
        u.accountActive = q.value(8).toInt() == 1;
        u.mail = q.value(9).toString();
        u.machines = q.value(10).toInt();
        u.sessions = q.value(11).toInt();
        list.append(u);
    }
    return list;
}

} // namespace

QList<UserInfo> listUsers(const Database &db, const UserFilter &filter, qint64 now)
{
    // WHERE 1 = 1 lets each filter append its own AND clause. binds starts with now for
    // kUserColumns and grows in placeholder order; exec runs the query after every value is bound.
    QString sql = kUserColumns + QStringLiteral("WHERE 1 = 1");
    QVariantList binds{now};
    if (filter.carino > 0) {
        sql += QStringLiteral(" AND k.carino = ?");
        binds << filter.carino;
    }
    // A musteriTipi of 0 is a real filter; only negative values mean every kind.
    if (filter.musteriTipi >= 0) {
        sql += QStringLiteral(" AND k.musteri_tipi = ?");
        binds << filter.musteriTipi;
    }
    // A user counts as inactive when either the user's or the account's flag is not 1.
    if (filter.inactiveOnly)
        sql += QStringLiteral(" AND (k.aktif <> 1 OR COALESCE(c.aktif, 1) <> 1)");
    Query q(db, sql + QStringLiteral(" ORDER BY k.adi"));
    for (const QVariant &v : std::as_const(binds))
        q.bind(v);
    q.exec();
    return readUsers(q);
}

std::optional<UserInfo> userInfo(const Database &db, const QString &name, qint64 now)
{
    // The binds follow placeholder order: now for the session count, then the name.
    Query q(db, kUserColumns + QStringLiteral("WHERE k.adi = ?"), {now, name});
    const QList<UserInfo> list = readUsers(q);
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

qint64 accountByCode(const Database &db, const QString &code)
{
    // The code is tried first, so a carikod that looks like a number wins. For example, "123"
    // falls back to account 123 only when no account has carikod 123. Text that is not a positive
    // number, or that names no account, yields 0.
    Query byCode(db, QStringLiteral("SELECT carino FROM cariler WHERE carikod = ?"), {code});
    if (byCode.next())
        return byCode.value(0).toLongLong();
    bool ok = false;
    const qint64 carino = code.toLongLong(&ok);
    return ok && carino > 0 && accountExists(db, carino) ? carino : 0;
}

void setUserActive(const Database &db, qint64 user, bool active)
{
    // Disabling also deletes the sessions outright, though storedSession would refuse them anyway
    // while aktif is 0. Enabling restores none.
    Query(db, QStringLiteral("UPDATE kullanicilar SET aktif = ? WHERE sirano = ?"), {active ? 1 : 0, user});
    if (!active)
        endSessions(db, user);
}

void setUserPassword(const Database &db, qint64 user, const QString &passwordHash)
{
    Query(db, QStringLiteral("UPDATE kullanicilar SET sifre_hash = ? WHERE sirano = ?"),
          {passwordHash, user});
    endSessions(db, user);
}

void setUserKind(const Database &db, qint64 user, int musteriTipi)
{
    // Only kinds 1 and 2 create a number, and only for a user whose satici_no is NULL, so a number
    // already held is kept. The kind itself is stored for every value, and leaving a
    // representative kind does not clear the number.
    if (musteriTipi == 1 || musteriTipi == 2) {
        Query q(db, QStringLiteral("SELECT adi, satici_no FROM kullanicilar WHERE sirano = ?"), {user});
        if (q.next() && q.value(1).isNull()) {
            const QString name = q.value(0).toString();
            // Finishes the SELECT before the INSERT, as in storedSession, so it no longer holds
            // the read snapshot.
            q.raw().finish();
            const QVariant satici =
                Query(db, QStringLiteral("INSERT INTO saticilar (adi) VALUES (?) RETURNING satici_no"),
                      {name})
                    .scalar();
            Query(db, QStringLiteral("UPDATE kullanicilar SET satici_no = ? WHERE sirano = ?"),
                  {satici, user});
        }
    }
    Query(db, QStringLiteral("UPDATE kullanicilar SET musteri_tipi = ? WHERE sirano = ?"),
          {musteriTipi, user});
}

QList<MachineInfo> listMachines(const Database &db, const QString &userName)
{
    QString sql = QStringLiteral(
        "SELECT b.bilgisayarid, k.sirano, k.adi, COALESCE(k.carino, 0), b.kayit_zamani, b.son_giris, "
        "b.son_adres FROM bilgisayarlar b JOIN kullanicilar k ON k.sirano = b.kullanici");
    // The placeholder is added and bound under the same condition, so an empty name lists every
    // machine.
    if (!userName.isEmpty())
        sql += QStringLiteral(" WHERE k.adi = ?");
    Query q(db, sql + QStringLiteral(" ORDER BY k.adi, b.bilgisayarid"));
    if (!userName.isEmpty())
        q.bind(userName);
    q.exec();
    QList<MachineInfo> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(),
                     q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5).toLongLong(),
                     q.value(6).toString()});
    return list;
}

bool unregisterMachine(const Database &db, const QString &machineId)
{
    // Sessions go first and are removed even when no registration matches; only the second delete
    // decides the result.
    Query(db, QStringLiteral("DELETE FROM oturumlar WHERE bilgisayarid = ?"), {machineId});
    Query removed(db, QStringLiteral("DELETE FROM bilgisayarlar WHERE bilgisayarid = ?"), {machineId});
    return removed.numRowsAffected() > 0;
}

void recordMachineSignIn(const Database &db, const QString &machineId, qint64 now, const QString &address)
{
    Query(db, QStringLiteral("UPDATE bilgisayarlar SET son_giris = ?, son_adres = ? WHERE bilgisayarid = ?"),
          {now, address, machineId});
}

QList<SessionInfo> listSessions(const Database &db, qint64 user, qint64 now)
{
    QString sql =
        QStringLiteral("SELECT o.token_hash, o.kullanici, k.adi, o.bilgisayarid, o.olusturma, "
                       "o.son_kullanma FROM oturumlar o JOIN kullanicilar k ON k.sirano = o.kullanici "
                       "WHERE o.son_kullanma > ?");
    // Only sessions expiring after now are listed; a user of 0 or less lists everyone's.
    if (user > 0)
        sql += QStringLiteral(" AND o.kullanici = ?");
    Query q(db, sql + QStringLiteral(" ORDER BY o.olusturma, k.adi"));
    q.bind(now);
    if (user > 0)
        q.bind(user);
    q.exec();
    QList<SessionInfo> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toLongLong(), q.value(5).toLongLong()});
    return list;
}

int endSessions(const Database &db, qint64 user)
{
    // Returns how many rows were deleted; a user of 0 or less clears every session.
    if (user > 0)
        return Query(db, QStringLiteral("DELETE FROM oturumlar WHERE kullanici = ?"), {user})
            .numRowsAffected();
    Query all(db, QStringLiteral("DELETE FROM oturumlar"));
    all.exec();
    return all.numRowsAffected();
}

} // namespace kolvar::server
