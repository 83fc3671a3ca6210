// The order balances window against a real server: its three openings with
// the account types' columns, the focused line's footer, the totals and the
// three changes with their dialogs.
#include "support/dialogrecorder.h"
#include "support/modalpencere.h"
#include "support/realserver.h"

#include <account/bakiyedegistir.h>
#include <account/bakiyefiyatdegistir.h>
#include <account/bakiyesekmesi.h>
#include <account/bakiyesiparisler.h>
#include <account/oncekisiparisler.h>
#include <account/siparisayrintidip.h>
#include <app/unit1.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/dialogs/mesajver.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/style/style.h>
#include <platform/widgets/parakutusu.h>
#include <server/baglanti.h>
#include <server/oturum.h>
#include <transfer/baglantiu.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

// Registers the opening kind with the meta-type system so data rows can carry it through
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(kolvar::BakiyeAcilisi)

class TestBakiyeSiparisler : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs initTestCase once before every case and init before each one, and each slot with
    // a _data partner runs once for every row that partner adds.
    void initTestCase();
    void init();

    void hesapTuruneGore_data();
    void hesapTuruneGore();
    void sekmeyeGomulu();
    void siparisBakiyeleriniz();
    void toplamlarVeDip();
    void dipSonOdaktakiSatir();
    void bakiyeyiSil_data();
    void bakiyeyiSil();
    void bakiyeDegistir_data();
    void bakiyeDegistir();
    void enterIleDegistir();
    void fiyatDegistir_data();
    void fiyatDegistir();
    void netFiyat_data();
    void netFiyat();
    void sutunGenislikleri_data();
    void sutunGenislikleri();

private:
    // Signs `kullanici` in on `m_bagc`; a representative works for BAYI.
    void girisYap(const QString &kullanici);
    // An order of the account worked for with lines of (quantity, delivered, price); the
    // lines' sirano.
    QList<qint64> siparisEkle(const QList<std::array<double, 3>> &satirlar, int durum = 0,
                              const QString &kolvarMesaj = QStringLiteral("alan"));
    // Builds the window for the signed-in account, sets its columns for the given opening and
    // account type, then loads the balances from the server; the caller owns it.
    std::unique_ptr<Tbakiyesiparisler> pencere(BakiyeAcilisi acilis = BakiyeAcilisi::Modal);
    // Remaining balance of a line read straight from the server, not from the window's data, so it
    // shows what the server really stored: ordered 5 and delivered 2 gives 3.
    double miktar(qint64 sirano);
    // Focuses the line `sirano` of the window.
    void odakla(Tbakiyesiparisler &w, qint64 sirano);

    // Shared by all cases; started once in initTestCase.
    RealServer m_server;
    // Reused by every case and signed in again in init, so a case that signs in as another user
    // does not leak into the next.
    DSConnection m_bagc;
    // Session record filled by signIn; girisYap may overwrite its CARINO, and siparisEkle and
    // pencere read it.
    TSonucBilgisi m_bilgi;
    // BAYI's customer number, read once, so init can clear that customer's orders before each
    // case.
    int m_bayi = 0;
};

void TestBakiyeSiparisler::initTestCase()
{
    // The style and the Turkish locale are set before any window is built, so amounts format with
    // a comma decimal such as "105,00", as the expected strings do.
    applySapphireKamri(*qApp);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // The retry pause gets a function that does nothing, so retries do not slow the run.
    setRetryPause([](int) {});
    QString error;
    // Without a running server no case can run, so a failed start stops the whole run with the
    // server's error text.
    QVERIFY2(m_server.start(&error, 40), qPrintable(error));
    m_bayi = m_server.scalar(QStringLiteral("SELECT carino FROM kullanicilar WHERE adi = 'BAYI'")).toInt();
}

void TestBakiyeSiparisler::init()
{
    // Each case starts from BAYI's own orders only.
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM siparisler WHERE carino = ?"), {m_bayi}));
    // BAYI is signed in again each time because some cases sign in as another user and may change
    // m_bilgi's customer number.
    girisYap(QStringLiteral("BAYI"));
}

