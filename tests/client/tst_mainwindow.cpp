/*
 * Qt Test suite that builds the main window TForm1 and checks it through its public widgets,
 * signals and hooks. It covers the frame, fonts and tab wrapping, the menus and columns each
 * account type shows, the exit question, the start job, and sign-in from FormCreate. initTestCase
 * installs fixed machine facts rooted in a temporary folder, makes retry pauses instant, and
 * replaces ending the process with recording the exit code in m_ends, which init clears before
 * every row. Tests that must not reach a network point the window's connection at an unused port
 * and catch the resulting dialogs with DialogRecorder. restoreIsNoTabChange starts one RealServer
 * and keeps it; signInFromFormCreate stands up a FakeServer and a TinyWeb for its own run.
 */
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"
#include "support/modalanswerer.h"
#include "support/realserver.h"
#include "support/tinyweb.h"

#include <account/oncekisiparisler.h>
#include <app/unit1.h>
#include <basket/sepetsekmesi.h>
#include <catalogue/stoklistesi.h>
#include <catalogue/yenilistesi.h>
#include <platform/async/background.h>
#include <platform/connection/dsconnection.h>
#include <platform/grid/datagrid.h>
#include <platform/grid/gridrowmodel.h>
#include <platform/grid/gridtableview.h>
#include <platform/machine/machinefacts.h>
#include <platform/style/style.h>
#include <platform/surec.h>
#include <platform/tabs/wrappingtabbar.h>
#include <server/adresler.h>
#include <server/baglanti.h>
#include <signin/girisformu.h>
#include <transfer/baglantiu.h>

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// Machine identity with fixed answers, so the computer ID and user seen at sign-in are
// predictable; every folder query returns root, so anything the window writes lands in the test's
// temporary folder.
struct TestFacts : MachineFacts {
    // Empty until initTestCase sets it to the temporary folder's path.
    QString root;
    QString diskSerial() const override { return QStringLiteral("MAINPC"); }
    QList<QByteArray> adapterAddresses() const override { return {}; }
    QString computerName() const override { return QStringLiteral("MAINPC"); }
    QString userName() const override { return QStringLiteral("tester"); }
    QString localIPv4() const override { return QStringLiteral("10.0.0.9"); }
    QString configFolder() const override { return root; }
    QString documentsFolder() const override { return root; }
    QString localDataFolder() const override { return root; }
    QString findProgram(const QString &) const override { return {}; }
};

// Lists the texts of a menu's visible actions in order, with each separator as "-", so a hidden
// item such as "Raporlar" simply drops out of the comparison.
QStringList visibleActionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions()) {
        if (a->isVisible())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return texts;
}

// Lists the captions of the tabs that are not hidden, in tab order, so an account type that hides
// a tab can be compared against a trimmed kTabs.
QStringList visibleTabs(const QTabWidget *tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabVisible(i))
            captions << tabs->tabText(i);
    }
    return captions;
}

// Expected tab captions in page order; accountTypes removes "Kampanyalı Stoklar" from a copy for
// the type without campaigns.
const QStringList kTabs{"Stok Listesi",       "Sepet",     "Önceki Siparişler", "Cari Ekstre", "Yeni Stoklar",
                        "Kampanyalı Stoklar", "Duyurular", "Bakiyeler",         "Sanal Pos"};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void frame();
    void styleSheetLoads();
    void fontsAsSet_data();
    void fontsAsSet();
    void everyTabInView_data();
    void everyTabInView();
    void windowItemsOffered_data();
    void windowItemsOffered();
    void representativeColumns_data();
    void representativeColumns();
    void restoreIsNoTabChange_data();
    void restoreIsNoTabChange();
    void exitQuestion_data();
    void exitQuestion();
    void accountTypes_data();
    void accountTypes();
    void accountColumns_data();
    void accountColumns();
    void headerLine_data();
    void headerLine();
    void startJobAndAdvertStep_data();
    void startJobAndAdvertStep();
    void signInFromFormCreate_data();
    void signInFromFormCreate();

private:
    // Its folder lives as long as the test object and is removed when the object is destroyed.
    QTemporaryDir m_dir;
    TestFacts m_facts;
    // Exit codes handed to the process ender in the current row; empty means the program did not
    // end.
    QList<int> m_ends;
    // Kept across tests and data rows, so later rows reuse the server already started.
    std::unique_ptr<RealServer> m_server; // started by the first test that needs it
};

// Runs once before any test; the facts and hooks must be in place before the first TForm1 is
// built.
void TestMainWindow::initTestCase()
{
    // The look the program runs with: its style and style sheet.
    applySapphireKamri(*qApp);
    m_facts.root = m_dir.path();
    // From here the window's machine and folder queries are answered by m_facts.
    MachineFacts::install(&m_facts);
    // A pause that returns at once, so connection retries against an unused port do not slow the
    // tests.
    setRetryPause([](int) {});
    // Records the code instead of ending the process, so a "Yes" to the exit question leaves the
    // test runner alive and checkable.
    setSurecBitirici([this](int code) { m_ends << code; });
}

