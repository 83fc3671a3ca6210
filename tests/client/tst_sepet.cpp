// The "Sepet" tab against a real server: loading, totals, selection,
// deletion, the overdue warning, export and a server that cannot be reached.
#include "support/dialogrecorder.h"
#include "support/gridcaptions.h"
#include "support/realserver.h"

#include <app/unit1.h>
#include <basket/sepetsekmesi.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/dialogs/mesajver.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/grid/gridtableview.h>
#include <platform/style/style.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>

#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// Reads the basket tab's caption, which the tests expect to carry the loaded line count before
// "=Sepet", for example "3=Sepet" after three lines load.
QString sepetBasligi(const TForm1 &w)
{
    return w.sPageControl1->tabText(w.sPageControl1->indexOf(w.ssepet));
}

// Flattens a menu into its action texts and writes each separator as "-", so a whole menu can be
// checked against one list.
QStringList menuMetinleri(const QMenu *menu)
{
    QStringList t;
    for (const QAction *a : menu->actions())
        t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
}

// The five value labels, top to bottom.
QStringList toplamMetinleri(const SepetSekmesi &s)
{
    // The expected lists in the yuklemeVeToplamlar data rows follow this same order, so one list
    // comparison checks all five labels.
    return {s.aratoplaml->text(), s.indiriml->text(), s.nettutarl->text(), s.vergil->text(),
            s.geneltoplaml->text()};
}

} // namespace

// QTest runs the private slots in the order they are declared. Each slot ending in _data supplies
// the rows for the slot of the same name, and init runs before every row.
class TestSepet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void sekmeninYapisi();
    void hesapTuruKolonlari_data();
    void hesapTuruKolonlari();
    void yuklemeVeToplamlar_data();
    void yuklemeVeToplamlar();
    void hepsiniSecVeKaldir();
    void satirDegistir_data();
    void satirDegistir();
    void satirSil_data();
    void satirSil();
    void hepsiniSil_data();
    void hepsiniSil();
    void sekmeGosterilince_data();
    void sekmeGosterilince();
    void excelKaydet();
    void sutunGenislikleri_data();
    void sutunGenislikleri();
    void sunucuYok();

private:
    // A line of the signed-in account's basket; its sirano.
    qint64 satirEkle(double miktar, double birimFiyat, double kdv, int sec, int stokSirasi);
    // Reads sec from the server's table rather than from the grid, so it shows what was actually
    // written back.
    int secim(qint64 sirano);
    // Counts the server's basket lines for the signed-in account and ignores the grid, which can
    // hold a stale copy.
    qint64 satirSayisi();
    void girisYap(TForm1 &w);

    // One server is started in initTestCase and shared by every test. Tests isolate themselves by
    // clearing the account's basket, not by restarting the server.
    RealServer m_server;
    // Set by girisYap. satirEkle and satirSayisi filter on it, so both need a sign-in first.
    int m_carino = 0;
    // The sirano of each line the opener was asked to show, in call order. init clears it for
    // every data row.
    QList<qint64> m_acilanlar;
};

