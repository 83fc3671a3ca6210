#pragma once

#include <wire/table.h>

#include <QDate>
#include <QDialog>

#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace kolvar {

class ClientDataSet;
class DSConnection;
class DataGrid;
class TSonucBilgisi;

// The customer selection window ("Cari Seçimi") of a sales representative:
// customers by search text, by a filled basket or by order state, the
// focused customer's card, and the reports of the list's popup menu. "Seç"
// writes the customer's number, code and name into the session record it
// was given (the main window's own, not a copy). Every call runs on the UI
// thread over the main connection.
class Tseccari : public QDialog
{
    Q_OBJECT
public:
    Tseccari(QWidget *owner, DSConnection *bag, TSonucBilgisi *bilgim);
    ~Tseccari() override;

    DSConnection *bag;
    TSonucBilgisi *bilgim;

    // The counters; the opener calls both, in this order, before showing.
    void SepetSayisiYaz();
    void TusSonuclari();

    void CarileriAra();
    void CarileriListele(int durum); // 1 basket, 2..7 order states
    void CariyiSec();
    // Fetches report `raporno` into the Documents folder and opens it.
    void RaporIndir(int raporno, int carino, const QString &saticiadi, QDate tarih1, QDate tarih2);
    // The file a report is saved in: rapor<raporno + carino>.pdf.
    static QString RaporDosyasi(int raporno, int carino);
    static QString IHarfiDuzelt(const QString &text);

    // The text the last search sent.
    QString sonAranan() const { return m_sonAranan; }

    // "Bakiyelerini Göster": the order balances window for a copy of the
    // session record whose CARINO is the focused customer's. Without one
    // the menu item is not offered.
    using BakiyeleriGoster =
        std::function<void(QWidget *sahip, DSConnection *bag, const TSonucBilgisi &bilgi)>;
    static void setBakiyeleriGoster(BakiyeleriGoster f);
    // How a saved report is opened (the desktop's PDF viewer); for tests.
    using DosyaAcici = std::function<void(const QString &path)>;
    static void setDosyaAcici(DosyaAcici f);
    // The date dialog of the report items; false when it was not closed
    // with "Seç". For tests.
    using TarihSorucu = std::function<bool(QWidget *sahip, bool ikiTarih, QDate &tarih1, QDate &tarih2)>;
    static void setTarihSorucu(TarihSorucu f);

    // Top strip
    QLabel *Image1 = nullptr;
    QToolButton *sBitBtn2 = nullptr;
    QToolButton *sepettus = nullptr;
    QToolButton *alinditus = nullptr;
    QToolButton *onaylanditus = nullptr;
    QToolButton *goruldutus = nullptr;
    QToolButton *parcalihazirlandi = nullptr;
    QToolButton *hazirlanditus = nullptr;
    QToolButton *sevktus = nullptr;
    QLineEdit *NEdit1 = nullptr;

    // List
    ClientDataSet *CARILER = nullptr;
    DataGrid *cxGrid1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *C1 = nullptr;
    QAction *B1 = nullptr;
    QAction *CariAlSatTablosuSatcl1 = nullptr;
    QAction *CariTopluAlacakVadeleri1 = nullptr;

    // Card
    QGroupBox *kart = nullptr;
    QLabel *carikod = nullptr, *cariadi = nullptr, *yetkili = nullptr, *ozelkod = nullptr, *anagrup = nullptr,
           *altgrup = nullptr, *adres1 = nullptr, *adres2 = nullptr, *ilce = nullptr, *vergi = nullptr,
           *telefon1 = nullptr, *telefon2 = nullptr, *fax1 = nullptr, *fax2 = nullptr, *gsm = nullptr,
           *email = nullptr, *indirim = nullptr, *vade = nullptr, *bakiye = nullptr;

    QPushButton *Button1 = nullptr; // "Seç"
    QPushButton *Button2 = nullptr; // "Vazgeç"

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Button2Click();
    void cxGrid1DBTableView1FocusedRecordChanged();
    void C1Click();
    void B1Click();
    void CariAlSatTablosuSatcl1Click();
    void CariTopluAlacakVadeleri1Click();
    void listeyeAl(const Table &tablo);
    // The focused row's CARINO, 0 when none is focused.
    int odaktakiCari() const;
    QString odaktakiAlan(const char *alan) const;
    bool tarihSor(bool ikiTarih, QDate &tarih1, QDate &tarih2);
    void aramaKutusunaDon();

    QString m_sonAranan;
};

} // namespace kolvar
