// The stock search and the stock grid of the main window against a real
// kolvar-server with demo data (and a scripted server where the exact text
// sent or a broken answer matters).
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"
#include "support/gridcaptions.h"
#include "support/realserver.h"

#include <app/unit1.h>
#include <catalogue/fiyatbilgisi.h>
#include <catalogue/stokkolonlari.h>
#include <catalogue/stoklistesi.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridheaderview.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/grid/gridtableview.h>
#include <platform/grid/ikonlar.h>
#include <platform/style/style.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// Types `text` key by key; QTest::keyClicks knows Latin-1 letters only.
void yaz(QWidget *edit, const QString &text)
{
    // Each character goes out as a press and a release with Qt::Key_unknown and the character as
    // the event text, so the edit receives the real letter, for example 'ş'. What ends up in the
    // edit is then the edit's own doing, which typedTextIsPlainCapitals checks.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString sekmeBasligi(const TForm1 &w)
{
    // Looks the page up by index, so the title is found wherever the stock page sits among the
    // tabs. The tests expect "N=Stok Listesi" after a search that succeeded and the bare "Stok
    // Listesi" after a clear or a failure.
    return w.sPageControl1->tabText(w.sPageControl1->indexOf(w.sstoklistesi));
}

// A table shaped like a search result, for the scripted server.
Table aramaSonucu(bool ind1)
{
    // The setters below address columns by index, so this order matters: DURUM is 0, BARKOD 1,
    // STOK_STOKNO 2 and KDVDAHIL 3.
    QList<ColumnDef> defs{{QStringLiteral("DURUM"), ColumnType::Int32, 0},
                          {QStringLiteral("BARKOD"), ColumnType::String, 50},
                          {QStringLiteral("STOK_STOKNO"), ColumnType::Int32, 0},
                          {QStringLiteral("KDVDAHIL"), ColumnType::Double, 0}};
    // With ind1 false the result lacks IND1; failedSearch expects the program to answer that with
    // the same dialog as an unreachable server.
    if (ind1)
        defs.append({QStringLiteral("IND1"), ColumnType::Double, 0});
    Table t(defs);
    // The table has a single row, so r is 0 and a search answered with it gives a record count of
    // 1.
    const int r = t.appendRow();
    t.setInteger(r, 0, 1);
    t.setString(r, 1, QStringLiteral("AB-1"));
    t.setInteger(r, 2, 7);
    t.setReal(r, 3, 12.5);
    // Column 4 exists only when IND1 was appended above, hence the repeated test.
    if (ind1)
        t.setReal(r, 4, 10);
    return t;
}

} // namespace

// QtTest runs the private slots in the order declared, after initTestCase. A slot named X_data
// supplies the rows that X is run once for.
class TestStokListesi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void typedTextIsPlainCapitals_data();
    void typedTextIsPlainCapitals();
    void textSentAsTyped_data();
    void textSentAsTyped();
    void searchFillsList_data();
    void searchFillsList();
    void failedSearch_data();
    void failedSearch();
    void busySearchIgnoresSecondStart();
    void clearEmptiesList();
    void layoutFollowsWindowWidth_data();
    void layoutFollowsWindowWidth();
    void captionsReadable_data();
    void captionsReadable();
    void statusIcons();
    void priceCellText_data();
    void priceCellText();
    void priceCellColours();
    void gridAndMenu();
    void doubleClickOpensFocusedStock();

private:
    // A signed-in main window of `user`, shown.
    std::unique_ptr<TForm1> pencere(const QString &user = QStringLiteral("BAYI"));
    // Types `text` into the search edit, presses Enter and waits for the end.
    bool ara(TForm1 &w, const QString &text);

    // One real server, started once in initTestCase and used by every test that needs real data.
    // Rows that a test changes through exec are not put back here.
    RealServer m_server;
};

