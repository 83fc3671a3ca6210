// The customer list of a representative: CariAra and CariSepetVer through the
// method bodies over many customer accounts.
//   bench_carilistesi [--db sqlite:PATH | postgresql://...] [--accounts N] [--served N] [--rounds N]
// The SQLite file is generated once and reused.

#include <methods/businessmethods.h>
#include <methods/methodregistry.h>
#include <methods/session.h>
#include <storage/aramametni.h>
#include <storage/database.h>
#include <transfer/baglantiu.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>

#include <time.h>

using namespace kolvar;
using namespace kolvar::server;

namespace {

// The calling thread's CPU time: the machine is shared, wall time is not
// what the call costs.
qint64 cpuNs()
{
    // Nanoseconds of this thread's CPU time: 1 s and 250 ns give 1000000250.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Fills the database in one transaction. The fixed generator seed makes the random amounts and
// orders the same on every run.
void uret(const Database &db, int hesaplar, int hizmet)
{
    static const char *const adlar[] = {"OTO",   "OTOMOTİV", "YEDEK PARÇA", "KAYIŞ",   "FREN",
                                        "MOTOR", "ELEKTRİK", "SANAYİ",      "TİCARET", "PARÇA DÜNYASI"};
    static const char *const iller[] = {"İSTANBUL", "ANKARA", "İZMİR", "BURSA", "KONYA", "ADANA", "SAMSUN"};
    QRandomGenerator rng(20261212);
    Transaction tx(db);
    // Representative 1 serves `hizmet` accounts; the rest are spread over 24 others.
    for (int s = 1; s <= 25; ++s)
        Query(db, QStringLiteral("INSERT INTO saticilar (satici_no, adi) VALUES (?, ?)"),
              {s, QStringLiteral("TEMSİLCİ %1").arg(s)});
    // The spacing between representative 1's accounts: with 50000 accounts and 2000 served it is
    // 25, so n = 25, 50, … 50000 go to representative 1 (2000 accounts) and each other n goes to 2
    // + n % 24, that is 2 to 25. When more are served than there are accounts, the spacing is 1
    // and all accounts go to representative 1.
    const int aralik = std::max(1, hesaplar / hizmet);
    const QString bugun = QDate::currentDate().toString(Qt::ISODate);
    for (int n = 1; n <= hesaplar; ++n) {
        const int satici = n % aralik == 0 ? 1 : 2 + n % 24;
        // The code is zero-padded to six digits: n = 1000 gives "120.001000", the code that one of
        // the cases below searches for.
        const QString kod = QStringLiteral("120.%1").arg(n, 6, 10, QLatin1Char('0'));
        // Two words come from the name table, by n % 10 and (n / 10) % 10: n = 12 gives "FİRMA12
        // YEDEK PARÇA OTOMOTİV LTD." and province ADANA, since 12 % 7 = 5.
        const QString ad = QStringLiteral("%1 %2 %3 LTD.")
                               .arg(QStringLiteral("FİRMA%1").arg(n), QString::fromUtf8(adlar[n % 10]),
                                    QString::fromUtf8(adlar[(n / 10) % 10]));
        const QString il = QString::fromUtf8(iller[n % 7]);
        // The ara column gets KelimeKatla of the code, name and province joined by spaces.
        Query(db,
              QStringLiteral(
                  "INSERT INTO cariler (carino, carikod, cariadi, il, ilce, yetkili, satici_no, ind1, ara) "
                  "VALUES (?, ?, ?, ?, 'MERKEZ', 'YETKİLİ KİŞİ', ?, 10, ?)"),
              {n, kod, ad, il, satici, KelimeKatla(kod + u' ' + ad + u' ' + il)});
        // Each account gets four statement lines with random debit 0–9999 and credit 0–4999.
        for (int e = 0; e < 4; ++e)
            Query(db,
                  QStringLiteral(
                      "INSERT INTO ekstre (carino, tarih, evrak, borc, alacak) VALUES (?, ?, 'FATURA', "
                      "?, ?)"),
                  {n, bugun, double(rng.bounded(10000)), double(rng.bounded(5000))});
        // Each account gets 0 to 3 orders, each with a random status from 0 to 5.
        for (int o = 0, k = int(rng.bounded(4)); o < k; ++o)
            Query(db, QStringLiteral("INSERT INTO siparisler (carino, tarih, durum) VALUES (?, ?, ?)"),
                  {n, bugun, int(rng.bounded(6))});
    }
    Query(db, QStringLiteral("INSERT INTO stoklar (stokno, barkod, adi) VALUES (1, 'S1', 'PARÇA')")).exec();
    // Basket rows start at the spacing and step by three times it (25, 100, 175, … with a spacing
    // of 25), so they land only on accounts of representative 1, one in three of them, all for the
    // single stock item.
    for (int n = aralik; n <= hesaplar; n += aralik * 3)
        Query(db, QStringLiteral("INSERT INTO sepet (carino, stokno, miktar, tarih) VALUES (?, 1, 1, ?)"),
              {n, bugun});
    // The user whose session is opened below: sirano 1, tied to representative 1 by satici_no.
    Query(db, QStringLiteral("INSERT INTO kullanicilar (sirano, adi, sifre_hash, musteri_tipi, satici_no) "
                             "VALUES (1, 'TEMSILCI', 'x', 1, 1)"))
        .exec();
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int hesaplar = 50000, hizmet = 2000, turlar = 20;
    QString url;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--db")
            url = args[i + 1];
        else if (args[i] == u"--accounts")
            hesaplar = args[i + 1].toInt();
        else if (args[i] == u"--served")
            hizmet = args[i + 1].toInt();
        else if (args[i] == u"--rounds")
            turlar = args[i + 1].toInt();
    }
    // The default file name carries both sizes, so each size of data gets its own reused file.
    if (url.isEmpty())
        url = QStringLiteral("sqlite:/tmp/kolvar-bench-cariler-%1-%2.db").arg(hesaplar).arg(hizmet);
    // mid(7) strips the "sqlite:" prefix. The file's existence is checked before the Database is
    // opened; any other URL counts as not existing.
    const bool varmi = url.startsWith(u"sqlite:") && QFile::exists(url.mid(7));
    Database db(*DatabaseUrl::parse(url));
    Database::setInstance(&db);
    db.migrate();
    // Data is generated when the SQLite file was not there before, when the URL is not SQLite, or
    // when the accounts table is empty.
    if (!varmi || Query(db, QStringLiteral("SELECT COUNT(*) FROM cariler")).exec().scalar().toInt() == 0) {
        QElapsedTimer t;
        t.start();
        uret(db, hesaplar, hizmet);
        QTextStream(stdout) << "generated " << hesaplar << " accounts in " << t.elapsed() / 1000.0 << " s\n";
    }
    const QString token = openSession(db, 1, QStringLiteral("BENCH"));
    MethodRegistry registry;
    registerBusinessMethods(registry, db);
    installSessionGuard(registry);
    auto bilgi = std::make_shared<TSonucBilgisi>();
    // Times only the method body in thread CPU, and writes the row count of the returned table
    // into *satir; std::get throws if the result is not a table. The same shared bilgi object goes
    // first in every call.
    auto cagir = [&](const char *ad, const WireValue &girdi, int *satir) {
        const MethodDef *m = findMethod(QString::fromLatin1(ad));
        CallContext ctx;
        ctx.method = m;
        ctx.session = token;
        const qint64 t0 = cpuNs();
        const CallResult r =
            (*registry.body(m))(ctx, {WireValue(std::shared_ptr<TransferObject>(bilgi)), girdi});
        const qint64 ns = cpuNs() - t0;
        *satir = std::get<Table>(r.result).rowCount();
        return ns;
    };
    struct Durum {
        const char *ad;
        const char *yontem;
        WireValue girdi;
    };
    const Durum durumlar[] = {
        {"CariAra \"OTO\"", "CariAra", QStringLiteral("oto")},
        {"CariAra \"kayış\"", "CariAra", QStringLiteral("kayış")},
        {"CariAra \"ankara\"", "CariAra", QStringLiteral("ankara")},
        {"CariAra a code", "CariAra", QStringLiteral("120.001000")},
        {"CariAra \"\" (all served)", "CariAra", QString()},
        {"CariSepetVer 1 (basket)", "CariSepetVer", qint64(1)},
        {"CariSepetVer 2 (Alındı)", "CariSepetVer", qint64(2)},
    };
    QTextStream out(stdout);
    out << "on " << db.url().display() << ", " << hesaplar << " accounts, representative of " << hizmet
        << ", " << turlar << " rounds\n";
    for (const Durum &d : durumlar) {
        int satir = 0;
        // The untimed first call keeps one-off first-call costs out of the figures.
        cagir(d.yontem, d.girdi, &satir); // warm-up
        QList<qint64> sureler;
        for (int i = 0; i < turlar; ++i)
            sureler << cagir(d.yontem, d.girdi, &satir);
        // Reports the median (index size / 2) and the maximum, in milliseconds with one decimal.
        std::sort(sureler.begin(), sureler.end());
        out << "| " << d.ad << " | " << satir << " | "
            << QString::number(sureler[sureler.size() / 2] / 1e6, 'f', 1) << " ms | "
            << QString::number(sureler.last() / 1e6, 'f', 1) << " ms |\n";
    }
    return 0;
}