void TestMainWindow::init()
{
    // Each row must see only the ends it caused itself.
    m_ends.clear();
}

// Checks the window as built, before it is shown, and then its geometry once shown.
void TestMainWindow::frame()
{
    TForm1 w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Kolvar Otomotiv B2B Programı"));
    QStringList tabNames, captions;
    // Each tab must carry an icon as well as its object name and caption.
    for (int i = 0; i < w.sPageControl1->count(); ++i) {
        tabNames << w.sPageControl1->widget(i)->objectName();
        captions << w.sPageControl1->tabText(i);
        QVERIFY(!w.sPageControl1->tabIcon(i).isNull());
    }
    QCOMPARE(tabNames, (QStringList{"sstoklistesi", "ssepet", "sonceki", "sccariekstre", "syeniler",
                                    "skampanyali", "sTabSheetduyuru", "sTabbakiyeler", "ss"}));
    QCOMPARE(captions, kTabs);
    // A new window opens on the stock list.
    QCOMPARE(w.sPageControl1->currentIndex(), 0);

    // The general menu as designed: "Raporlar" hidden.
    QCOMPARE(w.Button3->menu(), w.Genelmenu);
    // The button acts on a click and also offers the general menu from its arrow.
    QCOMPARE(w.Button3->popupMode(), QToolButton::MenuButtonPopup);
    QStringList names;
    // Object names are compared rather than texts, with separators as "-", so the order and
    // grouping of the menu are checked exactly.
    for (const QAction *a : w.Genelmenu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(names, (QStringList{"M1", "-", "N4", "-", "websitesi1", "-", "G1", "-", "R1"}));
    QCOMPARE(w.G1->text(), QStringLiteral("Çıkış"));
    // QAction::isVisible reports the action's own visible flag, so this holds before the window is
    // shown.
    QVERIFY(!w.R1->isVisible());
    // isHidden tests the explicit hide; isVisible would be false for every child of a window that
    // is not yet shown.
    QVERIFY(w.musteritus->isHidden());
    QCOMPARE(w.musteritus->text(), QStringLiteral("Başka Cari Seç"));

    // Fixed areas and their heights, top to bottom.
    const auto height = [&](const char *name) {
        return w.findChild<QWidget *>(QLatin1String(name))->height();
    };
    // Heights and positions only settle after the window is shown and exposed.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(height("UstPanel"), 100);
    // The animation area takes no height while nothing is loading.
    QCOMPARE(height("RxGIFAnimator2"), 0);
    QCOMPARE(height("AramaPanel"), 35);
    QCOMPARE(height("DurumPanel"), 27);
    QCOMPARE(height("Panel5"), 40);
    // Vertical positions confirm the order: top panel, search panel, tabs, status legend, bottom
    // panel.
    QVERIFY(w.findChild<QWidget *>("UstPanel")->y() < w.findChild<QWidget *>("AramaPanel")->y());
    QVERIFY(w.sPageControl1->y() < w.findChild<QWidget *>("DurumPanel")->y());
    QVERIFY(w.findChild<QWidget *>("DurumPanel")->y() < w.findChild<QWidget *>("Panel5")->y());

    // None of the loading animations shows while no tab is loading.
    for (QLabel *g : {w.gifstokara, w.gifyeniler, w.gifkampanyali, w.gifduyuru, w.gifekstre, w.gifoncekiler})
        QVERIFY(g->isHidden());
    QCOMPARE(w.SpeedButton1->toolTip(), QStringLiteral("Temizle"));
    QCOMPARE(w.SpeedButton2->toolTip(), QStringLiteral("Ara"));
    // The search edit has a name that accessibility tools can read aloud.
    QVERIFY(!w.araedit->accessibleName().isEmpty());
    // The search edit holds the focus once the window is up.
    QCOMPARE(QApplication::focusWidget(), w.araedit);

    QStringList legend;
    // Label texts are collected in child order and compared with their padding spaces, so any
    // change of spacing in the legend fails the test.
    for (QLabel *l : w.findChild<QWidget *>("DurumPanel")->findChildren<QLabel *>()) {
        if (!l->text().isEmpty())
            legend << l->text();
    }
    QCOMPARE(legend, (QStringList{"Durum Açıklaması:    ", " Stok mevcut  ", " Telefon Açınız  ", " Yolda  ",
                                  " Tedarik Sürecinde ", " Özel Sipariş  ", " Yok  "}));
}

// Confirms the style sheet text was read: it styles header sections and names the Tahoma font.
void TestMainWindow::styleSheetLoads()
{
    const QString sheet = sapphireKamriStyleSheet();
    QVERIFY(sheet.contains(QStringLiteral("QHeaderView::section")));
    QVERIFY(sheet.contains(QStringLiteral("Tahoma")));
}

// The fonts the window sets for its controls are the ones drawn, with the
// application's style sheet in force.
void TestMainWindow::fontsAsSet_data()
{
    // Each row names a control by object name and the font family and pixel size it must be drawn
    // with.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("bold"); // -1: either
    QTest::newRow("search edit") << "araedit"
                                 << "Tahoma" << 20 << -1;
    QTest::newRow("stock grid") << "cxGrid1"
                                << "Arial" << 13 << 0;
    QTest::newRow("new-stocks grid") << "cxGrid6"
                                     << "Arial" << 13 << 0;
    QTest::newRow("campaign grid") << "cxkampanyali"
                                   << "Arial" << 11 << 0;
    // The row named "window" checks the top panel, which must be bold.
    QTest::newRow("window") << "UstPanel"
                            << "Tahoma" << 13 << 1;
}

// Compares each control's resolved font with the row's family, pixel size and, unless the row says
// -1, boldness.
void TestMainWindow::fontsAsSet()
{
    QFETCH(QString, control);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(int, bold);
    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Looks the control up by object name anywhere under the window.
    auto *c = w.findChild<QWidget *>(control);
    QVERIFY(c);
    QList<QWidget *> drawn{c};
    // A grid draws its cells on the view's viewport and its captions on the
    // header.
    if (auto *grid = qobject_cast<DataGrid *>(c))
        drawn = {grid->view()->viewport(), grid->view()};
    for (QWidget *d : drawn) {
        // Polishing applies the style sheet before the font is read; without it font() could still
        // be the font from before the sheet took effect.
        d->ensurePolished();
        QCOMPARE(d->font().family(), family);
        // QFontInfo reports the font actually matched, so the pixel size is what gets drawn rather
        // than what was requested.
        QCOMPARE(QFontInfo(d->font()).pixelSize(), pixels);
        if (bold >= 0)
            QCOMPARE(QFontInfo(d->font()).bold(), bool(bold));
    }
    // A grid's header font follows the same family and size but is always bold, whatever the row's
    // bold column says.
    if (auto *grid = qobject_cast<DataGrid *>(c)) {
        QCOMPARE(grid->look().headerFont.family(), family);
        QCOMPARE(QFontInfo(grid->look().headerFont).pixelSize(), pixels);
        QVERIFY(QFontInfo(grid->look().headerFont).bold());
    }
}

// Three window widths, each with the plain captions and with longer captions carrying counts,
// giving six rows.
void TestMainWindow::everyTabInView_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("counts");
    for (const int width : {1024, 1280, 1357}) {
        QTest::addRow("%d px", width) << width << false;
        QTest::addRow("%d px, count captions", width) << width << true;
    }
}

