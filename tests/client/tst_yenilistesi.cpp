// The "Yeni Stoklar" and "Kampanyalı Stoklar" tabs against a real
// kolvar-server with demo data.
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"
#include "support/gridcaptions.h"
#include "support/realserver.h"

#include <app/unit1.h>
#include <catalogue/stokkolonlari.h>
#include <catalogue/yenilistesi.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/grid/gridtableview.h>
#include <platform/style/style.h>
#include <server/baglanti.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// What differs between the two tabs.
struct SinananSekme {
    // sayfa is the tab page, mesgul is shown and the grid disabled while a load runs, and ds is
    // the dataset the grid shows once loaded.
    QWidget *sayfa;
    QLabel *mesgul;
    DataGrid *grid;
    ClientDataSet *ds;
    QString baslik; // after the count
    QString tablo;  // the stoklar flag that puts a stock in the list
    // The signal emitted when the tab's load ends. Its argument was true after the failed load in
    // noConnection.
    void (YeniKampanyaliListeler::*yuklendi)(bool);
};

// Builds the tab's description for the tests. The caption is the record count followed by baslik,
// so 40 new stocks give "40=Yeni Stoklar".
SinananSekme sekme(TForm1 &w, bool kampanyali)
{
    YeniKampanyaliListeler *l = w.yeniKampanyaliListeler();
    if (kampanyali)
        return {w.skampanyali,
                w.gifkampanyali,
                l->cxkampanyali(),
                l->kampstok(),
                QStringLiteral("=Kampanyalı"),
                QStringLiteral("kampanya"),
                &YeniKampanyaliListeler::kampanyalilarYuklendi};
    return {w.syeniler,
            w.gifyeniler,
            l->cxGrid6(),
            l->YENILER(),
            QStringLiteral("=Yeni Stoklar"),
            QStringLiteral("yeni"),
            &YeniKampanyaliListeler::yenilerYuklendi};
}

QString baslik(const TForm1 &w, QWidget *sayfa)
{
    // Reads the caption by the page's index, since the tab widget keys its texts by index.
    return w.sPageControl1->tabText(w.sPageControl1->indexOf(sayfa));
}

} // namespace

class TestYeniListesi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void loadsOnEveryShow_data();
    void loadsOnEveryShow();
    void emptyList_data();
    void emptyList();
    void showDuringLoadStartsNoSecond();
    void windowGoesWhileLoading();
    void noConnection_data();
    void noConnection();
    void campaignPriceColumns();
    void columns();
    void captionsReadable_data();
    void captionsReadable();

private:
    std::unique_ptr<TForm1> pencere(RealServer &server, const QString &user = QStringLiteral("BAYI"));

    RealServer m_server;
};

