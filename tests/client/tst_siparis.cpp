// Sending an order from the "Sepet" tab against a real server: the choices,
// the checks before sending, the confirmation, and that one confirmation
// makes exactly one order even when the answer is lost on the way back.
#include "support/dialogrecorder.h"
#include "support/modalanswerer.h"
#include "support/realserver.h"
#include "support/tcprelay.h"

#include <app/unit1.h>
#include <basket/secimgrubu.h>
#include <basket/sepetsekmesi.h>
#include <basket/siparisgonderimi.h>
#include <basket/tonaysip.h>
#include <platform/async/background.h>
#include <platform/clientdataset.h>
#include <platform/connection/dsconnection.h>
#include <platform/style/style.h>
#include <server/baglanti.h>
#include <transfer/baglantiu.h>

#include <QComboBox>
#include <QFontInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace kolvar;
using namespace kolvar::test;

namespace {

// Cargo types are found by display name through indexOf, so these names must match the server's
// kargo_cinsleri rows exactly. The third is inserted in initTestCase with id 3 and a single
// carrier.
const QString kUcKargoluTur = QStringLiteral("Alıcı Ödemeli");      // three carriers in the demo data
const QString kIkiKargoluTur = QStringLiteral("Gönderici Ödemeli"); // two
const QString kTekKargoluTur = QStringLiteral("Tek Kargolu");       // one, added by the test

// A linear search over the group's entries by display name. It returns the first match, or -1 when
// no entry has that name, and sec turns -1 into a failed QVERIFY.
int indexOf(const SecimGrubu *g, const QString &ad)
{
    for (int i = 0; i < g->sayi(); ++i) {
        if (g->ad(i) == ad)
            return i;
    }
    return -1;
}

// Collects every item's text in order, including the blank item at index 0, so a comparison covers
// the whole combo list.
QStringList items(const QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

} // namespace

// Each test runs against one server started once in initTestCase, but on a new form signed in by
// init. g points into that form and is valid only between init and cleanup.
class TestSiparis : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void summaryText();
    void choicesFromServer();
    void carriersOfACargoType_data();
    void carriersOfACargoType();
    void listsKeptWithoutConnection();
    void choicesSurviveRestore();
    void checksInOrder_data();
    void checksInOrder();
    void confirmationDeclined_data();
    void confirmationDeclined();
    void orderSent();
    void answerLostAfterCommit_data();
    void answerLostAfterCommit();
    void notSent_data();
    void notSent();

private:
    // The dealer's basket: one line per entry, selected where it is 1.
    QList<qint64> sepetKur(const QList<int> &secim, double birimFiyat = 0);
    // Counts the orders of the signed-in account on the server. Tests compare it before and after
    // sending to prove that zero or exactly one order was written.
    qint64 siparisSayisi();
    // Delivery option `teslim` (index), cargo type by name, carrier by name
    // (empty: none chosen).
    void sec(int teslim, const QString &tur, const QString &kargo);
    // A real mouse click, so the button sees the same press events a user would make. The
    // synthetic presses in answerLostAfterCommit reach the same button.
    void gonder() { QTest::mouseClick(g->Button1, Qt::LeftButton); }

    // Lives for the whole test case, so rows added in initTestCase stay for every test, while
    // baskets are rebuilt per test by sepetKur.
    RealServer m_server;
    std::unique_ptr<TForm1> m_form;
    // Owned by m_form. It is set in init and reset to null in cleanup after the form is destroyed.
    SiparisGonderimi *g = nullptr;
    // The account number of the signed-in dealer, taken in init. It keys every basket and order
    // query in these tests.
    qint64 m_carino = 0;
};

void TestSiparis::initTestCase()
{
    // The look the program runs with: its style and style sheet.
    applySapphireKamri(*qApp);
    // Installs a retry pause that returns at once, so the repeated sends in answerLostAfterCommit
    // do not slow the run.
    setRetryPause([](int) {});
    QString error;
    // If the server fails to start, the whole case stops and its error text is reported.
    QVERIFY2(m_server.start(&error, 60), qPrintable(error));
    // A cargo type with exactly one carrier (carrier 90 of type 3) drives the path where the only
    // carrier is chosen by itself and its notice is shown.
    QVERIFY(m_server.exec(QStringLiteral("INSERT INTO kargo_cinsleri (id, adi) VALUES (3, ?)"),
                          {kTekKargoluTur}));
    QVERIFY(m_server.exec(
        QStringLiteral("INSERT INTO kargolar (id, adi, cins, uyari) VALUES (90, 'TEK KARGO', 3, "
                       "'Cuma günleri dağıtım yoktur.')")));
}