void TestBakiyeSiparisler::girisYap(const QString &kullanici)
{
    QString error;
    // Fills both m_bagc and m_bilgi; a failed sign-in stops the case with the server's error text.
    QVERIFY2(m_server.signIn(m_bagc, m_bilgi, kullanici, &error), qPrintable(error));
    // A zero customer number means the account has no customer of its own, so one is chosen below
    // and its orders are cleared as init clears BAYI's.
    if (m_bilgi.CARINO() == 0) {
        // A representative works for its first customer, without orders.
        m_bilgi.setCARINO(
            m_server
                .scalar(QStringLiteral("SELECT MIN(c.carino) FROM cariler c JOIN kullanicilar k "
                                       "ON k.satici_no = c.satici_no WHERE k.adi = ?"),
                        {kullanici})
                .toInt());
        QVERIFY(m_server.exec(QStringLiteral("DELETE FROM siparisler WHERE carino = ?"), {m_bilgi.CARINO()}));
    }
}

QList<qint64> TestBakiyeSiparisler::siparisEkle(const QList<std::array<double, 3>> &satirlar, int durum,
                                                const QString &kolvarMesaj)
{
    // Holds the sirano of each inserted line, in the order of `satirlar`.
    QList<qint64> siranolar;
    QString error;
    // The header gets a fixed date and "bizim" as the customer's note. A failed insert only warns,
    // so it shows up later as a wrong count or amount.
    if (!m_server.exec(QStringLiteral("INSERT INTO siparisler (carino, tarih, durum, aciklama, kolvar_mesaj) "
                                      "VALUES (?, '2026-11-20', ?, 'bizim', ?)"),
                       {m_bilgi.CARINO(), durum, kolvarMesaj}, &error))
        qWarning() << error;
    // The newest idno is taken as this order's, so its lines attach to the header just inserted.
    const qint64 idno = m_server.scalar(QStringLiteral("SELECT MAX(idno) FROM siparisler")).toLongLong();
    int i = 0;
    for (const auto &s : satirlar) {
        // Line i gets the i-th stock in stokno order, so the lines of one order use different
        // stocks. Each line has VAT 20 and barcode "B"; s[0], s[1] and s[2] are quantity,
        // delivered and unit price.
        const QVariant stokno = m_server.scalar(
            QStringLiteral("SELECT stokno FROM stoklar ORDER BY stokno LIMIT 1 OFFSET ?"), {i++});
        if (!m_server.exec(
                QStringLiteral("INSERT INTO siparis_satirlari (idno, carino, stokno, barkod, miktar, "
                               "teslimedilen, birimfiyat, kdv) VALUES (?, ?, ?, 'B', ?, ?, ?, 20)"),
                {idno, m_bilgi.CARINO(), stokno, s[0], s[1], s[2]}, &error))
            qWarning() << error;
        // The newest sirano after each insert is that line's, so the result pairs one to one with
        // `satirlar`.
        siranolar
            << m_server.scalar(QStringLiteral("SELECT MAX(sirano) FROM siparis_satirlari")).toLongLong();
    }
    return siranolar;
}

std::unique_ptr<Tbakiyesiparisler> TestBakiyeSiparisler::pencere(BakiyeAcilisi acilis)
{
    // No parent widget; the unique_ptr returned by pencere alone decides its lifetime.
    auto w = std::make_unique<Tbakiyesiparisler>(nullptr, &m_bagc, m_bilgi, m_bilgi.MusteriTipi());
    BakiyeKolonlariUyarla(*w, acilis, m_bilgi.MusteriTipi());
    // Loads after the columns are set for the opening and account type.
    w->BakiyeAlalim();
    return w;
}

double TestBakiyeSiparisler::miktar(qint64 sirano)
{
    return m_server
        .scalar(QStringLiteral("SELECT miktar - teslimedilen FROM siparis_satirlari WHERE sirano = ?"),
                {sirano})
        .toDouble();
}

void TestBakiyeSiparisler::odakla(Tbakiyesiparisler &w, qint64 sirano)
{
    // Finds the line by its STOKHAR_NO in the dataset, then focuses the grid record at the
    // dataset's current recNo. This assumes a dataset row and a grid record share one index.
    QVERIFY(w.bakiyesepet->locate(u"STOKHAR_NO", sirano));
    QVERIFY(w.cxGrid2->setFocusedRecord(w.bakiyesepet->recNo()));
}

