/*
 * Builds the password-change request dialog and sends it. The constructor lays out labelled edits
 * in a three-column grid and prefills the user and firm names from its copy of the session record.
 * It then asks the server for this computer's customer record to fill the address and tax fields.
 * "Gönder" checks the required fields in a fixed order, and only then sends every field's text
 * with the computer id in one server call. Both calls use the dialog's own cloned connection on
 * the UI thread, so the window waits for each answer, and sonucuBildir reports their results.
 */
#include "kullanicikayitu.h"

#include "tuslar.h"

#include <platform/dialogs/mesajver.h>
#include <platform/machine/machineidentity.h>
#include <server/cagrisonucu.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kolvar {

namespace {

// A section heading: the label's own font made bold and its text centred, so it follows the
// dialog's font.
QLabel *bolumBasligi(const QString &metin, QWidget *parent)
{
    auto *l = new QLabel(metin, parent);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

Tkullanicikayit::Tkullanicikayit(QWidget *owner, const TSonucBilgisi &b, const DSConnection &c)
    : QDialog(owner), con(c.clone()), m_idsi(BilgisayarIdAl())
{
    Bilgim.Kopyala(b);
    setObjectName(QStringLiteral("kullanicikayit"));

    auto *grid = new QGridLayout(this);
    // satir is the next free grid row. Each call that fills a row advances it, so the order of the
    // calls below is the order of rows on screen.
    int satir = 0;
    lblid = new QLabel(this);
    lblid->setObjectName(QStringLiteral("lblid"));
    lblid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(lblid, satir++, 0, 1, 3);

    const auto edit = [this](const char *name, const QString &erisim) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(erisim);
        return e;
    };
    // One row: a label and one edit, or two side by side.
    const auto ekle = [&](const QString &etiket, QLineEdit *sol, QLineEdit *sag = nullptr) {
        auto *l = new QLabel(etiket, this);
        l->setBuddy(sol);
        grid->addWidget(l, satir, 0, Qt::AlignRight);
        // A lone edit spans columns 1 and 2; with a partner it takes column 1 and the partner
        // column 2. For example, "İlçe/Şehir:" puts ilce and sehir side by side. Columns 1 and 2
        // stretch equally, so each paired edit gets half the width.
        grid->addWidget(sol, satir, 1, 1, sag ? 1 : 2);
        if (sag)
            grid->addWidget(sag, satir, 2);
        ++satir;
    };
    grid->addWidget(bolumBasligi(QStringLiteral("Firma Bilgileri"), this), satir++, 0, 1, 3);
    firmaadi = edit("firmaadi", QStringLiteral("Firma Adı"));
    adres1 = edit("adres1", QStringLiteral("Adres"));
    adres2 = edit("adres2", QStringLiteral("Adres2"));
    ilce = edit("ilce", QStringLiteral("İlçe"));
    sehir = edit("sehir", QStringLiteral("Şehir"));
    telefon = edit("telefon", QStringLiteral("Telefon"));
    fax = edit("fax", QStringLiteral("Fax"));
    vd = edit("vd", QStringLiteral("Vergi Dairesi"));
    vn = edit("vn", QStringLiteral("Vergi No"));
    ekle(QStringLiteral("Firma Adı:"), firmaadi);
    ekle(QStringLiteral("Adres:"), adres1);
    ekle(QStringLiteral("Adres2:"), adres2);
    ekle(QStringLiteral("İlçe/Şehir:"), ilce, sehir);
    ekle(QStringLiteral("Telefon/Fax:"), telefon, fax);
    ekle(QStringLiteral("Vergi Dairesi / No:"), vd, vn);
    grid->addWidget(bolumBasligi(QStringLiteral("Kullanıcı Bilgileri"), this), satir++, 0, 1, 3);
    yetkili = edit("yetkili", QStringLiteral("Yetkili"));
    kullaniciadi = edit("kullaniciadi", QStringLiteral("Kullanıcı Adı"));
    sifre = edit("sifre", QStringLiteral("Şifre"));
    mail = edit("mail", QStringLiteral("Mail"));
    kargoambar = edit("kargoambar", QStringLiteral("Kargo Ambar"));
    ekle(QStringLiteral("Yetkili:"), yetkili);
    ekle(QStringLiteral("Kullanıcı Adı:"), kullaniciadi);
    ekle(QStringLiteral("Şifre:"), sifre);
    ekle(QStringLiteral("Mail:"), mail);
    ekle(QStringLiteral("Kargo Ambar:"), kargoambar);

    grid->addLayout(GonderKapatSatiri(this, &Button2, &Button1), satir, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // Each widget is chained to the one before it, so Tab runs row by row from firmaadi to
    // "Gönder" and then "Kapat". The buttons must already exist here.
    QWidget *sira[] = {firmaadi, adres1,  adres2,       ilce,  sehir, telefon,    fax,     vd,
                       vn,       yetkili, kullaniciadi, sifre, mail,  kargoambar, Button2, Button1};
    for (size_t i = 1; i < std::size(sira); ++i)
        setTabOrder(sira[i - 1], sira[i]);
    connect(Button2, &QPushButton::clicked, this, &Tkullanicikayit::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, 0);

    lblid->setText(QStringLiteral("Bilgisayar ID: ") + m_idsi);
    // This runs after all edits exist, and CariBilgiGetir comes last because it writes into the
    // address and tax edits. The user and firm names come from the session record, not from the
    // server.
    kullaniciadi->setText(Bilgim.ADI());
    firmaadi->setText(Bilgim.CariAdi());
    CariBilgiGetir();
    setWindowTitle(QStringLiteral("Şifre Değiştirme İsteği"));
}

Tkullanicikayit::~Tkullanicikayit() = default;

void Tkullanicikayit::CariBilgiGetir()
{
    const CagriSonucu<bool> r = BaglantiylaCagir<bool>(*con, Bildir::Evet, [this](TServerMethods1Client &p) {
        const TMobilCariBilgisi *m = p.MobilCariBilgisiGetir(0, m_idsi);
        // With no customer record the call answers false and the address and tax edits stay empty.
        // The record never overwrites the firm or user name.
        if (!m)
            return false;
        adres1->setText(m->ADRES1());
        adres2->setText(m->ADRES2());
        ilce->setText(m->ILCE());
        sehir->setText(m->SEHIR());
        telefon->setText(m->TEL1());
        fax->setText(m->FAX1());
        vd->setText(m->VERGIDAIRESI());
        vn->setText(m->VERGINO());
        return true;
    });
    // A refusal is told; the fields that could be filled stay usable.
    sonucuBildir(r);
}

bool Tkullanicikayit::AlanKontrol()
{
    // Checked in this order, and each press reports only the first empty field. adres2, fax, vd,
    // vn and kargoambar may stay empty. Text is trimmed, so a field holding only spaces counts as
    // empty.
    const std::pair<QLineEdit *, const char *> zorunlu[] = {{firmaadi, "Firma Adı boş olamaz !"},
                                                            {adres1, "Adres boş olamaz !"},
                                                            {ilce, "İlçe Adı boş olamaz !"},
                                                            {sehir, "Şehir Adı boş olamaz !"},
                                                            {telefon, "Telefon  boş olamaz !"},
                                                            {yetkili, "Yetkili  boş olamaz !"},
                                                            {kullaniciadi, "Kullanıcı  boş olamaz !"},
                                                            {sifre, "Şifre  boş olamaz !"},
                                                            {mail, "Mail  boş olamaz !"}};
    for (const auto &[e, mesaj] : zorunlu) {
        if (e->text().trimmed().isEmpty()) {
            e->selectAll();
            e->setFocus();
            MesajVer(QString::fromUtf8(mesaj), mkWarning, {mbOK}, mbOK, this);
            return false;
        }
    }
    return true;
}

void Tkullanicikayit::IstekGonder()
{
    const CagriSonucu<void> r = BaglantiylaCagir<void>(*con, Bildir::Evet, [this](TServerMethods1Client &p) {
        // The texts go as typed, untrimmed, and the subject is fixed.
        p.MailGonserCari(m_idsi, QStringLiteral("Şifre Değiştirme İsteği"), firmaadi->text(), adres1->text(),
                         adres2->text(), ilce->text(), sehir->text(), telefon->text(), fax->text(),
                         vd->text(), vn->text(), yetkili->text(), kullaniciadi->text(), sifre->text(),
                         mail->text(), kargoambar->text());
    });
    // A connection that could not be made was told already; a refusal says
    // what went wrong and the window stays as it was, to be sent again.
    if (!sonucuBildir(r))
        return;
    MesajVer(kIstekGonderildi, mkInformation, {mbOK}, mbOK, this);
}

void Tkullanicikayit::Button2Click()
{
    // Nothing is sent unless every required field passes.
    if (AlanKontrol())
        IstekGonder();
}

} // namespace kolvar