// If initTestCase fails, QtTest runs none of the test functions, so a server that cannot start
// stops the whole run with its error.
void TestStokListesi::initTestCase()
{
    // The look the program runs with: its style and style sheet.
    applySapphireKamri(*qApp);
    // The pause between retries becomes a callable that returns at once, so searches against a
    // dead port fail without waiting.
    setRetryPause([](int) {});
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

std::unique_ptr<TForm1> TestStokListesi::pencere(const QString &user)
{
    auto w = std::make_unique<TForm1>();
    QString error;
    // A failed sign-in only warns, so the test goes on and fails at its own checks with the reason
    // already in the log.
    if (!m_server.signIn(*w, user, &error))
        qWarning() << error;
    // 1280 px is above the 1152 px boundary that layoutFollowsWindowWidth checks, so windows made
    // here start in the wide layout.
    w->resize(1280, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning() << "window not exposed";
    return w;
}

bool TestStokListesi::ara(TForm1 &w, const QString &text)
{
    // The spy is made before any key press because a search that fails at once can emit aramaBitti
    // while Return is still being handled.
    QSignalSpy bitti(w.stokListesi(), &StokListesi::aramaBitti);
    w.araedit->setFocus();
    w.araedit->selectAll();
    // Select all, then Delete, so `text` replaces whatever an earlier search left instead of being
    // appended to it.
    QTest::keyClick(w.araedit, Qt::Key_Delete);
    yaz(w.araedit, text);
    QTest::keyClick(w.araedit, Qt::Key_Return);
    // A search that fails at once may have finished inside the key press.
    if (bitti.isEmpty())
        bitti.wait(20000);
    // Exactly one end is required: a timeout gives 0 and a doubled end gives 2, and both count as
    // failure.
    return bitti.count() == 1;
}

void TestStokListesi::typedTextIsPlainCapitals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Turkish letters become plain capitals: both ı and İ give I, and ğ gives G, so "şüphe" is
    // shown as "SUPHE".
    QTest::newRow("şüphe") << "şüphe"
                           << "SUPHE";
    QTest::newRow("every Turkish letter") << "ğüşöçıĞÜŞİÖÇ"
                                          << "GUSOCIGUSIOC";
    QTest::newRow("plain letters, digits and marks") << "ab-12.c i"
                                                     << "AB-12.C I";
}

void TestStokListesi::typedTextIsPlainCapitals()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // No sign-in is needed, since the conversion happens in the edit without the server.
    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    yaz(w.araedit, typed);
    QCOMPARE(w.araedit->text(), shown);
    // Text put in by the program is shown in capitals as well.
    w.araedit->setText(QStringLiteral("balata"));
    QCOMPARE(w.araedit->text(), QStringLiteral("BALATA"));
}

void TestStokListesi::textSentAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("şüphe") << "şüphe"
                           << "SUPHE";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one letter") << "x"
                                << "X";
    QTest::newRow("blanks kept") << " ab "
                                 << " AB ";
}

// The scripted server records the text exactly as it arrives.
void TestStokListesi::textSentAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    FakeServer fake;
    // The scripted server answers every StokAraGetir with the one-row table including IND1, so a
    // search succeeds with exactly one record.
    fake.on(QStringLiteral("StokAraGetir"), FakeReply::ok({aramaSonucu(true)}));
    TForm1 w;
    // Host and port are pointed at the scripted server on loopback without a sign-in; only the
    // search call is exercised.
    w.bagc()->setHostName(QStringLiteral("127.0.0.1"));
    w.bagc()->setPort(fake.port());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The recorder has to exist before the search so that any dialog raised during it is counted.
    DialogRecorder dialogs;
    QVERIFY(ara(w, typed));
    QCOMPARE(fake.requestCount(QStringLiteral("StokAraGetir")), 1);
    Request r;
    // requestCount was already checked to be 1, so this loop picks out the only StokAraGetir
    // request.
    for (const Request &q : fake.requests())
        if (q.method == u"StokAraGetir")
            r = q;
    // The first parameter is the search text. Only the case changes: blanks and the empty text
    // pass through as they are, so " ab " arrives as " AB ".
    QCOMPARE(std::get<QString>(r.params.value(0)), sent);
    QCOMPARE(dialogs.count(), 0);
    // The title is the record count before "=Stok Listesi"; the single scripted row gives "1=Stok
    // Listesi".
    QCOMPARE(sekmeBasligi(w), QStringLiteral("1=Stok Listesi"));
}

void TestStokListesi::searchFillsList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rows");
    // "*code*" is not searched as it stands; below, it is swapped for the lower-case barcode of
    // stock 11, since that barcode depends on the demo data.
    QTest::newRow("a stock code") << "*code*" << true;
    QTest::newRow("a name") << "fren" << true;
    QTest::newRow("nothing matches") << "QQZZXX99887" << false;
    QTest::newRow("empty text") << "" << false;
}