void TestBakiyeSiparisler::hesapTuruneGore_data()
{
    QTest::addColumn<QString>("kullanici");
    QTest::addColumn<BakiyeAcilisi>("acilis");
    QTest::addColumn<QStringList>("gorunen"); // of ILKFIYAT, ELDEKI, ALINANSIPARIS, VERILENSIPARIS, DURUM
    QTest::addColumn<bool>("fiyat");
    // Short names for the three openings: tab, modal dialog, and the customer window a
    // representative opens.
    const auto s = BakiyeAcilisi::Sekme, m = BakiyeAcilisi::Modal, t = BakiyeAcilisi::Temsilci;
    // Each row names, in the fixed order of the loop below, the columns that must be visible, and
    // whether the price-change item F1 is shown.
    QTest::newRow("tab, dealer") << "BAYI" << s << QStringList{"DURUM"} << false;
    QTest::newRow("tab, dealer 3") << "BAYI3" << s << QStringList{} << false;
    QTest::newRow("tab, representative 1")
        << "TEMSILCI" << s << QStringList{"ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS", "DURUM"} << false;
    QTest::newRow("tab, representative 2")
        << "TEMSILCI2" << s << QStringList{"ILKFIYAT", "ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS", "DURUM"}
        << true;
    // In the modal opening representative 1 loses both order columns that the tab shows.
    QTest::newRow("modal, dealer") << "BAYI" << m << QStringList{"DURUM"} << false;
    QTest::newRow("modal, dealer 3") << "BAYI3" << m << QStringList{} << false;
    QTest::newRow("modal, representative 1") << "TEMSILCI" << m << QStringList{"ELDEKI", "DURUM"} << false;
    QTest::newRow("modal, representative 2")
        << "TEMSILCI2" << m << QStringList{"ILKFIYAT", "ELDEKI", "DURUM"} << true;
    QTest::newRow("customer window, representative 1")
        << "TEMSILCI" << t << QStringList{"ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS", "DURUM"} << false;
    QTest::newRow("customer window, representative 2")
        << "TEMSILCI2" << t << QStringList{"ILKFIYAT", "ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS", "DURUM"}
        << true;
    QTest::newRow("customer window, type 3 keeps the status")
        << "BAYI3" << t << QStringList{"ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS", "DURUM"} << false;
}

void TestBakiyeSiparisler::hesapTuruneGore()
{
    QFETCH(QString, kullanici);
    QFETCH(BakiyeAcilisi, acilis);
    QFETCH(QStringList, gorunen);
    QFETCH(bool, fiyat);
    girisYap(kullanici);
    // Built but never loaded or shown: only the column setup is checked.
    Tbakiyesiparisler w(nullptr, &m_bagc, m_bilgi, m_bilgi.MusteriTipi());
    BakiyeKolonlariUyarla(w, acilis, m_bilgi.MusteriTipi());
    QStringList goster;
    // The five fields are visited in a fixed order, so `goster` can be compared as a list and not
    // as a set.
    for (const char *alan : {"ILKFIYAT", "ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS", "DURUM"}) {
        const int c = w.cxGrid2->columnOfField(QString::fromLatin1(alan));
        QVERIFY(c >= 0);
        // A column is offered for choosing exactly when it is visible, so a hidden column cannot
        // be brought back.
        QCOMPARE(w.cxGrid2->isColumnOffered(c), w.cxGrid2->isColumnVisible(c));
        if (w.cxGrid2->isColumnVisible(c))
            goster << QString::fromLatin1(alan);
    }
    QCOMPARE(goster, gorunen);
    // F1 is the price-change item; only representative 2 gets it.
    QCOMPARE(w.F1->isVisible(), fiyat);
}