void TestSepet::initTestCase()
{
    // The look the program runs with: its style and style sheet.
    applySapphireKamri(*qApp);
    // The Turkish locale gives a decimal comma and dot grouping, which is why the expected texts
    // read "120,00" and "1.234,50".
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // The retry pause is replaced by one that returns at once, so attempts against a port with no
    // listener fail without waiting.
    setRetryPause([](int) {});
    QString error;
    // A failed start stops the run here and shows the server's error text with the failure.
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestSepet::init()
{
    // Without this, lines opened in an earlier data row would still be in the list when
    // satirDegistir compares it.
    m_acilanlar.clear();
}

void TestSepet::girisYap(TForm1 &w)
{
    QString error;
    QVERIFY2(m_server.signIn(w, QStringLiteral("BAYI"), &error), qPrintable(error));
    // Keeps the account number so the helpers below touch only this account's lines.
    m_carino = w.sbilgi().CARINO();
    // Starts every test from an empty basket, so lines left by an earlier row cannot change
    // counts, captions or totals.
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM sepet WHERE carino = ?"), {m_carino}));
    // Replaces the stock detail window with a recorder. No window opens, and a test can check
    // which sirano would have been shown.
    w.sepetSekmesi()->setSatirAcici([this](int sirano) { m_acilanlar << sirano; });
}

qint64 TestSepet::satirEkle(double miktar, double birimFiyat, double kdv, int sec, int stokSirasi)
{
    // Takes the stokSirasi-th stock in stokno order, so indexes 0, 1 and 2 give three different
    // existing stocks.
    const QVariant stokno = m_server.scalar(
        QStringLiteral("SELECT stokno FROM stoklar ORDER BY stokno LIMIT 1 OFFSET ?"), {stokSirasi});
    QString error;
    // The barcode and name are built from the index, for example index 2 gives "B2" and "PARCA 2".
    // verenid and the date are fixed.
    const bool ok = m_server.exec(
        QStringLiteral("INSERT INTO sepet (carino, stokno, barkod, stokadi, miktar, birimfiyat, kdv, sec, "
                       "verenid, tarih) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, '2026-12-01')"),
        {m_carino, stokno, QStringLiteral("B%1").arg(stokSirasi), QStringLiteral("PARCA %1").arg(stokSirasi),
         miktar, birimFiyat, kdv, sec},
        &error);
    // A failed insert is only logged. The value returned is then whatever largest sirano the
    // account already had.
    if (!ok)
        qWarning() << error;
    // The new line's sirano is taken to be the account's largest, since only this test adds lines
    // to the account after girisYap emptied it.
    return m_server.scalar(QStringLiteral("SELECT MAX(sirano) FROM sepet WHERE carino = ?"), {m_carino})
        .toLongLong();
}

int TestSepet::secim(qint64 sirano)
{
    return m_server.scalar(QStringLiteral("SELECT sec FROM sepet WHERE sirano = ?"), {sirano}).toInt();
}

qint64 TestSepet::satirSayisi()
{
    return m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ?"), {m_carino})
        .toLongLong();
}

// Checks the tab's widgets, columns, look and layout. No sign-in is needed, because the basket is
// never loaded from the server here.
void TestSepet::sekmeninYapisi()
{
    TForm1 w;
    SepetSekmesi *s = w.sepetSekmesi();
    DataGrid *g = s->cxGrid2;
    QCOMPARE(g->objectName(), QStringLiteral("cxGrid2"));
    QCOMPARE(g->parentWidget(), w.ssepet);
    QCOMPARE(g->dataSet(), w.sepet());
    QCOMPARE(w.sepet()->objectName(), QStringLiteral("sepet"));

    QStringList gorunen;
    for (int c : g->visibleColumns())
        gorunen << g->columns().at(c).headerText();
    QCOMPARE(gorunen,
             (QStringList{"Seç", "Sipariş Tarihi", "Barkod", "FinishKod", "OEMNo", "Stok Açıklama", "Miktar",
                          "Birim Fiyat", "İndirim Oran", "Net Fiyat", "Net Tutar", "Veren", "Durum"}));
    // SEC is a check-box column and is left out of the columns the user may choose from.
    const int sec = g->columnOfField(u"SEC");
    QCOMPARE(g->columns().at(sec).kind, CellKind::Check);
    QVERIFY(!g->isColumnOffered(sec));
    QCOMPARE(g->columns().at(g->columnOfField(u"DURUM")).kind, CellKind::Icon);
    QCOMPARE(g->columns().at(g->columnOfField(u"DURUM")).icons.size(), 6);
    // STOKADI's weight of 3 is what sutunGenislikleri divides its width by to find one width unit.
    QCOMPARE(g->columns().at(g->columnOfField(u"STOKADI")).weight, 3);
    QCOMPARE(g->columns().at(g->columnOfField(u"BARKOD")).weight, 2);
    // These fields exist in the grid but start hidden. TUTAR stays on offer, so a user can still
    // bring it back.
    for (const char *gizli :
         {"TUTAR", "INDIRIMTUTAR", "VERGITUTARI", "SIRANO", "MARKA", "KALAN", "CARIADI"}) {
        const int c = g->columnOfField(QString::fromLatin1(gizli));
        QVERIFY2(c >= 0 && !g->isColumnVisible(c), gizli);
    }
    QVERIFY(g->isColumnOffered(g->columnOfField(u"TUTAR")));
    QCOMPARE(g->columns().at(g->columnOfField(u"INDIRIMORANI1")).caption, QStringLiteral("İndirim Oranı %"));

    const GridLook &look = g->look();
    QCOMPARE(look.evenRow, QColor(254, 246, 254));
    QCOMPARE(look.oddRow, QColor(244, 249, 255));
    QCOMPARE(look.headerText, QColor(Qt::white));
    QVERIFY(look.headerFont.bold());
    QCOMPARE(look.rowHeight, 40);
    QCOMPARE(look.headerHeight, 40);
    QVERIFY(!look.focusRect);

    QCOMPARE(s->PopupMenu1->objectName(), QStringLiteral("PopupMenu1"));
    QCOMPARE(menuMetinleri(s->PopupMenu1),
             (QStringList{"Satır Değiştir", "-", "Satır Sil", "-", "Hepsini Sil"}));
    QCOMPARE(s->Button4->text(), QStringLiteral("Hepsini Seç"));
    QCOMPARE(s->Button5->text(), QStringLiteral("Seçimleri Kaldır"));
    QCOMPARE(s->Button2->text(), QStringLiteral("Excel Kaydet"));
    QCOMPARE(s->Label6->text(), QStringLiteral("Vergi:"));
    QCOMPARE(s->Button4->parentWidget(), s->panelsec);
    QCOMPARE(s->lbluyarbakiye->parentWidget(), s->panelsec);
    QVERIFY(s->lbluyarbakiye->font().bold());
    QCOMPARE(s->lbluyarbakiye->font().pixelSize(), 16);
    QVERIFY(s->geneltoplaml->font().bold());
    QVERIFY(s->aratoplaml->alignment() & Qt::AlignRight);

    // Under the grid: the strip, then the order controls left of the totals.
    w.bagc()->setPort(1); // no server here: the show's reload only reports
    // Catches the message from the failing reload so that no modal dialog blocks the test.
    DialogRecorder dialogs;
    w.sPageControl1->setCurrentWidget(w.ssepet);
    w.resize(1280, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Maps each widget's top-left corner into the tab's coordinates, so widgets with different
    // parents can be compared by position.
    const auto ust = [&](QWidget *x) { return x->mapTo(w.ssepet, QPoint(0, 0)); };
    QVERIFY(ust(g).y() < ust(s->panelsec).y());
    QVERIFY(ust(s->panelsec).y() < ust(s->siparisPaneli()).y());
    // The order panel must end at or before the subtotal label's left edge, and the subtotal label
    // must sit left of the export button.
    QVERIFY(ust(s->siparisPaneli()).x() + s->siparisPaneli()->width() <= ust(s->aratoplaml).x());
    QVERIFY(ust(s->aratoplaml).x() < ust(s->Button2).x());
    // The fonts as drawn, with the style sheet in force.
    QCOMPARE(QFontInfo(s->lbluyarbakiye->font()).pixelSize(), 16);
    QVERIFY(QFontInfo(s->lbluyarbakiye->font()).bold());
    QVERIFY(QFontInfo(s->geneltoplaml->font()).bold());
    // A basket that never loaded: zeros and no VAT row.
    QCOMPARE(toplamMetinleri(*s), (QStringList{"0,00", "0,00", "0,00", "0,00", "0,00"}));
    // The VAT value and its caption stay hidden while the VAT is zero.
    QVERIFY(!s->vergil->isVisible());
    QVERIFY(!s->Label6->isVisible());
}

// Each row applies account types in order through HesabaUyarla. The rows with two types check that
// columns switched on by the first type do not linger, for example {1, 4} ends with KALAN hidden
// again.
void TestSepet::hesapTuruKolonlari_data()
{
    QTest::addColumn<QList<int>>("turler");
    QTest::addColumn<bool>("durum");
    QTest::addColumn<bool>("kalan");
    QTest::newRow("dealer") << QList<int>{0} << true << false;
    QTest::newRow("dealer 3 without status") << QList<int>{3} << false << false;
    QTest::newRow("representative sees the rest") << QList<int>{1} << true << true;
    QTest::newRow("back from 3 to 0") << QList<int>{3, 0} << true << false;
    QTest::newRow("back from 1 to 4") << QList<int>{1, 4} << true << false;
}

// For both columns, visible and offered must match, so a hidden column also disappears from the
// choice list.
void TestSepet::hesapTuruKolonlari()
{
    QFETCH(QList<int>, turler);
    QFETCH(bool, durum);
    QFETCH(bool, kalan);
    TForm1 w;
    for (int tur : turler)
        w.HesabaUyarla(tur);
    DataGrid *g = w.sepetSekmesi()->cxGrid2;
    const int d = g->columnOfField(u"DURUM"), k = g->columnOfField(u"KALAN");
    QCOMPARE(g->isColumnVisible(d), durum);
    QCOMPARE(g->isColumnOffered(d), durum);
    QCOMPARE(g->isColumnVisible(k), kalan);
    QCOMPARE(g->isColumnOffered(k), kalan);
}

// Worked totals: 2 x 50 = 100 plus 20 % VAT gives 120. 10 at 0 % stays 10. 3 x 33.33 = 99.99 plus
// 17.9982 VAT, shown as 18,00. All three give 209,99, then 38,00 VAT, then 247,99. The discount is
// 0 in every row.
void TestSepet::yuklemeVeToplamlar_data()
{
    QTest::addColumn<QList<int>>("secimler");
    QTest::addColumn<QStringList>("toplamlar");
    QTest::addColumn<bool>("vergiGorunur");
    // Lines: 2 x 50.00 at 20 %, 1 x 10.00 at 0 %, 3 x 33.33 at 18 %.
    QTest::newRow("none selected") << QList<int>{0, 0, 0}
                                   << QStringList{"0,00", "0,00", "0,00", "0,00", "0,00"} << false;
    QTest::newRow("one with VAT") << QList<int>{1, 0, 0}
                                  << QStringList{"100,00", "0,00", "100,00", "20,00", "120,00"} << true;
    QTest::newRow("only one without VAT")
        << QList<int>{0, 1, 0} << QStringList{"10,00", "0,00", "10,00", "0,00", "10,00"} << false;
    QTest::newRow("all") << QList<int>{1, 1, 1} << QStringList{"209,99", "0,00", "209,99", "38,00", "247,99"}
                         << true;
}

void TestSepet::yuklemeVeToplamlar()
{
    QFETCH(QList<int>, secimler);
    QFETCH(QStringList, toplamlar);
    QFETCH(bool, vergiGorunur);
    TForm1 w;
    girisYap(w);
    satirEkle(2, 50, 20, secimler[0], 0);
    satirEkle(1, 10, 0, secimler[1], 1);
    satirEkle(3, 33.33, 18, secimler[2], 2);
    DialogRecorder dialogs;
    // Loads the account's lines from the server. The dialog count below shows the load raised no
    // message.
    w.SepetYukle();
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(w.sepet()->recordCount(), 3);
    QCOMPARE(sepetBasligi(w), QStringLiteral("3=Sepet"));
    SepetSekmesi *s = w.sepetSekmesi();
    QCOMPARE(toplamMetinleri(*s), toplamlar);
    QCOMPARE(s->genelToplamMetni(), toplamlar.last());
    // isHidden is used because the window is never shown here, and isVisible would report false
    // for every widget.
    QCOMPARE(!s->vergil->isHidden(), vergiGorunur);
    QCOMPARE(!s->Label6->isHidden(), vergiGorunur);
    // Amounts carry the display format; the footer sums every line.
    const int tutar = w.sepet()->fieldIndex(u"NETTUTAR");
    // Record 2 is the 3 x 33.33 line, whose net amount is 99,99.
    QCOMPARE(w.sepet()->displayText(2, tutar), QStringLiteral("99,99"));
    // The footer adds up every line whether or not it is selected. The "none selected" row still
    // shows 209,99 here while its totals read 0,00.
    QCOMPARE(s->cxGrid2->footerText(s->cxGrid2->columnOfField(u"NETTUTAR")), QStringLiteral("209,99"));
    // The BARKOD footer counts lines rather than summing values.
    QCOMPARE(s->cxGrid2->footerText(s->cxGrid2->columnOfField(u"BARKOD")), QStringLiteral("3"));
}

void TestSepet::hepsiniSecVeKaldir()
{
    TForm1 w;
    girisYap(w);
    const qint64 a = satirEkle(2, 50, 20, 0, 0), b = satirEkle(1, 10, 0, 1, 1), c = satirEkle(1, 5, 10, 0, 2);
    DialogRecorder dialogs;
    w.SepetYukle();
    SepetSekmesi *s = w.sepetSekmesi();
    // Text in the search field lets the test check that Hepsini Seç gives focus back to it with
    // the text selected.
    w.araedit->setText(QStringLiteral("FREN"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    s->cxGrid2->setFocus();

    s->Button4->click();
    QCOMPARE((QList<int>{secim(a), secim(b), secim(c)}), (QList<int>{1, 1, 1}));
    // With all three lines selected: 100 + 20 VAT, plus 10, plus 5 + 0,50 VAT, gives 135,50.
    QCOMPARE(s->genelToplamMetni(), QStringLiteral("135,50"));
    // QTRY waits, because the focus change is not checked as immediate.
    QTRY_COMPARE(QApplication::focusWidget(), w.araedit);
    QCOMPARE(w.araedit->selectedText(), QStringLiteral("FREN"));

    s->Button5->click();
    QCOMPARE((QList<int>{secim(a), secim(b), secim(c)}), (QList<int>{0, 0, 0}));
    QCOMPARE(s->genelToplamMetni(), QStringLiteral("0,00"));
    // Clearing the selection zeroes the VAT, which hides its row.
    QVERIFY(s->vergil->isHidden());
    // The server's values survive a reload.
    w.SepetYukle();
    QCOMPARE(s->genelToplamMetni(), QStringLiteral("0,00"));
    QCOMPARE(dialogs.count(), 0);
}

void TestSepet::satirDegistir_data()
{
    QTest::addColumn<QString>("alan");
    QTest::addColumn<bool>("menuden");
    QTest::addColumn<bool>("degisir");
    // A double-click on SEC toggles the line, and elsewhere it opens the line. The menu's change
    // item toggles only when the focused column is SEC.
    QTest::newRow("double-click on the check box") << "SEC" << false << true;
    QTest::newRow("double-click on the name") << "STOKADI" << false << false;
    QTest::newRow("menu with the check box focused") << "SEC" << true << true;
    QTest::newRow("menu elsewhere") << "MIKTAR" << true << false;
}

void TestSepet::satirDegistir()
{
    QFETCH(QString, alan);
    QFETCH(bool, menuden);
    QFETCH(bool, degisir);
    TForm1 w;
    girisYap(w);
    satirEkle(2, 50, 20, 1, 0);
    const qint64 ikinci = satirEkle(1, 10, 10, 0, 1);
    DialogRecorder dialogs;
    SepetSekmesi *s = w.sepetSekmesi();
    // The stock detail window reloads the basket when it closes.
    s->setSatirAcici([&](int sirano) {
        // The window reads the line from the basket's current record.
        QCOMPARE(w.sepet()->fieldValue(u"SIRANO").toInt(), sirano);
        m_acilanlar << sirano;
        w.SepetYukle();
    });
    // Making the basket tab current before showing means the show triggers the load. QTRY below
    // waits for it.
    w.sPageControl1->setCurrentWidget(w.ssepet);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.sepet()->recordCount(), 2);
    // Only the first line is selected: 2 x 50 plus 20 % gives 120,00.
    QCOMPARE(s->genelToplamMetni(), QStringLiteral("120,00"));

    DataGrid *g = s->cxGrid2;
    // Record 1 is the second line, ikinci.
    const int satir = 1, kolon = g->columnOfField(alan);
    if (menuden) {
        QVERIFY(g->setFocusedRecord(satir));
        g->setFocusedColumn(kolon);
        s->Deitir1->trigger();
    } else {
        // Goes through the row model to turn the source record into a view row, because the view's
        // row order need not match the records.
        const QModelIndex idx = g->rowModel()->index(g->rowModel()->rowOfSource(satir), kolon);
        const QPoint p = g->view()->visualRect(idx).center();
        // A single click changes nothing, not even on the check box.
        QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(w.sepet()->value(satir, w.sepet()->fieldIndex(u"SEC")).toInt(), 0);
        QTest::mouseDClick(g->view()->viewport(), Qt::LeftButton, {}, p);
    }
    // Toggled: the server and the current record both hold 1, focus stays on the record, no window
    // opens, and the total becomes 120 + 11 = 131,00.
    if (degisir) {
        QCOMPARE(w.sepet()->recNo(), satir);
        QVERIFY(m_acilanlar.isEmpty());
        QCOMPARE(secim(ikinci), 1);
        QCOMPARE(w.sepet()->fieldValue(u"SEC").toInt(), 1);
        QCOMPARE(s->genelToplamMetni(), QStringLiteral("131,00"));
    } else {
        // Opened: the opener received exactly the second line's sirano, and its selection is
        // unchanged.
        QCOMPARE(m_acilanlar, (QList<qint64>{ikinci}));
        QCOMPARE(secim(ikinci), 0);
        QCOMPARE(s->genelToplamMetni(), QStringLiteral("120,00"));
    }
    QCOMPARE(dialogs.count(), 0);
}

void TestSepet::satirSil_data()
{
    QTest::addColumn<int>("cevap");
    QTest::addColumn<bool>("silinir");
    QTest::newRow("Evet") << int(mrYes) << true;
    QTest::newRow("Hayır") << int(mrNo) << false;
    // Closing the question by its frame yields mrCancel, which must keep the line just as "Hayır"
    // does.
    QTest::newRow("closed by its frame") << int(mrCancel) << false;
}

void TestSepet::satirSil()
{
    QFETCH(int, cevap);
    QFETCH(bool, silinir);
    TForm1 w;
    girisYap(w);
    const qint64 ilk = satirEkle(2, 50, 20, 1, 0);
    const qint64 ikinci = satirEkle(1, 10, 0, 1, 1);
    // The recorder answers every dialog it catches with cevap.
    DialogRecorder dialogs(cevap);
    w.SepetYukle();
    SepetSekmesi *s = w.sepetSekmesi();
    // The second line gets focus, so only that line should go, and the first must survive in every
    // row.
    QVERIFY(s->cxGrid2->setFocusedRecord(1));
    s->SatrSil1->trigger();

    const QList<DialogRecorder::Shown> shown = dialogs.shown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].request.text, QStringLiteral("Satırı silmek istiyor musunuz "));
    QCOMPARE(shown[0].request.kind, int(mkQuestion));
    QCOMPARE(shown[0].request.buttons, (QList<MsgButton>{mbYes, mbNo}));
    // No is the default, so pressing Enter in the question keeps the line.
    QCOMPARE(shown[0].request.defaultButton, mbNo);
    QCOMPARE(m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet WHERE sirano = ?"), {ikinci}).toInt(),
             silinir ? 0 : 1);
    QCOMPARE(m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet WHERE sirano = ?"), {ilk}).toInt(),
             1);
    // After a delete the basket reloads. One line is left, and the total drops from 130 to the
    // first line's 120,00.
    if (silinir) {
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].request.text, QStringLiteral("Satır silindi !"));
        QCOMPARE(shown[1].request.kind, int(mkInformation));
        QCOMPARE(sepetBasligi(w), QStringLiteral("1=Sepet"));
        QCOMPARE(s->genelToplamMetni(), QStringLiteral("120,00"));
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(w.sepet()->recordCount(), 2);
        QCOMPARE(sepetBasligi(w), QStringLiteral("2=Sepet"));
    }
}

