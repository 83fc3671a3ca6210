/*
 * Builds one fresh database per test function and a registry whose method bodies the tests call
 * directly. The database lives either in a new SQLite file in a temporary directory or in a new
 * PostgreSQL schema with a random name. open() migrates the database, makes it the process-wide
 * Database instance, registers the business methods and puts the session guard over them. The add
 * helpers insert sellers, accounts, users and stocks with plain SQL and return the generated keys.
 * sessionFor gives the token that call() passes on as the front would, and close() undoes open()
 * in reverse order.
 */
#pragma once

// A database with a few accounts, users and stocks, and the registry with
// every business method behind the session guard; calls go straight to the
// method bodies. Shared by the method tests (header only).

#include <methods/authpassword.h>
#include <methods/businessmethods.h>
#include <methods/methodregistry.h>
#include <methods/session.h>
#include <storage/aramametni.h>
#include <storage/database.h>
#include <transfer/baglantiu.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kolvar::server::test {

class MethodFixture
{
public:
    // Holds the SQLite files; every file made by open() stays here until the fixture itself is
    // destroyed.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    // Its method bodies are registered against *db, so close() resets it before the database goes.
    std::unique_ptr<MethodRegistry> registry;
    // Empty on SQLite; close() drops a schema only when this is set.
    QString pgSchema;
    // Set by open(); on PostgreSQL it carries the test's schema as a query parameter, so a child
    // process given this URL works in the same schema.
    QString url; // of the open database, for commands run as processes

    // Adds the "backend" column (sqlite, postgresql) for initTestCase_data.
    static void backends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

    // Opens a fresh database for the current test function. Returns false
    // after QSKIP/QFAIL (the caller returns at once).
    bool open(const QString &backend)
    {
        // Set before anything else, so the password hashes made later by addUser are affected.
        setFastPasswordHashing(true);
        if (backend == u"sqlite") {
            // The random number below 2^30 gives each call a new file, even when the same test
            // function runs again for another data row, e.g. "m-methods-123456.db".
            url = QStringLiteral("sqlite:") +
                  dir.filePath(QStringLiteral("m-%1-%2.db")
                                   .arg(QString::fromLatin1(QTest::currentTestFunction()))
                                   .arg(QRandomGenerator::global()->bounded(1u << 30)));
        } else {
            const QString pg = qEnvironmentVariable("KOLVAR_TEST_PG_URL");
            if (pg.isEmpty()) {
                // With this variable set, a missing server URL fails the test instead of skipping
                // it.
                if (qEnvironmentVariableIsSet("KOLVAR_REQUIRE_PG")) {
                    QTest::qFail("KOLVAR_REQUIRE_PG is set but KOLVAR_TEST_PG_URL is not", __FILE__,
                                 __LINE__);
                    return false;
                }
                QTest::qSkip("no PostgreSQL configured (KOLVAR_TEST_PG_URL)", __FILE__, __LINE__);
                return false;
            }
            // The schema is made on a separate admin connection, which is closed before the test's
            // own Database opens on the schema.
            pgSchema = QStringLiteral("mt_%1").arg(QRandomGenerator::global()->bounded(1u << 30));
            Database admin(*DatabaseUrl::parse(pg));
            execSql(admin, QStringLiteral("CREATE SCHEMA %1").arg(pgSchema));
            admin.closeThreadConnection();
            url = pg + QStringLiteral("?schema=") + pgSchema;
        }
        db = std::make_unique<Database>(*DatabaseUrl::parse(url));
        // Tables exist before any method is registered or called.
        db->migrate();
        Database::setInstance(db.get());
        registry = std::make_unique<MethodRegistry>();
        registerBusinessMethods(*registry, *db);
        installSessionGuard(*registry);
        return true;
    }

    void close()
    {
        // Order matters: the registry's bodies refer to *db, the global instance must not point at
        // a freed database, and the thread connection is closed before DROP SCHEMA ... CASCADE
        // runs on another connection; with db null (open never reached it) only the resets happen.
        registry.reset();
        Database::setInstance(nullptr);
        if (db) {
            db->closeThreadConnection();
            if (!pgSchema.isEmpty()) {
                Database admin(*DatabaseUrl::parse(qEnvironmentVariable("KOLVAR_TEST_PG_URL")));
                execSql(admin, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(pgSchema));
                admin.closeThreadConnection();
                pgSchema.clear();
            }
        }
        db.reset();
    }

    // Binds the values positionally in list order and returns the first column of the result.
    QVariant scalar(const QString &sql, std::initializer_list<QVariant> binds = {})
    {
        Query q(*db, sql);
        for (const QVariant &b : binds)
            q.bind(b);
        q.exec();
        return q.scalar();
    }

