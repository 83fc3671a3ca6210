// The notices of the main window against a real kolvar-server with demo
// data: start-time captions, ticker and banners, the "Duyurular" tab and
// the opening-advert viewer.
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"
#include "support/realserver.h"

#include <app/unit1.h>
#include <notices/acilisreklamu.h>
#include <notices/duyurusekmesi.h>
#include <notices/hexcoz.h>
#include <notices/zoomluresim.h>
#include <platform/connection/dsconnection.h>
#include <platform/style/style.h>
#include <platform/widgets/gifoynatici.h>
#include <platform/widgets/kayanserit.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// Returns the caption of the tab holding `sayfa`, which the tests compare against "count=Name"
// texts such as "0=Sepet"; a widget that is no page of sPageControl1 gives index -1 and so an
// empty caption.
QString baslik(const TForm1 &w, QWidget *sayfa)
{
    return w.sPageControl1->tabText(w.sPageControl1->indexOf(sayfa));
}

// The rows of one notices table, to put back between tests.
struct Tablo {
    // Table name, put unquoted into the SQL text that init builds.
    QString ad;
    // Column order shared by the SELECT that saves the rows and the INSERT that puts them back.
    QStringList kolonlar;
    // One list per row, with values in the same order as `kolonlar`.
    QList<QVariantList> satirlar;
};

} // namespace

// Qt Test runs initTestCase once, then init before every test function and before every data row,
// so each row sees the demo notices as first read from the server.
class TestBildirimler : public QObject
{
    Q_OBJECT
private slots:
    // Starts the server and saves four notice tables before any test changes them.
    void initTestCase();
    // Empties the saved tables and writes the saved rows back.
    void init();

    void hexCoz_data();
    void hexCoz();
    void captions_data();
    void captions();
    void noServerKeepsDesign();
    void ticker_data();
    void ticker();
    void banners_data();
    void banners();
    void secondShowReplacesRows();
    void doubleClick_data();
    void doubleClick();
    void viewerPaging();
    void viewerWithoutCount_data();
    void viewerWithoutCount();
    void viewerCloses_data();
    void viewerCloses();
    void viewerClosedWhileLoading();

private:
    // Signs in as BAYI and shows the window; a failed sign-in or exposure only logs a warning, so
    // the later checks are what fail.
    std::unique_ptr<TForm1> pencere();
    // Runs the start-time job and waits for its end; the advert step is
    // answered by `viewer` when given.
    bool baslangic(TForm1 &w);
    // Runs a statement on the server with positional binds; on error it records a failure, but
    // QVERIFY2 returns only from this helper, so the caller keeps running.
    void sql(const QString &s, const QVariantList &binds = {});
    // Reads every row of `tablo` for the given columns into a Tablo.
    Tablo oku(const QString &tablo, const QStringList &kolonlar);

    // One server serves all tests; it is started in initTestCase.
    RealServer m_server;
    // The demo rows of duyurular, acilis_reklamlari, bannerlar and ayarlar, in that order.
    QList<Tablo> m_asil;
};

void TestBildirimler::initTestCase()
{
    // The Turkish locale makes numbers use a decimal comma, which the "1234,5=Bakiyeler" caption
    // in captions relies on.
    applySapphireKamri(*qApp);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Installs a pause callable that returns at once, so retried calls go out without waiting.
    setRetryPause([](int) {});
    QString error;
    // If the server cannot start, the whole test case stops here.
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // The snapshot must come after the server starts and before any test edits, since init
    // restores exactly these rows.
    m_asil = {
        oku(QStringLiteral("duyurular"), {"sirano", "baslik", "duyuru", "arama", "resim", "tarih", "aktif"}),
        oku(QStringLiteral("acilis_reklamlari"), {"sirano", "sira", "baslik", "arama", "resim", "aktif"}),
        oku(QStringLiteral("bannerlar"), {"no", "tur", "resim"}),
        oku(QStringLiteral("ayarlar"), {"anahtar", "deger"})};
}

void TestBildirimler::init()
{
    // Every test starts from the demo notices.
    for (const Tablo &t : std::as_const(m_asil)) {
        // Deleting first drops rows a test added as well as rows it changed.
        sql(QStringLiteral("DELETE FROM %1").arg(t.ad));
        // One placeholder per column, e.g. "?,?,?" for the three bannerlar columns.
        QStringList yer;
        for (int i = 0; i < t.kolonlar.size(); ++i)
            yer << QStringLiteral("?");
        // Each saved row is bound by position, matching `kolonlar`.
        for (const QVariantList &satir : t.satirlar)
            sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(t.ad, t.kolonlar.join(u','), yer.join(u',')),
                satir);
    }
}