void TestSepet::hepsiniSil_data()
{
    QTest::addColumn<int>("satirlar");
    QTest::addColumn<int>("cevap");
    QTest::addColumn<QStringList>("mesajlar");
    QTest::addColumn<int>("kalan");
    const QString soru = QStringLiteral("Tüm Sepeti Silmek İstiyor musunuz ");
    QTest::newRow("Evet") << 2 << int(mrYes) << QStringList{soru, QStringLiteral("Sepet Silindi !")} << 0;
    QTest::newRow("Hayır") << 2 << int(mrNo) << QStringList{soru} << 2;
    // An empty basket skips both the question and the confirmation.
    QTest::newRow("empty basket asks nothing") << 0 << int(mrYes) << QStringList{} << 0;
}

void TestSepet::hepsiniSil()
{
    QFETCH(int, satirlar);
    QFETCH(int, cevap);
    QFETCH(QStringList, mesajlar);
    QFETCH(int, kalan);
    TForm1 w;
    girisYap(w);
    for (int i = 0; i < satirlar; ++i)
        satirEkle(1, 10, 20, 1, i);
    DialogRecorder dialogs(cevap);
    w.SepetYukle();
    w.sepetSekmesi()->HepsiniSil1->trigger();
    QCOMPARE(dialogs.texts(), mesajlar);
    if (!mesajlar.isEmpty())
        QCOMPARE(dialogs.shown().first().request.defaultButton, mbNo);
    QCOMPARE(satirSayisi(), qint64(kalan));
    QCOMPARE(sepetBasligi(w), QStringLiteral("%1=Sepet").arg(kalan));
    QCOMPARE(w.sepet()->recordCount(), kalan);
    // Two lines of 1 x 10 at 20 % give 12 each, so 24,00 remains when nothing is deleted.
    QCOMPARE(w.sepetSekmesi()->genelToplamMetni(), kalan ? QStringLiteral("24,00") : QStringLiteral("0,00"));
}