void TestStokListesi::searchFillsList()
{
    QFETCH(QString, text);
    QFETCH(bool, rows);
    const QString barkod =
        m_server.scalar(QStringLiteral("SELECT barkod FROM stoklar WHERE stokno = 11")).toString();
    if (text == u"*code*")
        text = barkod.toLower();

    auto w = pencere();
    // Another page is made current first, so the check below proves that the search brings the
    // stock page to the front.
    w->sPageControl1->setCurrentWidget(w->syeniler);
    DialogRecorder dialogs;
    QVERIFY(ara(*w, text));
    ClientDataSet *stok = w->stokListesi()->stok();
    DataGrid *grid = w->stokListesi()->cxGrid1();
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(w->sPageControl1->currentWidget(), w->sstoklistesi);
    QCOMPARE(stok->recordCount() > 0, rows);
    // The count is written even when it is zero, so an empty result gives "0=Stok Listesi". That
    // differs from the bare title that failedSearch expects after an error.
    QCOMPARE(sekmeBasligi(*w), QString::number(stok->recordCount()) + QStringLiteral("=Stok Listesi"));
    QCOMPARE(grid->dataSet(), stok);
    QCOMPARE(grid->recordCount(), stok->recordCount());
    QVERIFY(!grid->isUpdating());
    QVERIFY(w->araedit->isEnabled());
    QVERIFY(w->gifstokara->isHidden());
    // The whole text is left selected with the focus in the edit, so the next typing replaces the
    // old search.
    QCOMPARE(w->araedit->selectedText(), w->araedit->text());
    QCOMPARE(QApplication::focusWidget(), w->araedit);
    // IND1 must be present in every successful result; failedSearch shows that a result without it
    // is treated as a failure.
    QVERIFY(stok->fieldIndex(u"IND1") >= 0);
    if (text == barkod.toLower()) {
        // The whole code comes first, and amounts are shown with two decimals.
        QCOMPARE(w->araedit->text(), barkod.toUpper());
        QCOMPARE(stok->value(0, stok->fieldIndex(u"STOK_STOKNO")).toInt(), 11);
        QCOMPARE(stok->field(stok->fieldIndex(u"KDVDAHIL")).displayFormat, QStringLiteral("#,###,##0.00"));
        // The BARKOD column footer carries the record count as its summary.
        QCOMPARE(grid->footerText(grid->columnOfField(u"BARKOD")), QString::number(stok->recordCount()));
    }
    // The model tester checks the filled row model for consistency at once and on every later
    // signal, reporting through QtTest.
    QAbstractItemModelTester tester(grid->rowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestStokListesi::failedSearch_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("earlierResult");
    // "dead port" registers an ok reply too, but the connection is sent to an unused port, so the
    // scripted server never answers.
    QTest::newRow("no server, list loaded before") << "dead port" << true;
    QTest::newRow("no server, first search") << "dead port" << false;
    QTest::newRow("remote error") << "remote error" << true;
    QTest::newRow("result without IND1") << "no IND1" << true;
}

void TestStokListesi::failedSearch()
{
    QFETCH(QString, how);
    QFETCH(bool, earlierResult);
    FakeServer fake;
    if (how == u"remote error")
        fake.on(QStringLiteral("StokAraGetir"), FakeReply::fail(QStringLiteral("Oturum geçersiz")));
    else
        fake.on(QStringLiteral("StokAraGetir"), FakeReply::ok({aramaSonucu(false)}));

    auto w = pencere();
    DialogRecorder dialogs;
    // A loaded list with a MARKA filter lets the test prove that a failed search clears the
    // records and the filter as well.
    if (earlierResult) {
        QVERIFY(ara(*w, QStringLiteral("fren")));
        QVERIFY(w->stokListesi()->stok()->recordCount() > 0);
        w->stokListesi()->cxGrid1()->setColumnFilter(w->stokListesi()->cxGrid1()->columnOfField(u"MARKA"),
                                                     {QStringLiteral("BOSCH")});
    }
    // The connection is switched only now, so the earlier search still ran against the real
    // server.
    w->bagc()->setHostName(QStringLiteral("127.0.0.1"));
    w->bagc()->setPort(how == u"dead port" ? FakeServer::unusedPort() : fake.port());
    QVERIFY(ara(*w, QStringLiteral("balata")));

    // All three failure kinds give one and the same dialog: the text kBaglantiKurulamiyor, as an
    // error with OK only.
    QCOMPARE(dialogs.texts(), QStringList{kBaglantiKurulamiyor});
    QCOMPARE(dialogs.shown().first().request.kind, int(mkError));
    QCOMPARE(dialogs.shown().first().request.buttons, QList<MsgButton>{mbOK});
    QCOMPARE(w->stokListesi()->stok()->recordCount(), 0);
    QCOMPARE(w->stokListesi()->cxGrid1()->rowCount(), 0);
    QVERIFY(!w->stokListesi()->cxGrid1()->hasFilters());
    // After a failure the title has no count at all, not "0=Stok Listesi".
    QCOMPARE(sekmeBasligi(*w), QStringLiteral("Stok Listesi"));
    QVERIFY(w->araedit->isEnabled());
    // The typed text stays in the edit, selected, ready to be searched again.
    QCOMPARE(w->araedit->text(), QStringLiteral("BALATA"));
    QCOMPARE(w->araedit->selectedText(), QStringLiteral("BALATA"));
    QVERIFY(w->gifstokara->isHidden());

    // The next search works again at once.
    w->bagc()->setPort(m_server.port());
    QVERIFY(ara(*w, QStringLiteral("fren")));
    QVERIFY(w->stokListesi()->stok()->recordCount() > 0);
    // The count is still 1, so the successful search raised no dialog of its own.
    QCOMPARE(dialogs.count(), 1);
}

void TestStokListesi::busySearchIgnoresSecondStart()
{
    RealServer slow;
    QString error;
    // The extra arguments make each server call take 700 ms, which leaves time to act while the
    // search is running.
    QVERIFY2(slow.start(&error, 300, {QStringLiteral("--call-delay-ms"), QStringLiteral("700")}),
             qPrintable(error));
    // The window is built by hand because pencere signs in to m_server, not to this slower server.
    auto w = std::make_unique<TForm1>();
    QVERIFY2(slow.signIn(*w, QStringLiteral("BAYI"), &error), qPrintable(error));
    w->resize(1280, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    DialogRecorder dialogs;
    StokListesi *liste = w->stokListesi();
    QSignalSpy bitti(liste, &StokListesi::aramaBitti);

    // ara() is not used here because it waits for the end, and the checks below must run in the
    // middle of the search.
    yaz(w->araedit, QStringLiteral("fren"));
    QTest::keyClick(w->araedit, Qt::Key_Return);
    // While the search runs, the edit is disabled, gifstokara is shown and the grid has no data
    // set.
    QVERIFY(!w->araedit->isEnabled());
    QVERIFY(!w->gifstokara->isHidden());
    QVERIFY(liste->aramaSuruyor());
    QCOMPARE(liste->cxGrid1()->dataSet(), nullptr);

    // Another Enter, "Ara" and "Temizle" while it runs change nothing, and a
    // resize meanwhile is laid out once the search is over.
    QTest::keyClick(w->araedit, Qt::Key_Return);
    w->SpeedButton2->click();
    w->SpeedButton1->click();
    // The text is still FREN, so the click on SpeedButton1, the button clearEmptiesList uses to
    // clear, was ignored.
    QCOMPARE(w->araedit->text(), QStringLiteral("FREN"));
    // 1100 px is in the narrow layout, yet the price info column stays hidden while the search
    // runs. The layout is only applied after the end.
    w->resize(1100, 800);
    QTest::qWait(50);
    QVERIFY(!liste->cxGrid1()->isColumnVisible(liste->cxGrid1()->columnOfCaption(kFiyatBilgisi)));

    QTRY_COMPARE_WITH_TIMEOUT(bitti.count(), 1, 20000);
    // At 700 ms per call, a second search started by the extra Enter or click would have ended
    // within this wait, so a count that stays at 1 shows that none was started.
    QTest::qWait(1500); // long enough for a second search to have ended
    QCOMPARE(bitti.count(), 1);
    QVERIFY(liste->stok()->recordCount() > 0);
    QCOMPARE(dialogs.count(), 0);
    // The postponed narrow layout is now in place: the price info column is shown and KDVDAHIL is
    // hidden.
    QVERIFY(liste->cxGrid1()->isColumnVisible(liste->cxGrid1()->columnOfCaption(kFiyatBilgisi)));
    QVERIFY(!liste->cxGrid1()->isColumnVisible(liste->cxGrid1()->columnOfField(u"KDVDAHIL")));
}

void TestStokListesi::clearEmptiesList()
{
    auto w = pencere();
    QVERIFY(ara(*w, QStringLiteral("fren")));
    DataGrid *grid = w->stokListesi()->cxGrid1();
    grid->setColumnFilter(grid->columnOfField(u"MARKA"), {QStringLiteral("BOSCH")});
    // Clearing is started from the basket page to check that it switches back to the stock page.
    w->sPageControl1->setCurrentWidget(w->ssepet);
    w->SpeedButton1->click();
    QCOMPARE(w->stokListesi()->stok()->recordCount(), 0);
    QCOMPARE(sekmeBasligi(*w), QStringLiteral("Stok Listesi"));
    QCOMPARE(w->sPageControl1->currentWidget(), w->sstoklistesi);
    QVERIFY(!grid->hasFilters());
    QVERIFY(w->araedit->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), w->araedit);
}

void TestStokListesi::layoutFollowsWindowWidth_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    // The boundary lies between 1152 px (narrow) and 1153 px (wide).
    QTest::newRow("1152 narrow") << "BAYI" << 1152 << true;
    QTest::newRow("1153 wide") << "BAYI" << 1153 << false;
    QTest::newRow("1600 wide") << "BAYI" << 1600 << false;
    QTest::newRow("dealer 4 wide, no campaign price") << "BAYI4" << 1400 << false;
}