Tablo TestBildirimler::oku(const QString &tablo, const QStringList &kolonlar)
{
    Tablo t{tablo, kolonlar, {}};
    QSqlQuery q(m_server.db());
    // No ORDER BY, so rows are saved in whatever order the database returns them.
    q.exec(QStringLiteral("SELECT %1 FROM %2").arg(kolonlar.join(u','), tablo));
    while (q.next()) {
        QVariantList satir;
        // Values are taken by position, so `satir` lines up with `kolonlar`.
        for (int i = 0; i < kolonlar.size(); ++i)
            satir << q.value(i);
        t.satirlar << satir;
    }
    return t;
}

void TestBildirimler::sql(const QString &s, const QVariantList &binds)
{
    QString error;
    QVERIFY2(m_server.exec(s, binds, &error), qPrintable(error));
}

std::unique_ptr<TForm1> TestBildirimler::pencere()
{
    // The window is shown and exposed before any test interacts with it, since visibility checks
    // and widget grabs need a real on-screen window.
    auto w = std::make_unique<TForm1>();
    QString error;
    if (!m_server.signIn(*w, QStringLiteral("BAYI"), &error))
        qWarning() << error;
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning() << "window not exposed";
    return w;
}

bool TestBildirimler::baslangic(TForm1 &w)
{
    // The spy is created before the job starts, so an emit made inside BaslangicIsiBaslat is still
    // counted.
    QSignalSpy done(&w, &TForm1::baslangicIsiBitti);
    w.BaslangicIsiBaslat();
    // If the signal came before the wait began, wait times out after 30 s and returns false; the
    // count check then still accepts that single emit.
    return done.wait(30000) || done.count() == 1;
}

// Lower- and upper-case digits decode alike; "ABC" gives 0xAB, then the lone C as 0x0C; empty text
// gives empty bytes without an error.
void TestBildirimler::hexCoz_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fails");
    QTest::newRow("empty") << QString() << QByteArray() << false;
    QTest::newRow("upper and lower case") << QStringLiteral("1F1f") << QByteArray("\x1f\x1f") << false;
    QTest::newRow("odd length: last digit alone") << QStringLiteral("ABC") << QByteArray("\xab\x0c") << false;
    QTest::newRow("not a digit") << QStringLiteral("0G") << QByteArray() << true;
    QTest::newRow("blank") << QStringLiteral("1 ") << QByteArray() << true;
}

void TestBildirimler::hexCoz()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fails);
    // Rows marked as failing must throw HexHatasi; their expected bytes are not used.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(HexHatasi, HexCoz(text));
        return;
    }
    QCOMPARE(HexCoz(text), bytes);
}

void TestBildirimler::captions_data()
{
    QTest::addColumn<int>("adverts"); // active adverts; -1: the count fails on the server
    QTest::addColumn<QString>("duyuru");
    QTest::newRow("two adverts") << 2 << QStringLiteral("2=Duyurular");
    QTest::newRow("no adverts") << 0 << QStringLiteral("0=Duyurular");
    QTest::newRow("count fails: design caption") << -1 << QStringLiteral("Duyurular");
}