void TestSepet::sekmeGosterilince_data()
{
    QTest::addColumn<bool>("vadesiGecmis");
    QTest::newRow("overdue balance") << true;
    QTest::newRow("nothing overdue") << false;
}

void TestSepet::sekmeGosterilince()
{
    QFETCH(bool, vadesiGecmis);
    TForm1 w;
    girisYap(w);
    // Clears the statement rows so that only the row inserted below can count as overdue.
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM ekstre WHERE carino = ?"), {m_carino}));
    if (vadesiGecmis) {
        // The due date is long past, and the debt of 1234.5 shows in the warning as "1.234,50 TL".
        QVERIFY(m_server.exec(QStringLiteral("INSERT INTO ekstre (carino, tarih, vade, evrak, borc) "
                                             "VALUES (?, '2020-01-01', '2020-01-31', 'FATURA', 1234.5)"),
                              {m_carino}));
    }
    satirEkle(1, 10, 20, 1, 0);
    DialogRecorder dialogs;
    SepetSekmesi *s = w.sepetSekmesi();
    // Stale text proves that showing the tab replaces or clears the warning.
    s->lbluyarbakiye->setText(QStringLiteral("önceki uyarı"));
    QSignalSpy gosterildi(s, &SepetSekmesi::sekmeGosterildi);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.sPageControl1->setCurrentWidget(w.ssepet);
    // The reload is done before the show returns; the warning follows.
    QCOMPARE(gosterildi.count(), 1);
    QCOMPARE(sepetBasligi(w), QStringLiteral("1=Sepet"));
    // The one line, 1 x 10 at 20 %, gives 12,00, so the reload has finished by the time the tab is
    // shown.
    QCOMPARE(s->genelToplamMetni(), QStringLiteral("12,00"));
    if (vadesiGecmis) {
        QTRY_COMPARE(
            s->uyariMetni(),
            QStringLiteral("Vadesi geçmiş 1.234,50 TL bakiyeniz bulunmaktadır. Lütfen ödemenizi yapınız."));
    } else {
        // After the warning is found empty, a further 200 ms wait checks that no warning turns up
        // late.
        QTRY_VERIFY(s->uyariMetni().isEmpty());
        QTest::qWait(200);
        QVERIFY(s->uyariMetni().isEmpty());
    }
    // Every showing asks again.
    w.sPageControl1->setCurrentIndex(0);
    w.sPageControl1->setCurrentWidget(w.ssepet);
    // The signal fires once for each showing, and still no dialog has appeared.
    QCOMPARE(gosterildi.count(), 2);
    QCOMPARE(dialogs.count(), 0);
}

