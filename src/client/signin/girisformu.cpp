/*
 * Runs the sign-in dialog from the typed name and password to an accepted or rejected window.
 * Pressing "Giriş", or Enter in the password edit, calls Button1Click, which looks up the external
 * address on a worker. Devamet then signs in on a worker against a clone of `bagim`, and
 * Degerlendir, back on the UI thread, copies the answer into `Bilgim` and chooses between the
 * update, the request form, customer selection, accepting and another try. The window hooks live
 * in statics shared by every instance, and `m_stop` is shared with each worker so cancelling or
 * destruction can stop a running lookup.
 */
#include "girisformu.h"

#include "ayar.h"
#include "disip.h"
#include "dosyaindiru.h"
#include "formistekyeniu.h"

#include <platform/dialogs/mesajver.h>
#include <platform/machine/machineidentity.h>
#include <platform/surec.h>
#include <platform/widgets/buyukharf.h>
#include <salesrep/seccariu.h>
#include <server/adresler.h>
#include <server/baglanti.h>
#include <server/beklesinu.h>
#include <server/proxim.h>
#include <wire/message.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace kolvar {

namespace {

// One hook per kind, shared by every Tgirisform; while it is empty, the matching method opens its
// default window instead.
Tgirisform::YeniSurumAcici &yeniSurumAcici()
{
    static Tgirisform::YeniSurumAcici f;
    return f;
}

Tgirisform::IstekFormuAcici &istekFormuAcici()
{
    static Tgirisform::IstekFormuAcici f;
    return f;
}

Tgirisform::CariSecici &cariSecici()
{
    static Tgirisform::CariSecici f;
    return f;
}

// A message of the given kind with only an OK button.
void tamam(const QString &text, int kind)
{
    MesajVer(text, kind, {mbOK}, mbOK);
}

} // namespace

// What the sign-in's worker brings back to the UI thread.
struct Tgirisform::OturumSonucu {
    std::unique_ptr<TSonucBilgisi> bilgi; // null: no answer
    QString hata;                         // a failed call's text
    QString kilit;                        // a refusal during a sign-in lockout: the text naming the wait
    bool oturum = false;                  // the server issued a session token for this sign-in
};

void OturumBilgisiDoldur(TSonucBilgisi &bilgi)
{
    bilgi.setBilgiSayarAdi(BilgisayarAdiAl());
    bilgi.setBilgisayarKullanici(KullaniciAdiAl());
    bilgi.setIcip(IcIpAl());
    bilgi.setBILGISAYARID(BilgisayarIdAl());
}

Tgirisform::Tgirisform(QWidget *owner) : QDialog(owner), m_stop(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("girisform"));
    setWindowTitle(QStringLiteral("Giriş"));
    setAttribute(Qt::WA_StyledBackground);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 18);
    root->setSpacing(10);

    adreslbl = new QLabel(QStringLiteral("Kolvar Otomotiv Yedek Parça San. ve Tic. A.Ş.\n"
                                         "Merkez: Sanayi Sitesi 1. Cadde No: 7\n"
                                         "Tel: (0212) 000 00 00"),
                          this);
    adreslbl->setObjectName(QStringLiteral("adreslbl"));
    adreslbl->setAlignment(Qt::AlignCenter);
    root->addWidget(adreslbl);

    auto *grid = new QGridLayout;
    auto *adiEtiket = new QLabel(QStringLiteral(" Kullanıcı Adı:"), this);
    adi = new QLineEdit(this);
    adi->setObjectName(QStringLiteral("adi"));
    adi->setAccessibleName(adiEtiket->text().trimmed());
    adiEtiket->setBuddy(adi);
    auto *sifreEtiket = new QLabel(QStringLiteral(" Şifre:"), this);
    sifre = new QLineEdit(this);
    sifre->setObjectName(QStringLiteral("sifre"));
    sifre->setEchoMode(QLineEdit::Password);
    sifre->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    sifre->setAccessibleName(sifreEtiket->text().trimmed());
    sifreEtiket->setBuddy(sifre);
    BuyukHarfYap(adi);
    BuyukHarfYap(sifre);
    grid->addWidget(adiEtiket, 0, 0);
    grid->addWidget(adi, 0, 1);
    grid->addWidget(sifreEtiket, 1, 0);
    grid->addWidget(sifre, 1, 1);
    benihatirla = new QCheckBox(QStringLiteral("Beni hatırla"), this);
    benihatirla->setObjectName(QStringLiteral("benihatirla"));
    benihatirla->setChecked(true);
    grid->addWidget(benihatirla, 2, 1);
    root->addLayout(grid);

    bekle = new QProgressBar(this);
    bekle->setObjectName(QStringLiteral("bekle"));
    bekle->setRange(0, 0);
    bekle->setTextVisible(false);
    bekle->setFixedHeight(8);
    bekle->hide();
    root->addWidget(bekle);

    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Giriş"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Vazgeç"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {Button1, Button2}) {
        b->setAutoDefault(false); // Enter is handled by the edits themselves
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &Tgirisform::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tgirisform::Button2Click);
    // The filter sends Enter in either edit to eventFilter, because neither button is
    // auto-default.
    adi->installEventFilter(this);
    sifre->installEventFilter(this);

    setFixedSize(sizeHint().expandedTo(QSize(420, 260)));
    adi->setFocus();

    // The identifier is read once here and sent with each sign-in; AyarOku runs last because it
    // fills widgets made above.
    idsi = BilgisayarIdAl();
    AyarOku();
}