void TestBildirimler::captions()
{
    QFETCH(int, adverts);
    QFETCH(QString, duyuru);

    // The account number of the BAYI user scopes the basket and order edits below.
    const qint64 carino =
        m_server.scalar(QStringLiteral("SELECT carino FROM kullanicilar WHERE adi = 'BAYI'")).toLongLong();
    // An empty basket makes the Sepet caption read "0=Sepet".
    sql(QStringLiteral("DELETE FROM sepet WHERE carino = ?"), {carino});
    // One open order line with 1234.5 still to deliver.
    sql(QStringLiteral("UPDATE siparis_satirlari SET teslimedilen = miktar WHERE carino = ?"), {carino});
    // The previous statement marks every line as fully delivered; this reopens only the
    // lowest-numbered one with 1234.5 left, so the balance caption reads "1234,5=Bakiyeler".
    sql(QStringLiteral("UPDATE siparis_satirlari SET teslimedilen = 0, miktar = 1234.5 WHERE sirano = "
                       "(SELECT MIN(sirano) FROM siparis_satirlari WHERE carino = ?)"),
        {carino});
    // Renaming the table makes the server's count fail; otherwise the adverts with sira up to
    // `adverts` become active, e.g. 2 leaves sira 1 and 2 active.
    if (adverts < 0)
        sql(QStringLiteral("ALTER TABLE acilis_reklamlari RENAME TO acilis_reklamlari_yok"));
    else
        sql(QStringLiteral("UPDATE acilis_reklamlari SET aktif = CASE WHEN sira <= ? THEN 1 ELSE 0 END"),
            {adverts});
    // The guard renames the table back even when a later check returns early; init's DELETE on
    // acilis_reklamlari needs the table under its own name.
    const auto geriAl = qScopeGuard([&] {
        if (adverts < 0)
            sql(QStringLiteral("ALTER TABLE acilis_reklamlari_yok RENAME TO acilis_reklamlari"));
    });
    // The expected new-stock count comes from the data rather than a fixed number.
    const int yeni = m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM stoklar WHERE yeni = 1")).toInt();

    auto w = pencere();
    // Without this the advert step would open the viewer as a modal window and hold the start job.
    w->_acilisgoruldu = true; // no viewer here
    QVERIFY(baslangic(*w));
    QCOMPARE(baslik(*w, w->ssepet), QStringLiteral("0=Sepet"));
    QCOMPARE(baslik(*w, w->sTabbakiyeler), QStringLiteral("1234,5=Bakiyeler"));
    QCOMPARE(baslik(*w, w->syeniler), QString::number(yeni) + QStringLiteral("=Yeni Stoklar"));
    // Only the caption's suffix is checked; the campaign count is not pinned.
    QVERIFY(baslik(*w, w->skampanyali).endsWith(QStringLiteral("=Kampanyalı")));
    QCOMPARE(baslik(*w, w->sTabSheetduyuru), duyuru);
    // A failed count leaves the count at 0: qMax(-1, 0) = 0.
    QCOMPARE(w->_acilisadet, qMax(adverts, 0));
}

void TestBildirimler::noServerKeepsDesign()
{
    auto w = pencere();
    // Port 1 makes every server call of the start job fail to connect.
    w->bagc()->setPort(1);
    // The recorder must exist before the job starts to catch its messages.
    DialogRecorder dialogs;
    QVERIFY(baslangic(*w));
    // Each routine tried on its own and said so; nothing changed.
    QCOMPARE(dialogs.texts(), QStringList(6, kBaglantiKurulamiyor));
    // The design captions in tab order from index 0, none with a count prefix.
    const QStringList design{"Stok Listesi", "Sepet",        "Önceki Siparişler",
                             "Cari Ekstre",  "Yeni Stoklar", "Kampanyalı Stoklar",
                             "Duyurular",    "Bakiyeler",    "Sanal Pos"};
    for (int i = 0; i < design.size(); ++i)
        QCOMPARE(w->sPageControl1->tabText(i), design.at(i));
    QCOMPARE(w->_acilisadet, 0);
    QVERIFY(w->kayanyazi->bos());
    QVERIFY(!w->RxGIFAnimator1->gifVar());
    // A zero-height strip and a 40 px panel match the no-banners row of the banners test.
    QCOMPARE(w->RxGIFAnimator2->height(), 0);
    QCOMPARE(w->Panel5->height(), 40);
}

void TestBildirimler::ticker_data()
{
    // Blank-only text counts as empty and is not shown.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::newRow("html") << QStringLiteral("<b>Kış</b> <font color=\"#ff0000\">kampanyası</font> başladı")
                          << true;
    QTest::newRow("blanks only") << QStringLiteral("   ") << false;
    QTest::newRow("empty") << QStringLiteral("") << false;
}

