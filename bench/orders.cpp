// Basket adds and order submissions per second through the method bodies.
//   bench_orders [--db sqlite:PATH | postgresql://...] [--orders N]

#include <methods/businessmethods.h>
#include <methods/methodregistry.h>
#include <methods/session.h>
#include <storage/aramametni.h>
#include <storage/database.h>
#include <transfer/baglantiu.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

using namespace kolvar;
using namespace kolvar::server;

// Builds a fresh database, then times two things separately: the five SepetEkle2 calls that fill
// each basket, and the one SiparisKaydet that turns the basket into an order. Nanoseconds for each
// are summed apart so the report can give a rate for each.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString url = QStringLiteral("sqlite:/tmp/kolvar-bench-orders.db");
    int siparisSayisi = 400;
    const QStringList args = app.arguments();
    // The bound i + 1 < size makes sure every flag has a value after it. A flag left last on the
    // line, with no value, is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--db")
            url = args[i + 1];
        else if (args[i] == u"--orders")
            siparisSayisi = args[i + 1].toInt();
    }
    // For SQLite, the database file and its "-wal" and "-shm" companions are deleted so each run
    // starts empty. mid(7) strips the seven-character "sqlite:" prefix from the URL.
    if (url.startsWith(u"sqlite:")) {
        for (const char *ek : {"", "-wal", "-shm"})
            QFile::remove(url.mid(7) + QLatin1String(ek));
    }
    // The database is registered with Database::setInstance before migrate runs and before any
    // method body is called.
    Database db(*DatabaseUrl::parse(url));
    Database::setInstance(&db);
    db.migrate();
    {
        // All seed rows go in under one transaction, which is committed only after the last
        // insert.
        Transaction tx(db);
        for (int i = 1; i <= 1000; ++i) {
            // The stock number is zero-padded to five digits, so i = 7 gives "ST-00007".
            const QString barkod = QStringLiteral("ST-%1").arg(i, 5, 10, QLatin1Char('0'));
            Query(db,
                  QStringLiteral(
                      "INSERT INTO stoklar (barkod, adi, listefiyat, kdv, ara) VALUES (?, ?, ?, 20, ?)"),
                  {barkod, QStringLiteral("PARÇA %1").arg(i), 10.0 + i,
                   StokAramaAnahtari({barkod}, {QStringLiteral("PARÇA")})});
        }
        // These reference rows all get id 1. That matches the literal 1 values passed to
        // SiparisKaydet further down.
        execSql(db, QStringLiteral("INSERT INTO teslim_cinsleri (id, adi) VALUES (1, 'Gönder')"));
        execSql(db, QStringLiteral("INSERT INTO kargo_cinsleri (id, adi) VALUES (1, 'Anlaşmalı')"));
        execSql(db, QStringLiteral("INSERT INTO kargolar (id, adi, cins) VALUES (1, 'YURTİÇİ', 1)"));
        tx.commit();
    }
    // The dealer is created with RETURNING, so its generated carino comes back in the same
    // statement.
    const qint64 carino =
        Query(db, QStringLiteral("INSERT INTO cariler (carikod, cariadi, ind1) VALUES ('B', "
                                 "'BENCH OTO', 10) RETURNING carino"))
            .exec()
            .scalar()
            .toLongLong();
    const qint64 user = Query(db,
                              QStringLiteral("INSERT INTO kullanicilar (adi, sifre_hash, carino) VALUES "
                                             "('BENCH', 'x', ?) RETURNING sirano"),
                              {carino})
                            .scalar()
                            .toLongLong();
    // The session token is opened directly in the database. No sign-in call is made.
    const QString token = openSession(db, user, QStringLiteral("BENCH"));
    MethodRegistry registry;
    registerBusinessMethods(registry, db);
    installSessionGuard(registry);
    // cagir looks up the method definition by name and builds a CallContext that carries the
    // session token. It then calls the registered body in-process, so no network or encoding is
    // timed.
    auto cagir = [&](const char *ad, QList<WireValue> in) {
        const MethodDef *m = findMethod(QString::fromLatin1(ad));
        CallContext ctx;
        ctx.method = m;
        ctx.session = token;
        return (*registry.body(m))(ctx, in);
    };
    // One shared TSonucBilgisi carrying the dealer's CARINO is passed as the first argument of
    // every call.
    auto bilgi = std::make_shared<TSonucBilgisi>();
    bilgi->setCARINO(qint32(carino));
    const int satirPerSiparis = 5;

    QElapsedTimer ekleme, siparis;
    qint64 eklemeNs = 0, siparisNs = 0;
    // stok cycles through stock numbers 1 to 1000: stok % 1000 + 1 turns 999 into 1000 and 1000
    // back into 1.
    int stok = 1;
    for (int s = 0; s < siparisSayisi; ++s) {
        // The insert timer is restarted for each order, so only the five basket adds are added to
        // eklemeNs.
        ekleme.start();
        for (int l = 0; l < satirPerSiparis; ++l) {
            cagir("SepetEkle2", {bilgi, qint64(carino), qint64(stok), QString(), QString(), 2.0, 20.0, 0.0,
                                 0.0, qint64(user), qint64(0), 0.0, 0.0, 0.0});
            stok = stok % 1000 + 1;
        }
        eklemeNs += ekleme.nsecsElapsed();
        siparis.start();
        // std::get<bool> expects the result to hold a bool. Any other alternative throws
        // std::bad_variant_access.
        const bool ok = std::get<bool>(
            cagir("SiparisKaydet", {bilgi, qint64(carino), qint64(1), qint64(1),
                                    QStringLiteral("bench %1").arg(s), qint64(user), qint64(1)})
                .result);
        siparisNs += siparis.nsecsElapsed();
        if (!ok) {
            QTextStream(stderr) << "order " << s << " refused\n";
            return 1;
        }
    }
    // With the default 400 orders there are 2000 basket adds. Per second is count / (ns / 1e9),
    // and microseconds each is ns / 1e3 / count.
    const int eklemeler = siparisSayisi * satirPerSiparis;
    QTextStream(stdout) << "on " << db.url().display() << ": " << eklemeler << " SepetEkle2 in "
                        << eklemeNs / 1e6 << " ms (" << eklemeler / (eklemeNs / 1e9) << " per s, "
                        << eklemeNs / 1e3 / eklemeler << " µs each); " << siparisSayisi
                        << " SiparisKaydet of " << satirPerSiparis << " lines in " << siparisNs / 1e6
                        << " ms (" << siparisSayisi / (siparisNs / 1e9) << " per s, "
                        << siparisNs / 1e6 / siparisSayisi << " ms each)\n";
    return 0;
}