Tgirisform::~Tgirisform()
{
    // A lookup of the external address still running gives up.
    m_stop->store(true);
}

void Tgirisform::setYeniSurumAcici(YeniSurumAcici f)
{
    yeniSurumAcici() = std::move(f);
}

void Tgirisform::setIstekFormuAcici(IstekFormuAcici f)
{
    istekFormuAcici() = std::move(f);
}

void Tgirisform::setCariSecici(CariSecici f)
{
    cariSecici() = std::move(f);
}

// Without stored settings the defaults stay (box checked, edits empty); name and password come
// back only when the stored choice was to remember.
void Tgirisform::AyarOku()
{
    const auto ayar = GirisAyariOku(AyarDosyasi());
    if (!ayar)
        return;
    benihatirla->setChecked(ayar->hatirla);
    if (benihatirla->isChecked()) {
        adi->setText(ayar->isim);
        sifre->setText(ayar->sifre);
    }
}

// Name and password are written even with the box unchecked, and AyarOku then leaves them unused.
void Tgirisform::AyarKaydet()
{
    GirisAyariYaz(AyarDosyasi(), {adi->text(), sifre->text(), benihatirla->isChecked()});
}

// Only Return or Enter in `adi` or `sifre` is handled here and swallowed. A blank edit gets a
// message and keeps focus; a filled name moves to the password; a filled password signs in only
// while `Button1` is enabled, so Enter during a running sign-in does nothing.
bool Tgirisform::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != adi && watched != sifre))
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);

    auto *edit = static_cast<QLineEdit *>(watched);
    if (edit->text().trimmed().isEmpty()) {
        tamam(edit == adi ? kKullaniciAdiGiriniz : kSifreGiriniz, 0);
        edit->selectAll();
        edit->setFocus();
        return true;
    }
    if (edit == adi) {
        sifre->selectAll();
        sifre->setFocus();
    } else if (Button1->isEnabled()) {
        Button1Click();
    }
    return true;
}

void Tgirisform::mesgul(bool on)
{
    bekle->setVisible(on);
}

// `Button1` stays disabled until reddet enables it again, so no second sign-in can start
// meanwhile; the continuation runs on the UI thread with `this` as context.
void Tgirisform::Button1Click()
{
    Button1->setText(QStringLiteral("Bağlanıyor..."));
    Button1->setEnabled(false);
    mesgul(true);
    Async([stop = m_stop] { return DisIpAl(stop.get()); })->Await(this, [this](QString address) {
        Button1->setText(QStringLiteral("Giriş!"));
        mesgul(false);
        Devamet(address);
    });
}

void Tgirisform::Button2Click()
{
    m_stop->store(true);
    SurecBitir(0);
    reject();
}

void Tgirisform::reddet(const QString &mesaj, int tur, bool adiSec)
{
    tamam(mesaj, tur);
    Button1->setEnabled(true);
    if (adiSec) {
        adi->selectAll();
        adi->setFocus();
    }
    emit girisReddedildi();
}

// An empty or whitespace-only address counts as no connection, and this refusal does not select
// the name.
void Tgirisform::Devamet(const QString &address)
{
    if (address.trimmed().isEmpty()) {
        reddet(kBaglantiKurulamiyorDeneyiniz, mkError, false);
        return;
    }
    Bilgim->setDisip(address);
    BaglantiyiAyarla(bagim);

    // The worker fills a record of its own; Bilgim changes only here, on
    // the UI thread, once the answer is in.
    const QString id = idsi, ad = adi->text(), sf = sifre->text();
    mesgul(true);
    // Name, password and identifier are copied on the UI thread so the worker never reads widgets;
    // the worker connects through its own clone of this template.
    Async([stop = m_stop, sablon = std::shared_ptr<const DSConnection>(bagim->clone()), id, ad, sf] {
        // OturumAc
        auto sonuc = std::make_shared<OturumSonucu>();
        std::unique_ptr<DSConnection> copy = sablon->clone();
        // A failed connect returns with `hata` set and no `bilgi`; Degerlendir then shows the text
        // and refuses with kBaglantiKurulamadi.
        if (!BaglantiKur(copy.get(), Bildir::Hayir, &sonuc->hata))
            return sonuc;
        // Only a token this call brings signs the user in; the copy shares
        // it with `bagim`.
        copy->setSessionToken(QString());
        try {
            TServerMethods1Client proxy(copy.get(), false);
            if (TSonucBilgisi *r = proxy.GirisDogrula(id, ad, sf)) {
                sonuc->bilgi = std::make_unique<TSonucBilgisi>();
                sonuc->bilgi->Kopyala(*r);
                // The token was blanked before the call, so a non-empty one now can only have come
                // from this answer.
                sonuc->oturum = !copy->sessionToken().isEmpty();
            }
        } catch (const ServerError &e) {
            // A lockout is told apart by its error class and kept in `kilit`, so Degerlendir shows
            // its text alone.
            if (e.errorClass() == QLatin1String(SignInLockedErrorClass))
                sonuc->kilit = e.message();
            else
                sonuc->hata = e.message();
        } catch (const std::exception &e) {
            sonuc->hata = QString::fromUtf8(e.what());
        }
        copy->close();
        if (!sonuc->bilgi)
            return sonuc;
        OturumBilgisiDoldur(*sonuc->bilgi);
        // The external address is looked up again on the worker and may stop early through the
        // shared flag.
        sonuc->bilgi->setDisip(DisIpAl(stop.get()));
        return sonuc;
    })->Await(this, [this](std::shared_ptr<OturumSonucu> sonuc) {
        if (sonuc)
            Degerlendir(*sonuc);
        else
            Degerlendir(OturumSonucu{}); // the worker failed; its error follows
    });
}