void TestBildirimler::ticker()
{
    QFETCH(QString, text);
    QFETCH(bool, shown);
    // The ticker text is read from the 'kayanyazi' setting.
    sql(QStringLiteral("UPDATE ayarlar SET deger = ? WHERE anahtar = 'kayanyazi'"), {text});
    auto w = pencere();
    w->_acilisgoruldu = true;
    QVERIFY(baslangic(*w));
    KayanSerit *k = w->kayanyazi;
    // The ticker runs even when empty; only its frames stop.
    QVERIFY(k->calisiyor());
    QCOMPARE(!k->bos(), shown);
    // Frames are drawn only while there is something to move.
    QCOMPARE(k->kareler(), shown);
    if (shown) {
        QCOMPARE(k->html(), text);
        QCOMPARE(k->font().pixelSize(), 24);
        // The item is laid out once: frames only move it.
        const qint64 anahtar = k->oge().cacheKey();
        const int x = k->ogeX();
        QTest::qWait(100);
        QVERIFY(k->ogeX() < x);
        QCOMPARE(k->oge().cacheKey(), anahtar);
    }
}

void TestBildirimler::banners_data()
{
    // SQL run before the window opens; empty means the demo banners as they are.
    QTest::addColumn<QString>("change");
    // Whether RxGIFAnimator1 holds a GIF after start.
    QTest::addColumn<bool>("topRight");
    // Expected height of RxGIFAnimator2.
    QTest::addColumn<int>("stripHeight");
    // Expected Panel5 height: 40 plus 60 when the bottom banner is shown.
    QTest::addColumn<int>("panelHeight");
    // In the rows, banner 2 sets the strip height and banner 3 the panel: a three-byte banner 3
    // leaves the panel at 40 while the strip stays 60; a missing or non-GIF banner 2 gives a 0
    // strip with the panel still 100.
    QTest::newRow("demo banners: 60 px bitmap") << QString() << true << 60 << 100;
    QTest::newRow("size 0 strip") << QStringLiteral("DELETE FROM bannerlar WHERE no = 2") << true << 0 << 100;
    QTest::newRow("no banners") << QStringLiteral("DELETE FROM bannerlar") << false << 0 << 40;
    QTest::newRow("bottom under 11 bytes")
        << QStringLiteral("UPDATE bannerlar SET resim = X'424D00' WHERE no = 3") << true << 60 << 40;
    QTest::newRow("strip that is no GIF")
        << QStringLiteral("UPDATE bannerlar SET resim = X'0102030405' WHERE no = 2") << true << 0 << 100;
}

void TestBildirimler::banners()
{
    QFETCH(QString, change);
    QFETCH(bool, topRight);
    QFETCH(int, stripHeight);
    QFETCH(int, panelHeight);
    if (!change.isEmpty())
        sql(change);
    auto w = pencere();
    w->_acilisgoruldu = true;
    // Taken before start, so a run without a top-right banner can show that the design picture was
    // left in place.
    const qint64 yerlesik = w->RxGIFAnimator1->pixmap().cacheKey();
    QVERIFY(baslangic(*w));
    QCOMPARE(w->RxGIFAnimator1->gifVar(), topRight);
    if (!topRight)
        QCOMPARE(w->RxGIFAnimator1->pixmap().cacheKey(), yerlesik);
    QCOMPARE(w->RxGIFAnimator2->height(), stripHeight);
    if (stripHeight > 0) {
        // The demo strip runs from dark to light blue: it is drawn, not just sized.
        const QImage seen = w->RxGIFAnimator2->grab().toImage();
        const QColor c = seen.pixelColor(seen.width() / 2, seen.height() / 2);
        // The centre pixel must be bluer than red by more than 40.
        QVERIFY2(c.blue() > c.red() + 40, qPrintable(c.name()));
    }
    // QTRY retries, by default for up to 5 s, because the panel height settles only after layout.
    QTRY_COMPARE(w->Panel5->height(), panelHeight);
    QCOMPARE(w->RealTimeMarquee1->isVisible(), panelHeight > 40);
    if (panelHeight > 40) {
        // With a 100 px panel the marquee gets 100 - 40 = 60 px and the ticker keeps its 40.
        QCOMPARE(w->RealTimeMarquee1->height(), panelHeight - 40);
        QCOMPARE(w->kayanyazi->height(), 40);
        QVERIFY(w->RealTimeMarquee1->kareler());
        QCOMPARE(w->Image3->pixmap().height(), 60);
    }
}

