// The request form window of a computer the server does not know: the login
// window opens it with the web host's form page in the embedded browser, the
// form sent from it lands among the server's requests, and closing it ends
// the program.
#include "support/fakeserver.h"
#include "support/realserver.h"
#include "support/testfacts.h"

#include <platform/connection/dsconnection.h>
#include <platform/machine/machinefacts.h>
#include <platform/style/style.h>
#include <platform/surec.h>
#include <server/adresler.h>
#include <signin/formistekyeniu.h>
#include <signin/girisformu.h>
#include <transfer/baglantiu.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace kolvar;
using namespace kolvar::test;

#if defined(__SANITIZE_ADDRESS__)
// The browser engine's library frees some objects with a size other than
// the one they were made with; that library is not ours to check.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

namespace {

// Drives the request window from inside its modal loop: waits for the page,
// fills the form and sends it, waits for the server to have the request,
// then presses "Kapat". Records what it saw on the way.
class IstekSurucusu : public QObject
{
public:
    IstekSurucusu(RealServer &server, QString machineId) : m_server(server), m_machineId(std::move(machineId))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { adim(); });
        m_timer.start(20);
    }

    QString baslik, adres, sayfaMetni, hata;
    bool sitemDolduruyor = false, yuklendi = false, kaydedildi = false, kapatildi = false;

private:
    void adim()
    {
        if (!m_pencere) {
            m_pencere = qobject_cast<Tformistekyeni *>(QApplication::activeModalWidget());
            if (!m_pencere)
                return;
            baslik = m_pencere->windowTitle();
            adres = m_pencere->sitem->url().toDisplayString();
            connect(m_pencere->sitem, &QWebEngineView::loadFinished, this,
                    [this](bool ok) { yuklenince(ok); });
            m_sure.start();
        }
        if (m_sure.isValid() && m_sure.elapsed() > 60000 && !kapatildi)
            kapat(QStringLiteral("no page or no request within 60 s"));
        if (m_gonderildi && !kaydedildi &&
            m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM hesap_istekleri WHERE bilgisayarid = ?"),
                            {m_machineId})
                    .toInt() == 1) {
            kaydedildi = true;
            kapat({});
        }
    }

    void yuklenince(bool ok)
    {
        if (m_gonderildi)
            return;
        if (!ok) {
            kapat(QStringLiteral("the page did not load"));
            return;
        }
        yuklendi = true;
        const QRect alan = m_pencere->sitem->geometry();
        sitemDolduruyor = alan.width() == m_pencere->width() && alan.height() > m_pencere->height() * 3 / 4;
        m_pencere->sitem->page()->toPlainText([this](const QString &t) {
            sayfaMetni = t;
            m_gonderildi = true;
            m_pencere->sitem->page()->runJavaScript(QStringLiteral(
                "const v = {firmaadi: 'ÖZ ŞAHİN OTO', yetkili: 'Ayşe Işık', telefon: '0216 555 11 22', "
                "mail: 'ayse@example.test', kullaniciadi: 'AYSE', sehir: 'İSTANBUL'};"
                "for (const k in v) document.getElementsByName(k)[0].value = v[k];"
                "document.querySelector('form').submit();"));
        });
    }

    void kapat(const QString &neden)
    {
        hata = neden;
        kapatildi = true;
        m_timer.stop();
        m_pencere->Button1->click();
    }

    RealServer &m_server;
    QString m_machineId;
    QTimer m_timer;
    QElapsedTimer m_sure;
    QPointer<Tformistekyeni> m_pencere;
    bool m_gonderildi = false;
};

} // namespace

