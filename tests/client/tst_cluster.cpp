// Runs inside scripts/cluster-demo.sh --run (see the cluster_failover tests):
// the real client's connection through HAProxy to two servers on one
// PostgreSQL database, one of which is killed in the middle of the orders.
// Standing alone, without the cluster's environment, it skips.

#include <platform/connection/dsconnection.h>
#include <server/adresler.h>
#include <server/proxim.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <csignal>
#include <thread>

using namespace kolvar;

namespace {

QSqlDatabase clusterDatabase()
{
    const QUrl url(qEnvironmentVariable("KOLVAR_CLUSTER_DB"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("cluster"));
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setDatabaseName(url.path().mid(1));
    return db;
}

qint64 scalar(QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.value(0).toLongLong();
}

} // namespace

class TestCluster : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KOLVAR_CLUSTER_PORT"))
            QSKIP("needs the cluster of scripts/cluster-demo.sh --run");
    }

    // Every order the client was told about is there exactly once, however
    // its call ended; no basket line is both in the basket and in an order,
    // or in two orders; calls after the kill succeed through the other server.
    void ordersSurviveAServerKilledMidLoad()
    {
        const Adresler a = AdresleriOku({qEnvironmentVariable("KOLVAR_CLIENT_CONFIG")});
        QCOMPARE(a.port, quint16(qEnvironmentVariableIntValue("KOLVAR_CLUSTER_PORT")));
        QCOMPARE(a.tls, qEnvironmentVariable("KOLVAR_CLUSTER_TLS") != QLatin1String("none"));
        DSConnection bagc;
        BaglantiyiAyarla(&bagc, a);
        bagc.setReadTimeout(10000);

        TSonucBilgisi oturum;
        try {
            TServerMethods1Client proxy(&bagc, false);
            TSonucBilgisi *r = proxy.GirisDogrula(QStringLiteral("DEMO-BAYI"), QStringLiteral("BAYI"),
                                                  QStringLiteral("1234"));
            QVERIFY(r && !r->ADI().isEmpty());
            oturum.Kopyala(*r);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(!bagc.sessionToken().isEmpty());
        bagc.close();

        QSqlDatabase db = clusterDatabase();
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QList<qint64> stocks;
        {
            QSqlQuery q(QStringLiteral("SELECT stokno FROM stoklar ORDER BY stokno LIMIT 200"), db);
            while (q.next())
                stocks << q.value(0).toLongLong();
        }
        QVERIFY(stocks.size() >= 60);

        const QStringList pids = qEnvironmentVariable("KOLVAR_CLUSTER_SERVER_PIDS").split(u' ');
        QCOMPARE(pids.size(), 2);
        const pid_t victim = pid_t(pids.first().toInt());
        std::thread killer;
        QElapsedTimer sinceKill;

        const int orders = 60, killAt = 20;
        QList<int> acknowledged, lost;
        int failuresAfterKill = 0, repeats = 0, basketFailures = 0;
        for (int i = 0; i < orders; ++i) {
            const bool settled = sinceKill.isValid() && sinceKill.elapsed() > 1500;
            std::unique_ptr<DSConnection> c = bagc.clone();
            try {
                TServerMethods1Client proxy(c.get(), false);
                auto bilgi = std::make_unique<TSonucBilgisi>();
                bilgi->Kopyala(oturum);
                proxy.SepetEkle2(std::move(bilgi), oturum.CARINO(), int(stocks[i]), QString(), QString(), 1.0,
                                 20, 10.0, 0.0, oturum.Sirano(), 0, 0.0, 0.0, 0.0);
            } catch (const std::exception &) {
                // Whether the line went in is for the checks below to see.
                ++basketFailures;
                if (settled)
                    ++failuresAfterKill;
            }
            c->close();

            // As the basket tab sends an order: one key, one repeat after a
            // broken connection.
            c->setRequestKey(QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (i == killAt) {
                // HAProxy sends every call to the first server while it is
                // up; this lands while it holds the order call (the servers
                // delay each call).
                killer = std::thread([victim] {
                    QThread::msleep(15);
                    ::kill(victim, SIGKILL);
                });
                sinceKill.start();
            }
            bool ok = false, answered = false;
            for (int attempt = 1; attempt <= 2 && !answered; ++attempt) {
                try {
                    TServerMethods1Client proxy(c.get(), false);
                    auto bilgi = std::make_unique<TSonucBilgisi>();
                    bilgi->Kopyala(oturum);
                    ok = proxy.SiparisKaydet(std::move(bilgi), oturum.CARINO(), 1, 1,
                                             QStringLiteral("küme %1").arg(i), oturum.Sirano(), 1);
                    answered = true;
                } catch (const ConnectionError &) {
                    c->close();
                    ++repeats;
                }
            }
            c->close();
            if (ok)
                acknowledged << i;
            else
                lost << i;
            if (settled && !ok)
                ++failuresAfterKill;
        }
        killer.join();
        QStringList lostNames;
        for (int i : std::as_const(lost))
            lostNames << QString::number(i);
        qInfo("%lld orders acknowledged, not: [%s]; %d order calls repeated, %d basket calls failed",
              qint64(acknowledged.size()), qPrintable(lostNames.join(u',')), repeats, basketFailures);
        QVERIFY2(::kill(victim, 0) != 0, "the server was not killed");
        QCOMPARE(failuresAfterKill, 0);
        QVERIFY2(acknowledged.size() >= orders - 4, qPrintable(QString::number(acknowledged.size())));

        const qint64 carino = oturum.CARINO();
        for (int i : std::as_const(acknowledged))
            QCOMPARE(
                scalar(db,
                       QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE carino = ? AND aciklama = ?"),
                       {carino, QStringLiteral("küme %1").arg(i)}),
                1);
        for (int i : std::as_const(lost))
            QVERIFY(
                scalar(db,
                       QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE carino = ? AND aciklama = ?"),
                       {carino, QStringLiteral("küme %1").arg(i)}) <= 1);
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM siparis_satirlari o JOIN sepet s "
                                           "ON s.sirano = o.sepet_sirano")),
                 0);
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT sepet_sirano FROM siparis_satirlari "
                                           "WHERE sepet_sirano IS NOT NULL GROUP BY sepet_sirano "
                                           "HAVING COUNT(*) > 1) twice")),
                 0);
        // Each order took the line added just before it.
        for (int i : std::as_const(acknowledged)) {
            if (i > killAt + 2)
                QVERIFY(scalar(db,
                               QStringLiteral("SELECT COUNT(*) FROM siparis_satirlari o JOIN siparisler s ON "
                                              "s.idno = o.idno WHERE s.aciklama = ? AND o.stokno = ?"),
                               {QStringLiteral("küme %1").arg(i), stocks[i]}) == 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestCluster)
#include "tst_cluster.moc"