void TestBildirimler::secondShowReplacesRows()
{
    auto w = pencere();
    DuyuruSekmesi *d = w->duyuruSekmesi();
    // The tester checks the model's change signals through both reloads and reports any fault as a
    // test failure.
    QAbstractItemModelTester tester(d->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The expected row count is read from the active rows.
    const int n = m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM duyurular WHERE aktif = 1")).toInt();
    QVERIFY(n > 0);
    // Showing the tab twice must replace the rows, so the count stays n rather than 2n.
    for (int kez = 1; kez <= 2; ++kez) {
        QSignalSpy loaded(d, &DuyuruSekmesi::yuklendi);
        w->sPageControl1->setCurrentWidget(w->sTabSheetduyuru);
        // While loading, the busy GIF is shown and the grid is disabled.
        QVERIFY(w->gifduyuru->isVisible());
        QVERIFY(!d->cxGridduyuru->isEnabled());
        QVERIFY(loaded.wait(20000));
        // The signal's first argument is false on success and true on failure.
        QCOMPARE(loaded.first().first().toBool(), false);
        QCOMPARE(d->model()->rowCount(), n);
        QVERIFY(!w->gifduyuru->isVisible());
        QVERIFY(d->cxGridduyuru->isEnabled());
        // Leaving the tab makes the next setCurrentWidget a real page change, which starts a new
        // load.
        w->sPageControl1->setCurrentWidget(w->sstoklistesi);
    }
    // The picture column and the rows as the tab shows them.
    QCOMPARE(d->cxGridduyuru->columnWidth(DuyuruModeli::Resim), 605);
    QCOMPARE(d->cxGridduyuru->rowHeight(0), 405);
    QVERIFY(d->cxGridduyuru->isColumnHidden(DuyuruModeli::Baslik));
    QVERIFY(d->cxGridduyuru->isColumnHidden(DuyuruModeli::Arama));
    QVERIFY(!d->model()->duyurular().first().resim.isNull());

    // A failed load keeps the list and says so.
    DialogRecorder dialogs;
    // Only later loads fail; the rows from the earlier ones must survive.
    w->bagc()->setPort(1);
    QSignalSpy loaded(d, &DuyuruSekmesi::yuklendi);
    w->sPageControl1->setCurrentWidget(w->sTabSheetduyuru);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(d->model()->rowCount(), n);
    // Exactly one connection message for the one failed load.
    QCOMPARE(dialogs.texts(), QStringList{kBaglantiKurulamiyor});
}

void TestBildirimler::doubleClick_data()
{
    // Only the exact markers switch tabs; blanks around a marker make it plain search text, and an
    // empty or blank target leaves the tab as it is.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("page");     // object name of the current page afterwards
    QTest::addColumn<QString>("searched"); // text in araedit afterwards
    QTest::newRow("campaign") << QStringLiteral("#KAMPANYA#") << QStringLiteral("skampanyali") << QString();
    QTest::newRow("new stocks") << QStringLiteral("#YENİ#") << QStringLiteral("syeniler") << QString();
    QTest::newRow("blank before the marker: searched")
        << QStringLiteral(" #KAMPANYA#") << QStringLiteral("sstoklistesi") << QStringLiteral(" #KAMPANYA#");
    QTest::newRow("blank after the marker: searched")
        << QStringLiteral("#YENİ# ") << QStringLiteral("sstoklistesi") << QStringLiteral("#YENİ# ");
    QTest::newRow("search text") << QStringLiteral("FREN BALATASI") << QStringLiteral("sstoklistesi")
                                 << QStringLiteral("FREN BALATASI");
    QTest::newRow("empty target") << QStringLiteral("") << QStringLiteral("sTabSheetduyuru") << QString();
    QTest::newRow("blank target") << QStringLiteral("  ") << QStringLiteral("sTabSheetduyuru") << QString();
}

void TestBildirimler::doubleClick()
{
    QFETCH(QString, target);
    QFETCH(QString, page);
    QFETCH(QString, searched);
    // Keeps only the lowest-numbered notice and gives it the target, so the grid holds one row.
    sql(QStringLiteral("DELETE FROM duyurular WHERE sirano <> (SELECT MIN(sirano) FROM duyurular)"));
    sql(QStringLiteral("UPDATE duyurular SET arama = ?, aktif = 1"), {target});
    auto w = pencere();
    DuyuruSekmesi *d = w->duyuruSekmesi();
    QSignalSpy loaded(d, &DuyuruSekmesi::yuklendi);
    w->sPageControl1->setCurrentWidget(w->sTabSheetduyuru);
    QVERIFY(loaded.wait(20000));
    // The single row is 405 px high, so the empty-area double click at y = 420 lands below it.
    QCOMPARE(d->model()->rowCount(), 1);
    // A double click on the empty part of the grid does nothing.
    QTest::mouseDClick(d->cxGridduyuru->viewport(), Qt::LeftButton, {}, QPoint(10, 420));
    QCOMPARE(w->sPageControl1->currentWidget(), w->sTabSheetduyuru);

    // The centre of the first cell of the only row.
    const QPoint p = d->cxGridduyuru->visualRect(d->model()->index(0, 0)).center();
    // The single click selects the row before the double click.
    QTest::mouseClick(d->cxGridduyuru->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(d->cxGridduyuru->viewport(), Qt::LeftButton, {}, p);
    // Pages are compared by object name, as in the data.
    QCOMPARE(w->sPageControl1->currentWidget()->objectName(), page);
    QCOMPARE(w->araedit->text(), searched);
}

// The demo has three active adverts; the first is the campaign one.
void TestBildirimler::viewerPaging()
{
    auto w = pencere();
    // The viewer is parented to the window and lives on the stack, so it goes when the test
    // returns.
    Tacilisreklam v(w.get());
    QSignalSpy loaded(&v, &Tacilisreklam::yuklendi);
    v.Ac(w->sbilgi(), *w->bagc());
    v.show();
    // Right after Ac the viewer is loading: the button is disabled and the busy GIF is visible.
    QVERIFY(v.yukleniyor());
    QVERIFY(!v.Button1->isEnabled());
    QVERIFY(v.gifstokara->isVisible());
    QVERIFY(loaded.wait(20000));
    QCOMPARE(v.Label2->text(), QStringLiteral("1 / 3"));
    QCOMPARE(v.Label1->text(), QStringLiteral("Kış Kampanyası Başladı"));
    QVERIFY(!v.cxImage1->image().isNull());
    QVERIFY(!v.gifstokara->isVisible());

    // Right, Right: 3 / 3; a further Right does nothing; Left: 2 / 3.
    const struct {
        Qt::Key key;
        const char *counter;
        bool loads;
    } steps[] = {{Qt::Key_Right, "2 / 3", true},
                 {Qt::Key_Right, "3 / 3", true},
                 {Qt::Key_Right, "3 / 3", false},
                 {Qt::Key_Left, "2 / 3", true}};
    for (const auto &s : steps) {
        // Clearing per step lets the count of 1 prove the second key press during loading started
        // no extra load.
        loaded.clear();
        QTest::keyClick(&v, s.key);
        // The counter moves before the page has loaded.
        QCOMPARE(v.Label2->text(), QString::fromLatin1(s.counter)); // at once
        // At 3 / 3 a further Right starts no load.
        QCOMPARE(v.yukleniyor(), s.loads);
        if (s.loads) {
            // Arrows are ignored while the page loads.
            QTest::keyClick(&v, s.key);
            QVERIFY(loaded.wait(20000));
            QCOMPARE(loaded.count(), 1);
        }
        QCOMPARE(v.Label2->text(), QString::fromLatin1(s.counter));
        QVERIFY(v.isVisible());
    }
    // Back on page 2, the second advert's search text and title are in place.
    QCOMPARE(v.arama, QStringLiteral("#YENİ#"));
    QCOMPARE(v.Label1->text(), QStringLiteral("Yeni Ürünler"));
}

// The count call failed: "İleri" has no page to go to, the counter never
// reads "2 / 0".
void TestBildirimler::viewerWithoutCount_data()
{
    // The button is Button2, the one the data row calls "İleri".
    QTest::addColumn<bool>("tus"); // the arrow key, else the button
    QTest::newRow("Right") << true;
    QTest::newRow("İleri") << false;
}

void TestBildirimler::viewerWithoutCount()
{
    QFETCH(bool, tus);
    auto w = pencere();
    DialogRecorder dialogs;
    // A port nothing listens on makes the count call fail.
    w->bagc()->setPort(FakeServer::unusedPort());
    Tacilisreklam v(w.get());
    QSignalSpy loaded(&v, &Tacilisreklam::yuklendi);
    v.Ac(w->sbilgi(), *w->bagc());
    v.show();
    QVERIFY(loaded.wait(20000));
    // The failed count leaves zero pages.
    QCOMPARE(v.adet, 0);
    // Three presses in a row: each leaves the viewer on page 1 with an empty counter and no load.
    for (int i = 0; i < 3; ++i) {
        if (tus)
            QTest::keyClick(&v, Qt::Key_Right);
        else
            QTest::mouseClick(v.Button2, Qt::LeftButton);
        QVERIFY(!v.yukleniyor());
        QCOMPARE(v.sirasi, 1);
        QCOMPARE(v.Label2->text(), QString());
    }
    QVERIFY(v.isVisible());
}

void TestBildirimler::viewerCloses_data()
{
    QTest::addColumn<int>("advert"); // 1-based; the demo's: #KAMPANYA#, #YENİ#, FREN BALATASI
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key"); // 0: click the picture
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("searched");
    QTest::newRow("Escape") << 2 << QStringLiteral("#YENİ#") << int(Qt::Key_Escape) << "sstoklistesi"
                            << "";
    QTest::newRow("Enter") << 2 << QStringLiteral("#YENİ#") << int(Qt::Key_Return) << "sstoklistesi"
                           << "";
    QTest::newRow("a letter") << 2 << QStringLiteral("#YENİ#") << int(Qt::Key_A) << "sstoklistesi"
                              << "";
    QTest::newRow("click: new stocks") << 2 << QStringLiteral("#YENİ#") << 0 << "syeniler"
                                       << "";
    QTest::newRow("click: campaign") << 1 << QStringLiteral("#KAMPANYA#") << 0 << "skampanyali"
                                     << "";
    QTest::newRow("click: search") << 3 << QStringLiteral("FREN") << 0 << "sstoklistesi"
                                   << "FREN";
    QTest::newRow("click: empty target") << 1 << QStringLiteral("") << 0 << "sstoklistesi"
                                         << "";
}

void TestBildirimler::viewerCloses()
{
    QFETCH(int, advert);
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(QString, page);
    QFETCH(QString, searched);
    // Gives the advert at position `advert` the target to test.
    sql(QStringLiteral("UPDATE acilis_reklamlari SET arama = ? WHERE sira = ?"), {target, advert});

    auto w = pencere();
    // The viewer opens from the advert step; it is driven once its page is up.
    bool driven = false;
    // baslangic blocks in a nested event loop while the modal viewer is open, so a timer polling
    // every 20 ms drives the viewer from inside that loop.
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        // The viewer is found as the active modal widget; the timer waits while it loads or before
        // the counter is filled.
        auto *v = qobject_cast<Tacilisreklam *>(QApplication::activeModalWidget());
        if (!v || v->yukleniyor() || v->Label2->text().isEmpty())
            return;
        // Pages forward with Right until the wanted advert is up.
        if (v->sirasi < advert) {
            QTest::keyClick(v, Qt::Key_Right);
            return;
        }
        // The timer stops before acting, so the closing key or click is sent only once.
        driver.stop();
        driven = true;
        // Key 0 means a click on the picture label instead of a key.
        if (key)
            QTest::keyClick(v, Qt::Key(key));
        else
            QTest::mouseClick(v->cxImage1->resimEtiketi(), Qt::LeftButton);
    });
    driver.start();
    QVERIFY(baslangic(*w));
    // The viewer was driven, no modal window remains, and no viewer child is left on the window.
    QVERIFY(driven);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(w->findChildren<Tacilisreklam *>().isEmpty());
    QCOMPARE(w->sPageControl1->currentWidget()->objectName(), page);
    QCOMPARE(w->araedit->text(), searched);
}

void TestBildirimler::viewerClosedWhileLoading()
{
    auto w = pencere();
    // Held by unique_ptr so the test can destroy the viewer while its page is still loading.
    auto v = std::make_unique<Tacilisreklam>(w.get());
    v->Ac(w->sbilgi(), *w->bagc());
    v->show();
    QVERIFY(v->yukleniyor());
    // Escape closes the viewer even during loading.
    QTest::keyClick(v.get(), Qt::Key_Escape);
    QVERIFY(!v->isVisible());
    // Destroying the viewer before the load ends; the 500 ms wait then lets the answer arrive, and
    // the test passes if that runs without a crash.
    v.reset();
    // The load ends with no viewer to show it in.
    QTest::qWait(500);
}

// QTEST_MAIN builds a QApplication, which the widget tests need.
QTEST_MAIN(TestBildirimler)
#include "tst_bildirimler.moc"