void TestYeniListesi::initTestCase()
{
    // The look the program runs with: its style and style sheet.
    applySapphireKamri(*qApp);
    // The retry pause becomes a no-op so the failed reconnects in noConnection add no waiting.
    setRetryPause([](int) {});
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestYeniListesi::init()
{
    // Every test starts from the same lists: stocks 1-40 new, 41-60 on campaign.
    QVERIFY(
        m_server.exec(QStringLiteral("UPDATE stoklar SET yeni = CASE WHEN stokno <= 40 THEN 1 ELSE 0 END, "
                                     "kampanya = CASE WHEN stokno BETWEEN 41 AND 60 THEN 1 ELSE 0 END, "
                                     "kampfiyat = CASE WHEN stokno BETWEEN 41 AND 60 THEN listefiyat * 0.8 "
                                     "ELSE 0 END")));
}

// A failed sign-in is only warned about, so the test's own checks report what went wrong. The wait
// lets the window show before tabs are switched.
std::unique_ptr<TForm1> TestYeniListesi::pencere(RealServer &server, const QString &user)
{
    auto w = std::make_unique<TForm1>();
    QString error;
    if (!server.signIn(*w, user, &error))
        qWarning() << error;
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning() << "window not exposed";
    return w;
}

void TestYeniListesi::loadsOnEveryShow_data()
{
    QTest::addColumn<bool>("kampanyali");
    QTest::newRow("Yeni Stoklar") << false;
    QTest::newRow("Kampanyalı Stoklar") << true;
}

void TestYeniListesi::loadsOnEveryShow()
{
    QFETCH(bool, kampanyali);
    auto w = pencere(m_server);
    const SinananSekme s = sekme(*w, kampanyali);
    QSignalSpy yuklendi(w->yeniKampanyaliListeler(), s.yuklendi);
    DialogRecorder dialogs;

    // Switching to the tab starts the load, which runs in the background: right after the switch
    // the grid is still disabled and the busy label is visible.
    w->sPageControl1->setCurrentWidget(s.sayfa);
    QVERIFY(!s.grid->isEnabled());
    QVERIFY(!s.mesgul->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(yuklendi.count(), 1, 20000);
    // From init: stocks 1 to 40 are new and 41 to 60 (20 stocks) are on campaign.
    QCOMPARE(s.ds->recordCount(), kampanyali ? 20 : 40);
    QCOMPARE(baslik(*w, s.sayfa), QString::number(s.ds->recordCount()) + s.baslik);
    QVERIFY(s.grid->isEnabled());
    QVERIFY(s.mesgul->isHidden());
    QCOMPARE(s.grid->dataSet(), s.ds);
    QCOMPARE(s.grid->recordCount(), s.ds->recordCount());
    QVERIFY(!s.grid->isUpdating());
    // The tester checks the row model's consistency on every change for the rest of this test.
    QAbstractItemModelTester tester(s.grid->rowModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Shown again after the list changed: loaded again, the caption follows.
    QVERIFY(m_server.exec(
        QStringLiteral("UPDATE stoklar SET %1 = 1 WHERE stokno BETWEEN 41 AND 45")
            .arg(kampanyali ? QStringLiteral("kampanya = 0, kampfiyat = 0, yeni") : QStringLiteral("yeni"))));
    // Leaving the tab and coming back starts the reload. New: stocks 41 to 45 join 1 to 40, giving
    // 45. Campaign: they leave the 20, giving 15.
    w->sPageControl1->setCurrentWidget(w->sstoklistesi);
    w->sPageControl1->setCurrentWidget(s.sayfa);
    QTRY_COMPARE_WITH_TIMEOUT(yuklendi.count(), 2, 20000);
    QCOMPARE(s.ds->recordCount(), kampanyali ? 15 : 45);
    QCOMPARE(baslik(*w, s.sayfa), QString::number(s.ds->recordCount()) + s.baslik);
    QCOMPARE(dialogs.count(), 0);
}

void TestYeniListesi::emptyList_data()
{
    loadsOnEveryShow_data();
}

void TestYeniListesi::emptyList()
{
    QFETCH(bool, kampanyali);
    // Nothing is new or on campaign. init restores the flags for the next test.
    QVERIFY(m_server.exec(QStringLiteral("UPDATE stoklar SET yeni = 0, kampanya = 0")));
    auto w = pencere(m_server);
    const SinananSekme s = sekme(*w, kampanyali);
    QSignalSpy yuklendi(w->yeniKampanyaliListeler(), s.yuklendi);
    DialogRecorder dialogs;
    w->sPageControl1->setCurrentWidget(s.sayfa);
    QTRY_COMPARE_WITH_TIMEOUT(yuklendi.count(), 1, 20000);
    // An empty result still updates the caption, to "0" plus the suffix, with no dialog.
    QCOMPARE(baslik(*w, s.sayfa), QStringLiteral("0") + s.baslik);
    QCOMPARE(s.grid->rowCount(), 0);
    QCOMPARE(dialogs.count(), 0);
}

void TestYeniListesi::showDuringLoadStartsNoSecond()
{
    RealServer slow;
    QString error;
    // Each call is delayed by 700 ms, so the load is still running when the tab is left and shown
    // again.
    QVERIFY2(slow.start(&error, 300, {QStringLiteral("--call-delay-ms"), QStringLiteral("700")}),
             qPrintable(error));
    auto w = pencere(slow);
    const SinananSekme s = sekme(*w, false);
    QSignalSpy yuklendi(w->yeniKampanyaliListeler(), s.yuklendi);
    w->sPageControl1->setCurrentWidget(s.sayfa);
    // The load is still running immediately after the first switch.
    QVERIFY(w->yeniKampanyaliListeler()->yenilerYukleniyor());
    w->sPageControl1->setCurrentWidget(w->sstoklistesi);
    w->sPageControl1->setCurrentWidget(s.sayfa);
    QTRY_COMPARE_WITH_TIMEOUT(yuklendi.count(), 1, 20000);
    QTest::qWait(1500); // a second load would have ended by now
    QCOMPARE(yuklendi.count(), 1);
    QVERIFY(!w->yeniKampanyaliListeler()->yenilerYukleniyor());
    QVERIFY(s.grid->isEnabled());
    QVERIFY(s.ds->recordCount() > 0);
}

// The window (and the datasets the workers fill) may go while both lists
// are still loading; the workers must not write into freed datasets (the
// sanitizer build catches that).
void TestYeniListesi::windowGoesWhileLoading()
{
    RealServer slow;
    QString error;
    QVERIFY2(slow.start(&error, 300, {QStringLiteral("--call-delay-ms"), QStringLiteral("400")}),
             qPrintable(error));
    auto w = pencere(slow);
    // Both loads are started. The 400 ms call delay keeps them in flight when reset destroys the
    // window.
    w->sPageControl1->setCurrentWidget(w->syeniler);
    w->sPageControl1->setCurrentWidget(w->skampanyali);
    QVERIFY(w->yeniKampanyaliListeler()->yenilerYukleniyor());
    w.reset();
    QTest::qWait(800); // the calls have answered by now
}

void TestYeniListesi::noConnection_data()
{
    loadsOnEveryShow_data();
}

void TestYeniListesi::noConnection()
{
    QFETCH(bool, kampanyali);
    auto w = pencere(m_server);
    const SinananSekme s = sekme(*w, kampanyali);
    QSignalSpy yuklendi(w->yeniKampanyaliListeler(), s.yuklendi);
    w->sPageControl1->setCurrentWidget(s.sayfa);
    QTRY_COMPARE_WITH_TIMEOUT(yuklendi.count(), 1, 20000);
    const int once = s.ds->recordCount();
    const QString onceBaslik = baslik(*w, s.sayfa);

    DialogRecorder dialogs;
    // Nothing listens on this port, so the reload fails. The retry pause was made a no-op in
    // initTestCase.
    w->bagc()->setPort(FakeServer::unusedPort());
    w->sPageControl1->setCurrentWidget(w->sstoklistesi);
    w->sPageControl1->setCurrentWidget(s.sayfa);
    QTRY_COMPARE_WITH_TIMEOUT(yuklendi.count(), 2, 20000);
    // The load-ended signal still fires on failure, with argument true.
    QCOMPARE(yuklendi.last().first().toBool(), true);
    // Exactly one dialog is shown, with the kBaglantiKurulamiyor text.
    QCOMPARE(dialogs.texts(), QStringList{kBaglantiKurulamiyor});
    QCOMPARE(dialogs.shown().first().request.kind, 1);
    // The previous list stays, usable, under the previous caption.
    QCOMPARE(baslik(*w, s.sayfa), onceBaslik);
    QCOMPARE(s.grid->dataSet(), s.ds);
    QCOMPARE(s.grid->recordCount(), once);
    QVERIFY(s.grid->isEnabled());
    QVERIFY(s.mesgul->isHidden());
}

void TestYeniListesi::campaignPriceColumns()
{
    // All campaign flags are cleared, then only stock 50 is put on campaign, so the list has
    // exactly one row with known prices.
    QVERIFY(m_server.exec(QStringLiteral("UPDATE stoklar SET kampanya = 0, kampfiyat = 0")));
    QVERIFY(m_server.exec(QStringLiteral(
        "UPDATE stoklar SET kampanya = 1, listefiyat = 150, kampfiyat = 99.9 WHERE stokno = 50")));
    auto w = pencere(m_server);
    const SinananSekme s = sekme(*w, true);
    QSignalSpy yuklendi(w->yeniKampanyaliListeler(), s.yuklendi);
    w->sPageControl1->setCurrentWidget(s.sayfa);
    QTRY_COMPARE_WITH_TIMEOUT(yuklendi.count(), 1, 20000);
    QCOMPARE(s.grid->recordCount(), 1);
    // Returns the caption and the raw value of row 0 for the column bound to the field.
    const auto hucre = [&](QStringView field) {
        const int c = s.grid->columnOfField(field);
        return std::pair{s.grid->columns().at(c).caption,
                         s.grid->rowModel()->index(0, c).data(GridRole::Value).toDouble()};
    };
    // ESKIFIYAT carries the list price and FIYAT the campaign price.
    QCOMPARE(hucre(u"ESKIFIYAT"), std::pair(QStringLiteral("Liste Fiyatı"), 150.0));
    QCOMPARE(hucre(u"FIYAT"), std::pair(QStringLiteral("Kampanyalı Fiyatı"), 99.9));
    QVERIFY(s.grid->isColumnVisible(s.grid->columnOfField(u"ESKIFIYAT")));
    QVERIFY(s.grid->isColumnVisible(s.grid->columnOfField(u"FIYAT")));
    // The displayed text uses the current locale with two decimals: 99.9 shows as "99.90" where
    // the decimal mark is a dot.
    QCOMPARE(s.grid->rowModel()->index(0, s.grid->columnOfField(u"FIYAT")).data().toString(),
             QLocale().toString(99.9, 'f', 2));
}

void TestYeniListesi::columns()
{
    // This test needs no server, because the window is built without signing in.
    TForm1 w;
    const SinananSekme yeni = sekme(w, false), kamp = sekme(w, true);
    QCOMPARE(yeni.grid->objectName(), QStringLiteral("cxGrid6"));
    QCOMPARE(yeni.grid->view()->objectName(), QStringLiteral("cxGridDBTableView5"));
    QCOMPARE(kamp.grid->objectName(), QStringLiteral("cxkampanyali"));
    QCOMPARE(kamp.grid->view()->objectName(), QStringLiteral("cxGridDBTableViewkampanyali"));

    // Lists the header texts of the visible columns in display order.
    const auto gorunenler = [](const DataGrid *g) {
        QStringList l;
        for (int c : g->visibleColumns())
            l << g->columns().at(c).headerText();
        return l;
    };
    QCOMPARE(gorunenler(yeni.grid), (QStringList{"Barkod", "Açıklama", "Finish Kod", "Birim", "Marka",
                                                 "Model", "Kampanyalı", "Liste Fiyatı", "Kampanyalı Fiyatı",
                                                 "Indirim Oran", "Net Fiyatı", "KDV Dahil Fiyat"}));
    // The campaign list also shows Resim, Yeni and Durum, and spells its discount header "İndirim
    // Oran".
    QCOMPARE(gorunenler(kamp.grid),
             (QStringList{"Barkod", "Açıklama", "Resim", "Finish Kod", "Birim", "Marka", "Model",
                          "Liste Fiyatı", "Kampanyalı Fiyatı", "Yeni", "Kampanyalı", "İndirim Oran",
                          "Net Fiyatı", "KDV Dahil Fiyat", "Durum"}));
    // The new list shows no icon for a stock off campaign.
    const GridColumn &k = yeni.grid->columns().at(yeni.grid->columnOfField(u"K"));
    // Index 0 has a null icon and index 1 has a real one.
    QCOMPARE(k.icons.size(), 2);
    QVERIFY(k.icons.at(0).isNull());
    QVERIFY(!k.icons.at(1).isNull());
    QVERIFY(!yeni.grid->isColumnOffered(yeni.grid->columnOfField(u"INDIRIM")));
    QCOMPARE(yeni.grid->look().evenRow, QColor(254, 246, 254));
    QCOMPARE(kamp.grid->look().evenRow, QColor(244, 249, 255));
    QCOMPARE(kamp.grid->look().font.pixelSize(), 11);
    QCOMPARE(kamp.grid->look().rowHeight, 40);

    // A dealer of type 4 has no campaign columns in the new list.
    w.HesabaUyarla(4);
    // Type 4 hides the campaign price and K columns only in the new list, while K stays visible in
    // the campaign list.
    QVERIFY(!yeni.grid->isColumnVisible(yeni.grid->columnOfField(u"KAMPFIYAT")));
    QVERIFY(!yeni.grid->isColumnVisible(yeni.grid->columnOfField(u"K")));
    QVERIFY(kamp.grid->isColumnVisible(kamp.grid->columnOfField(u"K")));
}

void TestYeniListesi::captionsReadable_data()
{
    QTest::addColumn<bool>("kampanyali");
    QTest::addColumn<int>("tip");
    QTest::addColumn<int>("ekran");
    QTest::addColumn<int>("genislik");
    // 2 lists × 2 dealer types × 4 size pairs give 16 rows.
    for (const bool kampanyali : {false, true}) {
        for (const int tip : {0, 1}) {
            // Each pair is a screen width and a grid width. The screen width goes to
            // SutunGenislikAyarla separately from the grid's actual width.
            for (const auto &[ekran, genislik] : {std::pair{1024, 1000}, std::pair{1600, 1000},
                                                  std::pair{1600, 1350}, std::pair{1920, 1900}}) {
                QTest::addRow("%s, type %d, %d px screen, %d px grid", kampanyali ? "campaign" : "new", tip,
                              ekran, genislik)
                    << kampanyali << tip << ekran << genislik;
            }
        }
    }
}

// Whether shared by weight (wide screen) or fitted to the content, every
// column caption of the two lists can be read whole.
void TestYeniListesi::captionsReadable()
{
    QFETCH(bool, kampanyali);
    QFETCH(int, tip);
    QFETCH(int, ekran);
    QFETCH(int, genislik);
    TForm1 w;
    w.HesabaUyarla(tip);
    DataGrid *grid = sekme(w, kampanyali).grid;
    grid->setEnabled(false); // the grid's own resizes stay out of the way
    grid->resize(genislik, 400);
    SutunGenislikAyarla(*grid, ekran);
    // cutCaptions lists the captions that do not fit, so an empty join means every caption is
    // whole.
    QCOMPARE(cutCaptions(*grid).join(u", "), QString());
}

QTEST_MAIN(TestYeniListesi)
#include "tst_yenilistesi.moc"
