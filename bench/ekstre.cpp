// The "Cari Ekstre" tab against a running server with a statement of
// --movements movements: from the tab's show to the painted grid (the load
// in the background, the running balance, the re-attached grid), and the
// running balance alone. The account's statement is replaced in the
// server's database first (SQLite, given by --db).
// With --screenshot DIR it leaves the demo statement alone and saves the tab
// and its two document windows (ekstre.png, evrak-fatura.png,
// evrak-tahsilat.png) into DIR instead.
//
//   kolvar-server init --db sqlite:/tmp/d.db && kolvar-server seed-demo --db sqlite:/tmp/d.db
//   kolvar-server serve --db sqlite:/tmp/d.db --port 19393 --web-port 0 &
//   QT_QPA_PLATFORM=offscreen bench_ekstre --port 19393 --db sqlite:/tmp/d.db [--movements 20000] [--rounds
//   10]

#include "support/demoserver.h"
#include <account/ayrinti_faturau.h>
#include <account/ayrinti_tahsilatu.h>
#include <account/ekstrehesabi.h>
#include <account/ekstresekmesi.h>

#include <app/unit1.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/grid/datagrid.h>
#include <platform/style/style.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <storage/database.h>
#include <storage/databaseurl.h>
#include <transfer/baglantiu.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using namespace kolvar;