// A lockout refuses with its own text; any other error text is shown but evaluation goes on; no
// answer refuses as a broken connection; only then is `Bilgim` overwritten.
void Tgirisform::Degerlendir(const OturumSonucu &sonuc)
{
    mesgul(false);
    // A lockout is an answer, not a broken connection: its text is all the
    // user needs.
    if (!sonuc.kilit.isEmpty()) {
        reddet(sonuc.kilit, mkWarning);
        return;
    }
    if (!sonuc.hata.isEmpty())
        MesajVer(sonuc.hata, mkPlain, {mbOK}, mbOK);
    if (!sonuc.bilgi) {
        reddet(kBaglantiKurulamadi, mkError);
        return;
    }
    Bilgim->Kopyala(*sonuc.bilgi);

    // Any difference starts the update: with ISTEMCI_SURUMU 7, a server naming 6 or 8 both open
    // it, and evaluation continues after it returns.
    if (Bilgim->Version() != ISTEMCI_SURUMU)
        YeniSurumIndir(Bilgim->Version());

    // No account for this computer opens the request form at the web address with a trailing
    // slash, then ends the process and rejects the window.
    if (!Bilgim->Varmi()) {
        IstekFormuAc(adresler().webAdresi(adresler().web) + QLatin1Char('/'));
        SurecBitir(0);
        reject();
        return;
    }

    // The server names the user back only after a good check, and opens a
    // session only for an active account; a refusal's blanked record must
    // not match empty edits.
    const bool dogru = !Bilgim->ADI().isEmpty() && Bilgim->ADI() == adi->text() &&
                       Bilgim->SIFRE() == sifre->text() && (sonuc.oturum || Bilgim->AKTIF() != 1);
    // A matching account whose AKTIF is not 1 still has its settings saved, then reaches the same
    // wrong-credentials refusal.
    if (dogru) {
        AyarKaydet();
        if (Bilgim->AKTIF() == 1) {
            // Customer types 1 and 2 must pick a customer; cancelling ends the process.
            if ((Bilgim->MusteriTipi() == 1 || Bilgim->MusteriTipi() == 2) && !CariSec()) {
                SurecBitir(0);
                reject();
                return;
            }
            accept();
            return;
        }
    }
    reddet(kKullaniciSifreHatali, mkWarning);
}

void Tgirisform::YeniSurumIndir(int version)
{
    if (yeniSurumAcici()) {
        yeniSurumAcici()(this, bagim, version);
        return;
    }
    Tdosyaindir pencere(this, version);
    pencere.exec();
}

// The URL ends with this computer's identifier, read anew on each call.
void Tgirisform::IstekFormuAc(const QString &base)
{
    const QString url =
        base + QStringLiteral("formmailgonder.aspx?carino=0&kullanici= &id=") + BilgisayarIdAl();
    if (istekFormuAcici()) {
        istekFormuAcici()(this, url);
        return;
    }
    Tformistekyeni pencere(this);
    pencere.setWindowTitle(kIstekFormuBasligi);
    pencere.sitem->setUrl(QUrl(url));
    pencere.exec();
}

bool Tgirisform::CariSec()
{
    if (cariSecici())
        return cariSecici()(this, bagim, *Bilgim);
    Tseccari pencere(this, bagim, Bilgim);
    pencere.SepetSayisiYaz();
    pencere.TusSonuclari();
    return pencere.exec() == QDialog::Accepted;
}

// The constructor uses neither `bagim` nor `Bilgim`, so setting them before exec is enough;
// destroying the form on return sets its stop flag, and any result but Accepted ends the process.
bool GirisPenceresiAc(QWidget *owner, DSConnection *bagc, TSonucBilgisi &sbilgi)
{
    auto form = std::make_unique<Tgirisform>(owner);
    form->bagim = bagc;
    form->Bilgim = &sbilgi;
    if (form->exec() != QDialog::Accepted) {
        SurecBitir(0);
        return false;
    }
    return true;
}

} // namespace kolvar
