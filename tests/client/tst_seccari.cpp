// The customer selection window of a representative against a real server:
// counters, search, choosing, the reports of its menu and "Başka Cari Seç".
#include "support/realserver.h"
#include "support/testfacts.h"

#include <account/ekstresekmesi.h>
#include <account/oncekisiparisler.h>
#include <app/unit1.h>
#include <catalogue/stoklistesi.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/grid/datagrid.h>
#include <platform/machine/machinefacts.h>
#include <platform/style/style.h>
#include <platform/surec.h>
#include <salesrep/seccariu.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// The accounts a demo representative serves, as SQL over cariler c.
QString kapsam(const QString &user)
{
    // TEMSILCI is limited to salesperson 1. Any other user, TEMSILCI2 for example, gets an
    // always-true condition, that is, every account.
    return user == u"TEMSILCI" ? QStringLiteral("c.satici_no = 1") : QStringLiteral("1 = 1");
}

// Extracts the PDF's text with pdftotext writing to standard output ("-"). If the run does not
// finish within 30 seconds, or never starts, the result is empty and the later contains check
// fails.
QString pdfMetni(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Expected lists and counters are computed from the server's own data through m_server, so the
// window is compared against the database rather than against fixed numbers.
class TestSeccari : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pencere();
    void sayaclar_data();
    void sayaclar();
    void arama_data();
    void arama();
    void durumListeleri_data();
    void durumListeleri();
    void secim_data();
    void secim();
    void vazgec();
    void raporlar_data();
    void raporlar();
    void baskaCariSec();
    void cariDegisirkenYukleme_data();
    void cariDegisirkenYukleme();
    void bosSepetSayaci(); // changes the data: last

private:
    // A window for `user`, signed in, counters filled.
    std::unique_ptr<Tseccari> ac(const QString &user);
    // Account numbers the database gives for kapsam(user); ek is appended after it, so it must
    // begin with " AND ".
    QSet<qint64> hizmetEdilen(const QString &user, const QString &ek = {});
    // Account numbers in the window's CARILER dataset; as a set, order and duplicates do not
    // matter.
    QSet<qint64> listedekiler(const Tseccari &w);

    RealServer m_server;
    QTemporaryDir m_dir;
    TestFacts m_facts; // Documents in m_dir
    // Exit codes the window asked for through the process-ending hook set in initTestCase.
    QList<int> m_bitisler;
    // Each call to ac() signs in again and overwrites this and m_bilgi, so the windows of all
    // cases share these two objects.
    DSConnection m_bagc;
    TSonucBilgisi m_bilgi;
};

void TestSeccari::initTestCase()
{
    applySapphireKamri(*qApp);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    setRetryPause([](int) {});
    m_facts.root = m_dir.path();
    // From here on, machine facts such as the Documents folder come from m_facts, rooted in m_dir.
    MachineFacts::install(&m_facts);
    // Ending the process is replaced by recording the code, so a window asking to quit does not
    // end the test run.
    setSurecBitirici([this](int code) { m_bitisler << code; });
    QString error;
    QVERIFY2(m_server.start(&error, 100), qPrintable(error));
}

void TestSeccari::cleanupTestCase()
{
    // Clears every hook the cases or initTestCase installed.
    Tseccari::setDosyaAcici({});
    Tseccari::setTarihSorucu({});
    MachineFacts::install(nullptr);
    setSurecBitirici({});
}

void TestSeccari::init()
{
    // Each case starts with no exit codes recorded.
    m_bitisler.clear();
}

std::unique_ptr<Tseccari> TestSeccari::ac(const QString &user)
{
    QString error;
    // qFatal is used here instead of a QVERIFY, because QVERIFY returns from the function and can
    // only be used in a void one.
    if (!m_server.signIn(m_bagc, m_bilgi, user, &error))
        qFatal("sign-in failed: %s", qPrintable(error));
    auto w = std::make_unique<Tseccari>(nullptr, &m_bagc, &m_bilgi);
    w->SepetSayisiYaz();
    w->TusSonuclari();
    return w;
}

QSet<qint64> TestSeccari::hizmetEdilen(const QString &user, const QString &ek)
{
    QSet<qint64> out;
    QSqlQuery q(m_server.db());
    // ek is appended unchanged after the scope condition.
    q.exec(QStringLiteral("SELECT c.carino FROM cariler c WHERE ") + kapsam(user) + ek);
    while (q.next())
        out.insert(q.value(0).toLongLong());
    return out;
}