void TestStokListesi::layoutFollowsWindowWidth()
{
    QFETCH(QString, user);
    QFETCH(int, width);
    QFETCH(bool, narrow);
    auto w = pencere(user);
    QVERIFY(ara(*w, QStringLiteral("fren")));
    DataGrid *grid = w->stokListesi()->cxGrid1();
    // OEM1 is made visible so that the fixed 80 px OEM width of the narrow layout is exercised.
    grid->setColumnVisible(grid->columnOfField(u"OEM1"), true);
    // Come from the other layout so that both directions are crossed.
    w->resize(narrow ? 1300 : 1100, 800);
    QTRY_COMPARE(w->width(), narrow ? 1300 : 1100);
    w->resize(width, 800);
    QTRY_COMPARE(w->width(), width);
    QTest::qWait(20);

    // Of the rows, only BAYI4 lacks the campaign price.
    const bool kampanyaGorulur = user != u"BAYI4";
    const auto visible = [&](QStringView field) { return grid->isColumnVisible(grid->columnOfField(field)); };
    QCOMPARE(visible(u"KDVDAHIL"), !narrow);
    QCOMPARE(visible(u"NETFIYAT"), !narrow);
    QCOMPARE(visible(u"LISTEFIYAT1"), !narrow);
    QCOMPARE(visible(u"KAMPFIYAT"), !narrow && kampanyaGorulur);
    QVERIFY(!visible(u"FIYAT"));
    const int fiyatBilgisi = grid->columnOfCaption(kFiyatBilgisi);
    QCOMPARE(grid->isColumnVisible(fiyatBilgisi), narrow);
    // Rows are 100 px high in the narrow layout and 50 px in the wide one.
    QCOMPARE(grid->view()->rowHeight(0), narrow ? 100 : 50);

    // In the narrow layout the OEM numbers and the price cell keep their own
    // widths and the other columns share the rest by weight, none narrower
    // than its caption or, for numbers, its widest number.
    const int fiyatGenisligi = grid->columnWidth(fiyatBilgisi);
    // `shared` holds the columns that share the width. Each column's minimum is the larger of its
    // caption width and its widest number.
    QList<int> shared, weights, captions;
    int fixed = 0;
    for (int c : grid->visibleColumns()) {
        const QString f = grid->columns().at(c).field;
        if (narrow && (c == fiyatBilgisi || f.startsWith(u"OEM"))) {
            // The narrow layout reserves the price cell's actual width plus 80 px for each visible
            // OEM column.
            fixed += c == fiyatBilgisi ? fiyatGenisligi : 80;
        } else {
            shared << c;
            weights << grid->columns().at(c).weight;
            captions << std::max(grid->header()->captionWidth(c), grid->numberWidth(c));
        }
    }
    // The share is the grid width minus the fixed widths and 30. For example, a 1000 px grid with
    // a 200 px price cell and one OEM column leaves 1000-200-80-30 = 690 px. Each shared column
    // must get exactly what shareByWeight yields for that share.
    const QList<int> widths = DataGrid::shareByWeight(grid->width() - fixed - 30, weights, captions);
    for (qsizetype i = 0; i < shared.size(); ++i)
        QCOMPARE(grid->columnWidth(shared[i]), widths[i]);
    // ADI has weight 4, as gridAndMenu checks, so a quarter of its width is the width of one
    // weight unit.
    const int unit = grid->columnWidth(grid->columnOfField(u"ADI")) / 4;
    int toplam = 0;
    for (int c : grid->visibleColumns())
        toplam += grid->columnWidth(c);
    // The visible columns together must fit the viewport, so no horizontal scrolling is needed.
    QVERIFY2(toplam <= grid->view()->viewport()->width(), "every column, the price cell too, stays in view");
    if (narrow) {
        QCOMPARE(grid->columnWidth(grid->columnOfField(u"OEM1")), 80);
        // 150 px at least, and wide enough that no price line is cut.
        const int genislik = grid->columnWidth(fiyatBilgisi);
        QVERIFY(genislik >= 150);
        const QFontMetrics fm(grid->look().font);
        const ClientDataSet &stok = *w->stokListesi()->stok();
        for (int r = 0; r < stok.recordCount(); ++r) {
            const QString metin = FiyatBilgisiMetni(FiyatBilgisiOku(stok, r));
            // The price text ends every line with "\r\n", and SkipEmptyParts drops the empty piece
            // after the last one.
            for (const QString &satir : metin.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                QVERIFY2(fm.horizontalAdvance(satir) + 20 <= genislik, qPrintable(satir));
        }
    } else {
        // In the wide layout a column is its weight times the unit unless its caption is wider.
        // With ADI at 400 px the unit is 100, so OEM1 gets 200 px and KDVDAHIL gets 300 px.
        const auto paylasilan = [&](QStringView field, int weight) {
            const int c = grid->columnOfField(field);
            return std::max(weight * unit, grid->header()->captionWidth(c));
        };
        QCOMPARE(grid->columnWidth(grid->columnOfField(u"OEM1")), paylasilan(u"OEM1", 2));
        QCOMPARE(grid->columnWidth(grid->columnOfField(u"KDVDAHIL")), paylasilan(u"KDVDAHIL", 3));
    }
}

void TestStokListesi::captionsReadable_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("width");
    for (const char *user : {"BAYI", "TEMSILCI"}) {
        // This gives ten rows, two users by five widths, with names such as "BAYI, 1024 px".
        for (const int width : {1024, 1152, 1280, 1357, 1600})
            QTest::addRow("%s, %d px", user, width) << user << width;
    }
}

