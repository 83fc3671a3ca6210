// The general menu's mail window, password-change request and web site item
// against a real server.
#include "support/dialogrecorder.h"
#include "support/fakeserver.h"
#include "support/realserver.h"

#include <app/unit1.h>
#include <mail/iletisim.h>
#include <mail/kullanicikayitu.h>
#include <mail/mailformu.h>
#include <platform/async/background.h>
#include <platform/connection/dsconnection.h>
#include <platform/dialogs/mesajver.h>
#include <platform/machine/machineidentity.h>
#include <platform/style/style.h>
#include <server/adresler.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>
#include <transfer/mobilstokunit.h>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// Records the addresses the desktop is asked to open.
class UrlKaydedici : public QObject
{
    Q_OBJECT
public:
    // Filled by ac in the order the desktop was asked to open each address.
    QList<QUrl> acilanlar;
public Q_SLOTS:
    // QDesktopServices::setUrlHandler calls this slot by its name "ac", so it must stay a slot
    // that takes a QUrl.
    void ac(const QUrl &url) { acilanlar << url; }
};

} // namespace

// Each test gets a form signed in to a server that is started once for the whole run, so counts in
// its tables are always compared with their value before the action.
class TestIletisim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void virgulMetni_data();
    void virgulMetni();
    void mailKontrol_data();
    void mailKontrol();
    void mailGonder();
    void mailIkiKezGonderilir();
    void mailSunucuYok();

    void istekDoldurulur();
    void istekAlanKontrol_data();
    void istekAlanKontrol();
    void istekGonderilir_data();
    void istekGonderilir();
    void istekSunucuReddeder();

    void menuOgeleri();

private:
    qint64 mailSayisi();

    // Shared by every test and never reset between them, so its tables keep the rows earlier tests
    // added.
    RealServer m_server;
    TForm1 *m_form = nullptr;
};

// Runs once for the whole test case, before the first init().
void TestIletisim::initTestCase()
{
    applySapphireKamri(*qApp);
    // The pause is replaced by a lambda that returns at once, so nothing that waits through it
    // slows the tests.
    setRetryPause([](int) {});
    QString error;
    // If the server cannot be started, the whole test case stops with its error text.
    QVERIFY2(m_server.start(&error, 50), qPrintable(error));
}

void TestIletisim::init()
{
    // The form of the previous test is deleted only here, when the next test starts; on the first
    // run m_form is still null and delete does nothing.
    delete m_form;
    m_form = new TForm1;
    QString error;
    // Every test works as user BAYI, which is why the user-name field of the request form is
    // expected to hold that name.
    QVERIFY2(m_server.signIn(*m_form, QStringLiteral("BAYI"), &error), qPrintable(error));
}

// Tests take this count before and after a click, so rows left by earlier tests on the shared
// server do not matter.
qint64 TestIletisim::mailSayisi()
{
    return m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM mail_kutusu")).toLongLong();
}

// The rows give the rules of VirgulMetni: lines are joined by commas, and a line is quoted when it
// holds a space, comma, quote or tab. Inner quotes are doubled, an empty line leaves nothing
// between two commas, and Turkish letters alone need no quotes.
void TestIletisim::virgulMetni_data()
{
    QTest::addColumn<QStringList>("satirlar");
    QTest::addColumn<QString>("metin");
    QTest::newRow("two lines") << QStringList{"Merhaba", "Sipariş no 5"} << "Merhaba,\"Sipariş no 5\"";
    QTest::newRow("empty line") << QStringList{"a", "", "b"} << "a,,b";
    QTest::newRow("comma and quote") << QStringList{"x,y", "5\" jant"} << "\"x,y\",\"5\"\" jant\"";
    QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
    QTest::newRow("plain Turkish") << QStringList{"Teşekkürler"} << "Teşekkürler";
}

void TestIletisim::virgulMetni()
{
    QFETCH(QStringList, satirlar);
    QFETCH(QString, metin);
    QCOMPARE(VirgulMetni(satirlar), metin);
}