// Every tab can be reached without scrolling: the tabs wrap onto further
// rows, each whole inside the window, none over another.
void TestMainWindow::everyTabInView()
{
    QFETCH(int, width);
    QFETCH(bool, counts);
    TForm1 w;
    // The tabs load when clicked; from nowhere here, answered by the recorder.
    w.bagc()->setPort(FakeServer::unusedPort());
    DialogRecorder dialogs;
    QTabWidget *tabs = w.sPageControl1;
    if (counts) {
        // Captions with counts in front are longer, so the same width may need more rows of tabs.
        const QStringList captions{"12345=Stok Listesi", "123=Sepet",         "Önceki Siparişler",
                                   "Cari Ekstre",        "1234=Yeni Stoklar", "1234=Kampanyalı",
                                   "12=Duyurular",       "Bakiyeler",         "Sanal Pos"};
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, captions.at(i));
    }
    // Long header lines do not widen the window either.
    w.sbilgi().setCariAdi(QStringLiteral("ÖZTÜRK OTOMOTİV YEDEK PARÇA SANAYİ VE TİCARET LİMİTED ŞİRKETİ"));
    w.sbilgi().setSaticiAdi(QStringLiteral("AHMET YILMAZ"));
    w.sbilgi().setSaticiTelefon(QStringLiteral("0532 111 22 33"));
    w.sbilgi().setSaticiMail(QStringLiteral("ahmet.yilmaz@kolvar.com.tr"));
    // Copies the account fields just set into the header labels.
    w.AnaBilgiAl();
    // Resized before showing, so the first layout already uses the row's width.
    w.resize(width, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Retried because the window system may apply the size after the window is exposed.
    QTRY_COMPARE(w.width(), width);
    // The window's minimum width hint stays within the row's width, so the layout never forces the
    // window wider.
    QVERIFY(w.minimumSizeHint().width() <= width);
    auto *bar = qobject_cast<WrappingTabBar *>(tabs->tabBar());
    QVERIFY(bar);
    // The bar is exactly as tall as its rows, using the first tab's height as the height of every
    // row, so no empty space is left below the tabs.
    QTRY_COMPARE(bar->height(), bar->rowCount() * bar->wrappedTabRect(0).height());

    // A tab bar that scrolls shows arrow buttons as QToolButton children; none may be visible
    // here.
    for (const QToolButton *arrow : bar->findChildren<QToolButton *>())
        QVERIFY2(!arrow->isVisible(), "no scroll arrows");
    QList<QRect> seen;
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = bar->wrappedTabRect(i);
        QVERIFY(!r.isEmpty());
        // The tab rectangle is mapped into window coordinates to check it lies wholly inside the
        // window.
        const QRect inWindow(bar->mapTo(&w, r.topLeft()), r.size());
        QVERIFY2(w.rect().contains(inWindow), qPrintable(tabs->tabText(i)));
        QVERIFY2(bar->rect().contains(r), qPrintable(tabs->tabText(i)));
        // Each tab keeps at least 120 by 45 pixels, however many rows there are.
        QVERIFY(r.width() >= 120 && r.height() >= 45);
        // The caption is written inside the tab, wherever its row puts it,
        // with room for it in the tabs' bold font.
        const QRect text = bar->wrappedCaptionRect(i);
        QVERIFY2(r.contains(text), qPrintable(tabs->tabText(i)));
        QFont bold = bar->font();
        bold.setBold(true);
        // The caption's rectangle must be wide enough for the caption measured in the bold version
        // of the bar's font.
        QVERIFY2(text.width() >= QFontMetrics(bold).horizontalAdvance(tabs->tabText(i)),
                 qPrintable(tabs->tabText(i)));
        // Each tab is checked against every tab placed before it, so no two tabs overlap.
        for (const QRect &other : seen)
            QVERIFY2(!other.intersects(r), qPrintable(tabs->tabText(i)));
        seen << r;
    }
    // Accessibility tools find each tab where it is drawn, and can choose it.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(list);
    QCOMPARE(list->childCount(), tabs->count());
    for (int i = 0; i < tabs->count(); ++i) {
        QAccessibleInterface *tab = list->child(i);
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), tabs->tabText(i));
        const QRect r = bar->wrappedTabRect(i);
        // Accessible rectangles are in global screen coordinates, so the wrapped rectangle is
        // mapped to the screen before comparing.
        QCOMPARE(tab->rect(), QRect(bar->mapToGlobal(r.topLeft()), r.size()));
        // Hit-testing at the centre of a tab's accessible rectangle must return that same tab.
        QCOMPARE(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
        QCOMPARE(list->indexOfChild(tab), i);
    }
    // Pressing the last tab through its accessible action must select it.
    list->child(tabs->count() - 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(tabs->currentIndex(), tabs->count() - 1);
    // The pages start under the last row of tabs.
    QVERIFY(tabs->currentWidget()->mapTo(&w, QPoint(0, 0)).y() >=
            bar->mapTo(&w, QPoint(0, bar->height())).y());
    // A click on any tab makes it the current one, the last first.
    for (int i = tabs->count() - 1; i >= 0; --i) {
        // Clicks land at the centre of the wrapped rectangle, so the bar must hit-test by its
        // wrapped layout and not by a single row.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->wrappedTabRect(i).center());
        QCOMPARE(tabs->currentIndex(), i);
    }
}