// At common window widths every column caption of the stock list can be
// read whole (two lines where it has a blank), also the representative's
// extra columns.
void TestStokListesi::captionsReadable()
{
    QFETCH(QString, user);
    QFETCH(int, width);
    auto w = pencere(user);
    QVERIFY(ara(*w, QStringLiteral("fren")));
    w->resize(width, 800);
    QTRY_COMPARE(w->width(), width);
    QTest::qWait(20);
    DataGrid *grid = w->stokListesi()->cxGrid1();
    // The ALINANSIPARIS column is visible only for the TEMSILCI user.
    QCOMPARE(grid->isColumnVisible(grid->columnOfField(u"ALINANSIPARIS")), user == u"TEMSILCI");
    // The cut captions are joined into one string, so a failure names every caption that does not
    // fit.
    QCOMPARE(cutCaptions(*grid).join(u", "), QString());
}

void TestStokListesi::statusIcons()
{
    const QString barkod5 =
        m_server.scalar(QStringLiteral("SELECT barkod FROM stoklar WHERE stokno = 21")).toString();
    const QString barkod7 =
        m_server.scalar(QStringLiteral("SELECT barkod FROM stoklar WHERE stokno = 22")).toString();
    // Two stocks get durum 5 and 7 directly in the database before any search.
    QVERIFY(m_server.exec(QStringLiteral("UPDATE stoklar SET durum = 5 WHERE stokno = 21")));
    QVERIFY(m_server.exec(QStringLiteral("UPDATE stoklar SET durum = 7 WHERE stokno = 22")));
    auto w = pencere();
    DataGrid *grid = w->stokListesi()->cxGrid1();
    const int durum = grid->columnOfField(u"DURUM");
    // Durum 5 must show DurumIkonu(5), while durum 7 keeps its code but shows no icon.
    for (const auto &[barkod, icon] : {std::pair{barkod5, DurumIkonu(5)}, std::pair{barkod7, QIcon()}}) {
        // Searching by barcode is relied on to put that stock in row 0, the row read below.
        QVERIFY(ara(*w, barkod));
        const QModelIndex cell = grid->rowModel()->index(0, durum);
        QCOMPARE(cell.data(GridRole::IconCode).toInt(), icon.isNull() ? 7 : 5);
        // The status cell has no display text and shows itself only as an icon.
        QCOMPARE(cell.data(Qt::DisplayRole), QVariant());
        const QVariant shown = cell.data(Qt::DecorationRole);
        QCOMPARE(shown.isValid(), !icon.isNull());
        if (!icon.isNull())
            QCOMPARE(shown.value<QIcon>().cacheKey(), icon.cacheKey());
    }
    // The legend shows the grid's icons beside the status texts.
    const QImage legendTedarik = w->findChild<QWidget *>(QStringLiteral("DurumPanel"))
                                     ->findChildren<QLabel *>()
                                     .at(7)
                                     ->pixmap()
                                     .toImage();
    // The eighth label of DurumPanel must carry the DurumIkonu(5) picture at 16×16.
    QCOMPARE(legendTedarik, DurumIkonu(5).pixmap(16, 16).toImage());
}