void TestSepet::excelKaydet()
{
    TForm1 w;
    girisYap(w);
    satirEkle(2, 50, 20, 1, 0);
    DialogRecorder dialogs;
    w.SepetYukle();
    SepetSekmesi *s = w.sepetSekmesi();
    // The temporary directory and the files written in it are removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sepet.xlsx"));
    QString filtre;
    // Replaces the save dialog. The chooser records the filter it was offered and returns the path
    // directly.
    s->cxGrid2->setFileChooser([&](QWidget *, const QString &f) {
        filtre = f;
        return path;
    });
    s->Button2->click();
    QCOMPARE(filtre, QStringLiteral("Excel|*.xls*"));
    QVERIFY(QFileInfo(path).size() > 0);

    // Cancelled: nothing written, nothing reported.
    QFile::remove(path);
    s->cxGrid2->setFileChooser([](QWidget *, const QString &) { return QString(); });
    s->Button2->click();
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(dialogs.count(), 0);

    // A typed ".xls" is saved as the .xlsx it holds.
    const QString xls = dir.filePath(QStringLiteral("eski.xls"));
    s->cxGrid2->setFileChooser([&](QWidget *, const QString &) { return xls; });
    s->Button2->click();
    QVERIFY(!QFileInfo::exists(xls));
    // Appending 'x' gives "eski.xlsx", the name the export actually writes.
    QVERIFY(QFileInfo(xls + u'x').size() > 0);
    QCOMPARE(dialogs.count(), 0);

    // A file that cannot be written is reported, not passed over.
    s->cxGrid2->setFileChooser([&](QWidget *, const QString &) { return dir.filePath("yok/sepet.xlsx"); });
    s->Button2->click();
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.shown().first().request.kind, int(mkError));
}