class TestFormIstekYeni : public QObject
{
    Q_OBJECT
public:
    // Before the application object: the embedded browser's settings, and
    // no graphics card on a test machine.
    static void initMain()
    {
        TarayiciHazirla();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pencere();
    void bilinmeyenBilgisayar();

private:
    QTemporaryDir m_dir;
    TestFacts m_facts;
    RealServer m_server;
    QList<int> m_ends;
};

void TestFormIstekYeni::initTestCase()
{
    applySapphireKamri(*qApp);
    m_facts.root = m_dir.path();
    MachineFacts::install(&m_facts);
    setSurecBitirici([this](int code) { m_ends << code; });
    const quint16 web = FakeServer::unusedPort();
    QString error;
    QVERIFY2(m_server.start(&error, 20, {QStringLiteral("--web-port"), QString::number(web)}),
             qPrintable(error));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(web);
    setAdresler({QStringLiteral("127.0.0.1"), m_server.port(), host, host});
}

void TestFormIstekYeni::cleanupTestCase()
{
    m_server.stop();
    MachineFacts::install(nullptr);
    setSurecBitirici({});
}

void TestFormIstekYeni::pencere()
{
    // Opened from a small window in a corner, it still stands in the
    // middle of the screen.
    QWidget acan;
    acan.setGeometry(10, 10, 200, 100);
    acan.show();
    Tformistekyeni w(&acan);
    QCOMPARE(w.objectName(), QStringLiteral("formistekyeni"));
    QCOMPARE(w.Button1->text(), QStringLiteral("Kapat"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint fark = w.frameGeometry().center() - w.screen()->availableGeometry().center();
    QVERIFY2(fark.manhattanLength() < 40, qPrintable(QStringLiteral("%1,%2").arg(fark.x()).arg(fark.y())));
    QCOMPARE(w.sitem->width(), w.width());
    QVERIFY(w.Button1->geometry().left() < w.width() / 4); // at the left of the bottom panel
    w.Button1->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Rejected));
}

void TestFormIstekYeni::bilinmeyenBilgisayar()
{
    const QString id = QStringLiteral("YENI-PC-7");
    m_facts.serial = id;
    m_ends.clear();
    DSConnection bagc;
    bagc.setHostName(adresler().sunucu);
    bagc.setPort(adresler().port);
    TSonucBilgisi bilgi;
    Tgirisform form;
    form.bagim = &bagc;
    form.Bilgim = &bilgi;
    IstekSurucusu surucu(m_server, id);
    form.show();
    form.adi->setText(QStringLiteral("KIMSE"));
    form.sifre->setText(QStringLiteral("1"));
    form.Button1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_ends.isEmpty(), 120000);

    QCOMPARE(surucu.baslik, QStringLiteral("Kolvar Otomotiv B2B İstek Formu"));
    QCOMPARE(
        surucu.adres,
        QStringLiteral("http://%1/formmailgonder.aspx?carino=0&kullanici= &id=%2").arg(adresler().web, id));
    QVERIFY2(surucu.hata.isEmpty(), qPrintable(surucu.hata));
    QVERIFY(surucu.yuklendi);
    QVERIFY(surucu.sitemDolduruyor);
    QVERIFY2(surucu.sayfaMetni.contains(id), qPrintable(surucu.sayfaMetni));
    QVERIFY(surucu.kaydedildi);
    QCOMPARE(
        m_server
            .scalar(QStringLiteral("SELECT firmaadi || '|' || yetkili || '|' || sehir FROM hesap_istekleri "
                                   "WHERE bilgisayarid = ?"),
                    {id})
            .toString(),
        QStringLiteral("ÖZ ŞAHİN OTO|Ayşe Işık|İSTANBUL"));
    // The distributor hears of it by mail.
    QCOMPARE(m_server.scalar(QStringLiteral("SELECT konu FROM mail_kutusu ORDER BY sirano DESC")).toString(),
             QStringLiteral("Yeni Kullanıcı İsteği: ÖZ ŞAHİN OTO"));
    // Closing the window ends the program.
    QCOMPARE(m_ends, QList<int>{0});
}

QTEST_MAIN(TestFormIstekYeni)
#include "tst_formistekyeni.moc"
