// The "Önceki Siparişler" tab and the order detail window against a real
// server: the list, its load, the menu, the detail's totals and texts, and
// all orders of a stock.
#include "support/dialogrecorder.h"
#include "support/modalpencere.h"
#include "support/realserver.h"

#include <account/oncekisiparisler.h>
#include <account/siparisayrintidip.h>
#include <account/siparisayrintiortak.h>
#include <account/siparishareketleri.h>
#include <account/tayrinti_siparis.h>
#include <app/unit1.h>
#include <catalogue/stoklistesi.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/dialogs/mesajver.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/grid/gridtableview.h>
#include <platform/style/style.h>
#include <platform/widgets/mesgulimlec.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

namespace {

using Tutarlar = QList<std::array<double, 3>>; // TUTAR, INDIRIMTUTAR, VERGITUTARI of each line

struct Satir {
    double miktar;
    double fiyat;
    double indirim;
    double kdv = 20; // the line's VAT rate in percent
};

// An empty text is bound as '' (a null QString would be NULL).
QString metin(const QString &s)
{
    return s.isEmpty() ? QStringLiteral("") : s;
}

// Turns a menu into one list of texts, with "-" for each separator, so that a whole menu layout,
// separators included, can be checked with a single comparison.
QStringList menuMetinleri(const QMenu *menu)
{
    QStringList t;
    for (const QAction *a : menu->actions())
        t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
}

// Lists headers in the grid's visibleColumns order and leaves hidden columns out, so one
// comparison checks both which columns are shown and their order.
QStringList gorunenBasliklar(const DataGrid &g)
{
    QStringList t;
    for (int c : g.visibleColumns())
        t << g.columns().at(c).headerText();
    return t;
}

// Reads the detail window's five footer labels in a fixed order: subtotal, discount, net, VAT and
// grand total. The expected lists in siparisiIncele_data and yuvarlama_data follow this same
// order.
QStringList toplamlar(const Tayrinti_siparis &w)
{
    const SiparisDipPaneli *d = w.dip;
    return {d->aratoplaml->text(), d->indiriml->text(), d->nettutarl->text(), d->vergil->text(),
            d->geneltoplaml->text()};
}

// The detail window's lines as the server would send them, with only the
// amounts the totals read.
Table tutarSatirlari(const Tutarlar &satirlar)
{
    // The column order matches the index order of each Tutarlar entry, so the loop below can use c
    // both as the table column and as the array index.
    Table t({{QStringLiteral("TUTAR"), ColumnType::Double, 0},
             {QStringLiteral("INDIRIMTUTAR"), ColumnType::Double, 0},
             {QStringLiteral("VERGITUTARI"), ColumnType::Double, 0}});
    for (const auto &satir : satirlar) {
        // One order line as siparisEkle stores it: quantity, unit price and discount rate (bound
        // to indirimorani1). For example {2, 50, 0} with the default 20 % VAT is 2 × 50 = 100 net
        // and 20 VAT, which is the "net 100, no discount" row.
        const int r = t.appendRow();
        for (int c = 0; c < 3; ++c)
            t.setReal(r, c, satir[c]);
    }
    return t;
}

} // namespace

// Every test talks to the one m_server started in initTestCase, so rows one test inserts stay
// there for the tests after it. This is why counts are compared with live queries and not with
// fixed numbers. girisYap must run before siparisEkle, because the insert uses m_carino.
class TestOncekiSiparisler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void sekmeninYapisi();
    void yukleme();
    void gosterilirkenIkinciYuklemeYok();
    void baglantiYok();
    void siparisiIncele_data();
    void siparisiIncele();
    void saticiNotu_data();
    void saticiNotu();
    void yuvarlama_data();
    void yuvarlama();
    void mesgulImlec();
    void ayrintiKolonlari();
    void bosListedeHicbirSeyAcilmaz();
    void tumSiparisler_data();
    void tumSiparisler();
    void siparisleriGoster();