void TestSepet::sutunGenislikleri_data()
{
    QTest::addColumn<int>("ekran");
    QTest::addColumn<int>("genislik");
    QTest::addColumn<bool>("agirlikli");
    // Pairs of rows differ only at a screen width of 1152 against larger, with two grid widths
    // each. The screen width, not the grid width, decides whether all widths follow the weights.
    QTest::newRow("wide screen") << 1153 << 1530 << true;
    QTest::newRow("1152 px screen") << 1152 << 1530 << false;
    QTest::newRow("wide screen, narrow grid") << 1600 << 1000 << true;
    QTest::newRow("1152 px screen, narrow grid") << 1152 << 1000 << false;
}

void TestSepet::sutunGenislikleri()
{
    QFETCH(int, ekran);
    QFETCH(int, genislik);
    QFETCH(bool, agirlikli);
    TForm1 w;
    SepetSekmesi *s = w.sepetSekmesi();
    DataGrid *g = s->cxGrid2;
    g->setEnabled(false); // the grid's own resizes stay out of the way
    g->resize(genislik, 400);
    // Widths are set from the given screen width and the grid's current width.
    s->SutunGenislikAyarla(ekran);
    int agirlik = 0;
    for (int c : g->visibleColumns())
        agirlik += g->columns().at(c).weight;
    // The visible columns' weights add up to 19 in every row.
    QCOMPARE(agirlik, 19);
    // By weight, except that no caption is cut: a column too narrow for its
    // caption has the caption's width and the others share the rest.
    const int genis = g->columnWidth(g->columnOfField(u"STOKADI")) / 3;
    bool hepsiAgirlikla = true;
    int agirlikliToplam = 0, sabitToplam = 0;
    for (int c : g->visibleColumns()) {
        // Each column is expected to be its weight times the unit, or its caption's width when
        // that is wider.
        const int beklenen = std::max(g->columns().at(c).weight * genis, g->header()->captionWidth(c));
        hepsiAgirlikla = hepsiAgirlikla && g->columnWidth(c) == beklenen;
        if (g->columns().at(c).weight * genis >= g->header()->captionWidth(c))
            agirlikliToplam += g->columns().at(c).weight;
        else
            sabitToplam += beklenen;
    }
    QCOMPARE(hepsiAgirlikla, agirlikli);
    QCOMPARE(cutCaptions(*g).join(u", "), QString());
    // Worked example: if no column had to be fixed, a 1530 px grid would give (1530 - 30 - 0) / 19
    // = 78 px per unit.
    if (agirlikli) // the largest whole unit the room allows
        QCOMPARE(genis, (genislik - 30 - sabitToplam) / agirlikliToplam);
}