void TestStokListesi::priceCellText_data()
{
    QTest::addColumn<double>("liste");
    QTest::addColumn<double>("kamp");
    QTest::addColumn<QString>("text");
    QTest::newRow("no campaign")
        << 1234.5 << 0.0 << "Liste Fiyatı: 1.234,50\r\nNetFiyat: 987,60\r\nKDV li Fiyat: 1.185,12\r\n";
    // A campaign price of 0 or below leaves out the "Kampanyalı Fiyat" line.
    QTest::newRow("negative campaign price") << 1234.5 << -1.0
                                             << "Liste Fiyatı: 1.234,50\r\nNetFiyat: 987,60\r\nKDV li "
                                                "Fiyat: 1.185,12\r\n";
    // Any positive campaign price, down to 0.01, gets its own line between the list price and the
    // net price.
    QTest::newRow("smallest campaign price")
        << 1234.5 << 0.01
        << "Liste Fiyatı: 1.234,50\r\nKampanyalı Fiyat: 0,01\r\nNetFiyat: "
           "987,60\r\nKDV li Fiyat: 1.185,12\r\n";
}

void TestStokListesi::priceCellText()
{
    QFETCH(double, liste);
    QFETCH(double, kamp);
    QFETCH(QString, text);
    // The locale is given explicitly, so the separators do not depend on the machine's settings.
    QCOMPARE(FiyatBilgisiMetni({liste, kamp, 987.6, 1185.12}, QLocale(QLocale::Turkish, QLocale::Turkey)),
             text);
}