// "Raporlar" is tried with type 1 because only representative types show it, as accountTypes
// checks; the other items use type 0.
void TestMainWindow::windowItemsOffered_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("tip");
    QTest::newRow("Raporlar") << "R1" << 1;
    QTest::newRow("Siparişleri Göster") << "S4" << 0;
    QTest::newRow("Mail Gönder") << "M1" << 0;
    QTest::newRow("Şifre Değiştirme İsteği") << "N4" << 0;
    QTest::newRow("web site") << "websitesi1" << 0;
}

// Every menu item that opens a window can be chosen.
void TestMainWindow::windowItemsOffered()
{
    QFETCH(QString, item);
    QFETCH(int, tip);
    TForm1 w;
    // Adapts the menus, tabs and columns to the given account type.
    w.HesabaUyarla(tip);
    QAction *a = w.findChild<QAction *>(item);
    QVERIFY(a);
    QVERIFY(a->isVisible());
    QVERIFY(a->isEnabled());
    QVERIFY(w.G1->isEnabled());
    // The stock list's context menu item S2 must also be enabled.
    QVERIFY(w.stokListesi()->popstok()->findChild<QAction *>(QStringLiteral("S2"))->isEnabled());
}

// Three grids times account types 0, 1 and 2 give nine rows.
void TestMainWindow::representativeColumns_data()
{
    QTest::addColumn<int>("grid");
    QTest::addColumn<int>("tip");
    for (const auto &[name, grid] :
         {std::pair{"stock", 0}, std::pair{"new stocks", 1}, std::pair{"campaign", 2}}) {
        for (const int tip : {0, 1, 2})
            QTest::addRow("%s grid, type %d", name, tip) << grid << tip;
    }
}

