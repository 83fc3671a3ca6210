// The "Cari Ekstre" tab against a real server: the grid, the running
// balance, the documents opened from a movement, and the receipt download.
#include "support/dialogrecorder.h"
#include "support/realserver.h"

#include <account/ayrinti_faturau.h>
#include <account/ayrinti_tahsilatu.h>
#include <account/ekstrehesabi.h>
#include <account/ekstresekmesi.h>
#include <account/makbuz.h>
#include <app/unit1.h>
#include <format/numberformat.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/dialogs/mesajver.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridfooter.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/grid/gridtableview.h>
#include <platform/style/style.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// One statement row as ekstreKur writes it.
struct Hareket {
    QString evrak; // document kind on the server
    QString turadi;
    double borc = 0, alacak = 0;
    // Id of the invoice or collection the row points to; ekstreKur stores 0 as NULL.
    qint64 belge = 0;
};

// The captions (or fields) of the visible columns, in order.
QStringList gorunenler(const DataGrid &g, bool alanlar = false)
{
    // Follows visibleColumns in its order; alanlar switches from header texts to field names.
    QStringList out;
    for (int c : g.visibleColumns())
        out << (alanlar ? g.columns().at(c).field : g.columns().at(c).headerText());
    return out;
}

} // namespace

// Registers the type for the QList<double> data columns of bakiyeler and eksikTutar.
Q_DECLARE_METATYPE(QList<double>)

class TestEkstre : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sekmeninYapisi();
    void bakiyeler_data();
    void bakiyeler();
    void eksikTutar_data();
    void eksikTutar();
    void gosterimYuklemeSurerken();
    void evrakTurleri_data();
    void evrakTurleri();
    void faturaPenceresi();
    void tahsilatPenceresi_data();
    void tahsilatPenceresi();
    void makbuzIndir();
    void makbuzAlinamadi();
    void sunucuYok();

private:
    // The signed-in account's statement becomes `hareketler`, in this order.
    void ekstreKur(const QList<Hareket> &hareketler);
    // Shows the tab and waits for its load.
    void sekmeyiYukle(TForm1 &w);
    // First value of the query as a number; a NULL result, such as MAX over no rows, reads as 0,
    // which callers rule out with > 0.
    qint64 sayi(const QString &sql, const QVariantList &binds = {});

    // Started once in initTestCase and shared by every test; ekstreKur rewrites this account's
    // statement per test, and makbuzIndir removes the payment row it adds.
    RealServer m_server;
    QTemporaryDir m_ev;
    // The BAYI user's account number, read once and used in every statement query.
    int m_carino = 0;
    // Filled by the opener set in initTestCase, cleared in init.
    QStringList m_acilanlar; // documents handed to the viewer
};

void TestEkstre::initTestCase()
{
    // Documents land in this home's Documents folder; nothing starts a viewer.
    QVERIFY(m_ev.isValid());
    // With XDG_DOCUMENTS_DIR unset as well, the documents folder cannot come from the outer
    // environment and resolves under m_ev.
    qputenv("HOME", QFile::encodeName(m_ev.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_ev.filePath(QStringLiteral(".config"))));
    qunsetenv("XDG_DOCUMENTS_DIR");
    // Returns true as if a viewer had started, so the download path counts as a success.
    setBelgeAcici([this](const QString &yol) {
        m_acilanlar << yol;
        return true;
    });
    applySapphireKamri(*qApp);
    // The expected texts, such as 1.234,50, are written for the Turkish locale.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // A no-op pause, so the failing connects in sunucuYok return at once.
    setRetryPause([](int) {});
    QString error;
    QVERIFY2(m_server.start(&error, 120), qPrintable(error));
    // Every statement row and most queries below are keyed by this number.
    m_carino = int(sayi(QStringLiteral("SELECT carino FROM kullanicilar WHERE adi = 'BAYI'")));
    QVERIFY(m_carino > 0);
}

void TestEkstre::init()
{
    m_acilanlar.clear();
    // Each test starts with no receipt files; makbuzIndir creates the folder itself.
    QDir(m_ev.filePath(QStringLiteral("Documents"))).removeRecursively();
}

