/*
 * Opens a stock or a basket line in the stock detail dialog, fills the dialog from the chosen
 * dataset row, and sends the result to the server. StokAc is the entry point. It moves the source
 * list and the basket to the stock's row, then picks between stokuAc (a new basket line) and
 * SepetSatiriAc (an existing line). Both dialogs fetch the picture first, then fill the fields,
 * and only on Accepted call SepeteEkle or SepetSatiriGuncelle. Those two read the dataset's
 * current row, so the row must not move while the dialog is open.
 */
#include "stokayrinti.h"

#include "stokayarintiu.h"
#include "stoklistesi.h"
#include "yenilistesi.h"

#include <basket/sepetsekmesi.h>
#include <format/numberformat.h>
#include <platform/async/background.h>
#include <platform/clientdataset.h>
#include <platform/dialogs/mesajver.h>
#include <server/baglanti.h>
#include <server/cagrisonucu.h>
#include <transfer/baglantiu.h>

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QSpinBox>

#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include <cstdlib>
#include <memory>

namespace kolvar {

namespace {

const QString kFiyat = QStringLiteral("Fiyat:");
const QString kKampanyaliFiyat = QStringLiteral("Kampanyalı Fiyat:");
const QString kIndirim = QStringLiteral("İndirim:");
const QString kKampanyali = QStringLiteral("Kampanyalı ");
const QString kStokIndirimi = QStringLiteral("İndirim: %");
const QString kYeniStokIndirimi = QStringLiteral("İndirim:  % ");

// A picture that arrived complete but is not a JPEG.
class ResimHatasi : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

double ondalik(const ClientDataSet &ds, const char16_t *field)
{
    return ds.fieldValue(field).toDouble();
}

QString metin(const ClientDataSet &ds, const char16_t *field)
{
    return ds.fieldValue(field).toString();
}

int tamsayi(const ClientDataSet &ds, const char16_t *field)
{
    // The field is read as a double and rounded, so 3.6 gives 4 and 3.4 gives 3.
    return qRound(ds.fieldValue(field).toDouble());
}

// The VAT-inclusive unit price the client works out itself.
double kdvDahil(double net, double kdv)
{
    // The net price is scaled by the rate as a percentage, for example net 10.5 at KDV 20 gives
    // 10.5 × 1.2 = 12.6, then rounded by IkiHaneYuvarla.
    return IkiHaneYuvarla(net * (kdv / 100 + 1));
}

// `adAlani` is needed because stock lists keep the name in ADI while the basket keeps it in
// STOKADI.
void kodlariDoldur(Tstokayarinti &w, const ClientDataSet &ds, const char16_t *adAlani)
{
    w.barkod->setText(metin(ds, u"BARKOD"));
    w.adi->setText(metin(ds, adAlani));
    w.marka->setText(metin(ds, u"MARKA"));
    w.finishkod->setText(metin(ds, u"FINISHKOD"));
    w.model->setText(metin(ds, u"MODEL"));
}

} // namespace

QString HataMetni(const std::exception &error)
{
    // The text before the last "::" is dropped, so a demangled "kolvar::(anonymous
    // namespace)::ResimHatasi" becomes "ResimHatasi". Without cxxabi, or when demangling fails,
    // the raw typeid name is used as it stands.
    const char *ham = typeid(error).name();
    QString tur = QString::fromLatin1(ham);
#if __has_include(<cxxabi.h>)
    int durum = 0;
    char *cozulen = abi::__cxa_demangle(ham, nullptr, nullptr, &durum);
    if (durum == 0 && cozulen)
        tur = QString::fromLatin1(cozulen);
    // std::free accepts the null that __cxa_demangle returns on failure.
    std::free(cozulen);
#endif
    const qsizetype ad = tur.lastIndexOf(QLatin1String("::"));
    if (ad >= 0)
        tur = tur.mid(ad + 2);
    return tur + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

StokAyrinti::StokAyrinti(const Oturum &oturum, QWidget *pencere, SepetSekmesi *sepet, QObject *parent)
    : QObject(parent), m_oturum(oturum), m_pencere(pencere), m_sepet(sepet)
{}

void StokAyrinti::setListeler(StokListesi *stok, YeniKampanyaliListeler *yeniKampanyali)
{
    m_stokListesi = stok;
    m_yeniKampanyali = yeniKampanyali;
}

StokAyrinti::~StokAyrinti() = default;

ClientDataSet *StokAyrinti::liste(StokKaynagi kaynak) const
{
    switch (kaynak) {
    // Answers null when setListeler has not been called yet or was given null, and callers then
    // open nothing.
    case StokKaynagi::StokListesi: return m_stokListesi ? m_stokListesi->stok() : nullptr;
    case StokKaynagi::Yeniler: return m_yeniKampanyali ? m_yeniKampanyali->YENILER() : nullptr;
    case StokKaynagi::Kampanyali: return m_yeniKampanyali ? m_yeniKampanyali->kampstok() : nullptr;
    }
    return nullptr;
}

bool StokAyrinti::temsilci() const
{
    // Only customer types 1 and 2 count; every other value, including 0, does not.
    const int tip = m_oturum.bilgi().MusteriTipi();
    return tip == 1 || tip == 2;
}

void StokAyrinti::StokAc(StokKaynagi kaynak, int stokno)
{
    reportErrors([&] {
        ClientDataSet *ds = liste(kaynak);
        // A list that is inactive, or that has no row with this stock number, opens nothing. A
        // successful locate also leaves the list on that row for stokuAc.
        if (!ds || !ds->isActive() || !ds->locate(u"STOK_STOKNO", stokno))
            return;
        ClientDataSet *sepet = m_sepet->sepet();
        if (!sepet->isActive())
            m_sepet->SepetYukle();
        if (!sepet->isActive())
            return; // no connection; the user has seen the message
        // On a match the basket's current row is left on this stock, and SepetSatiriAc reads all
        // of its fields from that current row.
        if (sepet->locate(u"STOKNO", stokno)) {
            SepetSatiriAc(sepet->fieldValue(u"SIRANO").toInt());
            return;
        }
        stokuAc(kaynak, stokno);
    });
}

void StokAyrinti::StokAyrintiAc(int stokno)
{
    reportErrors([&] { stokuAc(StokKaynagi::StokListesi, stokno); });
}

void StokAyrinti::YeniStokAyrintiAc(int stokno)
{
    stokuAc(StokKaynagi::Yeniler, stokno);
}

void StokAyrinti::KampanyaliStokAyrintiAc(int stokno)
{
    stokuAc(StokKaynagi::Kampanyali, stokno);
}

void StokAyrinti::doldur(Tstokayarinti &w, const ClientDataSet &ds, StokKaynagi kaynak) const
{
    kodlariDoldur(w, ds, u"ADI");
    // K drives both the campaign wording and, in the stock list, whether prices are shown at all.
    const int k = tamsayi(ds, u"K");
    // A row from the campaign list counts as a campaign stock even when its K is 0.
    const bool kampanyali = kaynak == StokKaynagi::Kampanyali || k > 0;
    const QString indirimYazi = metin(ds, u"INDIRIMYAZI");
    if (kaynak == StokKaynagi::StokListesi && k < 0)
        return; // no prices: the boxes stay 0 with their design labels
    w.Label2->setText(kampanyali ? kKampanyaliFiyat : kFiyat);
    QString indirim = kKampanyali;
    if (!kampanyali)
        indirim = kaynak == StokKaynagi::Yeniler ? kYeniStokIndirimi : kStokIndirimi;
    w.indirimoran->setText(indirim + indirimYazi);
    w.birimfiyat->setValue(ondalik(ds, u"FIYAT"));
    w.indtutar->setValue(ondalik(ds, u"NETFIYAT"));
    // A new stock off campaign shows the client's own VAT-inclusive price,
    // while the first amount still comes from the server's.
    if (kaynak == StokKaynagi::Yeniler && !kampanyali)
        w.kdvdahiltutar->setValue(kdvDahil(ondalik(ds, u"NETFIYAT"), ondalik(ds, u"KDV")));
    else
        w.kdvdahiltutar->setValue(ondalik(ds, u"KDVDAHIL"));
    // The stored VAT-inclusive price is always the server's KDVDAHIL, even when the box above
    // shows the client's own figure.
    w.kdvlifiyat = ondalik(ds, u"KDVDAHIL");
}

void StokAyrinti::stokuAc(StokKaynagi kaynak, int stokno)
{
    ClientDataSet *ds = liste(kaynak);
    if (!ds)
        return;
    Tstokayarinti w(m_pencere);
    // The picture is fetched before the dialog is shown, so a slow or failed fetch delays the
    // dialog but does not block it.
    StokResmiAl(stokno, w.Image1);
    doldur(w, *ds, kaynak);
    // Only representatives may type a price, and never for a campaign stock.
    const bool fiyatYazilir = kaynak != StokKaynagi::Kampanyali && temsilci();
    w.birimfiyat->setReadOnly(!fiyatYazilir);
    if (w.exec() != QDialog::Accepted)
        return;
    const double miktar = w.Miktar();
    std::optional<double> fiyat;
    // A price goes to the server only when it was edited by hand. Otherwise SepeteEkle falls back
    // to the row's FIYAT, so a price shown but untouched is not sent as an override.
    if (fiyatYazilir && w.birimfiyat->elleDegisti())
        fiyat = w.birimfiyat->value();
    SepeteEkle(*ds, miktar, fiyat);
}

void StokAyrinti::SepetSatiriAc(int sirano)
{
    reportErrors([&] {
        ClientDataSet *sepet = m_sepet->sepet();
        Tstokayarinti w(m_pencere);
        // Every value comes from the basket's current row, which StokAc has placed on this line.
        // The `sirano` argument is used only when sending the change.
        StokResmiAl(tamsayi(*sepet, u"STOKNO"), w.Image1);
        kodlariDoldur(w, *sepet, u"STOKADI");
        w.Label2->setText(kFiyat);
        w.indirimoran->setText(kIndirim);
        w.birimfiyat->setValue(ondalik(*sepet, u"BIRIMFIYAT"));
        w.indtutar->setValue(ondalik(*sepet, u"NETBIRIMFIYAT"));
        // Basket lines carry no VAT-inclusive field here, so it is computed from NETBIRIMFIYAT and
        // KDV; for example 50 at KDV 18 gives 59.
        const double kdvli = kdvDahil(ondalik(*sepet, u"NETBIRIMFIYAT"), ondalik(*sepet, u"KDV"));
        w.kdvdahiltutar->setValue(kdvli);
        w.kdvlifiyat = kdvli;
        // A line may hold more than the box's usual limit; confirming it
        // unchanged must not cut it down.
        const int miktar = tamsayi(*sepet, u"MIKTAR");
        if (miktar > w.adet->maximum())
            w.adet->setMaximum(miktar);
        w.adet->setValue(miktar);
        if (w.exec() != QDialog::Accepted)
            return;
        SepetSatiriGuncelle(sirano, w.Miktar(), w.birimfiyat->value());
        // This reload happens after every accepted change, on top of the one SepetSatiriGuncelle
        // makes when the server answers 1.
        m_sepet->SepetYukle();
    });
}

void StokAyrinti::StokResmiAl(int stokno, ResimKutusu *image)
{
    qint64 boy = 0;
    CagriSonucu<QByteArray> r =
        BaglantiylaCagir<QByteArray>(m_oturum.bagc(), Bildir::Evet, [&](TServerMethods1Client &proxy) {
            // `boy` is filled by the call with the picture's expected byte count, and the data is
            // compared against it below.
            return proxy.ResimVer5(stokno, boy);
        });
    // Without one the window opens without a picture.
    if (!sonucuBildir(r) || boy == 0 || r.deger.size() != boy)
        return; // none, or incomplete: nothing to show and nothing to say
    QBuffer akis(&r.deger);
    akis.open(QIODevice::ReadOnly);
    // The format is fixed to JPEG rather than sniffed, so data that is not a JPEG fails to read
    // and is reported as a ResimHatasi.
    QImageReader okuyucu(&akis, "jpeg");
    okuyucu.setDecideFormatFromContent(false);
    QImage resim;
    if (!okuyucu.read(&resim)) {
        MesajVer(HataMetni(ResimHatasi(okuyucu.errorString().toStdString())), mkPlain, {MsgButton::OK},
                 MsgButton::OK, m_pencere);
        return;
    }
    image->setImage(resim);
}

int StokAyrinti::SepeteEkle(ClientDataSet &dataset, double quantity, std::optional<double> fiyat)
{
    const TSonucBilgisi &s = m_oturum.bilgi();
    // Every value comes from the dataset's current row, so the caller must have moved the dataset
    // to the stock first.
    const int stokno = tamsayi(dataset, u"STOK_STOKNO");
    const QString barkod = metin(dataset, u"BARKOD");
    const QString stokadi = metin(dataset, u"ADI");
    const int kdv = tamsayi(dataset, u"KDV");
    // Without a typed price, the stock's FIYAT is sent as the unit price.
    const double birimFiyat = fiyat.value_or(ondalik(dataset, u"FIYAT"));
    const double ind1 = ondalik(dataset, u"IND1"), ind2 = ondalik(dataset, u"IND2"),
                 ind3 = ondalik(dataset, u"IND3"), ind4 = ondalik(dataset, u"IND4");
    const int k = tamsayi(dataset, u"K");
    CagriSonucu<int> r =
        BaglantiylaCagir<int>(m_oturum.bagc(), Bildir::Evet, [&](TServerMethods1Client &proxy) {
            return proxy.SepetEkle2(m_oturum.bilgiKopyasi(), s.CARINO(), stokno, barkod, stokadi, quantity,
                                    kdv, birimFiyat, ind1, s.Sirano(), k, ind2, ind3, ind4);
        });
    if (!sonucuBildir(r))
        return 0;
    // Only an answer of 1 reloads the basket; any other value is passed back unchanged for the
    // caller to judge.
    if (r.deger == 1)
        m_sepet->SepetYukle();
    return r.deger;
}

int StokAyrinti::SepetSatiriGuncelle(int sirano, double quantity, double unitPrice)
{
    const ClientDataSet &sepet = *m_sepet->sepet();
    const TSonucBilgisi &s = m_oturum.bilgi();
    const QString barkod = metin(sepet, u"BARKOD");
    const QString stokadi = metin(sepet, u"STOKADI");
    const int kdv = tamsayi(sepet, u"KDV");
    const double ind1 = ondalik(sepet, u"INDIRIMORANI1"), ind2 = ondalik(sepet, u"INDIRIMORANI2"),
                 ind3 = ondalik(sepet, u"INDIRIMORANI3"), ind4 = ondalik(sepet, u"INDIRIMORANI4");
    CagriSonucu<int> r =
        BaglantiylaCagir<int>(m_oturum.bagc(), Bildir::Evet, [&](TServerMethods1Client &proxy) {
            // The stock number is sent as 0; the line is identified by `sirano`, and the discount
            // rates come from the basket line's INDIRIMORANI fields.
            return proxy.SepetGuncelle2(m_oturum.bilgiKopyasi(), s.CARINO(), 0, barkod, stokadi, quantity,
                                        kdv, unitPrice, ind1, s.Sirano(), sirano, ind2, ind3, ind4);
        });
    if (!sonucuBildir(r))
        return 0;
    if (r.deger == 1)
        m_sepet->SepetYukle();
    return r.deger;
}

} // namespace kolvar