void TestSiparis::init()
{
    // A fresh form for each test keeps one test's choices, typed message and dialogs from carrying
    // into the next.
    m_form = std::make_unique<TForm1>();
    QString error;
    QVERIFY2(m_server.signIn(*m_form, QStringLiteral("BAYI"), &error), qPrintable(error));
    m_carino = m_form->sbilgi().CARINO();
    g = m_form->siparisGonderimi();
    // The window must be exposed before clicks, focus checks or minimise and restore can work on
    // it.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestSiparis::cleanup()
{
    m_form.reset();
    g = nullptr;
    // confirmationDeclined switches the default locale to Turkish to format totals. Restoring C
    // here leaves the next test's number text unaffected.
    QLocale::setDefault(QLocale::c());
}

QList<qint64> TestSiparis::sepetKur(const QList<int> &secim, double birimFiyat)
{
    // Empties the dealer's basket on the server first, so the lines and counts below start from
    // nothing.
    m_server.exec(QStringLiteral("DELETE FROM sepet WHERE carino = ?"), {m_carino});
    QList<qint64> satirlar;
    // Entry i copies the i-th stock by stokno. Its quantity is i+1, or 1 with the given unit price
    // and zero VAT when birimFiyat is set. For example, {1,0} with 1185.12 gives two lines of 1 ×
    // 1185.12, and only the first is selected.
    for (int i = 0; i < secim.size(); ++i) {
        m_server.exec(
            QStringLiteral("INSERT INTO sepet (carino, stokno, barkod, stokadi, miktar, birimfiyat, kdv, "
                           "sec, verenid, tarih) SELECT ?, stokno, barkod, adi, ?, "
                           "CASE WHEN ? > 0 THEN ? ELSE listefiyat END, CASE WHEN ? > 0 THEN 0 ELSE "
                           "kdv END, ?, ?, '2026-12-11' FROM stoklar ORDER BY stokno LIMIT 1 OFFSET ?"),
            {m_carino, birimFiyat > 0 ? 1 : i + 1, birimFiyat, birimFiyat, birimFiyat, secim[i],
             m_form->sbilgi().Sirano(), i});
        // The highest sirano is the line just inserted, so the returned keys follow the order of
        // secim.
        satirlar << m_server
                        .scalar(QStringLiteral("SELECT MAX(sirano) FROM sepet WHERE carino = ?"), {m_carino})
                        .toLongLong();
    }
    // Reloads the form's local basket, so it mirrors the server rows just written.
    m_form->SepetYukle();
    return satirlar;
}

qint64 TestSiparis::siparisSayisi()
{
    return m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE carino = ?"), {m_carino})
        .toLongLong();
}

void TestSiparis::sec(int teslim, const QString &tur, const QString &kargo)
{
    // Fetches the delivery and cargo lists from the server first, so the index and names below
    // refer to fresh lists.
    g->TeslimKargoAl();
    // An index of -1 leaves no delivery option chosen. checksInOrder uses this for its delivery
    // rows.
    g->teslimbox->setItemIndex(teslim);
    if (!tur.isEmpty()) {
        const int i = indexOf(g->boxkargo, tur);
        QVERIFY(i >= 0);
        // Clicking the type's button runs the same handler a user's click would, which loads that
        // type's carriers into kargocombo.
        g->boxkargo->dugme(i)->click();
    }
    if (!kargo.isEmpty()) {
        // Index 0 is the blank item, so a real carrier must be found above it.
        const int i = g->kargocombo->findText(kargo);
        QVERIFY(i > 0);
        g->kargocombo->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, and the form reacts to activation, so the
        // signal is emitted by hand.
        Q_EMIT g->kargocombo->activated(i);
    }
}

void TestSiparis::summaryText()
{
    // SiparisOzeti is called directly with fixed strings, with no form or server involved.
    const QString ozet = SiparisOzeti({"BAYI", "ÖZ GÜNEŞ OTO", "Kargo ile Gönderim", "Alıcı Ödemeli",
                                       "1.185,12", "ARAS KARGO", "Acil\nöğleden önce"});
    // Lines are joined with CRLF and labels are padded to a common width. The last field keeps its
    // own LF, and nothing is appended after it.
    QCOMPARE(ozet.split(QStringLiteral("\r\n")),
             (QStringList{"Kullanıcı: BAYI", "Cari     : ÖZ GÜNEŞ OTO", "Teslim   : Kargo ile Gönderim",
                          "Kargo    : Alıcı Ödemeli", "Tutar    : 1.185,12", "Kargo    : ARAS KARGO",
                          "Açıklama : Acil\nöğleden önce"}));
    QVERIFY(!ozet.endsWith(QLatin1Char('\n')));
}

void TestSiparis::choicesFromServer()
{
    // The delivery and cargo lists come with every showing of the tab.
    Q_EMIT m_form->sepetSekmesi()->sekmeGosterildi();
    // Each of the three delivery names is checked against the server row with the same id, so both
    // names and ids must come from the server.
    QCOMPARE(g->teslimbox->sayi(), 3);
    QCOMPARE(g->teslimbox->title(), QStringLiteral("Teslim Durumu"));
    QCOMPARE(g->boxkargo->title(), QStringLiteral("Kargo Türleri"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(
            g->teslimbox->ad(i),
            m_server
                .scalar(QStringLiteral("SELECT adi FROM teslim_cinsleri WHERE id = ?"), {g->teslimbox->id(i)})
                .toString());
    }
    // After loading, delivery option 1 is preselected and no cargo type is chosen.
    QCOMPARE(g->teslimbox->itemIndex(), 1);
    QCOMPARE(g->boxkargo->sayi(), 3);
    QCOMPARE(g->boxkargo->id(indexOf(g->boxkargo, kTekKargoluTur)), 3);
    QCOMPARE(g->boxkargo->itemIndex(), -1);

    // Showing the tab again resets the delivery option and clears the cargo
    // type; the carriers stay until another type is chosen.
    sec(2, kUcKargoluTur, QStringLiteral("MNG KARGO"));
    // The carriers are captured before the tab is shown again, so the next comparison proves they
    // were not reloaded.
    const QStringList kargolar = items(g->kargocombo);
    Q_EMIT m_form->sepetSekmesi()->sekmeGosterildi();
    QCOMPARE(g->teslimbox->itemIndex(), 1);
    QCOMPARE(g->boxkargo->itemIndex(), -1);
    QCOMPARE(items(g->kargocombo), kargolar);

    // Object and accessible names are part of the form's contract, as looked up by name.
    QCOMPARE(g->kargocombo->objectName(), QStringLiteral("kargocombo"));
    QCOMPARE(g->kargocombo->accessibleName(), QStringLiteral("Kargo"));
    QCOMPARE(g->aciklamagir->accessibleName(), QStringLiteral("Mesaj"));
    QCOMPARE(g->Button1->text(), QStringLiteral("Gönder"));
}

void TestSiparis::carriersOfACargoType_data()
{
    QTest::addColumn<QString>("tur");
    QTest::addColumn<QStringList>("kargolar");
    QTest::addColumn<int>("secilen");
    QTest::addColumn<QString>("uyari");
    // secilen is the combo index chosen by itself. It is 0, the blank item, when there are several
    // carriers, and 1 when the type has a single carrier, whose notice then shows.
    QTest::newRow("three carriers") << kUcKargoluTur
                                    << QStringList{" ", "ARAS KARGO", "MNG KARGO", "YURTİÇİ KARGO"} << 0
                                    << "";
    QTest::newRow("two carriers") << kIkiKargoluTur << QStringList{" ", "PTT KARGO", "SÜRAT KARGO"} << 0
                                  << "";
    QTest::newRow("one carrier, chosen at once")
        << kTekKargoluTur << QStringList{" ", "TEK KARGO"} << 1 << "Cuma günleri dağıtım yoktur.";
}

void TestSiparis::carriersOfACargoType()
{
    QFETCH(QString, tur);
    QFETCH(QStringList, kargolar);
    QFETCH(int, secilen);
    QFETCH(QString, uyari);
    // A notice of the carrier chosen before goes with the new cargo type.
    sec(1, kIkiKargoluTur, QStringLiteral("SÜRAT KARGO"));
    QCOMPARE(g->uyarikargo->text(), QStringLiteral("Anlaşmalı kargo: ücret firmamızca karşılanır."));

    sec(1, tur, QString());
    QCOMPARE(items(g->kargocombo), kargolar);
    QCOMPARE(g->kargocombo->currentIndex(), secilen);
    QCOMPARE(g->uyarikargo->text(), uyari);
    // The carrier dataset holds one row per carrier, while the combo adds the blank item, hence
    // size − 1.
    QCOMPARE(g->kargo()->recordCount(), kargolar.size() - 1);

    // Choosing a carrier shows its notice; the blank item shows none.
    const int son = g->kargocombo->count() - 1;
    // The last carrier is chosen as a user would choose it, and its notice must be the UYARI field
    // of its row.
    g->kargocombo->setCurrentIndex(son);
    Q_EMIT g->kargocombo->activated(son);
    QVERIFY(g->kargo()->locate(u"ADI", kargolar.last()));
    QCOMPARE(g->uyarikargo->text(), g->kargo()->fieldValue(u"UYARI").toString());
    g->kargocombo->setCurrentIndex(0);
    Q_EMIT g->kargocombo->activated(0);
    QCOMPARE(g->uyarikargo->text(), QString());
}

// The choices made on "Sepet" stay when the minimised window is brought
// back: that is no showing of the tab, so nothing reloads, and "Gönder"
// goes on to the confirmation instead of asking for the cargo type again.
void TestSiparis::choicesSurviveRestore()
{
    // One selected line is enough for the checks before sending to pass, so the later press
    // reaches the confirmation.
    sepetKur({1});
    QSignalSpy gosterildi(m_form->sepetSekmesi(), &SepetSekmesi::sekmeGosterildi);
    // Switching to the basket page emits the shown signal once; this is the baseline that the
    // restore must not add to.
    m_form->sPageControl1->setCurrentWidget(m_form->ssepet);
    QCOMPARE(gosterildi.count(), 1);
    sec(0, kUcKargoluTur, QStringLiteral("MNG KARGO"));
    g->aciklamagir->setPlainText(QStringLiteral("öğlen"));
    // A line put into the basket meanwhile would appear with a reload.
    const int satirlar = m_form->sepet()->recordCount();
    // The new line has quantity 5 and is unselected. If the restore reloaded the basket, the local
    // record count would grow.
    QVERIFY(m_server.exec(
        QStringLiteral(
            "INSERT INTO sepet (carino, stokno, barkod, stokadi, miktar, birimfiyat, kdv, sec, "
            "verenid, tarih) SELECT carino, stokno, barkod, stokadi, 5, birimfiyat, kdv, 0, verenid, "
            "tarih FROM sepet WHERE carino = ? LIMIT 1"),
        {m_carino}));

    m_form->showMinimized();
    // Minimising and restoring are applied by the window system asynchronously, so the state is
    // polled with QTRY_VERIFY.
    QTRY_VERIFY(m_form->isMinimized());
    m_form->showNormal();
    QTRY_VERIFY(!m_form->isMinimized());
    QVERIFY(m_form->ssepet->isVisible());

    QCOMPARE(gosterildi.count(), 1);
    QCOMPARE(m_form->sepet()->recordCount(), satirlar);
    QCOMPARE(g->teslimbox->itemIndex(), 0);
    QCOMPARE(g->boxkargo->itemIndex(), indexOf(g->boxkargo, kUcKargoluTur));
    QCOMPARE(g->kargocombo->currentText(), QStringLiteral("MNG KARGO"));
    QCOMPARE(g->aciklamagir->toPlainText(), QStringLiteral("öğlen"));

    DialogRecorder kayit;
    ModalAnswerer onay;
    int onaylar = 0;
    // Only the confirmation dialog is handled here: it is counted and rejected, so the press can
    // reach it but no order is written.
    onay.setIgnore([&](QWidget *w) {
        auto *d = qobject_cast<TONAYSIP *>(w);
        if (!d)
            return false;
        ++onaylar;
        d->reject();
        return true;
    });
    const qint64 once = siparisSayisi();
    gonder();
    // No message box at all means no check before sending complained.
    QCOMPARE(kayit.texts(), QStringList());
    QCOMPARE(onaylar, 1);
    QCOMPARE(siparisSayisi(), once);
}

void TestSiparis::listsKeptWithoutConnection()
{
    sec(2, kIkiKargoluTur, QStringLiteral("SÜRAT KARGO"));
    const QStringList kargolar = items(g->kargocombo);
    DialogRecorder kayit;
    // With the connection pointed at port 1, the next server call cannot connect.
    m_form->bagc()->setPort(1);

    g->TeslimKargoAl();
    // The failed reload shows one connection error but leaves both lists and both choices as they
    // were.
    QCOMPARE(kayit.texts(), QStringList{kBaglantiKurulamiyor});
    QCOMPARE(g->teslimbox->sayi(), 3);
    QCOMPARE(g->boxkargo->sayi(), 3);
    QCOMPARE(g->teslimbox->itemIndex(), 2);
    QCOMPARE(g->boxkargo->itemIndex(), indexOf(g->boxkargo, kIkiKargoluTur));

    // Another cargo type: the notice goes at once, the carriers stay.
    g->boxkargo->dugme(indexOf(g->boxkargo, kTekKargoluTur))->click();
    // Clicking another type tries to load its carriers, which fails again and adds a second error
    // box.
    QCOMPARE(kayit.count(), 2);
    QCOMPARE(g->uyarikargo->text(), QString());
    QCOMPARE(items(g->kargocombo), kargolar);
}

void TestSiparis::checksInOrder_data()
{
    QTest::addColumn<QList<int>>("secim");
    QTest::addColumn<int>("teslim");
    QTest::addColumn<QString>("tur");
    QTest::addColumn<QString>("kargo");
    QTest::addColumn<QString>("uyari");
    // bir has three lines with only the middle one selected.
    const QList<int> bir{0, 1, 0};
    // The two basket rows have every other choice made, so the basket check alone produces the
    // warning.
    QTest::newRow("empty basket") << QList<int>{} << 1 << kUcKargoluTur << "ARAS KARGO"
                                  << kGonderilecekParcaYok;
    QTest::newRow("no line selected")
        << QList<int>{0, 0} << 1 << kUcKargoluTur << "ARAS KARGO" << kGonderilecekParcaYok;
    // With nothing chosen, the delivery warning wins, which shows that delivery is checked before
    // cargo type and carrier.
    QTest::newRow("nothing chosen") << bir << -1 << QString() << QString() << kTeslimSeciniz;
    QTest::newRow("no delivery option") << bir << -1 << kUcKargoluTur << "ARAS KARGO" << kTeslimSeciniz;
    QTest::newRow("no cargo type nor carrier") << bir << 0 << QString() << QString() << kKargoTuruSeciniz;
    QTest::newRow("no carrier of three") << bir << 0 << kUcKargoluTur << QString() << kKargoSeciniz;
    QTest::newRow("no carrier of two") << bir << 0 << kIkiKargoluTur << QString() << kKargoSeciniz;
}

void TestSiparis::checksInOrder()
{
    QFETCH(QList<int>, secim);
    QFETCH(int, teslim);
    QFETCH(QString, tur);
    QFETCH(QString, kargo);
    QFETCH(QString, uyari);
    sepetKur(secim);
    sec(teslim, tur, kargo);
    const qint64 once = siparisSayisi();
    // The recorder collects every message box, and the answerer notes any modal dialog, so the
    // test can prove no confirmation was raised.
    DialogRecorder kayit;
    ModalAnswerer onay;
    gonder();

    // Only the first failing check speaks, as a warning; nothing is asked.
    QCOMPARE(kayit.texts(), QStringList{uyari});
    QCOMPARE(kayit.shown().first().request.kind, int(mkWarning));
    QCOMPARE(kayit.shown().first().request.caption, QStringLiteral("Uyarı"));
    QVERIFY(onay.seen.isEmpty());
    QCOMPARE(siparisSayisi(), once);
    // A missing carrier also moves focus to the carrier combo.
    if (uyari == kKargoSeciniz)
        QCOMPARE(m_form->focusWidget(), g->kargocombo);
}

void TestSiparis::confirmationDeclined_data()
{
    QTest::addColumn<QString>("cevap"); // empty: the dialog is closed by its frame
    // The Hayır row presses the dialog's second button, and the empty row rejects the dialog as
    // closing its frame does.
    QTest::newRow("Hayır") << "Hayır";
    QTest::newRow("closed") << "";
}

void TestSiparis::confirmationDeclined()
{
    QFETCH(QString, cevap);
    // One selected line without VAT: the grand total is its price.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QList<qint64> satirlar = sepetKur({1, 0}, 1185.12);
    QCOMPARE(m_form->sepetSekmesi()->genelToplamMetni(), QStringLiteral("1.185,12"));
    // The single-carrier type selects its carrier by itself, so no carrier name is passed.
    sec(0, kTekKargoluTur, QString());
    g->aciklamagir->setPlainText(QStringLiteral("Acil\nsabah teslim"));
    const qint64 once = siparisSayisi();

    DialogRecorder kayit;
    ModalAnswerer onay;
    QString ozet, uyari, soru, baslik;
    bool evetOdakta = false, sabitAralikli = false;
    // The dialog's texts, title, focus and font are read while it is open, before it is answered.
    onay.setIgnore([&](QWidget *w) {
        auto *d = qobject_cast<TONAYSIP *>(w);
        if (!d)
            return false;
        ozet = d->Label2->text();
        uyari = d->Label3->text();
        soru = d->Label1->text();
        baslik = d->windowTitle();
        evetOdakta = d->focusWidget() == d->Button1;
        sabitAralikli = QFontInfo(d->Label2->font()).fixedPitch();
        // An empty answer rejects the dialog; otherwise the second button is clicked.
        if (cevap.isEmpty())
            d->reject();
        else
            d->Button2->click();
        return true;
    });
    gonder();

    QCOMPARE(baslik, QStringLiteral("Sipariş Onay"));
    const TSonucBilgisi &b = m_form->sbilgi();
    // The expected summary is built from the session's user and account names plus the choices
    // made above, using the same SiparisOzeti.
    QCOMPARE(ozet, SiparisOzeti({b.ADI(), b.CariAdi(), g->teslimbox->ad(0), kTekKargoluTur, "1.185,12",
                                 "TEK KARGO", "Acil\nsabah teslim"}));
    QVERIFY(ozet.contains(QStringLiteral("\r\nTutar    : 1.185,12\r\n")));
    QCOMPARE(uyari, m_form->sepetSekmesi()->uyariMetni());
    QCOMPARE(soru, kOnaySorusu);
    QVERIFY(evetOdakta);
    QVERIFY2(sabitAralikli, "the summary's colons only line up in a fixed-pitch font");

    // Nothing was sent and everything stays.
    QVERIFY(kayit.texts().isEmpty());
    QCOMPARE(siparisSayisi(), once);
    QCOMPARE(g->aciklamagir->toPlainText(), QStringLiteral("Acil\nsabah teslim"));
    // The server still has exactly one selected line, so declining changed nothing on the server.
    QCOMPARE(
        m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ? AND sec = 1"), {m_carino})
            .toInt(),
        1);
    QCOMPARE(m_form->sepet()->recordCount(), satirlar.size());
}

void TestSiparis::orderSent()
{
    const QList<qint64> satirlar = sepetKur({1, 0, 1, 0});
    sec(0, kUcKargoluTur, QStringLiteral("ARAS KARGO"));
    g->aciklamagir->setPlainText(QStringLiteral("Öğlene kadar"));
    const qint64 once = siparisSayisi();
    DialogRecorder kayit;
    ModalAnswerer onay;
    // The confirmation is answered with Evet, so the order goes.
    onay.answer({QStringLiteral("Evet")});
    gonder();

    QCOMPARE(onay.seen.size(), 1);
    QCOMPARE(kayit.texts(), QStringList{kSiparisGonderildi});
    QCOMPARE(kayit.shown().first().request.kind, int(mkInformation));
    QCOMPARE(kayit.shown().first().request.caption, QStringLiteral("Bilgi"));
    QCOMPARE(g->aciklamagir->toPlainText(), QString());
    // The basket was reloaded: only the lines left out remain.
    QCOMPARE(m_form->sepet()->recordCount(), 2);

    // Exactly one new order, read back below through its highest idno.
    QCOMPARE(siparisSayisi(), once + 1);
    const qint64 idno =
        m_server.scalar(QStringLiteral("SELECT MAX(idno) FROM siparisler WHERE carino = ?"), {m_carino})
            .toLongLong();
    // Joining the type tables turns the stored ids back into names, so each choice made in the
    // form can be compared as text.
    QSqlQuery q(m_server.db());
    q.prepare(QStringLiteral(
        "SELECT t.adi, k.adi, c.adi, o.aciklama, o.verenid FROM siparisler o "
        "JOIN teslim_cinsleri t ON t.id = o.teslimid JOIN kargo_cinsleri k ON k.id = o.kargoid "
        "JOIN kargolar c ON c.id = o.kargoyeni WHERE o.idno = ?"));
    q.addBindValue(idno);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toString(), g->teslimbox->ad(0));
    QCOMPARE(q.value(1).toString(), kUcKargoluTur);
    QCOMPARE(q.value(2).toString(), QStringLiteral("ARAS KARGO"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("Öğlene kadar"));
    QCOMPARE(q.value(4).toInt(), m_form->sbilgi().Sirano());
}

void TestSiparis::answerLostAfterCommit_data()
{
    QTest::addColumn<int>("kayip"); // answers lost on the way back
    QTest::addColumn<QString>("mesaj");
    // With one answer lost, the single repeat gets through. With two lost, the client stops after
    // its second attempt and reports failure, although the server already wrote the order.
    QTest::newRow("lost once: the repeat gets it") << 1 << kSiparisGonderildi;
    QTest::newRow("lost twice: no third try") << 2 << kSiparisGondermedeHata;
}

void TestSiparis::answerLostAfterCommit()
{
    QFETCH(int, kayip);
    QFETCH(QString, mesaj);
    // The first two lines are selected and the third is left out; the third is selected only
    // later, by the relay.
    const QList<qint64> satirlar = sepetKur({1, 1, 0});
    sec(1, kIkiKargoluTur, QStringLiteral("PTT KARGO"));
    g->aciklamagir->setPlainText(QStringLiteral("Tekrar"));
    const qint64 once = siparisSayisi();

    // The relay sits between the client and the server and drops the given number of SiparisKaydet
    // answers after the server has handled the request.
    TcpRelay relay(m_server.port());
    QVERIFY(relay.begin());
    relay.loseAnswers(QStringLiteral("SiparisKaydet"), kayip);
    // The impatient user presses "Gönder" twice more while the window
    // waits; and before the repeat arrives the line left out is selected,
    // so only the key can tell the repeat from a new order.
    QPushButton *dugme = g->Button1;
    // The button's centre in local and global coordinates, for the synthetic mouse events posted
    // from the relay's thread.
    const QPointF orta = QRectF(dugme->rect()).center();
    const QPointF ekranda = dugme->mapToGlobal(orta);
    // Values are copied so the lambda, which runs on the relay's thread, reads no test members
    // other than gelen.
    const QString vt = m_server.databasePath();
    const qint64 carino = m_carino;
    int gelen = 0; // the relay's thread only
    relay.setOnRequest([=, &gelen](const QString &method, const QByteArray &) {
        if (method != QLatin1String("SiparisKaydet"))
            return;
        // On the second request, the repeat, the left-out line is selected through a connection
        // made in this thread, as a QSqlDatabase connection is usable only in the thread that
        // created it. The busy timeout lets the update wait for other writers.
        if (++gelen == 2) {
            {
                QSqlDatabase d =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("aktarici"));
                d.setDatabaseName(vt);
                d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
                QSqlQuery q(d);
                if (d.open())
                    q.exec(QStringLiteral("UPDATE sepet SET sec = 1 WHERE carino = %1").arg(carino));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("aktarici"));
        }
        // Each request posts a press and a release on Gönder. They are delivered only when the GUI
        // thread processes events, that is, while the send is still in progress.
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                dugme, new QMouseEvent(t, orta, ekranda, Qt::LeftButton,
                                       t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                       Qt::NoModifier));
        }
    });
    // From here on, the client reaches the server only through the relay.
    m_form->bagc()->setPort(relay.port());

    DialogRecorder kayit;
    ModalAnswerer onay;
    onay.answer({QStringLiteral("Evet")});
    gonder();
    // The wait lets any queued presses be delivered after gonder returns, so a late second send
    // would show up in the counts.
    QTest::qWait(100);

    // One confirmation, one answer, one repeat; the presses during the call
    // were lost.
    QCOMPARE(onay.seen.size(), 1);
    QCOMPARE(kayit.texts(), QStringList{mesaj});
    QVERIFY(g->Button1->isEnabled());
    // Exactly two requests went out: the first send and one repeat.
    QCOMPARE(relay.requests(QStringLiteral("SiparisKaydet")).size(), 2);

    // The server wrote the order once, with exactly the selected lines.
    QCOMPARE(siparisSayisi(), once + 1);
    QSqlQuery q(m_server.db());
    q.prepare(QStringLiteral("SELECT sepet_sirano FROM siparis_satirlari WHERE idno = (SELECT MAX(idno) FROM "
                             "siparisler WHERE carino = ?) ORDER BY sepet_sirano"));
    q.addBindValue(m_carino);
    QVERIFY(q.exec());
    QList<qint64> siparisteki;
    while (q.next())
        siparisteki << q.value(0).toLongLong();
    // The order holds only the first two lines, although the third was selected before the repeat
    // arrived, so the server matched the repeat to the first request.
    QCOMPARE(siparisteki, satirlar.mid(0, 2));
    // The one line left in the basket is the third, now selected by the relay's update.
    QCOMPARE(
        m_server.scalar(QStringLiteral("SELECT sirano FROM sepet WHERE carino = ?"), {m_carino}).toLongLong(),
        satirlar[2]);
    QCOMPARE(
        m_server.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ?"), {m_carino}).toInt(),
        1);
    QCOMPARE(m_server.scalar(QStringLiteral("SELECT sec FROM sepet WHERE carino = ?"), {m_carino}).toInt(),
             1);
    // Both attempts carried the same key.
    const QList<QByteArray> istekler = relay.requests(QStringLiteral("SiparisKaydet"));
    const QString anahtar = QJsonDocument::fromJson(istekler[0]).object().value("key").toString();
    QVERIFY(!anahtar.isEmpty());
    QCOMPARE(QJsonDocument::fromJson(istekler[1]).object().value("key").toString(), anahtar);
    // Success reloads the basket and empties the message; failure keeps both.
    const bool gitti = mesaj == kSiparisGonderildi;
    // After a success the basket is reloaded from the server and holds 1 line. After a failure the
    // local copy still holds all 3.
    QCOMPARE(m_form->sepet()->recordCount(), gitti ? 1 : 3);
    QCOMPARE(g->aciklamagir->toPlainText(), gitti ? QString() : QStringLiteral("Tekrar"));
}