// A sales representative sees "Kalan" and the two order quantities, and may
// hide and show them again; other accounts neither see nor are offered them.
void TestMainWindow::representativeColumns()
{
    QFETCH(int, grid);
    QFETCH(int, tip);
    TForm1 w;
    w.HesabaUyarla(tip);
    // Row value 0 picks the stock grid, 1 the new-stocks grid, and anything else the campaign
    // grid.
    DataGrid *g = grid == 0   ? w.stokListesi()->cxGrid1()
                  : grid == 1 ? w.yeniKampanyaliListeler()->cxGrid6()
                              : w.yeniKampanyaliListeler()->cxkampanyali();
    // Types 1 and 2 are the representative types in these tests.
    const bool temsilci = tip == 1 || tip == 2;
    // Created without a parent, so the unique_ptr owns and deletes the menu.
    std::unique_ptr<QMenu> menu(g->createCustomisationMenu(nullptr));
    QStringList offered;
    for (const QAction *a : menu->actions())
        offered << a->text();
    // Field name paired with the header text shown; for KALAN the header differs from the field
    // name.
    const QList<std::pair<QString, QString>> columns{
        {"KALAN", "Kalan"}, {"ALINANSIPARIS", "ALINANSIPARIS"}, {"VERILENSIPARIS", "VERILENSIPARIS"}};
    for (const auto &[field, header] : columns) {
        const int c = g->columnOfField(field);
        QVERIFY(c >= 0);
        QCOMPARE(g->rowModel()->headerData(c, Qt::Horizontal).toString(), header);
        // A column shows, and is offered in the customisation menu, only for a representative.
        QCOMPARE(g->isColumnVisible(c), temsilci);
        QCOMPARE(offered.contains(header), temsilci);
    }
    if (!temsilci)
        return;
    // Offered means the user can take it away and bring it back.
    for (QAction *a : menu->actions()) {
        if (a->text() == u"Kalan")
            a->trigger();
    }
    QVERIFY(!g->isColumnVisible(g->columnOfField(u"KALAN")));
}

// Three pages times normal and maximised state give six rows.
void TestMainWindow::restoreIsNoTabChange_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<Qt::WindowState>("state");
    for (const char *page : {"ssepet", "syeniler", "skampanyali"}) {
        QTest::addRow("%s, normal window", page) << page << Qt::WindowNoState;
        QTest::addRow("%s, maximised window", page) << page << Qt::WindowMaximized;
    }
}

// Bringing the minimised window back shows the current tab again, but the
// tab was not changed: its loader must not run (a reload would throw away
// what the user chose on the tab). A real change of tab still loads.
void TestMainWindow::restoreIsNoTabChange()
{
    QFETCH(QString, page);
    QFETCH(Qt::WindowState, state);
    QString error;
    if (!m_server) {
        m_server = std::make_unique<RealServer>();
        QVERIFY2(m_server->start(&error, 60), qPrintable(error));
    }
    TForm1 w;
    // Signs the window in against the real server so its tabs load real data.
    QVERIFY2(m_server->signIn(w, QStringLiteral("BAYI"), &error), qPrintable(error));
    w.setWindowState(state);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    SepetSekmesi *sepet = w.sepetSekmesi();
    YeniKampanyaliListeler *listeler = w.yeniKampanyaliListeler();
    QSignalSpy sepetYuklendi(sepet, &SepetSekmesi::sekmeGosterildi);
    QSignalSpy yeniler(listeler, &YeniKampanyaliListeler::yenilerYuklendi);
    QSignalSpy kampanyalilar(listeler, &YeniKampanyaliListeler::kampanyalilarYuklendi);
    // Total loads across the basket and both lists; only the chosen page loads, so the first
    // selection brings the total to 1.
    const auto yuklemeler = [&] { return sepetYuklendi.count() + yeniler.count() + kampanyalilar.count(); };
    // True while either list is still fetching.
    const auto yukleniyor = [&] {
        return listeler->yenilerYukleniyor() || listeler->kampanyalilarYukleniyor();
    };

    // Selecting the page is a real tab change, so its loader runs once; up to 20 seconds are
    // allowed for it.
    w.sPageControl1->setCurrentWidget(w.findChild<QWidget *>(page));
    QTRY_COMPARE_WITH_TIMEOUT(yuklemeler(), 1, 20000);
    // Waits for the fetch to finish so a load still in flight is not mistaken for one caused by
    // the restore.
    QTRY_VERIFY(!yukleniyor());

    w.showMinimized();
    QTRY_VERIFY(w.isMinimized());
    // Restores to the row's state, normal or maximised, which shows the current page again.
    w.setWindowState(state);
    QTRY_VERIFY(!w.isMinimized());
    QVERIFY(w.findChild<QWidget *>(page)->isVisible());
    // A short wait gives a wrongly started loader time to begin or to emit before the counts are
    // read.
    QTest::qWait(50);
    QVERIFY(!yukleniyor());
    QCOMPARE(yuklemeler(), 1);

    // Leaving the page and selecting it again is a real change, so the total must reach 2.
    w.sPageControl1->setCurrentIndex(0);
    w.sPageControl1->setCurrentWidget(w.findChild<QWidget *>(page));
    QTRY_COMPARE_WITH_TIMEOUT(yuklemeler(), 2, 20000);
    QTRY_VERIFY(!yukleniyor());
}