QSet<qint64> TestSeccari::listedekiler(const Tseccari &w)
{
    QSet<qint64> out;
    const int c = w.CARILER->fieldIndex(u"CARINO");
    for (int r = 0; r < w.CARILER->recordCount(); ++r)
        out.insert(w.CARILER->value(r, c).toLongLong());
    return out;
}

void TestSeccari::pencere()
{
    const auto w = ac(QStringLiteral("TEMSILCI"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Cari Seçimi"));
    QCOMPARE(w->sepettus->toolTip(), QStringLiteral("Sipariş sepetinde \r\nstok olan carileri listeler."));
    QCOMPARE(w->alinditus->toolTip(), QStringLiteral("Yeni Alınan \r\nSiparişleri Listeler"));
    QCOMPARE(w->sBitBtn2->toolTip(), QStringLiteral("Tüm Carileri Listeler"));
    QCOMPARE(w->parcalihazirlandi->toolTip(), QStringLiteral("Eksik Hazırlanan siparişler"));
    QStringList menu;
    for (const QAction *a : w->PopupMenu1->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Separators are shown as "-", so their positions among the items are checked as well.
    QCOMPARE(menu, (QStringList{"Cari Özeti Göster", "-", "Bakiyelerini Göster", "-",
                                "Cari Alış Satış Tablosu (Satıcılı)", "Cari Toplu Alacak Vadeleri"}));
    // Nothing answers it until the balances window is connected.
    QVERIFY(!w->B1->isVisible());
    QVERIFY(!w->NEdit1->accessibleName().isEmpty());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect alan = w->screen()->availableGeometry();
    // The window sits 50 pixels inside the available screen area on every side; for example, a
    // 1920x1040 area gives x 50, y 50, width 1820, height 940.
    QCOMPARE(w->geometry(),
             QRect(alan.left() + 50, alan.top() + 50, alan.width() - 100, alan.height() - 100));
    // No account card is shown before a search.
    QVERIFY(!w->kart->isVisible());
    // Headers are the field names; the hidden ones are offered.
    w->CarileriAra();
    QCOMPARE(w->cxGrid1->columns().at(w->cxGrid1->columnOfField(u"CARIADI")).headerText(),
             QStringLiteral("CARIADI"));
    QVERIFY(!w->cxGrid1->isColumnVisible(w->cxGrid1->columnOfField(u"CARINO")));
    QVERIFY(w->cxGrid1->isColumnOffered(w->cxGrid1->columnOfField(u"EMAIL")));
    // The CARIKOD footer holds the row count.
    QCOMPARE(w->cxGrid1->footerText(w->cxGrid1->columnOfField(u"CARIKOD")),
             QString::number(w->CARILER->recordCount()));
}

void TestSeccari::sayaclar_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("type 1") << "TEMSILCI";
    QTest::newRow("type 2") << "TEMSILCI2";
}

void TestSeccari::sayaclar()
{
    QFETCH(QString, user);
    const auto w = ac(user);
    const auto sayi = [&](const QString &sql) { return m_server.scalar(sql).toLongLong(); };
    // The basket counter counts distinct accounts with basket lines within the user's scope.
    const qint64 sepetli =
        sayi(QStringLiteral("SELECT COUNT(DISTINCT b.carino) FROM sepet b JOIN cariler c ON "
                            "c.carino = b.carino WHERE ") +
             kapsam(user));
    // The demo data must have basket lines in scope, or the comparison would prove nothing.
    QVERIFY(sepetli > 0);
    QCOMPARE(w->sepettus->text(), QString::number(sepetli));
    // Each button is paired with the durum value it counts. Their order on the window is not the
    // durum order: goruldutus counts 1 and onaylanditus counts 2.
    const std::pair<QToolButton *, int> tuslar[] = {{w->alinditus, 0},     {w->onaylanditus, 2},
                                                    {w->goruldutus, 1},    {w->parcalihazirlandi, 3},
                                                    {w->hazirlanditus, 4}, {w->sevktus, 5}};
    for (const auto &[tus, durum] : tuslar) {
        const qint64 n = sayi(QStringLiteral("SELECT COUNT(*) FROM siparisler o JOIN cariler c ON c.carino = "
                                             "o.carino WHERE o.durum = %1 AND ")
                                  .arg(durum) +
                              kapsam(user));
        QCOMPARE(tus->text(), QString::number(n));
    }
}

// giden is what the window should search for after the text is typed: trimmed and, in the third
// row, with the dotless ı turned into i. bulunacak, when set, must appear in every name found.
void TestSeccari::arama_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("yazilan");
    QTest::addColumn<QString>("giden");
    QTest::addColumn<QString>("bulunacak"); // in every name found
    QTest::newRow("oto, type 1") << "TEMSILCI"
                                 << "oto"
                                 << "oto"
                                 << "OTO";
    QTest::newRow("oto, type 2") << "TEMSILCI2"
                                 << "oto"
                                 << "oto"
                                 << "OTO";
    QTest::newRow("dotless i, blanks") << "TEMSILCI"
                                       << "  KAYIŞ ı "
                                       << "KAYIŞ i"
                                       << "";
    // An empty text lists every served account.
    QTest::newRow("all") << "TEMSILCI"
                         << ""
                         << ""
                         << "";
}

void TestSeccari::arama()
{
    QFETCH(QString, user);
    QFETCH(QString, yazilan);
    QFETCH(QString, giden);
    QFETCH(QString, bulunacak);
    const auto w = ac(user);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->NEdit1->setText(yazilan);
    QTest::keyClick(w->NEdit1, Qt::Key_Return);
    // sonAranan is the text actually sent after the window has normalised what was typed.
    QCOMPARE(w->sonAranan(), giden);
    // The whole typed text, as typed, is left selected.
    QCOMPARE(w->NEdit1->selectedText(), yazilan);
    const QSet<qint64> bulunan = listedekiler(*w);
    // Results never go beyond the user's scope.
    QVERIFY(hizmetEdilen(user).contains(bulunan));
    if (yazilan.isEmpty())
        QCOMPARE(bulunan, hizmetEdilen(user));
    if (!bulunacak.isEmpty()) {
        QVERIFY(!bulunan.isEmpty());
        const int c = w->CARILER->fieldIndex(u"CARIADI");
        for (int r = 0; r < w->CARILER->recordCount(); ++r)
            QVERIFY(w->CARILER->value(r, c).toString().contains(bulunacak));
        // Every served account with it in its name is there.
        QCOMPARE(bulunan, hizmetEdilen(user, QStringLiteral(" AND c.cariadi LIKE '%OTO%'")));
    }
    if (bulunan.isEmpty()) {
        QVERIFY(!w->kart->isVisible());
        return;
    }
    // The first row is focused and its card shown.
    QCOMPARE(w->cxGrid1->focusedRecord(), 0);
    QVERIFY(w->kart->isVisible());
    const auto alan = [&](const char *f) {
        return w->CARILER->value(0, w->CARILER->fieldIndex(QString::fromLatin1(f)));
    };
    QCOMPARE(w->cariadi->text(), alan("CARIADI").toString());
    // Card lines are joined with '/'. The balance has two decimals in the default Turkish locale
    // followed by a blank and DURUM; for example, 1234.5 shows as "1.234,50".
    QCOMPARE(w->ilce->text(), alan("ILCE").toString() + u'/' + alan("IL").toString());
    QCOMPARE(w->vergi->text(), alan("VERGIDAIRESI").toString() + u'/' + alan("VERGINO").toString());
    QCOMPARE(w->bakiye->text(),
             QLocale().toString(alan("TLBAKIYE").toDouble(), 'f', 2) + u' ' + alan("DURUM").toString());
    // "Tüm Carileri Listeler" clears the edit and lists them all.
    w->sBitBtn2->click();
    QVERIFY(w->NEdit1->text().isEmpty());
    QCOMPARE(listedekiler(*w), hizmetEdilen(user));
}

// tus is the button's 1-based place in durumListeleri's array. Button 1 (basket) is tested with
// EXISTS on sepet; buttons 2 to 7 map through durumlar, so button 3 (onaylanditus) gives durum 2
// and button 4 (goruldutus) gives durum 1.
void TestSeccari::durumListeleri_data()
{
    QTest::addColumn<int>("tus"); // state number, as the buttons ask
    QTest::addColumn<QString>("kosul");
    QTest::newRow("basket") << 1 << "EXISTS (SELECT 1 FROM sepet b WHERE b.carino = c.carino)";
    const int durumlar[] = {0, 2, 1, 3, 4, 5};
    for (int n = 2; n <= 7; ++n)
        QTest::addRow("state button %d", n)
            << n
            << QStringLiteral(
                   "EXISTS (SELECT 1 FROM siparisler o WHERE o.carino = c.carino AND o.durum = %1)")
                   .arg(durumlar[n - 2]);
}

void TestSeccari::durumListeleri()
{
    QFETCH(int, tus);
    QFETCH(QString, kosul);
    const auto w = ac(QStringLiteral("TEMSILCI"));
    QToolButton *const tuslar[] = {w->sepettus,          w->alinditus,     w->onaylanditus, w->goruldutus,
                                   w->parcalihazirlandi, w->hazirlanditus, w->sevktus};
    // tus - 1 turns the 1-based number into an index into the array.
    tuslar[tus - 1]->click();
    QCOMPARE(listedekiler(*w), hizmetEdilen(QStringLiteral("TEMSILCI"), QStringLiteral(" AND ") + kosul));
}

void TestSeccari::secim_data()
{
    QTest::addColumn<bool>("ciftTik");
    QTest::addColumn<bool>("sifir"); // the row's CARINO made 0
    QTest::newRow("Seç") << false << false;
    QTest::newRow("double click") << true << false;
    QTest::newRow("Seç, CARINO 0") << false << true;
    QTest::newRow("double click, CARINO 0") << true << true;
}

void TestSeccari::secim()
{
    QFETCH(bool, ciftTik);
    QFETCH(bool, sifir);
    const auto w = ac(QStringLiteral("TEMSILCI"));
    TSonucBilgisi once;
    // A copy of the record before choosing, so the case can show that nothing but the chosen
    // account's fields changes.
    once.Kopyala(m_bilgi);
    w->NEdit1->setText(QStringLiteral("OTO"));
    w->CarileriAra();
    QVERIFY(w->CARILER->recordCount() > 1);
    // The second row rather than the first, so a choice that ignored the focused row would take a
    // different account.
    w->cxGrid1->setFocusedRecord(1);
    // CARINO of that row is set to 0 in the dataset only, to check that such a row cannot be
    // chosen.
    if (sifir) {
        w->CARILER->setRecNo(1);
        w->CARILER->edit();
        w->CARILER->setFieldValue(u"CARINO", 0);
        w->CARILER->post();
    }
    const auto alan = [&](const char *f) {
        return w->CARILER->value(1, w->CARILER->fieldIndex(QString::fromLatin1(f))).toString();
    };
    w->show();
    if (ciftTik)
        emit w->cxGrid1->doubleClicked(1);
    else
        w->Button1->click();
    // With CARINO 0 the window stays open and the record is equal to the copy taken before.
    if (sifir) {
        QVERIFY(w->isVisible());
        QVERIFY(m_bilgi == once);
        return;
    }
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QCOMPARE(QString::number(m_bilgi.CARINO()), alan("CARINO"));
    QCOMPARE(m_bilgi.carikod(), alan("CARIKOD"));
    QCOMPARE(m_bilgi.CariAdi(), alan("CARIADI"));
    // Nothing else of the record changes.
    TSonucBilgisi beklenen;
    beklenen.Kopyala(once);
    beklenen.setCARINO(m_bilgi.CARINO());
    beklenen.setcarikod(m_bilgi.carikod());
    beklenen.setCariAdi(m_bilgi.CariAdi());
    QVERIFY(m_bilgi == beklenen);
    // An accepted choice asks for no process exit.
    QVERIFY(m_bitisler.isEmpty());
}

void TestSeccari::vazgec()
{
    const auto w = ac(QStringLiteral("TEMSILCI"));
    w->show();
    // Button2 asks for the process to end with code 0, which the hook records.
    w->Button2->click();
    QCOMPARE(m_bitisler, QList<int>{0});
}

// raporno is the number the PDF name is built from: used alone for the collective report, plus the
// row's carino otherwise. Only raporno 7 asks for two dates.
void TestSeccari::raporlar_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("oge");
    QTest::addColumn<int>("raporno");
    QTest::addColumn<bool>("toplu");
    QTest::addColumn<bool>("klasorVar"); // the Documents folder exists already
    QTest::newRow("summary") << "TEMSILCI"
                             << "C1" << 6 << false << true;
    QTest::newRow("purchases and sales") << "TEMSILCI"
                                         << "CariAlSatTablosuSatcl1" << 7 << false << true;
    QTest::newRow("collective, type 1") << "TEMSILCI"
                                        << "CariTopluAlacakVadeleri1" << 6 << true << true;
    QTest::newRow("collective, type 2") << "TEMSILCI2"
                                        << "CariTopluAlacakVadeleri1" << 6 << true << true;
    QTest::newRow("no Documents folder yet") << "TEMSILCI"
                                             << "C1" << 6 << false << false;
}

