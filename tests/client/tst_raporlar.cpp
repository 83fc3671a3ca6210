// The reports window against a real server: its menu item by account
// type, "Göster" loading the active tab only, grouping and the dates sent.
#include "support/dialogrecorder.h"
#include "support/modalpencere.h"
#include "support/realserver.h"

#include <account/raporlar.h>
#include <app/unit1.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/grid/gridtableview.h>
#include <platform/style/style.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDateEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

// The cases share one server and one representative session, both set up in initTestCase. Orders
// that bugunSiparis adds stay in the database for later cases, so order counts are checked as
// lower bounds or against a count taken earlier in the same case.
class TestRaporlar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void menuOgesi_data();
    void menuOgesi();
    void pencereninYapisi();
    void sadeceEtkinSekmeYuklenir();
    void tarihlerOldugugibiGider();
    void baglantiYok();

private:
    // Returns a new window that is not yet shown, built over a clone of the shared connection and
    // the signed-in record. Cases call show() only when they need the window exposed.
    std::unique_ptr<Traporform> pencere();
    // An order of BAYI today with one line; its idno.
    qint64 bugunSiparis(double miktar);

    // One server process serves every case, started once in initTestCase.
    RealServer m_server;
    // The TEMSILCI sign-in in initTestCase fills this and m_bilgi; after that the cases only read
    // them, through pencere().
    DSConnection m_bagc;
    TSonucBilgisi m_bilgi;
};

void TestRaporlar::initTestCase()
{
    applySapphireKamri(*qApp);
    // Sets the Turkish locale as the default for every locale-dependent formatting in the cases.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Replaces the pause between retries with one that returns at once, so calls that cannot
    // connect, as in baglantiYok, do not hold the run up.
    setRetryPause([](int) {});
    QString error;
    // If the server cannot start, initTestCase fails and QtTest runs none of the cases.
    QVERIFY2(m_server.start(&error, 40), qPrintable(error));
    QVERIFY2(m_server.signIn(m_bagc, m_bilgi, QStringLiteral("TEMSILCI"), &error), qPrintable(error));
}

std::unique_ptr<Traporform> TestRaporlar::pencere()
{
    return std::make_unique<Traporform>(nullptr, m_bagc.clone(), m_bilgi);
}

// Writes straight into the server's database rather than going through the client: an order
// header, then one line for it.
qint64 TestRaporlar::bugunSiparis(double miktar)
{
    const QVariant bayi =
        m_server.scalar(QStringLiteral("SELECT carino FROM kullanicilar WHERE adi = 'BAYI'"));
    // The ISO date of today puts the order inside the window's default range, which starts and
    // ends today.
    const QString bugun = QDate::currentDate().toString(Qt::ISODate);
    m_server.exec(QStringLiteral("INSERT INTO siparisler (carino, tarih) VALUES (?, ?)"), {bayi, bugun});
    // Takes the order just inserted to be the one with the highest idno.
    const qint64 idno = m_server.scalar(QStringLiteral("SELECT MAX(idno) FROM siparisler")).toLongLong();
    // The line reuses the order's carino, the lowest stokno and a fixed price of 10 and tax of 20,
    // so only miktar varies between calls.
    m_server.exec(
        QStringLiteral("INSERT INTO siparis_satirlari (idno, carino, stokno, barkod, miktar, birimfiyat, "
                       "kdv) VALUES (?, ?, (SELECT MIN(stokno) FROM stoklar), 'B', ?, 10, 20)"),
        {idno, bayi, miktar});
    return idno;
}

// Two dealer accounts expect the item hidden and two representative accounts expect it shown.
void TestRaporlar::menuOgesi_data()
{
    QTest::addColumn<QString>("kullanici");
    QTest::addColumn<bool>("gorunur");
    QTest::newRow("dealer") << "BAYI" << false;
    QTest::newRow("dealer 3") << "BAYI3" << false;
    QTest::newRow("representative 1") << "TEMSILCI" << true;
    QTest::newRow("representative 2") << "TEMSILCI2" << true;
}

// Signs a full main form in as the row's user and checks the item's visibility. For a
// representative it also opens the window through the item and closes it from within.
void TestRaporlar::menuOgesi()
{
    QFETCH(QString, kullanici);
    QFETCH(bool, gorunur);
    TForm1 w;
    QString error;
    QVERIFY2(m_server.signIn(w, kullanici, &error), qPrintable(error));
    QCOMPARE(w.R1->isVisible(), gorunur);
    // A hidden item leaves nothing more to check.
    if (!gorunur)
        return;
    QVERIFY(w.R1->isEnabled());
    bool acildi = false;
    // The callback is set up before trigger() below, because the window opens from inside that
    // call. reject() closes the window so that trigger() can return.
    modaldaCalistir<Traporform>([&](Traporform *r) {
        acildi = true;
        QVERIFY(r->windowState() & Qt::WindowMaximized);
        // Nothing is loaded before "Göster".
        QVERIFY(!r->siparis->isActive());
        QVERIFY(!r->stok->isActive());
        r->reject();
    });
    w.R1->trigger();
    // acildi shows the callback actually ran, that is, the item did open the window.
    QVERIFY(acildi);
}

