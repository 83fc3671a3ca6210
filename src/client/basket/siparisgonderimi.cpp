/*
 * Builds the order controls into the basket tab's order panel and sends the order. Each time the
 * tab signals it was shown, TeslimKargoAl refills the delivery options and cargo types. A click on
 * a cargo type loads its carriers into m_kargo and the combo, and choosing a carrier shows that
 * carrier's warning. Button1Click checks the basket selection, delivery option, cargo type and
 * carrier, asks for confirmation in TONAYSIP, and then SiparisGonder calls SiparisKaydet under one
 * request key, repeating once if the connection is lost. m_gonderiyor and the disabled button stop
 * a second send until the answer has been shown.
 */
#include "siparisgonderimi.h"

#include "secimgrubu.h"
#include "sepetsekmesi.h"
#include "tonaysip.h"

#include <platform/async/background.h>
#include <platform/clientdataset.h>
#include <platform/datasethelpers.h>
#include <platform/dialogs/mesajver.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>

namespace kolvar {

namespace {

// Slots run from the event loop, which no exception may cross: an error of
// a remote call ends the action with the application's error report.
template <typename F> auto raporla(F islem)
{
    // The callable is moved into the lambda, and each emission runs it inside reportErrors, so an
    // exception from any remote call ends in the error report instead of leaving the slot.
    return [islem = std::move(islem)] { reportErrors(islem); };
}

} // namespace

QString SiparisOzeti(const SiparisOzetBilgisi &b)
{
    // "Kargo" appears twice: the first line is the cargo type and the second is the carrier; a
    // multi-line message simply continues on the lines after its caption.
    return QStringList{
        QStringLiteral("Kullanıcı: ") + b.kullanici, QStringLiteral("Cari     : ") + b.cari,
        QStringLiteral("Teslim   : ") + b.teslim,    QStringLiteral("Kargo    : ") + b.kargoTuru,
        QStringLiteral("Tutar    : ") + b.tutar,     QStringLiteral("Kargo    : ") + b.kargo,
        QStringLiteral("Açıklama : ") + b.aciklama}
        .join(QStringLiteral("\r\n"));
}

// m_kargo is a child of this object and is deleted with it. Connecting to sekmeGosterildi
// refreshes both lists on every showing, after the basket has been reloaded.
SiparisGonderimi::SiparisGonderimi(const Oturum &oturum, SepetSekmesi *sepet, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_sepet(sepet), m_kargo(new ClientDataSet(this))
{
    m_kargo->setObjectName(QStringLiteral("kargo"));
    buildControls();
    connect(m_sepet, &SepetSekmesi::sekmeGosterildi, this, raporla([this] { TeslimKargoAl(); }));
}

SiparisGonderimi::~SiparisGonderimi() = default;

void SiparisGonderimi::buildControls()
{
    QWidget *panel = m_sepet->siparisPaneli();
    // An existing horizontal layout of the panel is reused, so these controls sit beside whatever
    // else it holds; a new one is created only when the cast gives null.
    auto *yerlesim = qobject_cast<QHBoxLayout *>(panel->layout());
    if (!yerlesim) {
        yerlesim = new QHBoxLayout(panel);
        yerlesim->setContentsMargins(0, 0, 0, 0);
    }

    teslimbox = new SecimGrubu(QStringLiteral("Teslim Durumu"), panel);
    teslimbox->setObjectName(QStringLiteral("teslimbox"));
    boxkargo = new SecimGrubu(QStringLiteral("Kargo Türleri"), panel);
    boxkargo->setObjectName(QStringLiteral("boxkargo"));
    // Only the cargo type reacts to a click; the delivery choice is read only when the order is
    // sent.
    connect(boxkargo, &SecimGrubu::tiklandi, this, raporla([this] { boxkargoClick(); }));

    auto *kargoKutusu = new QGroupBox(QStringLiteral("Kargo"), panel);
    kargoKutusu->setObjectName(QStringLiteral("GroupBoxKargo"));
    auto *kargoYerlesim = new QVBoxLayout(kargoKutusu);
    kargocombo = new QComboBox(kargoKutusu);
    kargocombo->setObjectName(QStringLiteral("kargocombo"));
    kargocombo->setEditable(false);
    kargocombo->setAccessibleName(QStringLiteral("Kargo"));
    kargocombo->setMinimumWidth(180);
    // activated fires only for a user's choice, not for setCurrentIndex, which is why KargolariAl
    // calls kargocomboChange itself when it picks the single carrier.
    connect(kargocombo, &QComboBox::activated, this, raporla([this] { kargocomboChange(); }));
    uyarikargo = new QLabel(kargoKutusu);
    uyarikargo->setObjectName(QStringLiteral("uyarikargo"));
    // The warning comes from the server and is shown as plain text, never interpreted as markup.
    uyarikargo->setTextFormat(Qt::PlainText);
    uyarikargo->setWordWrap(true);
    uyarikargo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    kargoYerlesim->addWidget(kargocombo);
    kargoYerlesim->addWidget(uyarikargo, 1);

    auto *mesajKutusu = new QGroupBox(QStringLiteral("Mesaj"), panel);
    mesajKutusu->setObjectName(QStringLiteral("GroupBoxMesaj"));
    auto *mesajYerlesim = new QVBoxLayout(mesajKutusu);
    aciklamagir = new QPlainTextEdit(mesajKutusu);
    aciklamagir->setObjectName(QStringLiteral("aciklamagir"));
    aciklamagir->setAccessibleName(QStringLiteral("Mesaj"));
    // Tab moves the focus on towards "Gönder" instead of inserting a tab character into the
    // message.
    aciklamagir->setTabChangesFocus(true);
    mesajYerlesim->addWidget(aciklamagir);

    Button1 = new QPushButton(QStringLiteral("Gönder"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumHeight(40);
    connect(Button1, &QPushButton::clicked, this, raporla([this] { Button1Click(); }));

    yerlesim->addWidget(teslimbox);
    yerlesim->addWidget(boxkargo);
    yerlesim->addWidget(kargoKutusu, 1);
    yerlesim->addWidget(mesajKutusu, 2);
    // Spare width is shared 1:2 between the carrier box and the message box; the button keeps its
    // size at the bottom.
    yerlesim->addWidget(Button1, 0, Qt::AlignBottom);
}

void SiparisGonderimi::TeslimKargoAl()
{
    // Remote calls here update widgets and must run on the object's own thread.
    Q_ASSERT(QThread::currentThread() == thread());
    Table teslimler, turler;
    // Both lists arrive before either is touched: a broken connection keeps
    // the previous items of both.
    if (!sonucuBildir(Cagir<void>(m_oturum.bagc(), Bildir::Evet, [&](TServerMethods1Client &proxy) {
            teslimler = proxy.TeslimVer();
            turler = proxy.KargoVer();
        })))
        return;

    // Column 1 is the caption and column 0 the id; clearing first keeps repeated showings from
    // stacking items.
    auto doldur = [](SecimGrubu *grup, const Table &t) {
        grup->temizle();
        for (int r = 0; r < t.rowCount(); ++r)
            grup->ekle(t.value(r, 1).toString(), t.value(r, 0).toInt());
    };
    doldur(teslimbox, teslimler);
    // Three options select index 1, a single option index 0, and none gives -1, so nothing is
    // selected.
    teslimbox->setItemIndex(teslimbox->sayi() > 1 ? 1 : teslimbox->sayi() - 1);
    doldur(boxkargo, turler);
    // No cargo type is preselected, so no carriers are loaded until the user clicks one, and
    // Button1Click refuses to send before that.
    boxkargo->setItemIndex(-1);
}

void SiparisGonderimi::boxkargoClick()
{
    // The old carrier's warning is cleared first, so it does not remain when no type is selected
    // or the load returns early.
    uyarikargo->clear();
    const int i = boxkargo->itemIndex();
    if (i >= 0)
        KargolariAl(boxkargo->id(i));
}

void SiparisGonderimi::KargolariAl(int gn)
{
    Q_ASSERT(QThread::currentThread() == thread());
    CagriSonucu<Table> r = BaglantiylaCagir<Table>(
        m_oturum.bagc(), Bildir::Evet, [gn](TServerMethods1Client &proxy) { return proxy.KargolarVer(gn); });
    // On an early return, copyReader is never reached, so m_kargo and the combo keep what they
    // held.
    if (!sonucuBildir(r))
        return;
    m_kargo->copyReader(r.deger);

    kargocombo->clear();
    // The blank item at index 0 means "no carrier"; Button1Click requires currentIndex() > 0.
    // Without an ADI field, only the blank item is added.
    kargocombo->addItem(QStringLiteral(" "));
    const int adi = m_kargo->fieldIndex(u"ADI");
    for (int r = 0; adi >= 0 && r < m_kargo->recordCount(); ++r)
        kargocombo->addItem(m_kargo->value(r, adi).toString());
    // A count of 2 means the blank item plus one carrier; that carrier is chosen and its warning
    // shown at once. With 3 carriers the count is 4, and the blank item stays selected.
    if (kargocombo->count() == 2) {
        kargocombo->setCurrentIndex(1);
        kargocomboChange();
    } else {
        kargocombo->setCurrentIndex(0);
    }
}

void SiparisGonderimi::kargocomboChange()
{
    QString uyari;
    try {
        // locate makes the named carrier the current record, so fieldValue reads that carrier's
        // UYARI; a name that is not found, or an exception, leaves the label empty.
        if (m_kargo->locate(u"ADI", kargocombo->currentText()))
            uyari = m_kargo->fieldValue(u"UYARI").toString();
    } catch (const std::exception &) {
        uyari.clear();
    }
    uyarikargo->setText(uyari);
}

QWidget *SiparisGonderimi::pencere() const
{
    // Messages and the confirmation belong to the top-level window that holds the order panel.
    return m_sepet->siparisPaneli()->window();
}

void SiparisGonderimi::uyar(const QString &metin)
{
    MesajVer(metin, mkWarning, {MsgButton::OK}, MsgButton::OK, pencere());
}

void SiparisGonderimi::Button1Click()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Re-entry while a send is in progress is ignored.
    if (m_gonderiyor)
        return;
    // The checks run in this order; the first one that fails shows its warning and ends the click.
    if (!SeciliVarmi(*m_sepet->sepet())) {
        uyar(kGonderilecekParcaYok);
        return;
    }
    const int teslim = teslimbox->itemIndex();
    if (teslim < 0) {
        uyar(kTeslimSeciniz);
        return;
    }
    const int tur = boxkargo->itemIndex();
    if (tur < 0) {
        uyar(kKargoTuruSeciniz);
        return;
    }
    // The carrier's id is that of the loaded carrier with the chosen name;
    // a name that is not among them counts as no choice.
    const QString kargoAdi = kargocombo->currentText();
    bool bulundu = false;
    try {
        // currentIndex() > 0 excludes the blank item. locate also makes the chosen carrier the
        // current record, which the SIRANO read below depends on.
        bulundu = kargocombo->currentIndex() > 0 && m_kargo->locate(u"ADI", kargoAdi);
    } catch (const std::exception &) {
        bulundu = false;
    }
    if (!bulundu) {
        uyar(kKargoSeciniz);
        kargocombo->setFocus();
        return;
    }
    // SIRANO is read from the record that locate selected, so nothing may move m_kargo between
    // these lines.
    const int kargoyeni = m_kargo->fieldValue(u"SIRANO").toInt();

    const TSonucBilgisi &bilgi = m_oturum.bilgi();
    // The guard deletes the dialog on every way out; if the dialog was destroyed during exec, the
    // QPointer is null and the delete does nothing.
    QPointer<TONAYSIP> onay = new TONAYSIP(pencere());
    const auto onayiKapat = qScopeGuard([&onay] { delete onay.data(); });
    onay->Label2->setText(
        SiparisOzeti({bilgi.ADI(), bilgi.CariAdi(), teslimbox->ad(teslim), boxkargo->ad(tur),
                      m_sepet->genelToplamMetni(), kargoAdi, aciklamagir->toPlainText()}));
    // An empty warning makes the dialog hide Label3 when it is shown.
    onay->Label3->setText(m_sepet->uyariMetni());
    if (onay->exec() != QDialog::Accepted)
        return;

    // From here on one confirmation sends at most one order: further
    // presses are refused until the answer has been shown.
    m_gonderiyor = true;
    Button1->setEnabled(false);
    // Whatever the outcome, including an exception heading for raporla's report, the flag is reset
    // and the button is re-enabled later.
    const auto bitti = qScopeGuard([this] { sonrakiGonderimeIzinVer(); });
    if (SiparisGonder(kargoyeni, boxkargo->id(tur), teslimbox->id(teslim))) {
        MesajVer(kSiparisGonderildi, mkInformation, {MsgButton::OK}, MsgButton::OK, pencere());
        // After a success the basket is reloaded and the message cleared; after a failure the
        // message is kept for another attempt.
        m_sepet->SepetYukle();
        aciklamagir->clear();
    } else {
        MesajVer(kSiparisGondermedeHata, mkError, {MsgButton::OK}, MsgButton::OK, pencere());
    }
}

void SiparisGonderimi::sonrakiGonderimeIzinVer()
{
    m_gonderiyor = false;
    // Clicks that reached the queue while the call blocked the window are
    // delivered before this and find the button disabled.
    QMetaObject::invokeMethod(
        Button1, [b = Button1] { b->setEnabled(true); }, Qt::QueuedConnection);
}

bool SiparisGonderimi::SiparisGonder(int kargoyeni, int kargo, int teslim)
{
    Q_ASSERT(QThread::currentThread() == thread());
    DSConnection &bagc = m_oturum.bagc();
    const TSonucBilgisi &oturum = m_oturum.bilgi();
    const QString aciklama = aciklamagir->toPlainText();

    // One key for this order, kept for the one repeat below.
    bagc.setRequestKey(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const auto anahtariBirak = qScopeGuard([&bagc] { bagc.setRequestKey({}); });
    // Attempt 1 that loses its connection loops to attempt 2 with the same key; a lost connection
    // on attempt 2 returns false, and any other exception leaves the loop.
    for (int deneme = 1;; ++deneme) {
        // Opened with the usual retries; a connection lost during the call
        // is told apart from one that could not be made at all. A refusal
        // goes on to the button's error report.
        if (!BaglantiKur(&bagc, Bildir::Evet))
            return false;
        // Each attempt closes the connection, including one that throws, before the next
        // BaglantiKur opens it again.
        const auto kapat = qScopeGuard([&bagc] { bagc.close(); });
        try {
            TServerMethods1Client proxy(&bagc);
            return proxy.SiparisKaydet(m_oturum.bilgiKopyasi(), oturum.CARINO(), teslim, kargo, aciklama,
                                       oturum.Sirano(), kargoyeni);
        } catch (const ConnectionError &) {
            // The server may have written the order before the answer was
            // lost; the repeat under the same key gets the first answer.
            if (deneme == 2)
                return false;
        }
    }
}

} // namespace kolvar