void TestSeccari::raporlar()
{
    QFETCH(QString, user);
    QFETCH(QString, oge);
    QFETCH(int, raporno);
    QFETCH(bool, toplu);
    QFETCH(bool, klasorVar);
    // Without the folder, Documents points to a Belgeler subfolder that is removed just below, so
    // the report has to create it.
    const QString belgeler = klasorVar ? m_dir.path() : m_dir.filePath(QStringLiteral("Belgeler"));
    QDir(m_dir.filePath(QStringLiteral("Belgeler"))).removeRecursively();
    m_facts.root = belgeler;
    // Restores the Documents root however the case ends.
    const auto geriAl = qScopeGuard([this] { m_facts.root = m_dir.path(); });
    QStringList acilan;
    QList<bool> ikiTarihMi;
    // The file opener and the date asker are replaced so that no viewer opens and no dialog waits
    // for a user; both record what they receive.
    Tseccari::setDosyaAcici([&](const QString &path) { acilan << path; });
    Tseccari::setTarihSorucu([&](QWidget *, bool iki, QDate &t1, QDate &t2) {
        ikiTarihMi << iki;
        // The dates span the last two years up to today.
        t1 = QDate::currentDate().addYears(-2);
        t2 = QDate::currentDate();
        return true;
    });
    const auto w = ac(user);
    w->NEdit1->setText(QStringLiteral("OTO"));
    w->CarileriAra();
    QVERIFY(w->CARILER->recordCount() > 0);
    const int carino = w->CARILER->value(0, w->CARILER->fieldIndex(u"CARINO")).toInt();
    const QString ad = w->CARILER->value(0, w->CARILER->fieldIndex(u"CARIADI")).toString();
    // For example, raporno 6 for carino 15 gives rapor21.pdf, while a collective report gives
    // rapor6.pdf.
    const QString beklenen =
        QDir(belgeler).filePath(QStringLiteral("rapor%1.pdf").arg(raporno + (toplu ? 0 : carino)));
    // An old file of the same name is written first, so the checks below show it was overwritten
    // with a PDF.
    if (klasorVar) {
        QFile eski(beklenen);
        QVERIFY(eski.open(QIODevice::WriteOnly));
        eski.write("eski");
        eski.close();
    }
    w->findChild<QAction *>(oge)->trigger();
    // The date asker runs once per trigger and asks for two dates only for report 7.
    QCOMPARE(ikiTarihMi, QList<bool>{raporno == 7});
    QCOMPARE(acilan, QStringList{beklenen});
    QFile f(beklenen);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file begins with the PDF signature.
    QVERIFY(f.read(5) == "%PDF-");
    const QString metin = pdfMetni(beklenen);
    QVERIFY2(metin.contains(ad), qPrintable(metin.left(600)));
    // Only TEMSILCI is limited; for TEMSILCI2 every account belongs in the report.
    if (toplu && user == u"TEMSILCI") {
        // Only the representative's own accounts.
        const QString baskasi =
            m_server.scalar(QStringLiteral("SELECT cariadi FROM cariler WHERE satici_no <> 1 LIMIT 1"))
                .toString();
        QVERIFY(!metin.contains(baskasi));
    }
    // A dialog closed without "Seç" fetches nothing.
    Tseccari::setTarihSorucu([](QWidget *, bool, QDate &, QDate &) { return false; });
    // A refused date dialog must open no file at all.
    acilan.clear();
    w->findChild<QAction *>(oge)->trigger();
    QVERIFY(acilan.isEmpty());
    Tseccari::setTarihSorucu({});
    Tseccari::setDosyaAcici({});
}