// Each row picks the menu item or the close button and an answer; ends {0} means the process ender
// was called once with code 0.
void TestMainWindow::exitQuestion_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("ends");
    QTest::newRow("menu, yes") << true << "Evet" << QList<int>{0};
    QTest::newRow("menu, no") << true << "Hayır" << QList<int>{};
    QTest::newRow("close button, yes") << false << "Evet" << QList<int>{0};
    QTest::newRow("close button, no") << false << "Hayır" << QList<int>{};
}

void TestMainWindow::exitQuestion()
{
    QFETCH(bool, fromMenu);
    QFETCH(QString, answer);
    QFETCH(QList<int>, ends);

    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    {
        // The tab loads on its showing; without a server here its report
        // comes and goes before the question.
        DialogRecorder loadReport;
        w.sPageControl1->setCurrentIndex(2);
        QTRY_VERIFY(!w.oncekiSiparisler()->yukleniyor());
    }
    // Text typed before the question, checked afterwards to show nothing was cleared.
    w.araedit->setText(QStringLiteral("FREN"));
    ModalAnswerer answerer;
    // The answerer presses the button with this text on the next modal box.
    answerer.answer({answer});
    if (fromMenu)
        w.G1->trigger();
    else
        w.close();
    // Exactly one question is asked, whichever path asked it.
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().caption, QStringLiteral("Soru"));
    QVERIFY(answerer.seen.first().text.contains(QStringLiteral("Programdan Çıkmak İstiyor musunuz ?")));
    // A "Yes" records exit code 0 through the hook from initTestCase; a "No" records nothing.
    QCOMPARE(m_ends, ends);
    // Whatever the answer, the window is left as it was (a Yes has ended
    // the process before anything could change).
    QVERIFY(w.isVisible());
    QCOMPARE(w.sPageControl1->currentIndex(), 2);
    QCOMPARE(w.araedit->text(), QStringLiteral("FREN"));
}

void TestMainWindow::accountTypes_data()
{
    QTest::addColumn<int>("tip");
    QTest::addColumn<bool>("baskaCari");
    QTest::addColumn<bool>("raporlar");
    QTest::addColumn<bool>("kampanyaSekmesi");

    // Columns: account type, whether "Başka Cari Seç" shows, whether "Raporlar" shows, and whether
    // the campaign tab shows.
    QTest::newRow("0 as designed") << 0 << false << false << true;
    QTest::newRow("1 representative") << 1 << true << true << true;
    QTest::newRow("2 representative") << 2 << true << true << true;
    QTest::newRow("3 dealer") << 3 << false << false << true;
    QTest::newRow("4 dealer without campaigns") << 4 << false << false << false;
    QTest::newRow("5 as designed") << 5 << false << false << true;
}

void TestMainWindow::accountTypes()
{
    QFETCH(int, tip);
    QFETCH(bool, baskaCari);
    QFETCH(bool, raporlar);
    QFETCH(bool, kampanyaSekmesi);

    TForm1 w;
    // Counts every change of the account view the window announces.
    QSignalSpy changed(&w, &TForm1::hesapGorunumuDegisti);
    // Adapting after another type must not keep what that one showed.
    w.HesabaUyarla(tip == 1 ? 4 : 1);
    w.HesabaUyarla(tip);
    QCOMPARE(!w.musteritus->isHidden(), baskaCari);
    QCOMPARE(w.R1->isVisible(), raporlar);
    QStringList expectedTabs = kTabs;
    if (!kampanyaSekmesi)
        expectedTabs.removeAll(QStringLiteral("Kampanyalı Stoklar"));
    QCOMPARE(visibleTabs(w.sPageControl1), expectedTabs);
    QCOMPARE(visibleActionTexts(w.Genelmenu).contains(QStringLiteral("Raporlar")), raporlar);
    // Two adaptations emit two signals, one each.
    QCOMPARE(changed.count(), 2);
    // The last signal carries the same view that HesapGorunumuAl builds for the target type.
    QCOMPARE(changed.last().first().value<HesapGorunumu>(), HesapGorunumuAl(tip));
}