// The subject is checked before the body, text of blanks or blank lines counts as empty, and odak
// names the field that must get the focus.
void TestIletisim::mailKontrol_data()
{
    QTest::addColumn<QString>("baslik");
    QTest::addColumn<QString>("govde");
    QTest::addColumn<QString>("mesaj");
    QTest::addColumn<QString>("odak");
    QTest::newRow("subject of blanks") << "   "
                                       << "Merhaba"
                                       << "Lütfen Başlık Giriniz !"
                                       << "baslik";
    QTest::newRow("body of blank lines") << "Sipariş"
                                         << "\n  \n\t\n"
                                         << "Lütfen Konu Giriniz !"
                                         << "konu";
    QTest::newRow("both empty: subject first") << ""
                                               << ""
                                               << "Lütfen Başlık Giriniz !"
                                               << "baslik";
}

// Opens a real mail window on the signed-in form's connection, clicks send and expects only the
// warning. The focus must move to the field to fix, the button must stay enabled, and no mail row
// may appear.
void TestIletisim::mailKontrol()
{
    QFETCH(QString, baslik);
    QFETCH(QString, govde);
    QFETCH(QString, mesaj);
    QFETCH(QString, odak);
    const qint64 once = mailSayisi();
    Tmailform w(m_form, m_form->sbilgi(), *m_form->bagc());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.baslik->setText(baslik);
    w.konu->setPlainText(govde);
    DialogRecorder dialogs;
    w.Button2->click();
    QCOMPARE(dialogs.texts(), QStringList{mesaj});
    QCOMPARE(dialogs.shown().value(0).request.kind, int(mkWarning));
    QCOMPARE(w.focusWidget()->objectName(), odak);
    QVERIFY(w.Button2->isEnabled());
    // Gives a mail that had wrongly been sent a moment to reach the table before the count is
    // compared.
    QTest::qWait(50);
    QCOMPARE(mailSayisi(), once);
}