namespace {

QString ozet(QList<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    const auto ms = [](qint64 v) { return double(v) / 1e6; };
    return QStringLiteral("median %1 ms, p90 %2 ms, max %3 ms")
        .arg(ms(ns[ns.size() / 2]), 0, 'f', 1)
        .arg(ms(ns[qMin(ns.size() - 1, ns.size() * 9 / 10)]), 0, 'f', 1)
        .arg(ms(ns.last()), 0, 'f', 1);
}

// The account's statement becomes `n` movements: invoices, collections and
// now and then a payment, over the last years.
void ekstreyiDoldur(const QString &url, int carino, int n)
{
    using namespace kolvar::server;
    Database db(*DatabaseUrl::parse(url));
    Transaction tx(db);
    Query(db, QStringLiteral("DELETE FROM ekstre WHERE carino = ?"), {carino});
    const QDate ilk = QDate::currentDate().addDays(-n / 10);
    for (int i = 0; i < n; ++i) {
        const bool fatura = i % 3 != 2;
        const double tutar = 100 + (i * 37 % 5000) + (i % 100) / 100.0;
        Query(db,
              QStringLiteral(
                  "INSERT INTO ekstre (carino, tarih, evrak, evrakno, turadi, aciklama, borc, alacak, "
                  "belge) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {carino, ilk.addDays(i / 10).toString(Qt::ISODate),
               fatura ? QStringLiteral("FATURA") : QStringLiteral("TAHSILAT"), QStringLiteral("EV%1").arg(i),
               fatura ? QStringLiteral("Toptan Satış Faturası") : QStringLiteral("Tahsilat"),
               QStringLiteral("Hareket %1").arg(i), fatura ? tutar : 0.0, fatura ? 0.0 : tutar * 1.9, i + 1});
    }
    tx.commit();
    db.closeThreadConnection();
}

void bekle(CariEkstreSekmesi *e)
{
    QEventLoop dongu;
    QObject::connect(e, &CariEkstreSekmesi::yuklendi, &dongu, &QEventLoop::quit);
    dongu.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Statement tab: show to painted grid."));
    parser.addHelpOption();
    parser.addOptions(bench::demoServerOptions());
    parser.addOptions(
        {{QStringLiteral("db"), QStringLiteral("The server's database."), QStringLiteral("URL")},
         {QStringLiteral("movements"), QStringLiteral("Statement movements."), QStringLiteral("N"),
          QStringLiteral("20000")},
         {QStringLiteral("rounds"), QStringLiteral("Timed rounds."), QStringLiteral("N"),
          QStringLiteral("10")},
         {QStringLiteral("screenshot"), QStringLiteral("Save the tab and windows into DIR."),
          QStringLiteral("DIR")}});
    parser.process(app);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    applySapphireKamri(app);
    QTextStream out(stdout);

    TForm1 form;
    if (!bench::demoSignIn(form, parser)) {
        QTextStream(stderr) << "sign-in failed\n";
        return 1;
    }
    form.HesabaUyarla(form.sbilgi().MusteriTipi());
    form.AnaBilgiAl();
    CariEkstreSekmesi *e = form.cariEkstre();
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();

    const QString klasor = parser.value(QStringLiteral("screenshot"));
    if (!klasor.isEmpty()) {
        QDir().mkpath(klasor);
        form.sPageControl1->setCurrentWidget(form.sccariekstre);
        bekle(e);
        QApplication::processEvents();
        form.grab().save(QDir(klasor).filePath(QStringLiteral("ekstre.png")));
        ClientDataSet *ds = e->EKSTRE();
        // The windows are shown, painted and saved instead of run modally.
        e->setPencereGosterici([&](QDialog &d) {
            const bool fatura = qobject_cast<Tayrinti_fatura *>(&d);
            if (!fatura)
                d.resize(900, 300);
            else
                d.setGeometry(40, 40, 1520, 600);
            d.show();
            QApplication::processEvents();
            d.grab().save(QDir(klasor).filePath(fatura ? QStringLiteral("evrak-fatura.png")
                                                       : QStringLiteral("evrak-tahsilat.png")));
            d.hide();
        });
        // The last invoice, and the virtual-POS collection (its description
        // names the card).
        int fatura = -1, tahsilat = -1;
        for (int r = 0; r < ds->recordCount(); ++r) {
            const QString tur = ds->value(r, ds->fieldIndex(u"TURADI")).toString();
            if (EvrakTuruBul(tur) == EvrakTuru::Fatura)
                fatura = r;
            else if (tur == u"Tahsilat" &&
                     ds->value(r, ds->fieldIndex(u"ACIKLAMA")).toString().contains(u"Sanal"))
                tahsilat = r;
        }
        for (int r : {fatura, tahsilat}) {
            if (r >= 0 && e->cxGrid5->setFocusedRecord(r))
                e->H1Click();
        }
        out << "saved into " << klasor << "\n";
        return 0;
    }

    const int hareket = parser.value(QStringLiteral("movements")).toInt();
    if (!parser.isSet(QStringLiteral("db"))) {
        QTextStream(stderr) << "--db is needed to fill the statement\n";
        return 2;
    }
    ekstreyiDoldur(parser.value(QStringLiteral("db")), form.sbilgi().CARINO(), hareket);

    const int turlar = parser.value(QStringLiteral("rounds")).toInt();
    QList<qint64> gosterim, bakiye, cagri, enIyi;
    for (int i = 0; i <= turlar; ++i) {
        form.sPageControl1->setCurrentWidget(form.ssepet);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        form.sPageControl1->setCurrentWidget(form.sccariekstre);
        bekle(e);
        QApplication::processEvents(); // the grid's repaint
        if (i > 0)                     // the first round warms the caches
            gosterim << t.nsecsElapsed();

        t.start();
        BakiyeHesapla(*e->EKSTRE());
        if (i > 0)
            bakiye << t.nsecsElapsed();

        // The remote call alone: server, transfer and decoding.
        t.start();
        Cagir<Table>(
            *form.bagc(), Bildir::Hayir,
            [carino = form.sbilgi().CARINO()](TServerMethods1Client &p) { return p.CariEkstreVer(carino); });
        if (i > 0)
            cagri << t.nsecsElapsed();

        t.start();
        EnGenisSatirlaraSigdir(*e->cxGrid5, *e->EKSTRE());
        if (i > 0)
            enIyi << t.nsecsElapsed();
    }
    ClientDataSet *ds = e->EKSTRE();
    out << ds->recordCount() << " movements, " << turlar << " rounds; last balance "
        << ds->value(ds->recordCount() - 1, ds->fieldIndex(u"BAKIYE")).toDouble() << "\n";
    out << "tab show to painted grid: " << ozet(gosterim) << "\n";
    out << "BakiyeHesapla alone: " << ozet(bakiye) << "\n";
    out << "CariEkstreVer call alone (server, transfer, decoding): " << ozet(cagri) << "\n";
    out << "column widths alone: " << ozet(enIyi) << "\n";
    return 0;
}
