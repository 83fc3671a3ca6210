#pragma once

#include <platform/window/sekme.h>
#include <server/hesapgorunumu.h>

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace kolvar {

class BakiyelerSekmesi;
class Bildirimler;
class CariEkstreSekmesi;
class ClientDataSet;
class DSConnection;
class DuyuruSekmesi;
class GifOynatici;
class Iletisim;
class KayanSerit;
class OncekiSiparisler;
class SanalPos;
class SepetSekmesi;
class SiparisGonderimi;
class StokAyrinti;
class StokListesi;
class TSonucBilgisi;
class YeniKampanyaliListeler;

// The main window: the fixed frame (header, banner strip, search strip,
// tabs, status legend, bottom panel, general menu), the session record and
// the connection template. The tabs' content and the header areas are filled
// by the subsystems that own them; the frame only places them.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Everything up to a signed-in session, before the window is shown:
    // titles, session record from the computer, connection settings, the
    // modal sign-in (which may end the process) and the start-time job.
    void FormCreate();

    TSonucBilgisi &sbilgi() { return *m_sbilgi; }
    DSConnection *bagc() const { return m_bagc; }

    // Shows the login window and adapts the frame to the account type;
    // returns false when the process was ended.
    bool GirisYap();
    // Shapes tabs, menu items and the account's columns after `MusteriTipi`.
    void HesabaUyarla(int musteriTipi);
    const HesapGorunumu &hesapGorunumu() const { return m_gorunum; }

    // The three header labels from the session record.
    void AnaBilgiAl();

    // "Başka Cari Seç": the customer selection, then the window is reset for
    // the (new) account: header, basket, an empty stock list in front and
    // the search edit focused; cariDegisti() tells the other tabs.
    void CariDegistir();

    // The start-time job: AnaBilgiAl, then the registered steps one after the
    // other on a worker, then the advert step on the UI thread. A step may
    // touch no widget: it returns what it fetched to the UI thread itself.
    void baslangicAdimiEkle(std::function<void()> step);
    void setAcilisReklamGoster(std::function<void()> step);
    void BaslangicIsiBaslat();

    // Asks "Programdan Çıkmak İstiyor musunuz ?"; Yes ends the process.
    // True when closing may go on (only when the ender returned).
    bool FormCloseQuery();

    // The subsystems that fill the tabs. The catalogue and the basket reach
    // each other only through the routines below.
    StokListesi *stokListesi() const { return m_stokListesi; }
    YeniKampanyaliListeler *yeniKampanyaliListeler() const { return m_yeniKampanyali; }
    StokAyrinti *stokAyrinti() const { return m_stokAyrinti; }
    SepetSekmesi *sepetSekmesi() const { return m_sepetSekmesi; }
    SiparisGonderimi *siparisGonderimi() const { return m_siparisGonderimi; }
    Iletisim *iletisim() const { return m_iletisim; }
    SanalPos *sanalPos() const { return m_sanalPos; }
    CariEkstreSekmesi *cariEkstre() const { return m_cariEkstre; }
    OncekiSiparisler *oncekiSiparisler() const { return m_oncekiSiparisler; }
    BakiyelerSekmesi *bakiyelerSekmesi() const { return m_bakiyelerSekmesi; }

    // "Siparişleri Göster" of the stock list (a stock) and "Tüm Siparişler"
    // (0): the account's order lines.
    void TumSiparislerAc(int stokno);
    // "Raporlar" of the general menu (types 1 and 2).
    void R1Click();

    // The basket dataset `sepet`, its reload, and opening one of its lines.
    ClientDataSet *sepet() const;
    void SepetYukle();
    void SepetSatiriAc(int sirano);

    int _acilisadet = 0;
    bool _acilisgoruldu = false;

    // Header
    QLabel *kullanicilbl = nullptr;
    QLabel *cariadilbl = nullptr;
    QLabel *saticilbl = nullptr;
    GifOynatici *RxGIFAnimator1 = nullptr; // top-right banner
    QToolButton *Button3 = nullptr;
    QMenu *Genelmenu = nullptr;
    QAction *M1 = nullptr;
    QAction *N4 = nullptr;
    QAction *websitesi1 = nullptr;
    QAction *G1 = nullptr;
    QAction *R1 = nullptr;
    GifOynatici *RxGIFAnimator2 = nullptr; // strip under the header, 0 px without a picture

    // Search strip
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QLabel *gifstokara = nullptr;
    QLabel *gifyeniler = nullptr;
    QLabel *gifkampanyali = nullptr;
    QLabel *gifduyuru = nullptr;
    QLabel *gifekstre = nullptr;
    QLabel *gifoncekiler = nullptr;
    QLineEdit *araedit = nullptr;
    QPushButton *musteritus = nullptr;

    // Tabs, in order
    QTabWidget *sPageControl1 = nullptr;
    QWidget *sstoklistesi = nullptr;
    QWidget *ssepet = nullptr;
    QWidget *sonceki = nullptr;
    QWidget *sccariekstre = nullptr;
    QWidget *syeniler = nullptr;
    QWidget *skampanyali = nullptr;
    QWidget *sTabSheetduyuru = nullptr;
    QWidget *sTabbakiyeler = nullptr;
    QWidget *ss = nullptr;

    // Bottom panel: the picture band over the ticker
    QWidget *Panel5 = nullptr;
    KayanSerit *RealTimeMarquee1 = nullptr;
    QLabel *Image3 = nullptr;
    KayanSerit *kayanyazi = nullptr;

    Bildirimler *bildirimler() const { return m_bildirimler; }
    DuyuruSekmesi *duyuruSekmesi() const { return m_duyuruSekmesi; }

Q_SIGNALS:
    void hesapGorunumuDegisti(const kolvar::HesapGorunumu &gorunum);
    void baslangicIsiBitti();
    // The account worked for may have changed: a tab showing data of the
    // previous one loads again when it is next shown.
    void cariDegisti();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildHeader(QVBoxLayout *root);
    void buildSearchStrip(QVBoxLayout *root);
    void buildTabs(QVBoxLayout *root);
    void buildLegend(QVBoxLayout *root);
    void buildBottom(QVBoxLayout *root);
    void G1Click();
    // A tab's context for the subsystem that fills it.
    Sekme sekme(QWidget *sayfa, QWidget *mesgul = nullptr);

    std::unique_ptr<TSonucBilgisi> m_sbilgi;
    DSConnection *m_bagc = nullptr;
    HesapGorunumu m_gorunum;
    std::vector<std::function<void()>> m_baslangicAdimlari;
    std::function<void()> m_acilisReklamGoster;
    SepetSekmesi *m_sepetSekmesi = nullptr;
    SiparisGonderimi *m_siparisGonderimi = nullptr;
    StokAyrinti *m_stokAyrinti = nullptr;
    StokListesi *m_stokListesi = nullptr;
    YeniKampanyaliListeler *m_yeniKampanyali = nullptr;
    Iletisim *m_iletisim = nullptr;
    SanalPos *m_sanalPos = nullptr;
    CariEkstreSekmesi *m_cariEkstre = nullptr;
    Bildirimler *m_bildirimler = nullptr;
    DuyuruSekmesi *m_duyuruSekmesi = nullptr;
    OncekiSiparisler *m_oncekiSiparisler = nullptr;
    BakiyelerSekmesi *m_bakiyelerSekmesi = nullptr;
};

inline const QString kPencereBasligi = QStringLiteral("Kolvar Otomotiv B2B Programı");
inline const QString kUygulamaBasligi = QStringLiteral("Kolvar Otomotiv B2B");
inline const QString kCikisSorusu = QStringLiteral("Programdan Çıkmak İstiyor musunuz ?");

} // namespace kolvar