// Each row gives an account type, a grid, a field and whether the account's view shows it, hides
// it, or leaves it alone.
void TestMainWindow::accountColumns_data()
{
    QTest::addColumn<int>("tip");
    QTest::addColumn<int>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("expected"); // 1 shown, 0 hidden, -1 not governed

    // The grid enum is stored as int so it can travel in a test data column.
    const int stok = int(Izgara::Stok), sepet = int(Izgara::Sepet), yeni = int(Izgara::Yeniler),
              kamp = int(Izgara::Kampanyali);
    QTest::newRow("rep sees KALAN in basket") << 1 << sepet << "KALAN" << 1;
    QTest::newRow("rep sees VERILENSIPARIS in campaigns") << 2 << kamp << "VERILENSIPARIS" << 1;
    QTest::newRow("rep sees ALINANSIPARIS in stocks") << 1 << stok << "ALINANSIPARIS" << 1;
    QTest::newRow("dealer 3 without KALAN") << 3 << stok << "KALAN" << 0;
    QTest::newRow("dealer 3 without basket DURUM") << 3 << sepet << "DURUM" << 0;
    QTest::newRow("dealer 3 keeps stock DURUM") << 3 << stok << "DURUM" << -1;
    QTest::newRow("dealer 4 keeps basket DURUM") << 4 << sepet << "DURUM" << 1;
    QTest::newRow("dealer 4 without KAMPFIYAT") << 4 << stok << "KAMPFIYAT" << 0;
    QTest::newRow("dealer 4 without new-stock K") << 4 << yeni << "K" << 0;
    QTest::newRow("dealer 4 basket KAMPFIYAT not governed") << 4 << sepet << "KAMPFIYAT" << -1;
    // Type 7 lies outside the types listed in accountTypes and takes the designed defaults.
    QTest::newRow("other type as designed") << 7 << yeni << "ALINANSIPARIS" << 0;
    QTest::newRow("other type shows KAMPFIYAT") << 7 << stok << "KAMPFIYAT" << 1;
    QTest::newRow("ordinary column") << 1 << stok << "STOKADI" << -1;
}

void TestMainWindow::accountColumns()
{
    QFETCH(int, tip);
    QFETCH(int, grid);
    QFETCH(QString, field);
    QFETCH(int, expected);
    // kolonGorunur returns no value for a column the account view does not govern; that case maps
    // to -1, a shown column to 1 and a hidden one to 0.
    const std::optional<bool> shown = HesapGorunumuAl(tip).kolonGorunur(Izgara(grid), field);
    QCOMPARE(shown.has_value() ? int(*shown) : -1, expected);
}

// The seller line is the seller name, " Telefonu: ", the phone, " email: " and the mail, with no
// part dropped when empty; with all four empty it is " Telefonu:  email: ".
void TestMainWindow::headerLine_data()
{
    QTest::addColumn<QString>("adi");
    QTest::addColumn<QString>("satici");
    QTest::addColumn<QString>("telefon");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("line");
    QTest::newRow("all filled") << "ALİ"
                                << "Ayşe Kaya"
                                << "0532 000 00 00"
                                << "ayse@kolvar.test"
                                << "Ayşe Kaya Telefonu: 0532 000 00 00 email: ayse@kolvar.test";
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << ""
                               << " Telefonu:  email: ";
    QTest::newRow("only mail") << "VELİ"
                               << ""
                               << ""
                               << "x@y.test"
                               << " Telefonu:  email: x@y.test";
}

// Sets the account fields, copies them into the header with AnaBilgiAl, then reads the labels
// back.
void TestMainWindow::headerLine()
{
    QFETCH(QString, adi);
    QFETCH(QString, satici);
    QFETCH(QString, telefon);
    QFETCH(QString, mail);
    QFETCH(QString, line);
    TForm1 w;
    w.sbilgi().setADI(adi);
    w.sbilgi().setCariAdi(QStringLiteral("ÖZ ÇELİK OTO"));
    w.sbilgi().setSaticiAdi(satici);
    w.sbilgi().setSaticiTelefon(telefon);
    w.sbilgi().setSaticiMail(mail);
    w.AnaBilgiAl();
    // The user label shows the name field unchanged, even when empty.
    QCOMPARE(w.kullanicilbl->text(), adi);
    QCOMPARE(w.cariadilbl->text(), QStringLiteral("ÖZ ÇELİK OTO"));
    QCOMPARE(w.saticilbl->text(), line);
}

// The advert viewer opens only when there are adverts and they have not been seen yet.
void TestMainWindow::startJobAndAdvertStep_data()
{
    QTest::addColumn<int>("adverts");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<bool>("viewerOpens");
    QTest::newRow("no adverts") << 0 << false << false;
    QTest::newRow("two adverts") << 2 << false << true;
    QTest::newRow("already seen") << 2 << true << false;
}

void TestMainWindow::startJobAndAdvertStep()
{
    QFETCH(int, adverts);
    QFETCH(bool, seen);
    QFETCH(bool, viewerOpens);

    TForm1 w;
    w.sbilgi().setADI(QStringLiteral("ALİ"));
    // The window's own notices find no server and say so; the steps
    // added here run after them.
    w.bagc()->setPort(FakeServer::unusedPort());
    DialogRecorder dialogs;
    QStringList order;
    // Kept so each step can check whether it runs off the UI thread.
    QThread *uiThread = QThread::currentThread();
    bool onWorker = true;
    // The first step records its place in the order and whether it ran on a worker thread.
    w.baslangicAdimiEkle([&] {
        order << QStringLiteral("ticker");
        onWorker = onWorker && QThread::currentThread() != uiThread;
    });
    // The second step hands the advert count to the window on the UI thread, since it runs on the
    // worker.
    w.baslangicAdimiEkle([&, adverts] {
        order << QStringLiteral("adverts");
        RunOnUiThread([&] { w._acilisadet = adverts; });
    });
    int viewer = 0;
    // Replaces the advert viewer with a counter that also checks the header was filled before it
    // opened.
    w.setAcilisReklamGoster([&] {
        // The header was already set when the job ended.
        QCOMPARE(w.kullanicilbl->text(), QStringLiteral("ALİ"));
        ++viewer;
    });
    // Marks the adverts as seen or not before the job starts, as the row requires.
    w._acilisgoruldu = seen;
    QSignalSpy done(&w, &TForm1::baslangicIsiBitti);
    // Starts the job; the finished signal is awaited before any result is checked.
    w.BaslangicIsiBaslat();
    QTRY_COMPARE(done.count(), 1);
    // Steps run in the order they were added.
    QCOMPARE(order, (QStringList{"ticker", "adverts"}));
    QVERIFY(onWorker);
    QCOMPARE(viewer, viewerOpens ? 1 : 0);
}