// Checks a fresh window that is not yet shown: its texts, the orders tab in front, both dates
// today, the order grid's visible columns in their order and that the grid cannot be edited.
void TestRaporlar::pencereninYapisi()
{
    auto r = pencere();
    QCOMPARE(r->windowTitle(), QStringLiteral("Raporlar"));
    QCOMPARE(r->Button1->text(), QStringLiteral("Göster"));
    QCOMPARE(r->PageControl1->tabText(0), QStringLiteral("Alınan Siparişler"));
    QCOMPARE(r->PageControl1->tabText(1), QStringLiteral("Satılan Stoklar"));
    QCOMPARE(r->PageControl1->currentWidget(), r->tabsiparis);
    QCOMPARE(r->tarih1->date(), QDate::currentDate());
    QCOMPARE(r->tarih2->date(), QDate::currentDate());
    QStringList gorunen;
    // Turns each visible column index into its header text, so the comparison checks both which
    // columns show and their order.
    for (int c : r->cxGrid1->visibleColumns())
        gorunen << r->cxGrid1->columns().at(c).headerText();
    QCOMPARE(gorunen, (QStringList{"TARIH", "VERGI", "NETTUTAR", "TUTAR", "KARGO", "TESLIM", "VEREN",
                                   "CARIKOD", "CARIADI", "DURUM", "KARGOADI"}));
    QVERIFY(r->cxGrid1->look().indicator);
    // For the stock grid only the number of visible columns is checked.
    QCOMPARE(r->cxGrid2->visibleColumns().size(), 8);
    QCOMPARE(r->cxGrid1->view()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestRaporlar::sadeceEtkinSekmeYuklenir()
{
    // Two orders dated today guarantee at least two rows in the default one-day range; earlier
    // cases may have added more, hence >=.
    bugunSiparis(3);
    bugunSiparis(2);
    DialogRecorder dialogs;
    auto r = pencere();
    r->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.get()));
    // Göster is pressed with the orders tab in front.
    r->Button1->click();
    const int siparisler = r->siparis->recordCount();
    QVERIFY(siparisler >= 2);
    // The stock dataset stays closed because its tab was never in front.
    QVERIFY(!r->stok->isActive());
    // Grouped by representative and collapsed: group rows with their footers.
    DataGrid *g = r->cxGrid1;
    QVERIFY(g->groupCount() >= 1);
    // SATICIADI, the field the rows are grouped by, is not shown as a column.
    QVERIFY(!g->isColumnVisible(g->columnOfField(u"SATICIADI")));
    // Every row of the model is a group or footer row, none a data row.
    for (int i = 0; i < g->rowModel()->rowCount(); ++i)
        QVERIFY(g->rowModel()->rowKind(i) != GridRowKind::Data);
    // The TARIH footer holds the number of records; for example, 2 orders give "2".
    QCOMPARE(g->footerText(g->columnOfField(u"TARIH")), QString::number(siparisler));
    // The tester checks the row model's consistency now and on every change for as long as it
    // lives, which covers the reload below.
    QAbstractItemModelTester tester(g->rowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A third order is added after the first load; the orders tab must not pick it up, since only
    // the stock tab is reloaded.
    bugunSiparis(1);
    r->PageControl1->setCurrentWidget(r->tabstok);
    r->Button1->click();
    QVERIFY(r->stok->recordCount() >= 1);
    // Loading leaves the stock cursor on the first record.
    QCOMPARE(r->stok->recNo(), 0);
    QCOMPARE(r->siparis->recordCount(), siparisler); // the other tab keeps what it showed
    QCOMPARE(r->cxGrid2->footerText(r->cxGrid2->columnOfField(u"MIKTAR")).isEmpty(), false);
    QAbstractItemModelTester stokTester(r->cxGrid2->rowModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Neither load brought up a message box.
    QCOMPARE(dialogs.count(), 0);
}

void TestRaporlar::tarihlerOldugugibiGider()
{
    // An order today means a range that had been quietly swapped would find it.
    bugunSiparis(1);
    DialogRecorder dialogs;
    auto r = pencere();
    // A first day after the last is not put in order: nothing lies between.
    r->tarih1->setDate(QDate::currentDate().addDays(1));
    r->tarih2->setDate(QDate::currentDate().addDays(-1));
    r->Button1->click();
    // The first date keeps the value it was given and is not swapped with the second.
    QCOMPARE(r->tarih1->date(), QDate::currentDate().addDays(1));
    QVERIFY(r->siparis->isActive());
    // The query still ran, so the dataset is open, and it found no rows.
    QCOMPARE(r->siparis->recordCount(), 0);
    QCOMPARE(dialogs.count(), 0);
}

void TestRaporlar::baglantiYok()
{
    DialogRecorder dialogs;
    auto r = pencere();
    // A first load over a working connection gives the count that must hold later.
    r->Button1->click();
    const int once = r->siparis->recordCount();
    // Points the window's own connection at port 1, so the report call below cannot reach the
    // server.
    r->bag->setPort(1);
    // A new order, so an unchanged count shows that the old rows were kept rather than reloaded.
    bugunSiparis(1);
    // The report method returns false when it fails.
    QVERIFY(!r->AlinanSiparislerRaporu());
    QCOMPARE(r->siparis->recordCount(), once);
    QCOMPARE(dialogs.count(), 0); // the window says nothing
}

QTEST_MAIN(TestRaporlar)
#include "tst_raporlar.moc"
