// Opening the order detail window from the previous-orders list against a
// running server: the time from "Siparişi İncele" to the window's first
// paint (lines and footer fetched, totals computed, window shown). With
// --screenshot FILE it saves the window of the first order instead, or with
// --window bakiye|hareket|rapor the balances, all-orders or reports window
// (the reports need a representative: --user TEMSILCI).
//
//   kolvar-server init --db sqlite:/tmp/d.db && kolvar-server seed-demo --db sqlite:/tmp/d.db
//   kolvar-server serve --db sqlite:/tmp/d.db --port 19393 --web-port 0 &
//   QT_QPA_PLATFORM=offscreen bench_siparisayrinti --port 19393 [--count 100] [--user BAYI]

#include "support/demoserver.h"

#include <account/bakiyesekmesi.h>
#include <account/oncekisiparisler.h>
#include <account/raporlar.h>
#include <account/siparishareketleri.h>
#include <account/tayrinti_siparis.h>
#include <app/unit1.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/grid/datagrid.h>
#include <platform/style/style.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using namespace kolvar;

namespace {

// Notes the first paint of every order detail window and closes it.
class IlkBoya : public QObject
{
public:
    QElapsedTimer saat;
    qint64 ns = -1;
    int satirlar = 0;
    QString ekranGoruntusu;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<Tayrinti_siparis *>(watched);
        if (w && event->type() == QEvent::Paint && ns < 0) {
            ns = saat.nsecsElapsed();
            satirlar = w->sepet->recordCount();
            if (!ekranGoruntusu.isEmpty())
                QTimer::singleShot(0, w, [w] { w->resize(1400, 820); });
            QTimer::singleShot(ekranGoruntusu.isEmpty() ? 0 : 400, w, [this, w] {
                if (!ekranGoruntusu.isEmpty())
                    w->grab().save(ekranGoruntusu);
                w->reject();
            });
        }
        return false;
    }
};

// Saves the first window of class `sinif` to `dosya` once it has painted
// and settled, then closes it.
class PencereResmi : public QObject
{
public:
    QByteArray sinif;
    QString dosya;
    bool kaydedildi = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QDialog *>(watched);
        if (!w || kaydedildi || event->type() != QEvent::Paint || sinif != w->metaObject()->className())
            return false;
        kaydedildi = true;
        QTimer::singleShot(0, w, [w] {
            w->resize(1400, 820);
            if (auto *r = qobject_cast<Traporform *>(w)) {
                r->tarih1->setDate(QDate::currentDate().addYears(-1));
                r->Button1->click();
                r->cxGrid1->expandAll();
            }
        });
        QTimer::singleShot(400, w, [this, w] {
            w->grab().save(dosya);
            w->reject();
        });
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Order detail window opening time."));
    parser.addHelpOption();
    parser.addOptions(bench::demoServerOptions());
    parser.addOptions(
        {{QStringLiteral("count"), QStringLiteral("Windows to open."), QStringLiteral("N"),
          QStringLiteral("100")},
         {QStringLiteral("screenshot"), QStringLiteral("Save the first window to FILE."),
          QStringLiteral("FILE")},
         {QStringLiteral("window"), QStringLiteral("With --screenshot: bakiye, hareket or rapor."),
          QStringLiteral("NAME")}});
    parser.process(app);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    applySapphireKamri(app);
    QTextStream out(stdout);

    TForm1 form;
    form.resize(1280, 800);
    if (!bench::demoSignIn(form, parser)) {
        QTextStream(stderr) << "sign-in failed\n";
        return 1;
    }

    const QString pencere = parser.value(QStringLiteral("window"));
    if (!pencere.isEmpty()) {
        if (form.sbilgi().CARINO() == 0) // a representative shows the first demo dealer
            form.sbilgi().setCARINO(1);
        PencereResmi resim;
        resim.dosya = parser.value(QStringLiteral("screenshot"));
        app.installEventFilter(&resim);
        const Oturum oturum(form.bagc(), &form.sbilgi());
        if (pencere == u"bakiye") {
            resim.sinif = "kolvar::Tbakiyesiparisler";
            BakiyeSiparislerAc(&form, oturum, BakiyeAcilisi::Modal, form.sbilgi().CARINO());
        } else if (pencere == u"hareket") {
            resim.sinif = "kolvar::Ttumsiparisler";
            TumSiparislerAc(&form, oturum, 0);
        } else {
            resim.sinif = "kolvar::Traporform";
            RaporlarAc(&form, oturum);
        }
        if (!resim.kaydedildi) {
            QTextStream(stderr) << "no window\n";
            return 1;
        }
        out << "saved " << resim.dosya << "\n";
        return 0;
    }

    // The account's orders, as the tab holds them after its load.
    OncekiSiparisler *onceki = form.oncekiSiparisler();
    const CagriSonucu<Table> liste =
        OncekiSiparisler::OncekiSiparisleriAl(*form.bagc(), form.sbilgi().CARINO());
    if (!liste.tamam() || liste.deger.rowCount() == 0) {
        QTextStream(stderr) << "no orders\n";
        return 1;
    }
    onceki->ONCEKILER()->assignData(liste.deger);

    IlkBoya boya;
    boya.ekranGoruntusu = parser.value(QStringLiteral("screenshot"));
    app.installEventFilter(&boya);
    const int adet = boya.ekranGoruntusu.isEmpty() ? parser.value(QStringLiteral("count")).toInt() : 1;
    const int siparisler = onceki->ONCEKILER()->recordCount();
    QList<qint64> acilis;
    qint64 satirToplami = 0;
    for (int i = 0; i < adet; ++i) {
        onceki->cxGrid3->setFocusedRecord(i % siparisler);
        boya.ns = -1;
        boya.saat.start();
        onceki->S1Click();
        if (boya.ns < 0) {
            QTextStream(stderr) << "window not painted\n";
            return 1;
        }
        acilis << boya.ns;
        satirToplami += boya.satirlar;
    }
    if (!boya.ekranGoruntusu.isEmpty()) {
        out << "saved " << boya.ekranGoruntusu << "\n";
        return 0;
    }
    std::sort(acilis.begin(), acilis.end());
    const auto ms = [](qint64 v) { return double(v) / 1e6; };
    out << "order detail windows: " << adet << " over " << siparisler << " orders, "
        << double(satirToplami) / adet << " lines each on average\n"
        << "open to first paint ms: median " << ms(acilis[acilis.size() / 2]) << ", p95 "
        << ms(acilis[qMin(acilis.size() - 1, acilis.size() * 95 / 100)]) << ", max " << ms(acilis.last())
        << "\n";
    return 0;
}
