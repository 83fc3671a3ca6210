// The basket tab against a running server, with a basket of --lines lines:
// the reload (SepetVer2, dataset, caption, totals, grid), the totals alone,
// and "Hepsini Seç" (one connection and one SepetSecimGuncelle per line).
// The account's basket is emptied first and at the end.
//
//   kolvar-server init --db sqlite:/tmp/d.db && kolvar-server seed-demo --db sqlite:/tmp/d.db
//   kolvar-server serve --db sqlite:/tmp/d.db --port 19393 --web-port 0 &
//   QT_QPA_PLATFORM=offscreen bench_sepet --port 19393 [--lines 200] [--rounds 20] [--user BAYI]

#include "support/demoserver.h"

#include <app/unit1.h>
#include <basket/sepetsekmesi.h>
#include <catalogue/stoklistesi.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/style/style.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTextStream>

#include <algorithm>

using namespace kolvar;

namespace {

// kopya gives each client call its own TSonucBilgisi, copied with Kopyala from the form's sbilgi,
// because every call takes a unique_ptr.
std::unique_ptr<TSonucBilgisi> kopya(TForm1 &form)
{
    auto b = std::make_unique<TSonucBilgisi>();
    b->Kopyala(form.sbilgi());
    return b;
}

// ozet expects a non-empty list. It sorts, then reads the median at index size / 2, p95 at size ×
// 95 / 100 clamped to the last element, and the max last. With 20 values the median is index 10
// and p95 is index 19, the maximum.
QString ozet(QList<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    const auto ms = [](qint64 v) { return double(v) / 1e6; };
    return QStringLiteral("median %1 ms, p95 %2 ms, max %3 ms")
        .arg(ms(ns[ns.size() / 2]), 0, 'f', 2)
        .arg(ms(ns[qMin(ns.size() - 1, ns.size() * 95 / 100)]), 0, 'f', 2)
        .arg(ms(ns.last()), 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Basket tab reload, totals and select-all times."));
    parser.addHelpOption();
    parser.addOptions(bench::demoServerOptions());
    parser.addOptions({{QStringLiteral("lines"), QStringLiteral("Basket lines."), QStringLiteral("N"),
                        QStringLiteral("200")},
                       {QStringLiteral("rounds"), QStringLiteral("Timed rounds."), QStringLiteral("N"),
                        QStringLiteral("20")}});
    parser.process(app);
    // Turkish locale and the program's style are set so formatting and painting match what a user
    // sees.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    applySapphireKamri(app);
    QTextStream out(stdout);

    TForm1 form;
    if (!bench::demoSignIn(form, parser)) {
        QTextStream(stderr) << "sign-in failed\n";
        return 1;
    }

    // Stocks to put into the basket, from a search as the stock list holds them.
    const int satir = parser.value(QStringLiteral("lines")).toInt();
    ClientDataSet *stok = form.stokListesi()->stok();
    QList<int> stoknolar;
    // Each text is searched in turn and distinct stock numbers are collected until satir of them
    // are found. If the searches yield fewer, the basket simply gets fewer lines, and yuklu
    // reports the real count.
    for (const char *metin : {"FREN", "FILTRE", "DISK", "AMORTISOR", "BALATA", "RULMAN"}) {
        BaglantiylaCagir<void>(*form.bagc(), Bildir::Hayir, [&](TServerMethods1Client &p) {
            stok->assignData(p.StokAraGetir(QString::fromLatin1(metin), kopya(form)));
        });
        for (int r = 0; r < stok->recordCount() && stoknolar.size() < satir; ++r) {
            const int no = stok->value(r, stok->fieldIndex(u"STOK_STOKNO")).toInt();
            if (!stoknolar.contains(no))
                stoknolar << no;
        }
    }
    const int carino = form.sbilgi().CARINO();
    // One connection first empties the account's basket, then adds every collected stock with
    // quantity 1.
    BaglantiylaCagir<void>(*form.bagc(), Bildir::Hayir, [&](TServerMethods1Client &p) {
        p.SepetHepsiniSil(kopya(form));
        for (int no : stoknolar)
            p.SepetEkle2(kopya(form), carino, no, {}, {}, 1, 0, 0, 0, form.sbilgi().Sirano(), 0, 0, 0, 0);
    });

    SepetSekmesi *sekme = form.sepetSekmesi();
    form.resize(1280, 800);
    // The basket tab is made current and the form shown, so SepetYukle's repaint really happens
    // and is timed.
    form.sPageControl1->setCurrentWidget(form.ssepet);
    form.show();
    QApplication::processEvents();

    const int turlar = parser.value(QStringLiteral("rounds")).toInt();
    QList<qint64> yukleme, toplam, hepsini;
    for (int i = 0; i < turlar; ++i) {
        QElapsedTimer t;
        t.start();
        sekme->SepetYukle();
        QApplication::processEvents(); // the grid's repaint
        yukleme << t.nsecsElapsed();

        t.start();
        sekme->ToplamlariHesapla();
        toplam << t.nsecsElapsed();
    }
    // Select-all runs a fifth as many rounds, at least one: 20 rounds give 4, and 3 rounds give 1.
    for (int i = 0; i < qMax(1, turlar / 5); ++i) {
        QElapsedTimer t;
        t.start();
        sekme->Button4Click();
        QApplication::processEvents();
        hepsini << t.nsecsElapsed();
    }
    // The line count is read before the final emptying, because that count is what the select-all
    // figure reports.
    const int yuklu = form.sepet()->recordCount();
    BaglantiylaCagir<void>(*form.bagc(), Bildir::Hayir,
                           [&](TServerMethods1Client &p) { p.SepetHepsiniSil(kopya(form)); });

    out << yuklu << " basket lines, " << turlar << " rounds\n";
    out << "SepetYukle (call, dataset, caption, totals, repaint): " << ozet(yukleme) << "\n";
    out << "ToplamlariHesapla: " << ozet(toplam) << "\n";
    out << "Hepsini Seç: " << ozet(hepsini) << QStringLiteral(" (%1 calls)\n").arg(yuklu);
    return 0;
}