void TestSeccari::baskaCariSec()
{
    TForm1 form;
    QString error;
    QVERIFY2(m_server.signIn(form, QStringLiteral("TEMSILCI"), &error), qPrintable(error));
    QVERIFY(form.musteritus->isVisibleTo(&form));
    form.AnaBilgiAl();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString oncekiKullanici = form.kullanicilbl->text();
    const QString oncekiSatici = form.saticilbl->text();
    // The basket tab in front and a search text set, to check afterwards that the stock list comes
    // to the front and the text is kept and selected.
    form.sPageControl1->setCurrentWidget(form.ssepet);
    form.araedit->setText(QStringLiteral("BALATA"));
    // The account with the most basket lines among the served.
    const QVariant hedef = m_server.scalar(QStringLiteral(
        "SELECT b.carino FROM sepet b JOIN cariler c ON c.carino = b.carino WHERE c.satici_no = 1 "
        "GROUP BY b.carino ORDER BY COUNT(*) DESC LIMIT 1"));
    QVERIFY(hedef.isValid());
    bool secildi = false;
    // The selection window is modal, so click() below returns only after it closes. A timer polls
    // for the window every 10 ms and makes the choice from inside.
    QTimer bekci;
    bekci.setInterval(10);
    connect(&bekci, &QTimer::timeout, this, [&] {
        auto *w = qobject_cast<Tseccari *>(QApplication::activeModalWidget());
        // secildi stops a second choice on later ticks.
        if (!w || secildi)
            return;
        w->CarileriAra();
        // If the target row is not listed, the focus stays where it was and the CARINO check below
        // fails.
        for (int r = 0; r < w->CARILER->recordCount(); ++r) {
            if (w->CARILER->value(r, w->CARILER->fieldIndex(u"CARINO")).toLongLong() == hedef.toLongLong())
                w->cxGrid1->setFocusedRecord(r);
        }
        secildi = true;
        w->Button1->click();
    });
    QSignalSpy degisti(&form, &TForm1::cariDegisti);
    bekci.start();
    form.musteritus->click();
    bekci.stop();
    QVERIFY(secildi);
    // cariDegisti is emitted exactly once for one choice.
    QCOMPARE(degisti.count(), 1);
    QCOMPARE(qint64(form.sbilgi().CARINO()), hedef.toLongLong());
    QCOMPARE(form.cariadilbl->text(), form.sbilgi().CariAdi());
    // The representative's own data in the header stay.
    QCOMPARE(form.kullanicilbl->text(), oncekiKullanici);
    QCOMPARE(form.saticilbl->text(), oncekiSatici);
    // The basket is reloaded for the new account.
    QCOMPARE(form.sepet()->recordCount(),
             m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ?"), {hedef}).toInt());
    QCOMPARE(form.sPageControl1->currentWidget(), form.sstoklistesi);
    QCOMPARE(form.sPageControl1->tabText(form.sPageControl1->indexOf(form.sstoklistesi)),
             QStringLiteral("0=Stok Listesi"));
    QCOMPARE(form.araedit->selectedText(), QStringLiteral("BALATA"));
}

// The account changes while a tab still loads the previous account's rows;
// shown again, the tab holds the new account's rows only.
void TestSeccari::cariDegisirkenYukleme_data()
{
    QTest::addColumn<QString>("sayfa"); // the tab page's object name
    QTest::newRow("Cari Ekstre") << "sccariekstre";
    QTest::newRow("Önceki Siparişler") << "sonceki";
}

// Two accounts A and B are taken from a server slowed for this case alone; the tab starts loading
// A, then B is chosen and the tab is shown again.
void TestSeccari::cariDegisirkenYukleme()
{
    QFETCH(QString, sayfa);
    // Each server call is delayed by this many milliseconds, so A's load is still running when B
    // is chosen.
    constexpr int kGecikme = 800;
    // A separate server, started with --call-delay-ms, so the shared server stays fast for the
    // other cases.
    RealServer yavas;
    QString error;
    QVERIFY2(yavas.start(&error, 100, {QStringLiteral("--call-delay-ms"), QString::number(kGecikme)}),
             qPrintable(error));
    // Two accounts of the representative, both with statement rows and orders.
    const QString sorgu = QStringLiteral(
        "SELECT c.carino FROM cariler c WHERE c.satici_no = 1 AND EXISTS (SELECT 1 FROM ekstre e WHERE "
        "e.carino = c.carino) AND EXISTS (SELECT 1 FROM siparisler s WHERE s.carino = c.carino) "
        "ORDER BY c.carino LIMIT 1 OFFSET %1");
    // a and b are the first and second such accounts in carino order.
    const int a = yavas.scalar(sorgu.arg(0)).toInt();
    const int b = yavas.scalar(sorgu.arg(1)).toInt();
    QVERIFY(a > 0 && b > 0);

    TForm1 form;
    QVERIFY2(yavas.signIn(form, QStringLiteral("TEMSILCI"), &error), qPrintable(error));
    QWidget *sekme = form.findChild<QWidget *>(sayfa);
    QVERIFY(sekme);
    ClientDataSet *ds = nullptr;
    DataGrid *grid = nullptr;
    QLabel *mesgul = nullptr;
    std::function<bool()> yukleniyor;
    std::unique_ptr<QSignalSpy> yuklendi;
    // Both tabs are then driven the same way through these handles.
    if (sayfa == u"sccariekstre") {
        CariEkstreSekmesi *e = form.cariEkstre();
        ds = e->EKSTRE();
        grid = e->cxGrid5;
        mesgul = form.gifekstre;
        yukleniyor = [e] { return e->yukleniyor(); };
        yuklendi = std::make_unique<QSignalSpy>(e, &CariEkstreSekmesi::yuklendi);
    } else {
        OncekiSiparisler *o = form.oncekiSiparisler();
        ds = o->ONCEKILER();
        grid = o->cxGrid3;
        mesgul = form.gifoncekiler;
        yukleniyor = [o] { return o->yukleniyor(); };
        yuklendi = std::make_unique<QSignalSpy>(o, &OncekiSiparisler::yuklendi);
    }

    form.sbilgi().setCARINO(a);
    form.show();
    form.sPageControl1->setCurrentWidget(sekme);
    // The load for A has started and has not finished.
    QVERIFY(yukleniyor());
    // What "Başka Cari Seç" does once B is chosen: the stock list in front,
    // then the tab again.
    form.sbilgi().setCARINO(b);
    form.sPageControl1->setCurrentWidget(form.sstoklistesi);
    Q_EMIT form.cariDegisti();
    form.sPageControl1->setCurrentWidget(sekme);
    QTRY_VERIFY_WITH_TIMEOUT(!yukleniyor(), 20000);
    // After two delays, a late reply for A would have arrived and would show up in the rows
    // checked below.
    QTest::qWait(2 * kGecikme); // a load for A would have delivered by now

    // Only one load reports back, with false as its argument.
    QCOMPARE(yuklendi->count(), 1);
    QCOMPARE(yuklendi->first().first().toBool(), false);
    QVERIFY(ds->recordCount() > 0);
    const int carino = ds->fieldIndex(u"CARINO");
    // Every row belongs to B; any row of A would fail here.
    for (int r = 0; r < ds->recordCount(); ++r)
        QCOMPARE(ds->value(r, carino).toInt(), b);
    // The tab is left usable: the grid is on the dataset, enabled, and the busy label is hidden.
    QCOMPARE(grid->dataSet(), ds);
    QVERIFY(grid->isEnabled());
    QVERIFY(mesgul->isHidden());
}

void TestSeccari::bosSepetSayaci()
{
    // Empties the basket, removes all order lines and deletes every order in durum 5.
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM sepet")));
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM siparis_satirlari")));
    QVERIFY(m_server.exec(QStringLiteral("DELETE FROM siparisler WHERE durum = 5")));
    const auto w = ac(QStringLiteral("TEMSILCI"));
    // An empty basket shows no number at all, while the durum 5 counter shows 0.
    QCOMPARE(w->sepettus->text(), QString());
    QCOMPARE(w->sevktus->text(), QStringLiteral("0"));
}

QTEST_MAIN(TestSeccari)
#include "tst_seccari.moc"