void TestStokListesi::priceCellColours()
{
    auto w = pencere();
    // At 1100 px the layout is narrow, the only one in which the price info column is shown.
    w->resize(1100, 800);
    QTRY_COMPARE(w->width(), 1100);
    QVERIFY(ara(*w, QStringLiteral("fren")));
    DataGrid *grid = w->stokListesi()->cxGrid1();
    QVERIFY(grid->recordCount() >= 2);
    const QModelIndex cell = grid->rowModel()->index(1, grid->columnOfCaption(kFiyatBilgisi));
    // The cell hands out its drawer through the GridRole::Drawer role as an untyped pointer, which
    // is cast back to CellDrawer here.
    const auto *drawer = static_cast<const CellDrawer *>(cell.data(GridRole::Drawer).value<const void *>());
    QVERIFY(drawer);

    const auto paint = [&](int viewRow, bool selected) {
        // The image starts black, so any pixel the drawer leaves unpainted stands out.
        QImage img(150, 100, QImage::Format_ARGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        (*drawer)(&p, img.rect(), viewRow, selected, grid->rowStyle(viewRow));
        p.end();
        return img;
    };
    // View row 0 gets the even colour and row 1 the odd one, the same colours gridAndMenu reads
    // from look(); a selected row uses look().selection. Pixel (2,2) lies inside the 10 px margin,
    // so it never carries text.
    QCOMPARE(paint(0, false).pixelColor(2, 2), QColor(244, 249, 255));
    QCOMPARE(paint(1, false).pixelColor(2, 2), QColor(254, 246, 254));
    QCOMPARE(paint(0, true).pixelColor(2, 2), grid->look().selection);
    // The text stays inside 10 px margins, ends at the right one and is
    // centred from top to bottom.
    const QImage img = paint(1, false);
    // Every pixel that differs from the odd-row background is taken as ink, and their bounding
    // rectangle is the text area.
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != QColor(254, 246, 254))
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    QVERIFY(ink.left() >= 10);
    QVERIFY(ink.right() < img.width() - 10);
    // On the 150 px image the ink must end between x 137 and x 139, so the text is right-aligned
    // to within 3 px. The top and bottom gaps may differ by at most 6 px.
    QVERIFY(ink.right() >= img.width() - 10 - 3);
    QVERIFY(qAbs(ink.top() - (img.height() - 1 - ink.bottom())) <= 6);
}