void TestBakiyeSiparisler::sekmeyeGomulu()
{
    // Two lines of one order, each with a balance of 3.
    const QList<qint64> satir = siparisEkle({{{5, 2, 10}}, {{3, 0, 20}}});
    TForm1 w;
    QString error;
    QVERIFY2(m_server.signIn(w, QStringLiteral("BAYI"), &error), qPrintable(error));
    DialogRecorder dialogs;
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    BakiyelerSekmesi *sekme = w.bakiyelerSekmesi();
    // The tab holds no balances window until the tab is shown.
    QVERIFY(!sekme->benimbakiyesiparisler());
    w.sPageControl1->setCurrentWidget(w.sTabbakiyeler);
    QPointer<Tbakiyesiparisler> ilk = sekme->benimbakiyesiparisler();
    QVERIFY(ilk);
    // Embedded in the tab page and not a window of its own.
    QCOMPARE(ilk->parentWidget(), w.sTabbakiyeler);
    QVERIFY(!ilk->isWindow());
    QVERIFY(ilk->isVisible());
    // The close button stays hidden when embedded; the modal opening below shows it.
    QVERIFY(!ilk->dip->Button1->isVisible());
    QCOMPARE(ilk->bakiyesepet->recordCount(), 2);
    // Retried because the tab page's layout settles after the show.
    QTRY_COMPARE(ilk->geometry(), w.sTabbakiyeler->rect());
    // Escape in the tab leaves the balances where they are.
    ilk->cxGrid2->setFocus();
    QTest::keyClick(ilk->cxGrid2, Qt::Key_Escape);
    QVERIFY(ilk->isVisible());
    // From here on, each change of the grid's row model is checked against the item-model rules.
    QAbstractItemModelTester tester(ilk->cxGrid2->rowModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Leaving the tab frees the window; the next showing loads a new one.
    w.sPageControl1->setCurrentIndex(0);
    // The tab forgets its window at once; the window itself is destroyed later, hence the retried
    // check on the QPointer.
    QVERIFY(!sekme->benimbakiyesiparisler());
    QTRY_VERIFY(!ilk);
    // The first line is now fully delivered, so a reload lists one line and a window kept from
    // before would still list two.
    QVERIFY(m_server.exec(
        QStringLiteral("UPDATE siparis_satirlari SET teslimedilen = miktar WHERE sirano = ?"), {satir[0]}));
    w.sPageControl1->setCurrentWidget(w.sTabbakiyeler);
    QVERIFY(sekme->benimbakiyesiparisler());
    QCOMPARE(sekme->benimbakiyesiparisler()->bakiyesepet->recordCount(), 1);
    // Neither showing nor leaving the tab may raise a message box.
    QCOMPARE(dialogs.count(), 0);
}

void TestBakiyeSiparisler::siparisBakiyeleriniz()
{
    siparisEkle({{{5, 2, 10}}});
    TForm1 w;
    QString error;
    QVERIFY2(m_server.signIn(w, QStringLiteral("BAYI"), &error), qPrintable(error));
    DialogRecorder dialogs;
    int satirlar = -1, carino = -1;
    // The callback is set up before the action that opens the dialog, and it closes the dialog
    // itself so the action can return.
    modaldaCalistir<Tbakiyesiparisler>([&](Tbakiyesiparisler *d) {
        satirlar = d->bakiyesepet->recordCount();
        carino = d->bilgi->CARINO();
        QCOMPARE(d->windowTitle(), QStringLiteral("Bakiye Siparişler"));
        QVERIFY(d->dip->Button1->isVisible());
        d->dip->Button1->click();
    });
    // The "order balances" item of the previous orders menu opens the modal window for BAYI's own
    // account.
    w.oncekiSiparisler()->SipariBakiyeleriniz1->trigger();
    QCOMPARE(satirlar, 1);
    QCOMPARE(carino, m_bayi);

    // A representative opens another customer's balances the same way.
    TSonucBilgisi temsilci;
    // A separate connection and session record, so m_bagc and m_bilgi stay as they are.
    DSConnection bagc;
    QVERIFY2(m_server.signIn(bagc, temsilci, QStringLiteral("TEMSILCI"), &error), qPrintable(error));
    satirlar = -1;
    bool buyuk = false;
    modaldaCalistir<Tbakiyesiparisler>([&](Tbakiyesiparisler *d) {
        satirlar = d->bakiyesepet->recordCount();
        buyuk = d->windowState() & Qt::WindowMaximized;
        d->reject();
    });
    // Opens BAYI's balances as the customer window, with BAYI's number passed as the customer.
    BakiyeSiparislerAc(nullptr, Oturum(&bagc, &temsilci), BakiyeAcilisi::Temsilci, m_bayi);
    QCOMPARE(satirlar, 1);
    QVERIFY(buyuk);
    QCOMPARE(temsilci.CARINO(), 0); // the session's record stays as it was
    QCOMPARE(dialogs.count(), 0);
}

void TestBakiyeSiparisler::toplamlarVeDip()
{
    // Two orders: 2 at 50 with status 2, and 1 at 5 with status 5. Subtotal 100 + 5 = 105, VAT 20
    // % gives 21, total 126.
    siparisEkle({{{2, 0, 50}}}, 2, QStringLiteral("birinci"));
    const QList<qint64> ikinci = siparisEkle({{{1, 0, 5}}}, 5, QStringLiteral("ikinci"));
    DialogRecorder dialogs;
    auto w = pencere();
    w->resize(1200, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const SiparisDipPaneli *d = w->dip;
    // Every listed line counts, with its own VAT rate (20 %).
    QCOMPARE((QStringList{d->aratoplaml->text(), d->nettutarl->text(), d->vergil->text(),
                          d->geneltoplaml->text()}),
             (QStringList{"105,00", "105,00", "21,00", "126,00"}));
    // The date column's footer counts the lines: 2.
    QCOMPARE(w->cxGrid2->footerText(w->cxGrid2->columnOfField(u"VERILISTARIHI")), QStringLiteral("2"));
    // The balance footer sums the balances: 2 + 1 = 3,00.
    QCOMPARE(w->cxGrid2->footerText(w->cxGrid2->columnOfField(u"KALAN")), QStringLiteral("3,00"));

    QSignalSpy yuklendi(w.get(), &Tbakiyesiparisler::dipYuklendi);
    // The footer follows the focused line and is filled only after a load, so the status is
    // awaited with a retry.
    odakla(*w, ikinci[0]);
    QTRY_COMPARE(d->_sipdurun->text(), QStringLiteral("Sevk Edildi"));
    QCOMPARE(d->_kolvar->toPlainText(), QStringLiteral("ikinci"));
    QCOMPARE(d->_sizin->toPlainText(), QStringLiteral("bizim"));
    QCOMPARE(dialogs.count(), 0);
}

void TestBakiyeSiparisler::dipSonOdaktakiSatir()
{
    // Six orders of one line each, each with its own note.
    for (int i = 0; i < 6; ++i)
        siparisEkle({{{1, 0, 5}}}, 0, QStringLiteral("sipariş %1").arg(i));
    DialogRecorder dialogs;
    auto w = pencere();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The load for the first focus must finish first, so the spy below counts only the loads
    // caused by the moves.
    QTRY_VERIFY(!w->dipYukleniyor());
    QSignalSpy yuklendi(w.get(), &Tbakiyesiparisler::dipYuklendi);
    // Six quick moves: the footer is loaded once, for the last line.
    for (int r = 0; r < 6; ++r)
        QVERIFY(w->cxGrid2->setFocusedRecord(r));
    // A load is already pending right after the moves.
    QVERIFY(w->dipYukleniyor());
    QVERIFY(yuklendi.wait(5000));
    // A short extra wait, so a second, late load would still be counted.
    QTest::qWait(300);
    QCOMPARE(yuklendi.count(), 1);
    // Row 5 is the last line focused; its order's note is read from the server to compare with the
    // footer.
    const QString son = w->bakiyesepet->value(5, w->bakiyesepet->fieldIndex(u"IDNO")).toString();
    const QString beklenen =
        m_server.scalar(QStringLiteral("SELECT kolvar_mesaj FROM siparisler WHERE idno = ?"), {son})
            .toString();
    QCOMPARE(w->dip->_kolvar->toPlainText(), beklenen);
    QCOMPARE(dialogs.count(), 0);
}

void TestBakiyeSiparisler::bakiyeyiSil_data()
{
    // cevap is the recorder's answer to every question, durum the order's status, mesajlar the
    // expected texts in order, and kalan the first line's balance afterwards.
    QTest::addColumn<int>("cevap");
    QTest::addColumn<int>("durum");
    QTest::addColumn<QStringList>("mesajlar");
    QTest::addColumn<double>("kalan");
    const QString soru = QStringLiteral("Sipariş Bakiyesini Silmek İstiyor musunuz ?");
    // Deleting sets the balance to 0; ordered 5 with 2 delivered leaves 3 when nothing is deleted.
    QTest::newRow("Evet") << int(mrYes) << 0 << QStringList{soru} << 0.0;
    QTest::newRow("Hayır sends nothing") << int(mrNo) << 0 << QStringList{soru} << 3.0;
    // A status 5 order adds a refusal message, and the balance stays at 3.
    QTest::newRow("shipped order: the server refuses")
        << int(mrYes) << 5 << QStringList{soru, QStringLiteral("Sipariş Bakiyesi Silinemedi !")} << 3.0;
}

void TestBakiyeSiparisler::bakiyeyiSil()
{
    QFETCH(int, cevap);
    QFETCH(int, durum);
    QFETCH(QStringList, mesajlar);
    QFETCH(double, kalan);
    // The second line, with a balance of 1, must stay untouched, so only the focused line is
    // deleted and not the whole order.
    const QList<qint64> satir = siparisEkle({{{5, 2, 10}}, {{1, 0, 10}}}, durum);
    auto w = pencere();
    odakla(*w, satir[0]);
    // Created before the action, so a reload is seen.
    QSignalSpy sifirlandi(w->bakiyesepet, &ClientDataSet::dataReset);
    // Every message box shown during the action gets `cevap` as its answer.
    DialogRecorder dialogs(cevap);
    w->B1->trigger();
    QCOMPARE(dialogs.texts(), mesajlar);
    // The delete question defaults to "Hayır".
    QCOMPARE(dialogs.shown().first().request.defaultButton, mbNo);
    QCOMPARE(miktar(satir[0]), kalan);
    QCOMPARE(miktar(satir[1]), 1.0);
    // Reloaded after every answer of the server, not after "Hayır".
    QCOMPARE(sifirlandi.isEmpty(), cevap != mrYes);
    // A line whose balance is 0 leaves the list, so one row remains; otherwise both rows do.
    QCOMPARE(w->bakiyesepet->recordCount(), kalan > 0 ? 2 : 1);
}

void TestBakiyeSiparisler::bakiyeDegistir_data()
{
    QTest::addColumn<QString>("kullanici");
    QTest::addColumn<int>("cevap");
    // kullanici decides the dialog's extra box, cevap answers the question, yeni is the number
    // typed and durum is the order's status.
    QTest::addColumn<bool>("onay"); // the dialog's answer
    QTest::addColumn<int>("yeni");
    QTest::addColumn<int>("durum");
    QTest::addColumn<QStringList>("mesajlar");
    QTest::addColumn<double>("kalan");
    QTest::addColumn<bool>("elimizde");
    const QString soru = QStringLiteral("Sipariş Bakiyesini Değiştirmek İstiyor musunuz ?");
    // Changing to 7 stores a balance of 7 and shows a success message.
    QTest::newRow("changed") << "BAYI" << int(mrYes) << true << 7 << 0
                             << QStringList{soru, QStringLiteral("Bakiye Değiştirildi !")} << 7.0 << false;
    // The dialog never opens when the question is declined.
    QTest::newRow("question declined")
        << "BAYI" << int(mrNo) << true << 7 << 0 << QStringList{soru} << 3.0 << false;
    // Only the representative's dialog shows the `elimizde` box.
    QTest::newRow("dialog cancelled")
        << "TEMSILCI" << int(mrYes) << false << 7 << 0 << QStringList{soru} << 3.0 << true;
    QTest::newRow("shipped order: the server refuses")
        << "TEMSILCI" << int(mrYes) << true << 7 << 5
        << QStringList{soru, QStringLiteral("Bakiye Değiştirilemedi !")} << 3.0 << true;
}

void TestBakiyeSiparisler::bakiyeDegistir()
{
    QFETCH(QString, kullanici);
    QFETCH(int, cevap);
    QFETCH(bool, onay);
    QFETCH(int, yeni);
    QFETCH(int, durum);
    QFETCH(QStringList, mesajlar);
    QFETCH(double, kalan);
    QFETCH(bool, elimizde);
    // The window and the dialog follow this user's account type.
    girisYap(kullanici);
    const QList<qint64> satir = siparisEkle({{{5, 2, 10}}}, durum);
    auto w = pencere();
    odakla(*w, satir[0]);
    QSignalSpy sifirlandi(w->bakiyesepet, &ClientDataSet::dataReset);
    DialogRecorder dialogs(cevap);
    bool acildi = false;
    modaldaCalistir<Tbakiyedegistir>([&](Tbakiyedegistir *d) {
        acildi = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Bakiye Değiştir"));
        // The old balance is 5 − 2 = 3; ordered and delivered are shown beside it.
        QCOMPARE(d->eskibakiye->text(), QStringLiteral("3"));
        QCOMPARE(d->alinansiparis->text(), QStringLiteral("5"));
        QCOMPARE(d->teslimedilen->text(), QStringLiteral("2"));
        QCOMPARE(d->elimizde->isVisible(), elimizde);
        // Starts at 1 whatever the old balance; 1 to 1000.
        QCOMPARE(d->adet->value(), 1);
        QCOMPARE(d->adet->minimum(), 1);
        QCOMPARE(d->adet->maximum(), 1000);
        d->adet->setValue(yeni);
        (onay ? d->Button1 : d->Button2)->click();
    });
    // B2 asks the question first and opens the dialog only after "Evet".
    w->B2->trigger();
    QCOMPARE(acildi, cevap == mrYes);
    QCOMPARE(dialogs.texts(), mesajlar);
    // Unlike the delete question, this one defaults to "Evet".
    QCOMPARE(dialogs.shown().first().request.defaultButton, mbYes);
    if (mesajlar.size() > 1)
        QCOMPARE(dialogs.shown().last().request.kind, int(durum == 0 ? mkInformation : mkError));
    QCOMPARE(miktar(satir[0]), kalan);
    // A reload follows only when the server was asked, that is when more than the question was
    // shown.
    QCOMPARE(sifirlandi.isEmpty(), mesajlar.size() == 1);
    // The window's single row agrees with the server after the reload.
    QCOMPARE(w->bakiyesepet->value(0, w->bakiyesepet->fieldIndex(u"KALAN")).toDouble(), kalan);
}

void TestBakiyeSiparisler::enterIleDegistir()
{
    // Built on its own, with no balances window, to check only the keyboard.
    Tbakiyedegistir d(nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.adet->setFocus();
    d.adet->selectAll();
    // Typing over the selected text replaces the starting 1 with 12.
    QTest::keyClicks(d.adet, QStringLiteral("12"));
    // Return in the spin box accepts the dialog with the typed value.
    QTest::keyClick(d.adet, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.adet->value(), 12);
}

void TestBakiyeSiparisler::fiyatDegistir_data()
{
    QTest::addColumn<QString>("kullanici");
    QTest::addColumn<bool>("onay");
    QTest::addColumn<QStringList>("mesajlar");
    QTest::addColumn<double>("fiyat");
    // Representative 2 may change prices; representative 1 is refused by the server.
    QTest::newRow("representative 2 changes")
        << "TEMSILCI2" << true << QStringList{QStringLiteral("Fiyat Değiştirildi !")} << 200.0;
    QTest::newRow("cancelled sends nothing") << "TEMSILCI2" << false << QStringList{} << 10.0;
    QTest::newRow("representative 1: the server refuses")
        << "TEMSILCI" << true << QStringList{QStringLiteral("Fiyat Değiştirilemedi !")} << 10.0;
}

void TestBakiyeSiparisler::fiyatDegistir()
{
    QFETCH(QString, kullanici);
    QFETCH(bool, onay);
    QFETCH(QStringList, mesajlar);
    QFETCH(double, fiyat);
    girisYap(kullanici);
    const QList<qint64> satir = siparisEkle({{{5, 2, 10}}});
    auto w = pencere();
    w->F1->setVisible(true); // a representative 1 has no such item; the server is asked anyway here
    odakla(*w, satir[0]);
    QSignalSpy sifirlandi(w->bakiyesepet, &ClientDataSet::dataReset);
    DialogRecorder dialogs;
    modaldaCalistir<Tfiyatdegistir>([&](Tfiyatdegistir *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Fiyat Değiştir"));
        // Starts from the line's unit price of 10.
        QCOMPARE(d->_fiyat->value(), 10.0);
        d->_fiyat->clear();
        // Typed and not set, so a key release in the box recomputes the labels.
        QTest::keyClicks(d->_fiyat, QStringLiteral("200"));
        // The line's own VAT rate (20 %), not a flat one.
        QCOMPARE(d->LABELKDV->text(), QStringLiteral("240,00"));
        (onay ? d->Button1 : d->Button2)->click();
    });
    // F1 opens the dialog for the focused line.
    w->F1->trigger();
    QCOMPARE(dialogs.texts(), mesajlar);
    QCOMPARE(
        m_server
            .scalar(QStringLiteral("SELECT birimfiyat FROM siparis_satirlari WHERE sirano = ?"), {satir[0]})
            .toDouble(),
        fiyat);
    // A reload follows whenever the dialog was accepted, even when the server refused.
    QCOMPARE(sifirlandi.isEmpty(), !onay);
    // The window's row shows the price the server kept.
    QCOMPARE(w->bakiyesepet->value(0, w->bakiyesepet->fieldIndex(u"BIRIMFIYAT")).toDouble(), fiyat);
}

void TestBakiyeSiparisler::netFiyat_data()
{
    QTest::addColumn<QString>("fiyat");
    QTest::addColumn<QString>("iskonto");
    QTest::addColumn<double>("kdv"); // the stock's rate
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("kdvli");
    // 200 less 10 % is 180; 18 % VAT on that is 212,40.
    QTest::newRow("10 % off 200") << "200"
                                  << "10" << 18.0 << "180,00"
                                  << "212,40";
    QTest::newRow("no discount: the price itself") << "200"
                                                   << "0" << 18.0 << "200,00"
                                                   << "236,00";
    // The integer part is padded to two digits: 5 shows as "05,00", and with 18 % VAT as "05,90".
    QTest::newRow("small price: two integer digits") << "5"
                                                     << "" << 18.0 << "05,00"
                                                     << "05,90";
    // An empty price counts as 0, so both labels read "00,00" whatever the discount.
    QTest::newRow("unreadable price counts as 0") << ""
                                                  << "10" << 18.0 << "00,00"
                                                  << "00,00";
    QTest::newRow("20 %") << "200"
                          << "10" << 20.0 << "180,00"
                          << "216,00";
    // 10,55 × 1,08 = 11,394, shown rounded to two decimals as 11,39.
    QTest::newRow("8 %, rounded to cents") << "10,55"
                                           << "0" << 8.0 << "10,55"
                                           << "11,39";
    QTest::newRow("no VAT") << "200"
                            << "0" << 0.0 << "200,00"
                            << "200,00";
}

void TestBakiyeSiparisler::netFiyat()
{
    QFETCH(QString, fiyat);
    QFETCH(QString, iskonto);
    QFETCH(double, kdv);
    QFETCH(QString, net);
    QFETCH(QString, kdvli);
    // The dialog gets the VAT rate directly instead of reading it from a line.
    Tfiyatdegistir d(nullptr, kdv);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Nothing is computed until a key is released in a box.
    QVERIFY(d.LBLNET->text().isEmpty());
    // The discount is typed first, so the last key release, in the price box, sees both values.
    d._iskonto->clear();
    QTest::keyClicks(d._iskonto, iskonto);
    d._fiyat->clear();
    QTest::keyClicks(d._fiyat, fiyat);
    // Typing an empty string sends no key, so a Backspace supplies the key release that starts the
    // computation.
    if (fiyat.isEmpty())
        QTest::keyClick(d._fiyat, Qt::Key_Backspace);
    QCOMPARE(d.LBLNET->text(), net);
    QCOMPARE(d.LABELKDV->text(), kdvli);
}

void TestBakiyeSiparisler::sutunGenislikleri_data()
{
    // ekran is the screen width passed in; agirlikli tells whether the weighted widths must be
    // applied.
    QTest::addColumn<int>("ekran");
    QTest::addColumn<bool>("agirlikli");
    // Weights apply above 1152 px and not at 1152 itself.
    QTest::newRow("wide screen") << 1153 << true;
    QTest::newRow("1152 px screen") << 1152 << false;
}

void TestBakiyeSiparisler::sutunGenislikleri()
{
    QFETCH(int, ekran);
    QFETCH(bool, agirlikli);
    // Account type 0, with no data loaded; only the widths matter.
    Tbakiyesiparisler w(nullptr, &m_bagc, m_bilgi, 0);
    DataGrid *g = w.cxGrid2;
    g->setEnabled(false); // the grid's own resizes stay out of the way
    // Weights sum to 23 (the status column included); 100 px a unit.
    g->resize(30 + 23 * 100 + 5, 300);
    w.SutunGenislikAyarla(ekran);
    const bool hepsi = g->columnWidth(g->columnOfField(u"STOKADI")) == 300 &&
                       g->columnWidth(g->columnOfField(u"BARKOD")) == 200 &&
                       g->columnWidth(g->columnOfField(u"DURUM")) == 100;
    // All three widths must match together, or none of them when weights do not apply.
    QCOMPARE(hepsi, agirlikli);
}

QTEST_MAIN(TestBakiyeSiparisler)
#include "tst_bakiyesiparisler.moc"
