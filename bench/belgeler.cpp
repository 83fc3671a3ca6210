// Time to make the server's documents through the method bodies: a
// card-payment receipt, an account's purchases and payments with 1,000
// statement lines, and a representative's collective balance report.
//   bench_belgeler [--rounds N] [--lines N] [--out DIR]
// --out writes one PDF of each kind into DIR (for docs/screenshots).

#include <demo/demodata.h>
#include <format/oledate.h>
#include <methods/businessmethods.h>
#include <methods/methodregistry.h>
#include <methods/session.h>
#include <storage/database.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>

using namespace kolvar;
using namespace kolvar::server;

namespace {

// Reads this thread's CPU clock and returns milliseconds, so a difference between two calls counts
// only the CPU this thread spent and not time spent waiting; for example 2 s and 500000000 ns give
// 2500 ms.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Returns the first matching user's sirano and carino; COALESCE turns an account number of NULL
// into 0.
std::pair<qint64, qint64> kullanici(const Database &db, const QString &adi)
{
    Query q(db, QStringLiteral("SELECT sirano, COALESCE(carino, 0) FROM kullanicilar WHERE adi = ?"), {adi});
    q.next();
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}

} // namespace

int main(int argc, char **argv)
{
    // The platform variable must be set before QGuiApplication is constructed, because Qt reads it
    // then; a value already in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int turlar = 10, satirlar = 1000;
    QString cikti;
    const QStringList args = app.arguments();
    // The bound i + 1 < size means each option must have a value after it, and a trailing option
    // without one is ignored. Rounds are kept at 1 or more so that the median below always has an
    // element.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--rounds")
            turlar = qMax(1, args[i + 1].toInt());
        else if (args[i] == u"--lines")
            satirlar = args[i + 1].toInt();
        else if (args[i] == u"--out")
            cikti = args[i + 1];
    }

    // The database file lives in the temporary directory, which is removed when main returns.
    QTemporaryDir dir;
    Database db(*DatabaseUrl::parse(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("belge.db"))));
    Database::setInstance(&db);
    db.migrate();
    demo::seedDemo(db, {200});
    const auto [bayi, carino] = kullanici(db, QStringLiteral("BAYI"));
    const auto [temsilci, temsilciCari] = kullanici(db, QStringLiteral("TEMSILCI"));
    const QDate bugun = QDate::currentDate();
    {
        // All the extra statement lines go in one transaction, so they are committed once at the
        // end.
        Transaction tx(db);
        Query q(db,
                QStringLiteral("INSERT INTO ekstre (carino, tarih, vade, evrak, evrakno, turadi, aciklama, "
                               "borc, alacak) VALUES (?, ?, ?, 'FATURA', ?, 'Satış Faturası', ?, ?, 0)"));
        for (int i = 0; i < satirlar; ++i) {
            // Spreads the lines over the last 60 days with integer division: with 1000 lines, i =
            // 0 gives 60 days ago and i = 999 gives -60 + 58941 / 1000 = -2, so two days ago. Each
            // due date is 30 days after its line's date.
            const QDate gun = bugun.addDays(-60 + i * 59 / qMax(1, satirlar));
            q.exec({carino, gun.toString(Qt::ISODate), gun.addDays(30).toString(Qt::ISODate),
                    QStringLiteral("SF%1").arg(i, 6, 10, QLatin1Char('0')),
                    QStringLiteral("Yedek parça satışı %1").arg(i), 10.0 + (i * 7919 % 100000) / 3.0});
        }
        tx.commit();
    }
    // The lowest-numbered virtual-POS payment of the account; the receipt document is made for
    // this payment.
    const qint64 sirano =
        Query(db, QStringLiteral("SELECT MIN(sirano) FROM sanalpos_odemeleri WHERE carino = ?"), {carino})
            .scalar()
            .toLongLong();

    MethodRegistry registry;
    registerBusinessMethods(registry, db);
    installSessionGuard(registry);
    const QString bayiToken = openSession(db, bayi, demo::demoMachineId(QStringLiteral("BAYI")));
    const QString temsilciToken = openSession(db, temsilci, demo::demoMachineId(QStringLiteral("TEMSILCI")));
    // Calls a method body straight from the registry with a context that carries the method and a
    // session token, and takes the result as bytes; std::get throws if the result holds any other
    // type.
    auto cagir = [&](const QString &token, const char *ad, const QList<WireValue> &in) {
        const MethodDef *m = findMethod(QString::fromLatin1(ad));
        CallContext ctx;
        ctx.method = m;
        ctx.session = token;
        return std::get<QByteArray>((*registry.body(m))(ctx, in).result);
    };
    // The reports take their dates as OLE dates: gun2 is today and gun1 is 90 days ago.
    const double gun2 = toOleDate(bugun), gun1 = toOleDate(bugun.addDays(-90));
    struct Belge {
        const char *ad;
        const char *dosya;
        std::function<QByteArray()> yap;
    };
    const QList<Belge> belgeler{
        {"receipt (SAnalPosPdfVer)", "makbuz.pdf",
         [&] { return cagir(bayiToken, "SAnalPosPdfVer", {sirano}); }},
        {"account summary (RaporGetir 6)", "cari-ozeti.pdf",
         [&] {
             return cagir(bayiToken, "RaporGetir",
                          {qint64(6), qint64(6), bayi, carino, QString(), gun2, gun2});
         }},
        {"purchases and payments (RaporGetir 7)", "alis-satis.pdf",
         [&] {
             return cagir(bayiToken, "RaporGetir",
                          {qint64(7), qint64(7), bayi, carino, QString(), gun1, gun2});
         }},
        {"collective balances (RaporGetir 6, account 0)", "toplu-vadeler.pdf",
         [&] {
             // The representative's own token and account 0, with "." as the text argument, give
             // the collective report named in the label.
             return cagir(temsilciToken, "RaporGetir",
                          {qint64(6), qint64(6), temsilci, qint64(0), QStringLiteral("."), gun2, gun2});
         }},
    };
    QTextStream out(stdout);
    out << satirlar << " extra statement lines, " << turlar
        << " rounds; median wall-clock and thread CPU time (min-max):\n";
    // Each document is made `turlar` times; only the PDF from the last round is kept for the size,
    // the page count and --out.
    for (const Belge &b : belgeler) {
        QList<double> sureler, cpu;
        QByteArray pdf;
        for (int t = 0; t < turlar; ++t) {
            QElapsedTimer timer;
            timer.start();
            const double c0 = cpuMs();
            pdf = b.yap();
            cpu << cpuMs() - c0;
            sureler << timer.nsecsElapsed() / 1e6;
        }
        // The two lists are sorted separately, so the median index size / 2 picks the upper middle
        // value (index 5 of 10 rounds), and first and last give the CPU minimum and maximum.
        std::sort(sureler.begin(), sureler.end());
        std::sort(cpu.begin(), cpu.end());
        out << "  " << b.ad << ": " << sureler[sureler.size() / 2] << " ms wall, " << cpu[cpu.size() / 2]
            << " ms CPU (" << cpu.first() << "-" << cpu.last() << "), " << pdf.size() << " bytes, "
            << pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") << " page(s)\n";
        out.flush();
        // With --out the directory is created if needed; a file that cannot be opened is silently
        // skipped.
        if (!cikti.isEmpty()) {
            QDir().mkpath(cikti);
            QFile f(QDir(cikti).filePath(QString::fromLatin1(b.dosya)));
            if (f.open(QIODevice::WriteOnly))
                f.write(pdf);
        }
    }
    return 0;
}