void TestStokListesi::gridAndMenu()
{
    // There is no sign-in and no show: only the built structure and the styling are checked.
    TForm1 w;
    StokListesi *liste = w.stokListesi();
    DataGrid *grid = liste->cxGrid1();
    QCOMPARE(grid->objectName(), QStringLiteral("cxGrid1"));
    QCOMPARE(grid->view()->objectName(), QStringLiteral("cxGrid1DBTableView1"));
    QCOMPARE(w.findChild<DataGrid *>(QStringLiteral("cxGrid1")), grid);
    QCOMPARE(grid->parentWidget(), w.sstoklistesi);

    QStringList menu;
    // The menu is written as text, with "-" for each separator, so order and separators are
    // compared in one go.
    for (const QAction *a : liste->popstok()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(menu, (QStringList{"Sepete Ekle", "-", "Sipariş Bakiyeleriniz", "-", "Siparişleri Göster"}));

    // Columns as designed, in order, and what the user is offered.
    QStringList shown, offered;
    // The designed columns come from StokKolonlari with an empty argument; only those visible by
    // default are listed, in their designed order.
    for (const GridColumn &col : StokKolonlari({}))
        if (col.visible)
            shown << col.headerText();
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->isColumnOffered(c))
            offered << grid->columns().at(c).headerText();
    QCOMPARE(shown, (QStringList{"Durum", "Barkod", "Açıklama", "Resim", "Marka", "Model", "Yeni",
                                 "Kampanyalı", "İndirim Oran", "KDV Dahil Fiyat", "Fiyat Bilgisi"}));
    // `offered` holds header texts, so this checks that no caption offered to the user reads as
    // one of these field names.
    for (const char *never : {"STOK_STOKNO", "BARKOD_BARKODNO", "DPKOD", "PKOD", "KALAN"})
        QVERIFY2(!offered.contains(QLatin1String(never)), never);
    QVERIFY(offered.contains(QStringLiteral("Oem1")));
    // FIYAT is captioned "Liste Fiyatı" although layoutFollowsWindowWidth never shows it.
    QCOMPARE(grid->columns().at(grid->columnOfField(u"FIYAT")).caption, QStringLiteral("Liste Fiyatı"));
    // layoutFollowsWindowWidth derives its width unit from this weight of 4.
    QCOMPARE(grid->columns().at(grid->columnOfField(u"ADI")).weight, 4);

    const GridLook &look = grid->look();
    QCOMPARE(look.evenRow, QColor(244, 249, 255));
    QCOMPARE(look.oddRow, QColor(254, 246, 254));
    QCOMPARE(look.headerHeight, 40);
    QVERIFY(look.showFooter && look.indicator && look.wordWrap);
    QCOMPARE(look.indicatorWidth, 5);
    QCOMPARE(look.font.pixelSize(), 13);

    // A representative sees the remaining quantity, a dealer of type 4 no
    // campaign flag (not even in the customisation).
    w.HesabaUyarla(1);
    QVERIFY(grid->isColumnVisible(grid->columnOfField(u"KALAN")));
    w.HesabaUyarla(4);
    QVERIFY(!grid->isColumnVisible(grid->columnOfField(u"KALAN")));
    QVERIFY(!grid->isColumnVisible(grid->columnOfField(u"K")));
    QVERIFY(!grid->isColumnOffered(grid->columnOfField(u"K")));
    w.HesabaUyarla(0);
    QVERIFY(grid->isColumnVisible(grid->columnOfField(u"K")));

    // Nothing focused: opening does nothing.
    liste->cxGrid1DBTableView1DblClick();
}

// A double-click opens the stock detail window on the clicked row (the window
// is closed again unanswered).
void TestStokListesi::doubleClickOpensFocusedStock()
{
    auto w = pencere();
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM sepet")));
    QVERIFY(ara(*w, QStringLiteral("fren")));
    DataGrid *grid = w->stokListesi()->cxGrid1();
    ClientDataSet *stok = w->stokListesi()->stok();
    QVERIFY(grid->recordCount() >= 3);
    // The name is read from record 2 of the data set, on the expectation that grid row 2 shows
    // that record.
    const QString adi = stok->value(2, stok->fieldIndex(u"ADI")).toString();

    QStringList goruldu;
    // A modal detail window would block the double-click call until it closed, so this timer
    // closes any active modal dialog every 20 ms. Before rejecting it, the timer keeps its label
    // texts joined by '|'.
    QTimer kapatici;
    kapatici.setInterval(20);
    connect(&kapatici, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            QStringList yazilar;
            for (const QLabel *l : d->findChildren<QLabel *>())
                yazilar << l->text();
            goruldu << yazilar.join(u'|');
            d->reject();
        }
    });
    kapatici.start();
    // This is the ADI cell of grid row 2; its centre is clicked below.
    const QRect hucre = grid->view()->visualRect(grid->rowModel()->index(2, grid->columnOfField(u"ADI")));
    // The view reads a double-click as such after the press that started it.
    QTest::mousePress(grid->view()->viewport(), Qt::LeftButton, {}, hucre.center());
    QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {}, hucre.center());
    // Exactly one dialog must appear, and it must show the name of the clicked stock.
    QTRY_COMPARE(goruldu.size(), 1);
    QVERIFY2(goruldu.first().contains(adi), qPrintable(goruldu.first()));
    // The click also moves the data set cursor and the grid focus to record 2.
    QCOMPARE(stok->recNo(), 2);
    QCOMPARE(grid->focusedRecord(), 2);
}

// QTEST_MAIN creates the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestStokListesi)
#include "tst_stoklistesi.moc"