void TestEkstre::cleanup()
{
    // Nothing may keep the busy cursor once a window or a load is done.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

qint64 TestEkstre::sayi(const QString &sql, const QVariantList &binds)
{
    return m_server.scalar(sql, binds).toLongLong();
}

void TestEkstre::ekstreKur(const QList<Hareket> &hareketler)
{
    // Only this account's rows go, so the rows for other accounts stay as seeded.
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM ekstre WHERE carino = ?"), {m_carino}));
    // 1.09, 16.09, 1.10, …: the widest date is not always first or last.
    QDate gun(2026, 9, 1);
    for (const Hareket &h : hareketler) {
        QString error;
        // evrakno is "E-" plus the type, and aciklama is always "deneme". A 0 belge becomes a NULL
        // typed as LongLong, not an untyped null.
        QVERIFY2(
            m_server.exec(QStringLiteral("INSERT INTO ekstre (carino, tarih, evrak, evrakno, turadi, "
                                         "aciklama, borc, alacak, belge) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {m_carino, gun.toString(Qt::ISODate), h.evrak, QStringLiteral("E-") + h.turadi,
                           h.turadi, QStringLiteral("deneme"), h.borc, h.alacak,
                           h.belge > 0 ? QVariant(h.belge) : QVariant(QMetaType(QMetaType::LongLong))},
                          &error),
            qPrintable(error));
        // 15 days apart: 1 Sep, 16 Sep, 1 Oct, 16 Oct, …
        gun = gun.addDays(15);
    }
}

void TestEkstre::sekmeyiYukle(TForm1 &w)
{
    QString error;
    QVERIFY2(m_server.signIn(w, QStringLiteral("BAYI"), &error), qPrintable(error));
    // Windows the tab hands over are dropped, so nothing runs modally during the load.
    w.cariEkstre()->setPencereGosterici([](QDialog &) {});
    // The spy is made before the tab is shown, because showing it starts the load.
    QSignalSpy yuklendi(w.cariEkstre(), &CariEkstreSekmesi::yuklendi);
    w.show();
    w.sPageControl1->setCurrentWidget(w.sccariekstre);
    QVERIFY(yuklendi.wait(20000));
    // false here; sunucuYok gets true when the server cannot be reached.
    QCOMPARE(yuklendi.first().first().toBool(), false);
    QVERIFY(w.cariEkstre()->cxGrid5->isEnabled());
    QVERIFY(w.gifekstre->isHidden());
}

void TestEkstre::sekmeninYapisi()
{
    // Needs no server or sign-in: it only builds the form and reads its layout.
    TForm1 w;
    CariEkstreSekmesi *e = w.cariEkstre();
    DataGrid *g = e->cxGrid5;
    QCOMPARE(g->objectName(), QStringLiteral("cxGrid5"));
    QCOMPARE(g->view()->objectName(), QStringLiteral("cxGridDBTableView4"));
    QCOMPARE(g->parentWidget(), w.sccariekstre);
    QCOMPARE(e->EKSTRE()->objectName(), QStringLiteral("EKSTRE"));

    QCOMPARE(gorunenler(*g), (QStringList{"Tarih", "Tür Adı", "Evrak No", "Borç", "Alacak", "Kur", "Bakiye",
                                          "D", "Açıklama"}));
    // Both fields exist in the grid but are neither visible nor offered.
    for (const char *gizli : {"CARINO", "IDNO"}) {
        const int c = g->columnOfField(QString::fromLatin1(gizli));
        QVERIFY2(c >= 0 && !g->isColumnVisible(c) && !g->isColumnOffered(c), gizli);
    }
    // Keeps only the horizontal bits, so a vertical alignment flag does not break the comparisons.
    const auto hiza = [g](const char *alan) {
        return g->columns().at(g->columnOfField(QString::fromLatin1(alan))).alignment &
               Qt::AlignHorizontal_Mask;
    };
    for (const char *sag : {"BORC", "ALACAK", "BAKIYE"})
        QCOMPARE(hiza(sag), Qt::AlignRight);
    for (const char *sol : {"TARIH", "TURADI", "EVRAK", "KUR", "ACIKLAMA"})
        QCOMPARE(hiza(sol), Qt::AlignLeft);
    QCOMPARE(hiza("D"), Qt::AlignHCenter);

    const GridLook &look = g->look();
    QVERIFY(!look.sorting);
    QVERIFY(look.filterButtons);
    QVERIFY(look.showFooter);
    QCOMPARE(look.rowHeight, 40);
    QCOMPARE(look.headerHeight, 40);
    QCOMPARE(look.font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(look.font.pixelSize(), 15);

    QCOMPARE(e->popekstre->objectName(), QStringLiteral("popekstre"));
    QCOMPARE(e->popekstre->actions().size(), 1);
    QCOMPARE(e->H1->text(), QStringLiteral("Hareket İncele"));
    QCOMPARE(e->H1->objectName(), QStringLiteral("H1"));
}

void TestEkstre::bakiyeler_data()
{
    // Each row's balance is the previous balance plus borc minus alacak. D is "B" above zero, "A"
    // below and a blank at zero.
    QTest::addColumn<QList<double>>("borclar");
    QTest::addColumn<QList<double>>("alacaklar");
    QTest::addColumn<QList<double>>("bakiyeler");
    QTest::addColumn<QStringList>("isaretler");
    QTest::addColumn<QStringList>("altToplamlar"); // debit, credit
    QTest::newRow("debit then even") << QList<double>{100, 0} << QList<double>{0, 100}
                                     << QList<double>{100, 0} << QStringList{"B", " "}
                                     << QStringList{"100,00", "100,00"};
    QTest::newRow("credit first") << QList<double>{0} << QList<double>{50} << QList<double>{-50}
                                  << QStringList{"A"} << QStringList{"0,00", "50,00"};
    // 0.1 + 0.2 - 0.3 is not 0 in binary: an even account must not read "B".
    QTest::newRow("cents cancel") << QList<double>{0.1, 0.2, 0} << QList<double>{0, 0, 0.3}
                                  << QList<double>{0.1, 0.3, 0} << QStringList{"B", "B", " "}
                                  << QStringList{"0,30", "0,30"};
    // 1234.5, then 1234.5 - 2234.5 = -1000 and "A". The footers sum each column: 1.234,50 and
    // 2.234,50.
    QTest::newRow("thousands") << QList<double>{1234.5, 0} << QList<double>{0, 2234.5}
                               << QList<double>{1234.5, -1000} << QStringList{"B", "A"}
                               << QStringList{"1.234,50", "2.234,50"};
}

void TestEkstre::bakiyeler()
{
    QFETCH(QList<double>, borclar);
    QFETCH(QList<double>, alacaklar);
    QFETCH(QList<double>, bakiyeler);
    QFETCH(QStringList, isaretler);
    QFETCH(QStringList, altToplamlar);
    QList<Hareket> h;
    for (int i = 0; i < borclar.size(); ++i)
        h << Hareket{QStringLiteral("DEVIR"), QStringLiteral("Devir"), borclar[i], alacaklar[i], 0};
    ekstreKur(h);

    TForm1 w;
    // The statement's own 0 balance shows when it loads; the client's
    // replaces it.
    sekmeyiYukle(w);
    ClientDataSet *ds = w.cariEkstre()->EKSTRE();
    DataGrid *g = w.cariEkstre()->cxGrid5;
    // Checks the row model's consistency for as long as the test runs.
    QAbstractItemModelTester tester(g->rowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(ds->recordCount(), bakiyeler.size());
    QCOMPARE(g->rowCount(), bakiyeler.size());
    const int bakiye = g->columnOfField(u"BAKIYE"), d = g->columnOfField(u"D");
    for (int r = 0; r < bakiyeler.size(); ++r) {
        QCOMPARE(ds->value(r, ds->fieldIndex(u"BAKIYE")).toDouble(), bakiyeler[r]);
        QCOMPARE(ds->value(r, ds->fieldIndex(u"D")).toString(), isaretler[r]);
        // The grid shows the balance through formatNumber with kAmountFormat.
        QCOMPARE(g->rowModel()->index(r, bakiye).data(GridRole::Text).toString(),
                 formatNumber(bakiyeler[r], QString(kAmountFormat)));
        QCOMPARE(g->rowModel()->index(r, d).data(GridRole::Text).toString(), isaretler[r]);
    }
    // After the load, the first record is current.
    QCOMPARE(ds->recNo(), 0);
    // Every text whole in its column.
    const QFontMetrics fm(g->look().font);
    for (int c : g->visibleColumns()) {
        for (int r = 0; r < g->rowCount(); ++r) {
            const QString metin = g->rowModel()->index(r, c).data(GridRole::Text).toString();
            // Strictly narrower than the column, so no visible text is cut.
            QVERIFY2(fm.horizontalAdvance(metin) < g->columnWidth(c), qPrintable(metin));
        }
    }
    // Worked out again it gives the same, and the amounts keep their format.
    ds->setRecNo(ds->recordCount() - 1);
    BakiyeHesapla(*ds);
    QCOMPARE(ds->recNo(), 0);
    QCOMPARE(ds->value(bakiyeler.size() - 1, ds->fieldIndex(u"BAKIYE")).toDouble(), bakiyeler.last());
    QCOMPARE(g->rowModel()->index(0, bakiye).data(GridRole::Text).toString(),
             formatNumber(bakiyeler[0], QString(kAmountFormat)));
    // The BORC and ALACAK footers show the column sums.
    QCOMPARE(g->footerText(g->columnOfField(u"BORC")), altToplamlar[0]);
    QCOMPARE(g->footerText(g->columnOfField(u"ALACAK")), altToplamlar[1]);
}

// A statement without one of its amounts counts it as 0 instead of
// stopping the balance (and with it the tab's load) half way.
void TestEkstre::eksikTutar_data()
{
    QTest::addColumn<QString>("eksik");
    QTest::addColumn<QList<double>>("bakiyeler");
    QTest::addColumn<QStringList>("isaretler");
    // Debits 100, 50; credits 0, 20.
    QTest::newRow("no ALACAK") << "ALACAK" << QList<double>{100, 150} << QStringList{"B", "B"};
    QTest::newRow("no BORC") << "BORC" << QList<double>{0, -20} << QStringList{" ", "A"};
}

void TestEkstre::eksikTutar()
{
    QFETCH(QString, eksik);
    QFETCH(QList<double>, bakiyeler);
    QFETCH(QStringList, isaretler);
    // A Table built by hand, with no server or form; the column named by eksik is left out.
    QList<ColumnDef> sutunlar;
    for (const char *ad : {"BORC", "ALACAK", "BAKIYE"}) {
        if (eksik != QLatin1String(ad))
            sutunlar.append({QString::fromLatin1(ad), ColumnType::Double, 0});
    }
    // D is a one-character string column.
    sutunlar.append({QStringLiteral("D"), ColumnType::String, 1});
    Table t(sutunlar);
    const QList<std::pair<double, double>> hareketler{{100, 0}, {50, 20}};
    for (const auto &[borc, alacak] : hareketler) {
        const int r = t.appendRow();
        // columnIndex is negative for the missing column, so that value is never set.
        if (const int c = t.columnIndex(u"BORC"); c >= 0)
            t.setReal(r, c, borc);
        if (const int c = t.columnIndex(u"ALACAK"); c >= 0)
            t.setReal(r, c, alacak);
    }
    ClientDataSet ds;
    ds.assignData(std::move(t));
    BakiyeHesapla(ds);
    QCOMPARE(ds.recordCount(), bakiyeler.size());
    for (int r = 0; r < bakiyeler.size(); ++r) {
        QCOMPARE(ds.value(r, ds.fieldIndex(u"BAKIYE")).toDouble(), bakiyeler[r]);
        QCOMPARE(ds.value(r, ds.fieldIndex(u"D")).toString(), isaretler[r]);
    }
}

// Showing the tab again while its load runs starts no second load.
void TestEkstre::gosterimYuklemeSurerken()
{
    ekstreKur({{QStringLiteral("DEVIR"), QStringLiteral("Devir"), 10, 0, 0}});
    TForm1 w;
    QString error;
    QVERIFY2(m_server.signIn(w, QStringLiteral("BAYI"), &error), qPrintable(error));
    CariEkstreSekmesi *e = w.cariEkstre();
    QSignalSpy yuklendi(e, &CariEkstreSekmesi::yuklendi);
    w.show();
    w.sPageControl1->setCurrentWidget(w.sccariekstre);
    // The load runs in the background, so it is still running right after the tab is shown.
    QVERIFY(e->yukleniyor());
    // Leaving the tab, coming back and calling the show handler directly all happen during that
    // load.
    w.sPageControl1->setCurrentWidget(w.ssepet);
    w.sPageControl1->setCurrentWidget(w.sccariekstre);
    e->sccariekstreShow();
    QVERIFY(yuklendi.wait(20000));
    // 300 ms more, so a late second signal would still be counted.
    QTest::qWait(300);
    QCOMPARE(yuklendi.size(), 1);
    QCOMPARE(e->EKSTRE()->recordCount(), 1);
    QVERIFY(!e->yukleniyor());
}

// Which window a movement type opens: the collection window only for the
// exact texts "Tahsilat" and "Tediye", the invoice window for any text
// containing "Fatura"; through the menu item and the double click alike.
void TestEkstre::evrakTurleri_data()
{
    QTest::addColumn<QString>("turAdi");
    QTest::addColumn<QString>("pencere"); // "fatura", "tahsilat" or "" (none)
    // Only the exact, case-sensitive texts match; a changed case, a leading blank or an extra word
    // opens nothing.
    QTest::newRow("Tahsilat") << "Tahsilat"
                              << "tahsilat";
    QTest::newRow("Tediye") << "Tediye"
                            << "tahsilat";
    QTest::newRow("lower case tahsilat") << "tahsilat"
                                         << "";
    QTest::newRow("Tahsilat İade") << "Tahsilat İade"
                                   << "";
    QTest::newRow(" Tahsilat with a blank") << " Tahsilat"
                                            << "";
    // Contains "Fatura" inside "Faturası", so it matches.
    QTest::newRow("Satış Faturası") << "Satış Faturası"
                                    << "fatura";
    QTest::newRow("Fatura") << "Fatura"
                            << "fatura";
    // A lower-case "fatura" does not match.
    QTest::newRow("lower case fatura") << "iade faturası"
                                       << "";
    QTest::newRow("Devir") << "Devir"
                           << "";
}

void TestEkstre::evrakTurleri()
{
    QFETCH(QString, turAdi);
    QFETCH(QString, pencere);
    // The latest invoice and collection ids of the account. Rows that expect no window still point
    // at the collection.
    const qint64 fatura =
        sayi(QStringLiteral("SELECT MAX(idno) FROM faturalar WHERE carino = ?"), {m_carino});
    const qint64 tahsilat =
        sayi(QStringLiteral("SELECT MAX(idno) FROM tahsilatlar WHERE carino = ?"), {m_carino});
    // A kind the server passes the stored type of.
    ekstreKur({{QStringLiteral("DIGER"), turAdi, 10, 0, pencere == u"fatura" ? fatura : tahsilat}});

    TForm1 w;
    sekmeyiYukle(w);
    CariEkstreSekmesi *e = w.cariEkstre();
    QStringList acilan;
    // Names each handed dialog by its type, and "?" for any other type.
    e->setPencereGosterici([&acilan](QDialog &d) {
        if (qobject_cast<Tayrinti_fatura *>(&d))
            acilan << QStringLiteral("fatura");
        else if (qobject_cast<Tayrinti_tahsilat *>(&d))
            acilan << QStringLiteral("tahsilat");
        else
            acilan << QStringLiteral("?");
    });
    DataGrid *g = e->cxGrid5;
    // The type reaches the dataset unchanged.
    QCOMPARE(e->EKSTRE()->fieldValue(u"TURADI").toString(), turAdi);

    // Nothing is focused: nothing opens.
    g->view()->setCurrentIndex({});
    e->H1Click();
    QCOMPARE(acilan, QStringList());

    // Focus row 0, then open once through the menu action and once by double click, so each kind
    // is expected twice.
    QVERIFY(g->setFocusedRecord(0));
    e->H1->trigger();
    const QPoint p = g->view()->visualRect(g->rowModel()->index(0, g->columnOfField(u"TURADI"))).center();
    // The second press of a double click is on the row the first one pressed.
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(g->view()->viewport(), Qt::LeftButton, {}, p);
    // Rows for other types must open nothing by either path.
    const QStringList beklenen = pencere.isEmpty() ? QStringList() : QStringList{pencere, pencere};
    QCOMPARE(acilan, beklenen);
}

void TestEkstre::faturaPenceresi()
{
    const qint64 fatura =
        sayi(QStringLiteral("SELECT MAX(idno) FROM faturalar WHERE carino = ?"), {m_carino});
    // The seeded data must hold an invoice for this account.
    QVERIFY(fatura > 0);
    ekstreKur({{QStringLiteral("FATURA"), QStringLiteral("Toptan Satış Faturası"), 10, 0, fatura}});
    TForm1 w;
    sekmeyiYukle(w);
    CariEkstreSekmesi *e = w.cariEkstre();
    // IDNO carries the document id passed as belge.
    QCOMPARE(e->EKSTRE()->fieldValue(u"IDNO").toLongLong(), fatura);
    // The type is not cut at a default width.
    const int tur = e->cxGrid5->columnOfField(u"TURADI");
    QVERIFY(e->cxGrid5->columnWidth(tur) >
            QFontMetrics(e->cxGrid5->look().font).horizontalAdvance(QStringLiteral("Toptan Satış Faturası")));
    bool acildi = false;
    // These checks run inside the shower, when the window is built but not yet shown.
    e->setPencereGosterici([&](QDialog &d) {
        acildi = true;
        auto *f = qobject_cast<Tayrinti_fatura *>(&d);
        QVERIFY(f);
        // The busy cursor is already off by the time the window is handed over.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(f->windowTitle(), QStringLiteral("Evrak Ayrıntısı"));
        QCOMPARE(f->parentWidget(), &w);
        QCOMPARE(
            f->fatura->recordCount(),
            int(sayi(QStringLiteral("SELECT COUNT(*) FROM fatura_satirlari WHERE fatura = ?"), {fatura})));
        // alt holds a single row.
        QCOMPARE(f->alt->recordCount(), 1);

        // The header from the first line, the totals as the server sent them.
        QCOMPARE(f->_evrakno->text(),
                 m_server.scalar(QStringLiteral("SELECT evrakno FROM faturalar WHERE idno = ?"), {fatura})
                     .toString());
        QCOMPARE(f->_saticiadi->text(),
                 m_server.scalar(QStringLiteral("SELECT saticiadi FROM faturalar WHERE idno = ?"), {fatura})
                     .toString());
        QCOMPARE(f->_evrakcinsi->text(), QStringLiteral("Satış Faturası"));
        QVERIFY(!f->_tarih->text().isEmpty());
        QVERIFY(!f->_vadegun->text().isEmpty());
        // Formats a server-side expression with kAmountFormat; the general total is matrah +
        // kdvtutar.
        const auto tutar = [&](const char *ifade) {
            return formatNumber(
                m_server
                    .scalar(
                        QStringLiteral("SELECT %1 FROM faturalar WHERE idno = ?").arg(QLatin1String(ifade)),
                        {fatura})
                    .toDouble(),
                QString(kAmountFormat));
        };
        QCOMPARE(f->aratoplaml->text(), tutar("toplam"));
        QCOMPARE(f->indiriml->text(), tutar("toplamindirim"));
        QCOMPARE(f->nettutarl->text(), tutar("matrah"));
        QCOMPARE(f->vergil->text(), tutar("kdvtutar"));
        QCOMPARE(f->geneltoplaml->text(), tutar("matrah + kdvtutar"));
        for (QLabel *l : {f->aratoplaml, f->indiriml, f->nettutarl, f->vergil, f->geneltoplaml})
            QVERIFY(l->alignment() & Qt::AlignRight);

        DataGrid *g = f->cxGrid2;
        QAbstractItemModelTester tester(g->rowModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(g->view()->objectName(), QStringLiteral("cxGridDBTableView1"));
        QCOMPARE(gorunenler(*g),
                 (QStringList{"Oem No", "Açıklama", "Finish Kod", "Marka", "Model", "Ana Grup", "Birim",
                              "Miktar", "Birim Fiyat", "Tutar", "%İnd1 ", "%İnd2", "Kdv", "İndirim Tutarı",
                              "Masraf Toplamı", "Net Birim Fiyat", "Net Tutar"}));
        // These fields are hidden but offered.
        for (const char *sunulan :
             {"OZELKOD", "BARKOD", "STOKHAR_HAREKETTARIHI", "EVRAKNO", "IRSALIYETIP2"}) {
            const int c = g->columnOfField(QString::fromLatin1(sunulan));
            QVERIFY2(c >= 0 && !g->isColumnVisible(c) && g->isColumnOffered(c), sunulan);
        }
        // These fields are hidden and not offered.
        for (const char *gizli : {"STOKHAR_INDIRIM3", "STOKHAR_INDIRIM8", "SATICIADI", "IDNO", "BELGENO"}) {
            const int c = g->columnOfField(QString::fromLatin1(gizli));
            QVERIFY2(c >= 0 && !g->isColumnVisible(c) && !g->isColumnOffered(c), gizli);
        }
        // The OEMNO footer shows the line count.
        QCOMPARE(g->footerText(g->columnOfField(u"OEMNO")), QString::number(f->fatura->recordCount()));
        QCOMPARE(g->look().rowHeight, 40);
        QCOMPARE(f->fatura->field(f->fatura->fieldIndex(u"STOKHAR_NETTLTUTAR")).displayFormat,
                 QString(kAmountFormat));
        const QRect ekran = f->screen()->geometry();
        // Sized from the screen: 80 narrower and 150 lower than its geometry.
        QCOMPARE(f->geometry().width(), ekran.width() - 80);
        QCOMPARE(f->geometry().height(), ekran.height() - 150);
        // The lines fill the grid's width, without a horizontal scroll (in a
        // window wider than the test screen, where every column has room).
        f->resize(1600, 600);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        int genislik = 0;
        for (int c : g->visibleColumns())
            genislik += g->columnWidth(c);
        // The visible column widths add up exactly to the viewport width.
        QCOMPARE(genislik, g->view()->viewport()->width());
        QVERIFY(!g->view()->horizontalScrollBar()->isVisible());
        f->hide();
        QCOMPARE(f->Kapat->text(), QStringLiteral("Kapat"));
        QCOMPARE(f->Button2->text(), QStringLiteral("Excel Kaydet"));
    });
    e->H1->trigger();
    QVERIFY(acildi);
}

// "PDF Al" only for a collection with a virtual-POS receipt; the means of
// payment is the collection's "Cins".
void TestEkstre::tahsilatPenceresi_data()
{
    QTest::addColumn<bool>("sanalPos");
    QTest::newRow("plain collection") << false;
    QTest::newRow("virtual POS") << true;
}

void TestEkstre::tahsilatPenceresi()
{
    QFETCH(bool, sanalPos);
    // The latest collection of the account, with or without a virtual-POS payment; NOT goes into
    // the query only for the plain row.
    const qint64 tahsilat =
        sayi(QStringLiteral(
                 "SELECT MAX(t.idno) FROM tahsilatlar t WHERE t.carino = ? AND %1 EXISTS (SELECT 1 FROM "
                 "sanalpos_odemeleri p WHERE p.tahsilat = t.idno)")
                 .arg(sanalPos ? QString() : QStringLiteral("NOT")),
             {m_carino});
    QVERIFY(tahsilat > 0);
    // HAVALE is passed as the type, but the server replaces it.
    ekstreKur({{QStringLiteral("TAHSILAT"), QStringLiteral("HAVALE"), 0, 10, tahsilat}});
    TForm1 w;
    sekmeyiYukle(w);
    CariEkstreSekmesi *e = w.cariEkstre();
    // The server names every collection "Tahsilat".
    QCOMPARE(e->EKSTRE()->fieldValue(u"TURADI").toString(), QStringLiteral("Tahsilat"));
    bool acildi = false;
    e->setPencereGosterici([&](QDialog &d) {
        acildi = true;
        auto *t = qobject_cast<Tayrinti_tahsilat *>(&d);
        QVERIFY(t);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(t->windowTitle(), QStringLiteral("Evrak Ayrıntı"));
        QAbstractItemModelTester tester(t->cxGrid2->rowModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(t->TAH->recordCount(), 1);
        QCOMPARE(t->TAH->fieldValue(u"Cins").toString(),
                 m_server.scalar(QStringLiteral("SELECT tur FROM tahsilatlar WHERE idno = ?"), {tahsilat})
                     .toString());
        QCOMPARE(t->belgeyaz->text(), QStringLiteral("PDF Al"));
        // The button and a positive sirano appear together, and only for the virtual-POS row.
        QCOMPARE(t->belgeyaz->isVisibleTo(t), sanalPos);
        QCOMPARE(t->sirano > 0, sanalPos);
        // The window works on the main form's connection.
        QCOMPARE(t->con, w.bagc());
        // Field names of the visible columns, not their captions.
        QCOMPARE(gorunenler(*t->cxGrid2, true),
                 (QStringList{"Tarih", "Türü", "Cins", "Vade", "Tutar", "Açıklama"}));
        QCOMPARE(t->TAH->field(t->TAH->fieldIndex(u"Tutar")).displayFormat, QString(kAmountFormat));
    });
    e->H1->trigger();
    QVERIFY(acildi);
}

// Two downloads of one receipt replace its file, a second receipt lies
// beside it; each is handed to the viewer.
void TestEkstre::makbuzIndir()
{
    // The lowest payment number of the account, and the collection it belongs to.
    const qint64 sirano =
        sayi(QStringLiteral("SELECT MIN(p.sirano) FROM sanalpos_odemeleri p WHERE carino = ?"), {m_carino});
    const qint64 tahsilat =
        sayi(QStringLiteral("SELECT tahsilat FROM sanalpos_odemeleri WHERE sirano = ?"), {sirano});
    QVERIFY(sirano > 0);
    ekstreKur({{QStringLiteral("SANALPOS"), QStringLiteral("Kredi Kartı"), 0, 10, tahsilat}});
    const QString belgeler = m_ev.filePath(QStringLiteral("Documents"));
    // For example, sirano 7 gives Documents/sanalposodeme7.pdf.
    const QString yol = belgeler + QStringLiteral("/sanalposodeme%1.pdf").arg(sirano);
    QVERIFY(QDir().mkpath(belgeler));
    {
        QFile eski(yol);
        QVERIFY(eski.open(QIODevice::WriteOnly));
        eski.write("an older receipt");
    }
    QCOMPARE(MakbuzDosyasi(int(sirano)), yol);

    TForm1 w;
    sekmeyiYukle(w);
    CariEkstreSekmesi *e = w.cariEkstre();
    DialogRecorder mesajlar;
    QList<qint64> boylar;
    e->setPencereGosterici([&](QDialog &d) {
        auto *t = qobject_cast<Tayrinti_tahsilat *>(&d);
        QVERIFY(t && t->belgeyaz->isVisibleTo(t));
        QCOMPARE(t->sirano, int(sirano));
        // Two downloads of the same receipt. Each one disables the button until its answer, then
        // leaves a file that starts with %PDF-.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(t->belgeyaz, Qt::LeftButton);
            // The window does not wait on the call: the file comes with the
            // answer, the button is off until then.
            QVERIFY(!t->belgeyaz->isEnabled());
            QVERIFY(!QFile::exists(yol));
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(t->belgeyaz->isEnabled(), 20000);
            QFile f(yol);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray pdf = f.readAll();
            QVERIFY(pdf.startsWith("%PDF-"));
            boylar << pdf.size();
        }
        // Another receipt goes into its own file.
        t->sirano = int(sirano) + 100000;
        // The new payment number needs a row on the server; the row is deleted afterwards, because
        // the server is shared with later tests.
        QVERIFY(
            m_server.exec(QStringLiteral("INSERT INTO sanalpos_odemeleri (sirano, carino, tahsilat, tarih, "
                                         "tutar) VALUES (?, ?, ?, '2026-01-02', 5)"),
                          {t->sirano, m_carino, tahsilat}));
        QTest::mouseClick(t->belgeyaz, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(t->belgeyaz->isEnabled(), 20000);
        QVERIFY(
            m_server.exec(QStringLiteral("DELETE FROM sanalpos_odemeleri WHERE sirano = ?"), {t->sirano}));
    });
    e->H1->trigger();
    // No message is shown in any of the three downloads.
    QCOMPARE(mesajlar.count(), 0);
    QCOMPARE(boylar.size(), 2);
    // Both downloads of one receipt give the same size.
    QCOMPARE(boylar[0], boylar[1]);
    const QString ikinci = belgeler + QStringLiteral("/sanalposodeme%1.pdf").arg(sirano + 100000);
    // The viewer gets three paths: the same file twice, then the second receipt.
    QCOMPARE(m_acilanlar, (QStringList{yol, yol, ikinci}));
    // Only two files: the repeat replaced the first one rather than adding a file beside it.
    QCOMPARE(QDir(belgeler).entryList(QDir::Files),
             (QStringList{QFileInfo(yol).fileName(), QFileInfo(ikinci).fileName()}));
}

// A receipt the server cannot give is reported and leaves no file; nothing
// is opened.
void TestEkstre::makbuzAlinamadi()
{
    // A collection with a virtual-POS payment, so the window offers the button.
    const qint64 tahsilat =
        sayi(QStringLiteral("SELECT MIN(tahsilat) FROM sanalpos_odemeleri WHERE carino = ?"), {m_carino});
    ekstreKur({{QStringLiteral("SANALPOS"), QStringLiteral("Kredi Kartı"), 0, 10, tahsilat}});
    TForm1 w;
    sekmeyiYukle(w);
    CariEkstreSekmesi *e = w.cariEkstre();
    DialogRecorder mesajlar;
    QString yol;
    e->setPencereGosterici([&](QDialog &d) {
        auto *t = qobject_cast<Tayrinti_tahsilat *>(&d);
        QVERIFY(t);
        t->sirano = 987654; // no such payment
        // The path this receipt would get, checked afterwards to be absent.
        yol = MakbuzDosyasi(t->sirano);
        t->belgeyazClick();
        // The button coming back on means the answer has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(t->belgeyaz->isEnabled(), 20000);
    });
    e->H1->trigger();
    // One error message with kMakbuzAlinamadi, and no viewer call.
    QCOMPARE(mesajlar.texts(), QStringList{kMakbuzAlinamadi});
    QCOMPARE(mesajlar.shown().first().request.kind, int(mkError));
    QVERIFY(!QFile::exists(yol));
    QCOMPARE(m_acilanlar, QStringList());
}

namespace {

// Answers every message with OK and remembers its text and whether the
// busy cursor was over it.
class ImlecliKayit : public DialogRunner
{
public:
    // Records the text and whether a busy cursor was set while the message was up, then returns
    // mrOk.
    int run(const MessageRequest &request) override
    {
        metinler << request.text;
        mesgulken << (QApplication::overrideCursor() != nullptr);
        return mrOk;
    }
    QStringList metinler;
    QList<bool> mesgulken;
};

} // namespace

// Without a server the tab and both windows say so, each once per call, and
// never under the busy cursor; the windows open empty, without "PDF Al".
void TestEkstre::sunucuYok()
{
    TForm1 w;
    QString error;
    QVERIFY2(m_server.signIn(w, QStringLiteral("BAYI"), &error), qPrintable(error));
    // Any free local port: the QTcpServer closes at the end of the block, so nothing listens
    // there.
    quint16 bosPort = 0;
    {
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost));
        bosPort = s.serverPort();
    }
    // The main connection is redirected after sign-in, so every later call fails.
    w.bagc()->setPort(bosPort);
    auto kayit = std::make_shared<ImlecliKayit>();
    // The previous runner is kept, and the scope guard puts it back even when a check returns
    // early.
    const auto eski = setDialogRunner(kayit);
    const auto geriAl = qScopeGuard([&eski] { setDialogRunner(eski); });
    CariEkstreSekmesi *e = w.cariEkstre();
    QSignalSpy yuklendi(e, &CariEkstreSekmesi::yuklendi);
    w.show();
    w.sPageControl1->setCurrentWidget(w.sccariekstre);
    QVERIFY(yuklendi.wait(20000));
    // true: the load met the unreachable server.
    QCOMPARE(yuklendi.first().first().toBool(), true);
    QVERIFY(e->cxGrid5->isEnabled());
    // The grid stays bound to EKSTRE, which stays empty.
    QCOMPARE(e->cxGrid5->dataSet(), e->EKSTRE());
    QVERIFY(w.gifekstre->isHidden());
    // One message for the tab's load.
    QCOMPARE(kayit->metinler, QStringList{kBaglantiKurulamiyor});

    QStringList pencereler;
    e->setPencereGosterici([&](QDialog &d) {
        if (auto *f = qobject_cast<Tayrinti_fatura *>(&d)) {
            QCOMPARE(f->fatura->recordCount(), 0);
            QCOMPARE(f->geneltoplaml->text(), QString());
            pencereler << QStringLiteral("fatura");
        } else if (auto *t = qobject_cast<Tayrinti_tahsilat *>(&d)) {
            QVERIFY(!t->belgeyaz->isVisibleTo(t));
            pencereler << QStringLiteral("tahsilat");
        }
    });
    // Both windows are opened directly with id 1, not from a grid row.
    e->FaturaAc(1);
    e->TahsilatAc(1);
    QCOMPARE(pencereler, (QStringList{"fatura", "tahsilat"}));
    // Four in all: the load's one and three more from the two windows' calls.
    QCOMPARE(kayit->metinler, QStringList(4, kBaglantiKurulamiyor));
    // None of the four is shown under the busy cursor.
    QCOMPARE(kayit->mesgulken, QList<bool>(4, false));
}

QTEST_MAIN(TestEkstre)
#include "tst_ekstre.moc"