// Both rows expect a successful sign-in; ip is the body the small web server returns, which
// becomes the external address.
void TestMainWindow::signInFromFormCreate_data()
{
    QTest::addColumn<int>("tip");
    QTest::addColumn<QByteArray>("ip");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("dealer") << 3 << QByteArray("85.1.1.1") << true;
    QTest::newRow("representative") << 2 << QByteArray("85.1.1.1") << true;
}

void TestMainWindow::signInFromFormCreate()
{
    QFETCH(int, tip);
    QFETCH(QByteArray, ip);
    QFETCH(bool, signedIn);

    FakeServer server;
    TinyWeb web;
    // The web server answers one request with status 200 and the row's address as body.
    web.script({{200, ip}});
    // The account record the fake server returns for GirisDogrula, with the row's customer type.
    auto record = std::make_shared<TSonucBilgisi>();
    record->setADI(QStringLiteral("ALİ"));
    record->setSIFRE(QStringLiteral("123"));
    record->setVarmi(true);
    record->setAKTIF(1);
    record->setMusteriTipi(tip);
    record->setVersion(7);
    record->setSaticiAdi(QStringLiteral("Ayşe"));
    // Answers the sign-in check with the record and the token "tok".
    server.on(QStringLiteral("GirisDogrula"), FakeReply::ok({record}, QStringLiteral("tok")));
    // Points the program at the fake server, the small web server and a website name that later
    // appears on the menu item.
    setAdresler({QStringLiteral("127.0.0.1"), server.port(), web.host(), QStringLiteral("www.example.test")});

    // Fill and send the login window once it is up.
    QTimer driver;
    // Polls every 20 ms for the modal login form, and fills and sends it only when its button is
    // enabled and reads "Giriş", so it never clicks while a request is pending.
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *form = qobject_cast<Tgirisform *>(QApplication::activeModalWidget());
        if (!form || !form->Button1->isEnabled() || form->Button1->text() != QStringLiteral("Giriş"))
            return;
        form->adi->setText(QStringLiteral("ALİ"));
        form->sifre->setText(QStringLiteral("123"));
        form->Button1->click();
    });
    driver.start();
    // The customer selection has its own tests against a real server.
    int secimler = 0;
    Tgirisform::setCariSecici([&](QWidget *, DSConnection *, TSonucBilgisi &) { return ++secimler > 0; });
    // Restores the empty selector when the test ends, so later tests do not meet the stub.
    const auto secimSonu = qScopeGuard([] { Tgirisform::setCariSecici({}); });

    TForm1 w;
    QSignalSpy done(&w, &TForm1::baslangicIsiBitti);
    // The driver's timer fires during this call, while the modal login window runs its own event
    // loop.
    w.FormCreate();
    driver.stop();
    // The customer selector runs once for the representative types 1 and 2 and not at all for a
    // dealer.
    QCOMPARE(secimler, tip == 1 || tip == 2 ? 1 : 0);
    // A successful sign-in must not have asked the process to end.
    QCOMPARE(m_ends.isEmpty(), signedIn);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kolvar Otomotiv B2B"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Kolvar Otomotiv B2B Programı"));
    QCOMPARE(w.bagc()->port(), server.port());
    QCOMPARE(w.websitesi1->text(), QStringLiteral("www.example.test"));
    QCOMPARE(w.sbilgi().BILGISAYARID(), QStringLiteral("MAINPC"));
    // The external address comes from the small web server's reply.
    QCOMPARE(w.sbilgi().Disip(), QString::fromLatin1(ip));
    // "Başka Cari Seç" shows here only for type 2, the representative row.
    QCOMPARE(!w.musteritus->isHidden(), tip == 2);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(w.kullanicilbl->text(), QStringLiteral("ALİ"));
    // The record gives only a seller name, so the phone and mail parts of the line stay empty.
    QCOMPARE(w.saticilbl->text(), QStringLiteral("Ayşe Telefonu:  email: "));
}

// Creates the QApplication the widget tests need and runs every private slot in declaration order.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