void TestSiparis::notSent_data()
{
    QTest::addColumn<bool>("baglanti"); // false: no connection; true: the server refuses the call
    QTest::addColumn<QStringList>("mesajlar");
    // Without a connection, the client shows the connection error and then the send failure, and
    // no request is made.
    QTest::newRow("no connection") << false << QStringList{kBaglantiKurulamiyor, kSiparisGondermedeHata};
    // An error of the call itself is the standard error report, not repeated.
    QTest::newRow("server error") << true << QStringList{};
}

void TestSiparis::notSent()
{
    QFETCH(bool, baglanti);
    QFETCH(QStringList, mesajlar);
    sepetKur({1, 0});
    sec(1, kTekKargoluTur, QString());
    g->aciklamagir->setPlainText(QStringLiteral("Kalsın"));
    const qint64 once = siparisSayisi();

    TcpRelay relay(m_server.port());
    QVERIFY(relay.begin());
    // Port 1 gives no connection, while the relay with a session token the server refuses gives a
    // call that fails on the server.
    m_form->bagc()->setPort(baglanti ? relay.port() : quint16(1));
    if (baglanti)
        m_form->bagc()->setSessionToken(QStringLiteral("bitmis-oturum"));
    QStringList raporlar;
    // Standard error reports are captured, and the guard removes the reporter at scope exit so it
    // cannot outlive the local list it writes to.
    setErrorReporter([&raporlar](const QString &metin) { raporlar << metin; });
    const auto geriAl = qScopeGuard([] { setErrorReporter({}); });
    DialogRecorder kayit;
    ModalAnswerer onay;
    onay.answer({QStringLiteral("Evet")});
    gonder();
    // The short wait lets queued events run, so late dialogs are counted as well.
    QTest::qWait(50);

    QCOMPARE(kayit.texts(), mesajlar);
    // A refused call gives one error report and one request through the relay; with no connection,
    // neither happens.
    QCOMPARE(raporlar.size(), baglanti ? 1 : 0);
    QCOMPARE(relay.requests(QStringLiteral("SiparisKaydet")).size(), baglanti ? 1 : 0);
    QCOMPARE(siparisSayisi(), once);
    QCOMPARE(g->aciklamagir->toPlainText(), QStringLiteral("Kalsın"));
    // After a failure the button is enabled again and the sending state is cleared, so the user
    // can press Gönder again.
    QVERIFY(g->Button1->isEnabled());
    QVERIFY(!g->gonderiyor());
}

QTEST_MAIN(TestSiparis)
#include "tst_siparis.moc"