void TestSepet::sunucuYok()
{
    TForm1 w;
    girisYap(w);
    const qint64 a = satirEkle(2, 50, 20, 0, 0), b = satirEkle(1, 10, 0, 0, 1);
    // Every dialog is answered Yes, so the delete question below goes ahead.
    DialogRecorder dialogs(mrYes);
    w.SepetYukle();
    SepetSekmesi *s = w.sepetSekmesi();
    QCOMPARE(sepetBasligi(w), QStringLiteral("2=Sepet"));

    w.bagc()->setPort(1); // nothing listens there
    // Line a is removed on the server directly. The failing reload must leave the grid showing its
    // old two lines.
    m_server.exec(QStringLiteral("DELETE FROM sepet WHERE sirano = ?"), {a});
    w.SepetYukle();
    // The failed reload produces exactly one message.
    QCOMPARE(dialogs.texts(), QStringList{kBaglantiKurulamiyor});
    QCOMPARE(w.sepet()->recordCount(), 2);
    QCOMPARE(sepetBasligi(w), QStringLiteral("2=Sepet"));

    // Each line reports on its own; the check marks and totals change here only.
    s->Button4->click();
    // Three messages in all: one from the reload and one for each of the two lines.
    QCOMPARE(dialogs.count(), 3);
    // The server still holds 0 for line b, while the grid shows 1, and the local total is 120 + 10
    // = 130,00.
    QCOMPARE(secim(b), 0);
    QCOMPARE(w.sepet()->fieldValue(u"SEC").toInt(), 1);
    QCOMPARE(s->genelToplamMetni(), QStringLiteral("130,00"));

    // Deleting: the question, then the connection message; nothing reloads.
    QVERIFY(s->cxGrid2->setFocusedRecord(1));
    s->SatrSil1->trigger();
    // mid(3) skips the three earlier messages, leaving only the delete question and the connection
    // message.
    QCOMPARE(dialogs.texts().mid(3),
             (QStringList{QStringLiteral("Satırı silmek istiyor musunuz "), kBaglantiKurulamiyor}));
    // The server's one line is b, left after the direct delete of a. The grid keeps two, because
    // nothing reloaded.
    QCOMPARE(satirSayisi(), qint64(1));
    QCOMPARE(w.sepet()->recordCount(), 2);
}

// Supplies main, which runs every slot of TestSepet. The moc include provides the Q_OBJECT code
// for a class declared in this .cpp file.
QTEST_MAIN(TestSepet)
#include "tst_sepet.moc"