private:
    void girisYap(TForm1 &w, const QString &kullanici = QStringLiteral("BAYI"));
    qint64 siparisEkle(const QList<Satir> &satirlar, const QString &kolvarMesaj = {},
                       const QString &saticiNotu = {}, int durum = 0);
    // Shows the tab and waits for its load; `hata`: the load is to fail.
    void sekmeyiYukle(TForm1 &w, bool hata = false);

    RealServer m_server;
    // The account of the user who signed in last. It stays 0 until girisYap sets it, and
    // siparisEkle and the count queries read it.
    int m_carino = 0;
};

// The Turkish locale makes amounts use a decimal comma and a dot for thousands, as in "12.345,00".
// Retry pauses are replaced by a lambda that does nothing, so the failing connection in
// baglantiYok takes no extra waiting time.
void TestOncekiSiparisler::initTestCase()
{
    applySapphireKamri(*qApp);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    setRetryPause([](int) {});
    QString error;
    QVERIFY2(m_server.start(&error, 40), qPrintable(error));
}

void TestOncekiSiparisler::girisYap(TForm1 &w, const QString &kullanici)
{
    QString error;
    QVERIFY2(m_server.signIn(w, kullanici, &error), qPrintable(error));
    if (w.sbilgi().CARINO() == 0) // a representative works for BAYI here
        w.sbilgi().setCARINO(
            m_server.scalar(QStringLiteral("SELECT carino FROM kullanicilar WHERE adi = 'BAYI'")).toInt());
    // Kept here so that inserted orders and the count queries use the same account that the window
    // shows.
    m_carino = w.sbilgi().CARINO();
}

// Inserts an order header with a fixed date and the note 'bizim not', which siparisiIncele expects
// as the customer's own text. It then inserts one row per Satir. A failed insert only logs a
// warning, so the test goes on and fails at its later comparisons instead.
qint64 TestOncekiSiparisler::siparisEkle(const QList<Satir> &satirlar, const QString &kolvarMesaj,
                                         const QString &saticiNotu, int durum)
{
    QString error;
    if (!m_server.exec(QStringLiteral("INSERT INTO siparisler (carino, tarih, durum, aciklama, kolvar_mesaj, "
                                      "satici_notu) VALUES (?, '2026-11-20', ?, 'bizim not', ?, ?)"),
                       {m_carino, durum, metin(kolvarMesaj), metin(saticiNotu)}, &error))
        qWarning() << error;
    // The id of the order just inserted is read as the largest idno in the table.
    const qint64 idno = m_server.scalar(QStringLiteral("SELECT MAX(idno) FROM siparisler")).toLongLong();
    int i = 0;
    for (const Satir &s : satirlar) {
        // Line i gets the i-th stock by stokno. So the lines of one order have different stocks,
        // and the first line always uses the stock with the smallest stokno.
        const QVariant stokno = m_server.scalar(
            QStringLiteral("SELECT stokno FROM stoklar ORDER BY stokno LIMIT 1 OFFSET ?"), {i++});
        if (!m_server.exec(
                QStringLiteral("INSERT INTO siparis_satirlari (idno, carino, stokno, barkod, miktar, "
                               "birimfiyat, indirimorani1, kdv) VALUES (?, ?, ?, 'B', ?, ?, ?, ?)"),
                {idno, m_carino, stokno, s.miktar, s.fiyat, s.indirim, s.kdv}, &error))
            qWarning() << error;
    }
    return idno;
}