    // Meant for INSERT ... RETURNING; gives 0 when the statement returns no row.
    qint64 insert(const QString &sql, std::initializer_list<QVariant> binds)
    {
        Query q(*db, sql);
        for (const QVariant &b : binds)
            q.bind(b);
        q.exec();
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    // The mail is the lower-cased name followed by a fixed test domain.
    qint64 addSatici(const QString &adi)
    {
        return insert(QStringLiteral("INSERT INTO saticilar (adi, mail) VALUES (?, ?) RETURNING satici_no"),
                      {adi, adi.toLower() + QStringLiteral("@kolvar.test")});
    }
    // A seller number of 0 or less is stored as NULL; the four ind values default to 0.
    qint64 addCari(const QString &kod, const QString &adi, qint64 satici = 0, double i1 = 0, double i2 = 0,
                   double i3 = 0, double i4 = 0)
    {
        return insert(
            QStringLiteral("INSERT INTO cariler (carikod, cariadi, satici_no, ind1, ind2, ind3, ind4) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING carino"),
            {kod, adi, satici > 0 ? QVariant(satici) : QVariant(), i1, i2, i3, i4});
    }
    // Every user gets the same fixed password, hashed with hashPassword; carino and satici of 0 or
    // less become NULL.
    qint64 addUser(const QString &adi, int tip, qint64 carino, qint64 satici = 0)
    {
        return insert(
            QStringLiteral("INSERT INTO kullanicilar (adi, sifre_hash, musteri_tipi, carino, satici_no) "
                           "VALUES (?, ?, ?, ?, ?) RETURNING sirano"),
            {adi, hashPassword(QStringLiteral("1234")), tip, carino > 0 ? QVariant(carino) : QVariant(),
             satici > 0 ? QVariant(satici) : QVariant()});
    }
    // The machine name is built from the user number, e.g. user 7 opens its session as "MAKINE-7".
    QString sessionFor(qint64 user) { return openSession(*db, user, QStringLiteral("MAKINE-%1").arg(user)); }

    struct Stok {
        QString barkod, adi;
        // By default a stock costs 100, has no campaign price and carries 20 as kdv.
        double liste = 100, kamp = 0, kdv = 20;
        QStringList oem = {};
        QString uretici = {}, marka = {}, model = {};
        int yeni = 0;
    };
    qint64 addStok(const Stok &s)
    {
        // Barcode, maker code and every OEM code feed the search key, together with name, brand
        // and model.
        QStringList kodlar{s.barkod, s.uretici};
        kodlar += s.oem;
        const QString ara = StokAramaAnahtari(kodlar, {s.adi, s.marka, s.model});
        // A null QString binds as SQL NULL; the columns are NOT NULL.
        auto nn = [](const QString &v) { return v.isNull() ? QString(u""_qs) : v; };
        // Only the first two OEM codes get columns of their own; kampanya is 1 exactly when a
        // campaign price above 0 is given, and durum is always 1.
        const qint64 stokno = insert(
            QStringLiteral(
                "INSERT INTO stoklar (barkod, adi, oem1, oem2, ureticikodu, marka, model, listefiyat, "
                "kampfiyat, kampanya, kdv, yeni, durum, ara) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "1, ?) RETURNING stokno"),
            {s.barkod, s.adi, nn(s.oem.value(0)), nn(s.oem.value(1)), nn(s.uretici), nn(s.marka), nn(s.model),
             s.liste, s.kamp, s.kamp > 0 ? 1 : 0, s.kdv, s.yeni, ara});
        // Each code is stored once in its compressed form; codes that compress to nothing (an
        // empty maker code) or to a key already added are skipped.
        QStringList eklenen;
        for (const QString &k : kodlar) {
            const QString key = KodSikistir(k);
            if (key.isEmpty() || eklenen.contains(key))
                continue;
            eklenen << key;
            Query(*db, QStringLiteral("INSERT INTO stok_kodlari (kod, stokno) VALUES (?, ?)"), {key, stokno});
        }
        return stokno;
    }

    // Builds the info object that some methods take as input; both numbers are narrowed to 32
    // bits.
    std::shared_ptr<TransferObject> bilgi(qint64 carino, qint64 user = 0)
    {
        auto b = std::make_shared<TSonucBilgisi>();
        b->setCARINO(qint32(carino));
        b->setSirano(qint32(user));
        return b;
    }

    // Calls a method body as the front would; MethodError escapes. `key`
    // is the request's idempotency key.
    CallResult call(const char *name, const QString &token, QList<WireValue> inputs, const QString &key = {})
    {
        // An unknown name or a method without a body throws logic_error carrying the name, which
        // is distinct from a MethodError raised by the method.
        const MethodDef *m = findMethod(QString::fromLatin1(name));
        if (!m)
            throw std::logic_error(name);
        const MethodBody *body = registry->body(m);
        if (!body)
            throw std::logic_error(name);
        CallContext ctx;
        ctx.method = m;
        ctx.session = token;
        ctx.key = key;
        // Every call appears to come from the local host.
        ctx.peer = QHostAddress::LocalHost;
        return (*body)(ctx, inputs);
    }

    // std::get throws bad_variant_access when the result holds another type.
    template <class T> static T value(const CallResult &r) { return std::get<T>(r.result); }
};

} // namespace kolvar::server::test