// The whole send path: the subject field starts with the focus, the send button is disabled while
// the mail is on its way, and the window cannot be closed by any of three routes. When
// gonderimBitti fires, the information dialog has been shown, the button is enabled again and the
// text stays in place.
void TestIletisim::mailGonder()
{
    Tmailform w(m_form, m_form->sbilgi(), *m_form->bagc());
    QCOMPARE(w.windowTitle(), QStringLiteral("Mail Gönder"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.focusWidget(), w.baslik);
    w.baslik->setText(QStringLiteral("Sipariş hakkında"));
    w.konu->setPlainText(QStringLiteral("Merhaba\nSipariş no 5"));
    const qint64 once = mailSayisi();
    DialogRecorder dialogs;
    QSignalSpy bitti(&w, &Tmailform::gonderimBitti);
    w.Button2->click();
    QVERIFY(!w.Button2->isEnabled());
    // "Kapat", Escape and the title bar do nothing while the mail is under way.
    w.Button1->click();
    w.reject();
    w.close();
    QVERIFY(w.isVisible());
    // Waits up to 20 seconds. The signal's bool argument is false for this successful send.
    QVERIFY(bitti.wait(20000));
    QCOMPARE(bitti.first().first().toBool(), false);
    QCOMPARE(dialogs.texts(), QStringList{kMailGonderildi});
    QCOMPARE(dialogs.shown().first().request.kind, int(mkInformation));
    QVERIFY(w.Button2->isEnabled());
    QVERIFY(w.isVisible());
    QCOMPARE(w.baslik->text(), QStringLiteral("Sipariş hakkında"));

    QCOMPARE(mailSayisi(), once + 1);
    // Ordering by sirano descending puts the mail just sent first.
    const QString govde =
        m_server.scalar(QStringLiteral("SELECT govde FROM mail_kutusu ORDER BY sirano DESC")).toString();
    const QString konu =
        m_server.scalar(QStringLiteral("SELECT konu FROM mail_kutusu ORDER BY sirano DESC")).toString();
    QVERIFY2(govde.contains(QStringLiteral("Merhaba\nSipariş no 5")), qPrintable(govde));
    // The customer record of the computer travels with it.
    QVERIFY2(govde.contains(m_form->sbilgi().CariAdi()), qPrintable(govde));
    QVERIFY2(konu.contains(QStringLiteral("Sipariş hakkında")), qPrintable(konu));

    // Once sending is over, "Kapat" closes the window again.
    w.Button1->click();
    QVERIFY(!w.isVisible());
}

// Each click waits for its own gonderimBitti before the next, since the button is disabled during
// a send. The count equal to i shows that one click gives exactly one signal and one stored mail.
void TestIletisim::mailIkiKezGonderilir()
{
    Tmailform w(m_form, m_form->sbilgi(), *m_form->bagc());
    w.show();
    w.baslik->setText(QStringLiteral("Tekrar"));
    w.konu->setPlainText(QStringLiteral("İki kez"));
    const qint64 once = mailSayisi();
    DialogRecorder dialogs;
    QSignalSpy bitti(&w, &Tmailform::gonderimBitti);
    for (int i = 1; i <= 2; ++i) {
        w.Button2->click();
        QVERIFY(bitti.wait(20000));
        QCOMPARE(bitti.count(), i);
    }
    QCOMPARE(dialogs.texts(), (QStringList{kMailGonderildi, kMailGonderildi}));
    QCOMPARE(mailSayisi(), once + 2);
}

// A second form is pointed at a local port nothing listens on, and the mail window uses that
// form's connection. The failure shows the connection message and then the mail error, the last
// one as an error, and the button comes back enabled.
void TestIletisim::mailSunucuYok()
{
    TForm1 yok;
    yok.bagc()->setHostName(QStringLiteral("127.0.0.1"));
    yok.bagc()->setPort(FakeServer::unusedPort());
    Tmailform w(&yok, m_form->sbilgi(), *yok.bagc());
    w.show();
    w.baslik->setText(QStringLiteral("Konu"));
    w.konu->setPlainText(QStringLiteral("Metin"));
    DialogRecorder dialogs;
    QSignalSpy bitti(&w, &Tmailform::gonderimBitti);
    w.Button2->click();
    QVERIFY(bitti.wait(20000));
    QCOMPARE(dialogs.texts(), (QStringList{kBaglantiKurulamiyor, kMailHatasi}));
    QCOMPARE(dialogs.shown().last().request.kind, int(mkError));
    QVERIFY(w.Button2->isEnabled());
}

void TestIletisim::istekDoldurulur()
{
    // The signed-in firm's record is changed on the server first, so the filled fields prove the
    // window reads them from there when it opens.
    const qint64 carino = m_form->sbilgi().CARINO();
    QVERIFY(
        m_server.exec(QStringLiteral("UPDATE cariler SET adres1 = 'Sanayi Sitesi 4. Blok', adres2 = 'No: 7', "
                                     "ilce = 'Çankaya', il = 'ANKARA', tel1 = '0312 111 22 33', "
                                     "fax1 = '0312 111 22 34', vergidairesi = 'Kızılbey', vergino = '123' "
                                     "WHERE carino = ?"),
                      {carino}));
    Tkullanicikayit w(m_form, m_form->sbilgi(), *m_form->bagc());
    QCOMPARE(w.windowTitle(), QStringLiteral("Şifre Değiştirme İsteği"));
    QCOMPARE(w.lblid->text(), QStringLiteral("Bilgisayar ID: ") + BilgisayarIdAl());
    QCOMPARE(w.firmaadi->text(), m_form->sbilgi().CariAdi());
    QCOMPARE(w.kullaniciadi->text(), QStringLiteral("BAYI"));
    const QStringList dolu{w.adres1->text(),  w.adres2->text(), w.ilce->text(), w.sehir->text(),
                           w.telefon->text(), w.fax->text(),    w.vd->text(),   w.vn->text()};
    QCOMPARE(dolu, (QStringList{"Sanayi Sitesi 4. Blok", "No: 7", "Çankaya", "ANKARA", "0312 111 22 33",
                                "0312 111 22 34", "Kızılbey", "123"}));
    // The fields the person must type themselves start empty.
    for (QLineEdit *e : {w.yetkili, w.sifre, w.mail, w.kargoambar})
        QVERIFY(e->text().isEmpty());
    // The tab order runs down the form, the pairs left to right.
    QStringList sira;
    QWidget *x = w.firmaadi;
    // Walks the focus chain from firmaadi for 15 stops. The inner loop skips widgets without Tab
    // focus, such as labels, so only fields and the button are recorded.
    for (int i = 0; i < 15; ++i, x = x->nextInFocusChain()) {
        while (!(x->focusPolicy() & Qt::TabFocus))
            x = x->nextInFocusChain();
        sira << x->objectName();
    }
    QCOMPARE(sira, (QStringList{"firmaadi", "adres1", "adres2", "ilce", "sehir", "telefon", "fax", "vd", "vn",
                                "yetkili", "kullaniciadi", "sifre", "mail", "kargoambar", "Button2"}));
    // The wished password is shown as typed, not masked.
    QCOMPARE(w.sifre->echoMode(), QLineEdit::Normal);
}

// Each row blanks one or more fields and expects the message of the first one in check order. The
// "firm" and "contact before user name" rows blank two fields to prove that order. The messages
// are compared exactly, double spaces included.
void TestIletisim::istekAlanKontrol_data()
{
    QTest::addColumn<QStringList>("bosalanlar");
    QTest::addColumn<QString>("mesaj");
    QTest::addColumn<QString>("odak");
    QTest::newRow("firm") << QStringList{"firmaadi", "adres1"} << "Firma Adı boş olamaz !"
                          << "firmaadi";
    QTest::newRow("address") << QStringList{"adres1"} << "Adres boş olamaz !"
                             << "adres1";
    QTest::newRow("district") << QStringList{"ilce", "sehir"} << "İlçe Adı boş olamaz !"
                              << "ilce";
    QTest::newRow("city") << QStringList{"sehir"} << "Şehir Adı boş olamaz !"
                          << "sehir";
    QTest::newRow("phone") << QStringList{"telefon"} << "Telefon  boş olamaz !"
                           << "telefon";
    QTest::newRow("contact before user name")
        << QStringList{"yetkili", "kullaniciadi"} << "Yetkili  boş olamaz !"
        << "yetkili";
    QTest::newRow("user name") << QStringList{"kullaniciadi"} << "Kullanıcı  boş olamaz !"
                               << "kullaniciadi";
    QTest::newRow("password of blanks") << QStringList{"sifre"} << "Şifre  boş olamaz !"
                                        << "sifre";
    QTest::newRow("mail") << QStringList{"mail"} << "Mail  boş olamaz !"
                          << "mail";
}

// Every required field is first given "x", then the listed ones get two spaces, so text of blanks
// must count as empty. A rejected request must add no row to hesap_istekleri.
void TestIletisim::istekAlanKontrol()
{
    QFETCH(QStringList, bosalanlar);
    QFETCH(QString, mesaj);
    QFETCH(QString, odak);
    Tkullanicikayit w(m_form, m_form->sbilgi(), *m_form->bagc());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (QLineEdit *e :
         {w.firmaadi, w.adres1, w.ilce, w.sehir, w.telefon, w.yetkili, w.kullaniciadi, w.sifre, w.mail})
        e->setText(QStringLiteral("x"));
    for (const QString &ad : bosalanlar)
        w.findChild<QLineEdit *>(ad)->setText(QStringLiteral("  "));
    const QVariant once = m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri"));
    DialogRecorder dialogs;
    w.Button2->click();
    QCOMPARE(dialogs.texts(), QStringList{mesaj});
    QCOMPARE(dialogs.shown().first().request.kind, int(mkWarning));
    QCOMPARE(w.focusWidget()->objectName(), odak);
    QCOMPARE(m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri")), once);
}

void TestIletisim::istekGonderilir_data()
{
    QTest::addColumn<QString>("istege");
    QTest::newRow("optional fields empty") << "";
    QTest::newRow("optional fields filled") << "dolu";
}

// Sends a valid request with the optional fields either empty or filled. The newest row must carry
// the window title, the contact, the optional kargoambar value and the signed-in user name, and
// the window stays open after the information dialog.
void TestIletisim::istekGonderilir()
{
    QFETCH(QString, istege);
    Tkullanicikayit w(m_form, m_form->sbilgi(), *m_form->bagc());
    w.show();
    for (QLineEdit *e : {w.adres1, w.ilce, w.sehir, w.telefon})
        e->setText(QStringLiteral("Değer"));
    for (QLineEdit *e : {w.adres2, w.fax, w.vd, w.vn, w.kargoambar})
        e->setText(istege);
    w.yetkili->setText(QStringLiteral("Ayşe Öztürk"));
    w.sifre->setText(QStringLiteral("yeni şifre"));
    w.mail->setText(QStringLiteral("ayse@example.test"));
    const qint64 once = m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri")).toLongLong();
    DialogRecorder dialogs;
    w.Button2->click();
    QCOMPARE(dialogs.texts(), QStringList{kIstekGonderildi});
    QCOMPARE(dialogs.shown().first().request.kind, int(mkInformation));
    QVERIFY(w.isVisible());
    QCOMPARE(m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri")).toLongLong(), once + 1);
    QCOMPARE(m_server
                 .scalar(QStringLiteral("SELECT baslik || '|' || yetkili || '|' || kargoambar || '|' || "
                                        "kullaniciadi FROM hesap_istekleri ORDER BY sirano DESC"))
                 .toString(),
             QStringLiteral("Şifre Değiştirme İsteği|Ayşe Öztürk|%1|BAYI").arg(istege));
    // The wished password is kept only as a hash.
    QCOMPARE(m_server
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri WHERE sifre_hash LIKE "
                                        "'%yeni%'"))
                 .toInt(),
             0);
}

// A refusal of the server says what went wrong; the window keeps its texts
// and can be sent again.
void TestIletisim::istekSunucuReddeder()
{
    // A fake server answers the firm lookup with a record of its own, and the window shows its
    // address before it is ever shown itself. It refuses the request with an error text, which
    // must reach the error reporter and not a dialog. The window keeps its texts, its button stays
    // enabled and the request is sent exactly once.
    FakeServer sahte;
    auto cari = std::make_shared<TMobilCariBilgisi>();
    cari->setADRES1(QStringLiteral("Cadde 1"));
    sahte.on(QStringLiteral("MobilCariBilgisiGetir"),
             FakeReply::ok({WireValue(std::shared_ptr<TransferObject>(cari->clone()))}));
    sahte.on(QStringLiteral("MailGonserCari"), FakeReply::fail(QStringLiteral("İstek kaydedilemedi")));
    TForm1 f;
    f.bagc()->setHostName(QStringLiteral("127.0.0.1"));
    f.bagc()->setPort(sahte.port());
    QStringList raporlar;
    setErrorReporter([&raporlar](const QString &t) { raporlar << t; });
    Tkullanicikayit w(&f, m_form->sbilgi(), *f.bagc());
    QCOMPARE(w.adres1->text(), QStringLiteral("Cadde 1"));
    w.show();
    for (QLineEdit *e : {w.ilce, w.sehir, w.telefon, w.yetkili, w.sifre, w.mail})
        e->setText(QStringLiteral("x"));
    DialogRecorder dialogs;
    w.Button2->click();
    // The reporter is reset right after the click, before any check can fail and return, so it
    // never outlives the local list it writes to.
    setErrorReporter({});
    QCOMPARE(raporlar, QStringList{QStringLiteral("İstek kaydedilemedi")});
    QVERIFY(dialogs.texts().isEmpty());
    QVERIFY(w.isVisible());
    QVERIFY(w.Button2->isEnabled());
    QCOMPARE(w.yetkili->text(), QStringLiteral("x"));
    QCOMPARE(sahte.requestCount(QStringLiteral("MailGonserCari")), 1);
}

void TestIletisim::menuOgeleri()
{
    // The web address is given with a port: the menu item shows the host only, while triggering it
    // opens the full address with the http scheme, the port and a trailing slash.
    Adresler a = adresler();
    a.web = QStringLiteral("www.kolvar.test:8080");
    setAdresler(a);
    TForm1 w;
    QCOMPARE(w.websitesi1->text(), QStringLiteral("www.kolvar.test"));
    for (QAction *a : {w.M1, w.N4, w.websitesi1})
        QVERIFY(a->isEnabled());
    UrlKaydedici kayit;
    // Every http address opened through QDesktopServices goes to kayit instead of a browser; the
    // handler is removed right after the trigger, before any check can fail and leave it pointing
    // at the local object.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &kayit, "ac");
    w.araedit->setText(QStringLiteral("FREN"));
    // The selection is cleared first, so the selected "FREN" and the focus checked at the end must
    // have been restored by the menu item after opening the site.
    w.araedit->deselect();
    w.websitesi1->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(kayit.acilanlar, QList<QUrl>{QUrl(QStringLiteral("http://www.kolvar.test:8080/"))});
    QCOMPARE(w.araedit->selectedText(), QStringLiteral("FREN"));
    QCOMPARE(w.focusWidget(), w.araedit);
}

QTEST_MAIN(TestIletisim)
#include "tst_iletisim.moc"