// The window is shown only if it is hidden, because tests call this again on a window that is
// already shown.
void TestOncekiSiparisler::sekmeyiYukle(TForm1 &w, bool hata)
{
    if (!w.isVisible()) {
        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // The spy is created before the tab change, because switching to sonceki starts the load, and
    // a yuklendi emitted before the spy existed would be missed.
    QSignalSpy yuklendi(w.oncekiSiparisler(), &OncekiSiparisler::yuklendi);
    w.sPageControl1->setCurrentWidget(w.sonceki);
    QVERIFY(yuklendi.wait(10000));
    // The signal's first argument is the load's failure flag. Here it is compared with the failure
    // the caller expects.
    QCOMPARE(yuklendi.first().first().toBool(), hata);
}

// Checks the tab's names, columns, look and menu on a new window that has not signed in.
void TestOncekiSiparisler::sekmeninYapisi()
{
    TForm1 w;
    OncekiSiparisler *o = w.oncekiSiparisler();
    DataGrid *g = o->cxGrid3;
    QCOMPARE(g->objectName(), QStringLiteral("cxGrid3"));
    QCOMPARE(g->view()->objectName(), QStringLiteral("cxGridDBTableView2"));
    QCOMPARE(g->parentWidget(), w.sonceki);
    QCOMPARE(o->ONCEKILER()->objectName(), QStringLiteral("ONCEKILER"));
    QCOMPARE(gorunenBasliklar(*g),
             (QStringList{"Sipariş No", "Tarih", "Kargo Türü", "Teslim", "Veren", "Vergi Tutarı", "Net Tutar",
                          "Tutar", "Durum", "Kargo Adı", "Verenin Notu", "Alanın Notu"}));
    // Hidden: offered or not.
    for (const auto &[alan, sunulan] : QList<std::pair<QString, bool>>{{"CARINO", false},
                                                                       {"KUR", false},
                                                                       {"KURTL", false},
                                                                       {"VERENIDNO", false},
                                                                       {"CARIKOD", true},
                                                                       {"CARIADI", true}}) {
        // Each field must have a column (c >= 0) that is hidden. sunulan says whether the grid
        // still offers that column to the user.
        const int c = g->columnOfField(alan);
        QVERIFY2(c >= 0 && !g->isColumnVisible(c), qPrintable(alan));
        QCOMPARE(g->isColumnOffered(c), sunulan);
    }
    QCOMPARE(g->columns().at(g->columnOfField(u"VERENINNOTU")).kind, CellKind::Memo);
    QCOMPARE(g->columns().at(g->columnOfField(u"ALANNOTU")).kind, CellKind::Memo);
    QCOMPARE(g->look().rowHeight, 40);
    QCOMPARE(g->look().headerHeight, 40);
    QVERIFY(g->look().showFooter);
    QVERIFY(g->look().filterButtons);
    QCOMPARE(g->view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(o->poponceki->objectName(), QStringLiteral("poponceki"));
    QCOMPARE(menuMetinleri(o->poponceki),
             (QStringList{"Siparişi İncele", "-", "Sipariş Bakiyeleriniz", "-", "Tüm Siparişler"}));
    QCOMPARE(o->S1->objectName(), QStringLiteral("S1"));
    QCOMPARE(o->SipariBakiyeleriniz1->objectName(), QStringLiteral("SipariBakiyeleriniz1"));
    QCOMPARE(o->T1->objectName(), QStringLiteral("T1"));
}

void TestOncekiSiparisler::yukleme()
{
    TForm1 w;
    girisYap(w);
    // The line gives TUTAR 2 × 50 = 100, which checks both the raw value and its Turkish display
    // text "100,00". The receiver note has a newline so the memo column has two lines.
    const qint64 idno = siparisEkle({{2, 50, 0}}, QStringLiteral("alan notu\nikinci satır"));
    DialogRecorder dialogs;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    sekmeyiYukle(w);
    OncekiSiparisler *o = w.oncekiSiparisler();
    ClientDataSet *ds = o->ONCEKILER();
    // Compared with a live count, because the shared server also holds orders that earlier tests
    // inserted for the same account.
    QCOMPARE(ds->recordCount(),
             m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE carino = ?"), {m_carino})
                 .toInt());
    QVERIFY(ds->locate(u"IDNO", idno));
    QCOMPARE(ds->fieldValue(u"TUTAR").toDouble(), 100.0);
    QCOMPARE(ds->displayText(ds->recNo(), ds->fieldIndex(u"TUTAR")), QStringLiteral("100,00"));
    QCOMPARE(ds->fieldValue(u"ALANNOTU").toString(), QStringLiteral("alan notu\nikinci satır"));
    DataGrid *g = o->cxGrid3;
    QVERIFY(g->isEnabled());
    QCOMPARE(g->dataSet(), ds);
    // gifoncekiler is the busy animation shown while loading. Once the load is done it must be
    // hidden again.
    QVERIFY(!w.gifoncekiler->isVisible());
    QCOMPARE(g->columnWidth(g->columnOfField(u"VERENINNOTU")), 200);
    QCOMPARE(g->columnWidth(g->columnOfField(u"ALANNOTU")), 200);
    // The tester checks the grid's row model for consistency while it exists and reports problems
    // as test failures.
    QAbstractItemModelTester tester(g->rowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(dialogs.count(), 0);
}

// Leaving the tab and coming back while a load is still running must not start a second load. A
// showing after the load has finished must start a new one.
void TestOncekiSiparisler::gosterilirkenIkinciYuklemeYok()
{
    TForm1 w;
    girisYap(w);
    DialogRecorder dialogs;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy yuklendi(w.oncekiSiparisler(), &OncekiSiparisler::yuklendi);
    // Shown, left and shown again before the first load could answer.
    w.sPageControl1->setCurrentWidget(w.sonceki);
    // While the load is running, the grid is disabled and the busy animation is visible.
    QVERIFY(w.oncekiSiparisler()->yukleniyor());
    QVERIFY(!w.oncekiSiparisler()->cxGrid3->isEnabled());
    QVERIFY(w.gifoncekiler->isVisible());
    w.sPageControl1->setCurrentIndex(0);
    w.sPageControl1->setCurrentWidget(w.sonceki);
    QVERIFY(yuklendi.wait(10000));
    // The extra 300 ms gives a second load, if one had been started, time to emit yuklendi before
    // the count is checked.
    QTest::qWait(300);
    QCOMPARE(yuklendi.count(), 1);
    QVERIFY(w.oncekiSiparisler()->cxGrid3->isEnabled());
    // A later showing loads again.
    w.sPageControl1->setCurrentIndex(0);
    w.sPageControl1->setCurrentWidget(w.sonceki);
    QVERIFY(yuklendi.wait(10000));
    QCOMPARE(yuklendi.count(), 2);
    QCOMPARE(dialogs.count(), 0);
}

void TestOncekiSiparisler::baglantiYok()
{
    TForm1 w;
    girisYap(w);
    DialogRecorder dialogs;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    sekmeyiYukle(w);
    const int satirlar = w.oncekiSiparisler()->ONCEKILER()->recordCount();
    QVERIFY(satirlar > 0);
    // Nothing listens on port 1, so the next load fails to connect.
    w.bagc()->setPort(1);
    // Moving to page 0 first makes the next selection of sonceki a real tab change, which starts a
    // new load.
    w.sPageControl1->setCurrentIndex(0);
    sekmeyiYukle(w, true);
    QCOMPARE(dialogs.texts(), QStringList{kBaglantiKurulamiyor});
    QCOMPARE(dialogs.shown().first().request.kind, int(mkError));
    // The grid is back with what it held.
    QVERIFY(w.oncekiSiparisler()->cxGrid3->isEnabled());
    QCOMPARE(w.oncekiSiparisler()->cxGrid3->dataSet(), w.oncekiSiparisler()->ONCEKILER());
    QCOMPARE(w.oncekiSiparisler()->ONCEKILER()->recordCount(), satirlar);
}

// Each row holds the order's lines, whether to open the window by double click (otherwise by menu
// action S1), and the five footer texts. For "a discount": 200 + 30 = 230; 10 % of 200 gives 20
// discount; net is 210; 20 % VAT is 42; the total is 252.
void TestOncekiSiparisler::siparisiIncele_data()
{
    QTest::addColumn<QList<Satir>>("satirlar");
    QTest::addColumn<bool>("ciftTik");
    QTest::addColumn<QStringList>("beklenen");
    // The VAT is each line's own, as the server totals the order.
    QTest::newRow("net 100, no discount")
        << QList<Satir>{{2, 50, 0}} << false << QStringList{"100,00", "0,00", "100,00", "20,00", "120,00"};
    QTest::newRow("net 5: two integer digits")
        << QList<Satir>{{1, 5, 0}} << true << QStringList{"5,00", "0,00", "5,00", "1,00", "06,00"};
    QTest::newRow("a discount") << QList<Satir>{{1, 200, 10}, {3, 10, 0}} << false
                                << QStringList{"230,00", "20,00", "210,00", "42,00", "252,00"};
    QTest::newRow("thousands") << QList<Satir>{{10, 1234.5, 0}} << true
                               << QStringList{"12.345,00", "0,00", "12.345,00", "2.469,00", "14.814,00"};
    // 100 + 30 + 66,66 = 196,66; 5 % of 30 = 1,50; net 195,16. VAT is 20 + 2,85 + 0,6666 → 0,67,
    // which gives 23,52, and the total is 218,68.
    QTest::newRow("mixed rates") << QList<Satir>{{1, 100, 0, 20}, {3, 10, 5, 10}, {2, 33.33, 0, 1}} << false
                                 << QStringList{"196,66", "1,50", "195,16", "23,52", "218,68"};
    QTest::newRow("18 and 8 %") << QList<Satir>{{1, 100, 0, 18}, {1, 100, 0, 8}} << true
                                << QStringList{"200,00", "0,00", "200,00", "26,00", "226,00"};
    QTest::newRow("no VAT") << QList<Satir>{{4, 12.5, 0, 0}} << false
                            << QStringList{"50,00", "0,00", "50,00", "0,00", "50,00"};
    // Each line's VAT rounded first: 0.005 + 0.005 make 0.02.
    QTest::newRow("VAT cents line by line") << QList<Satir>{{1, 0.5, 0, 1}, {1, 0.5, 0, 1}} << true
                                            << QStringList{"1,00", "0,00", "1,00", "0,02", "01,02"};
}

// The order is stored with durum 2, which the window shows as "Onaylandı", and with the seller
// message "hazırlanıyor".
void TestOncekiSiparisler::siparisiIncele()
{
    QFETCH(QList<Satir>, satirlar);
    QFETCH(bool, ciftTik);
    QFETCH(QStringList, beklenen);
    TForm1 w;
    girisYap(w);
    const qint64 idno = siparisEkle(satirlar, QStringLiteral("hazırlanıyor"), {}, 2);
    DialogRecorder dialogs;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    sekmeyiYukle(w);
    OncekiSiparisler *o = w.oncekiSiparisler();
    QVERIFY(o->ONCEKILER()->locate(u"IDNO", idno));
    QVERIFY(o->cxGrid3->setFocusedRecord(o->ONCEKILER()->recNo()));
    // The order's totals as the server sends them with the list.
    const double sunucuVergi = o->ONCEKILER()->fieldValue(u"VERGI").toDouble();
    const double sunucuNet = o->ONCEKILER()->fieldValue(u"NETTUTAR").toDouble();

    bool acildi = false;
    // The checks run while the detail window is open. Button1 ("Kapat") closes it, and acildi is
    // true right after the trigger, so the checks have run by then.
    modaldaCalistir<Tayrinti_siparis>([&](Tayrinti_siparis *d) {
        acildi = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Sipariş Ayrıntısı"));
        QCOMPARE(d->parentWidget(), &w);
        QCOMPARE(d->sepet->recordCount(), satirlar.size());
        QCOMPARE(toplamlar(*d), beklenen);
        QCOMPARE(d->dip->nettutarl->text(), TutarYazisi(sunucuNet));
        QCOMPARE(d->dip->vergil->text(), TutarYazisi(sunucuVergi));
        QCOMPARE(d->dip->geneltoplaml->text(), GenelToplamYazisi(sunucuNet + sunucuVergi));
        QCOMPARE(d->dip->_sipdurun->text(), QStringLiteral("Onaylandı"));
        QCOMPARE(d->dip->_sizin->toPlainText(), QStringLiteral("bizim not"));
        QCOMPARE(d->dip->_kolvar->toPlainText(), QStringLiteral("hazırlanıyor"));
        // Footer of the lines, and the geometry of the order windows.
        DataGrid *g = d->cxGrid2;
        // The footer of the date column shows how many lines there are.
        QCOMPARE(g->footerText(g->columnOfField(u"VERILISTARIHI")), QString::number(satirlar.size()));
        const QRect ekran = d->screen()->geometry();
        // The window sits 50 px from the screen's left edge and is 100 px narrower and 150 px
        // shorter than the screen, but never smaller than its minimum size hint.
        QCOMPARE(d->geometry().left(), ekran.left() + 50);
        // The small test screen leaves the window its smallest size.
        QCOMPARE(d->width(), std::max(ekran.width() - 100, d->minimumSizeHint().width()));
        QCOMPARE(d->height(), std::max(ekran.height() - 150, d->minimumSizeHint().height()));
        QAbstractItemModelTester tester(g->rowModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        d->dip->Button1->click();
    });
    if (ciftTik) {
        // rowOfSource maps the record to its row in the view, so the click lands on the order's
        // own row even if the view has reordered its rows. Column 1 is used as the click point.
        const QModelIndex idx =
            o->cxGrid3->rowModel()->index(o->cxGrid3->rowModel()->rowOfSource(o->ONCEKILER()->recNo()), 1);
        const QPoint p = o->cxGrid3->view()->visualRect(idx).center();
        // The single click first focuses the row, then the double click opens the detail.
        QTest::mouseClick(o->cxGrid3->view()->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(o->cxGrid3->view()->viewport(), Qt::LeftButton, {}, p);
    } else {
        o->S1->trigger();
    }
    QVERIFY(acildi);
    QCOMPARE(dialogs.count(), 0);
}

// The window shows the receiver's note, then a line of 22 dashes, "Satıcı Notu:" and the seller's
// note as stored, spaces included. A seller note of only spaces adds nothing. With no receiver
// note, the dash line comes first with no newline before it.
void TestOncekiSiparisler::saticiNotu_data()
{
    QTest::addColumn<QString>("alanNotu");
    QTest::addColumn<QString>("saticiNotu");
    QTest::addColumn<QString>("beklenen");
    const QString cizgi(22, u'-');
    QTest::newRow("no seller note") << "alan"
                                    << ""
                                    << "alan";
    QTest::newRow("blank seller note") << "alan"
                                       << "   "
                                       << "alan";
    QTest::newRow("seller note") << "alan"
                                 << " not "
                                 << "alan\n" + cizgi + "\nSatıcı Notu:\n not ";
    QTest::newRow("seller note only") << ""
                                      << "not" << cizgi + "\nSatıcı Notu:\nnot";
}

void TestOncekiSiparisler::saticiNotu()
{
    QFETCH(QString, alanNotu);
    QFETCH(QString, saticiNotu);
    QFETCH(QString, beklenen);
    TForm1 w;
    girisYap(w);
    const qint64 idno = siparisEkle({{1, 10, 0}}, alanNotu, saticiNotu);
    DialogRecorder dialogs;
    sekmeyiYukle(w);
    OncekiSiparisler *o = w.oncekiSiparisler();
    QVERIFY(o->ONCEKILER()->locate(u"IDNO", idno));
    QVERIFY(o->cxGrid3->setFocusedRecord(o->ONCEKILER()->recNo()));
    QString metin;
    modaldaCalistir<Tayrinti_siparis>([&](Tayrinti_siparis *d) {
        metin = d->dip->_kolvar->toPlainText();
        // reject closes the window without using its buttons. Only the merged text is needed here.
        d->reject();
    });
    o->S1->trigger();
    QCOMPARE(metin, beklenen);
}

// Each entry is TUTAR, INDIRIMTUTAR and VERGITUTARI of one line. The expected totals show rounding
// to cents line by line. For example, 0.333 rounds to 0.33, and three lines make 0,99; 0.0666 VAT
// rounds to 0.07 each, making 0,21 and a total of 01,20.
void TestOncekiSiparisler::yuvarlama_data()
{
    QTest::addColumn<Tutarlar>("satirlar");
    QTest::addColumn<QStringList>("beklenen");
    QTest::newRow("0.333 three times is 0.99")
        << Tutarlar{{0.333, 0, 0.0666}, {0.333, 0, 0.0666}, {0.333, 0, 0.0666}}
        << QStringList{"0,99", "0,00", "0,99", "0,21", "01,20"};
    // A discount of 0.004 rounds to 0.00 on each line, so the three lines give a total discount of
    // 0,00.
    QTest::newRow("discounts rounded line by line")
        << Tutarlar{{10, 0.004, 2}, {10, 0.004, 2}, {10, 0.004, 2}}
        << QStringList{"30,00", "0,00", "30,00", "6,00", "36,00"};
    QTest::newRow("VAT rounded line by line")
        << Tutarlar{{1, 0, 0.005}, {1, 0, 0.005}} << QStringList{"2,00", "0,00", "2,00", "0,02", "02,02"};
    QTest::newRow("no lines") << Tutarlar{} << QStringList{"0,00", "0,00", "0,00", "0,00", "00,00"};
}

// Needs no server: the lines are put straight into sepet and SepetHesapla computes the footer.
void TestOncekiSiparisler::yuvarlama()
{
    QFETCH(Tutarlar, satirlar);
    QFETCH(QStringList, beklenen);
    Tayrinti_siparis w(nullptr);
    w.sepet->assignData(tutarSatirlari(satirlar));
    w.SepetHesapla();
    QCOMPARE(toplamlar(w), beklenen);
}

// The order windows and the rest of the client share one busy cursor (both
// headers in one file: a second definition would not compile here).
void TestOncekiSiparisler::mesgulImlec()
{
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    {
        // The wait cursor is set only while this object exists, and it is gone again once the
        // scope ends.
        const MesgulImlec imlec;
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestOncekiSiparisler::ayrintiKolonlari()
{
    Tayrinti_siparis w(nullptr);
    DataGrid *g = w.cxGrid2;
    QCOMPARE(gorunenBasliklar(*g),
             (QStringList{"Sipariş Tarihi", "Barkod", "FinishKod", "OEMNo", "Stok Açıklama", "Miktar",
                          "Birim Fiyat", "Tutar", "İn.Oranı%", "Net Fiyat", "KDV", "Vergi Tutarı",
                          "Net Tutar", "Veren", "Teslim Edilen", "Kalan Bakiye"}));
    // SIPARISNO has weight 0 yet is still offered to the user.
    QCOMPARE(g->columns().at(g->columnOfField(u"SIPARISNO")).weight, 0);
    QVERIFY(g->isColumnOffered(g->columnOfField(u"SIPARISNO")));
    QVERIFY(g->isColumnOffered(g->columnOfField(u"MARKA")));
    for (const char16_t *gizli : {u"INDIRIMTUTAR", u"STOK_STOKNO", u"IDNO", u"KARGO"}) {
        const int c = g->columnOfField(gizli);
        QVERIFY(c >= 0 && !g->isColumnVisible(c) && !g->isColumnOffered(c));
    }
    // The width rule: (width − 30) / sum of weights, whole units.
    g->resize(30 + 22 * 100 + 21, 300);
    w.cxGrid2Resize();
    QCOMPARE(g->columnWidth(g->columnOfField(u"STOKADI")), 300);
    QCOMPARE(g->columnWidth(g->columnOfField(u"BARKOD")), 200);
    QCOMPARE(g->columnWidth(g->columnOfField(u"MIKTAR")), 100);
    QCOMPARE(w.dip->Button1->text(), QStringLiteral("Kapat"));
    QCOMPARE(w.dip->Button2->text(), QStringLiteral("Excel Kaydet"));
}

// BAYI4's orders are deleted, so the list loads empty, and S1 with no focused record must open no
// window.
void TestOncekiSiparisler::bosListedeHicbirSeyAcilmaz()
{
    TForm1 w;
    girisYap(w, QStringLiteral("BAYI4"));
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM siparisler WHERE carino = ?"), {m_carino}));
    DialogRecorder dialogs;
    sekmeyiYukle(w);
    QCOMPARE(w.oncekiSiparisler()->ONCEKILER()->recordCount(), 0);
    bool acildi = false;
    modaldaCalistir<Tayrinti_siparis>([&](Tayrinti_siparis *d) {
        acildi = true;
        d->reject();
    });
    w.oncekiSiparisler()->S1->trigger();
    // A short wait, so that a queued opening would have happened before acildi is checked.
    QTest::qWait(50);
    QVERIFY(!acildi);
    QCOMPARE(dialogs.count(), 0);
}

// The DURUM column is shown and offered for BAYI and TEMSILCI but not for BAYI3. ELDEKI is shown
// only for TEMSILCI.
void TestOncekiSiparisler::tumSiparisler_data()
{
    QTest::addColumn<QString>("kullanici");
    QTest::addColumn<bool>("durum");
    QTest::addColumn<bool>("eldeki");
    QTest::newRow("dealer") << "BAYI" << true << false;
    QTest::newRow("dealer 3") << "BAYI3" << false << false;
    QTest::newRow("representative 1") << "TEMSILCI" << true << true;
}

void TestOncekiSiparisler::tumSiparisler()
{
    QFETCH(QString, kullanici);
    QFETCH(bool, durum);
    QFETCH(bool, eldeki);
    TForm1 w;
    girisYap(w, kullanici);
    siparisEkle({{1, 10, 0}, {2, 20, 0}});
    DialogRecorder dialogs;
    int satirlar = -1, stokno = -1;
    modaldaCalistir<Ttumsiparisler>([&](Ttumsiparisler *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Sipariş Hareketleri"));
        satirlar = d->bakiyesepet->recordCount();
        stokno = d->stokno;
        DataGrid *g = d->cxGrid1;
        QCOMPARE(g->isColumnVisible(g->columnOfField(u"DURUM")), durum);
        QCOMPARE(g->isColumnOffered(g->columnOfField(u"DURUM")), durum);
        QCOMPARE(g->isColumnVisible(g->columnOfField(u"ELDEKI")), eldeki);
        QVERIFY(g->isColumnVisible(g->columnOfField(u"INDIRIMORANI1")));
        QCOMPARE(g->columnOfField(u"INDIRIMYAZI"), -1);
        QVERIFY(!g->isColumnVisible(g->columnOfField(u"ILKFIYAT")));
        QAbstractItemModelTester tester(g->rowModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        d->Button1->click();
    });
    // Opened from the menu action T1, the window shows every line of the account, with stokno 0.
    w.oncekiSiparisler()->T1->trigger();
    QCOMPARE(stokno, 0);
    QCOMPARE(
        satirlar,
        m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM siparis_satirlari WHERE carino = ?"), {m_carino})
            .toInt());
    QCOMPARE(dialogs.count(), 0);
}

// S4 in the stock list is enabled even with no stock row, but it opens nothing until a row is
// focused. Then it opens the order lines of that stock only.
void TestOncekiSiparisler::siparisleriGoster()
{
    TForm1 w;
    girisYap(w);
    siparisEkle({{1, 10, 0}, {2, 20, 0}});
    // siparisEkle puts its first line on this stock, so the window below has at least one row.
    const int ilkStok =
        m_server.scalar(QStringLiteral("SELECT stokno FROM stoklar ORDER BY stokno LIMIT 1")).toInt();
    DialogRecorder dialogs;
    StokListesi *liste = w.stokListesi();
    QAction *s4 = liste->S4();
    QVERIFY(s4->isEnabled());
    // Without a stock row nothing opens.
    bool acildi = false;
    modaldaCalistir<Ttumsiparisler>([&](Ttumsiparisler *d) {
        acildi = true;
        QCOMPARE(d->stokno, ilkStok);
        const ClientDataSet *ds = d->bakiyesepet;
        QVERIFY(ds->recordCount() > 0);
        for (int r = 0; r < ds->recordCount(); ++r)
            QCOMPARE(ds->value(r, ds->fieldIndex(u"STOK_STOKNO")).toInt(), ilkStok);
        d->reject();
    });
    s4->trigger();
    QTest::qWait(50);
    QVERIFY(!acildi);

    // A one-row stock table with the first stock, focused so that S4 has a stock to show.
    Table t({{QStringLiteral("STOK_STOKNO"), ColumnType::Int32, 0}});
    t.setValue(t.appendRow(), 0, ilkStok);
    liste->stok()->assignData(t);
    QVERIFY(liste->cxGrid1()->setFocusedRecord(0));
    s4->trigger();
    QVERIFY(acildi);
    QCOMPARE(dialogs.count(), 0);
}

QTEST_MAIN(TestOncekiSiparisler)
#include "tst_oncekisiparisler.moc"
