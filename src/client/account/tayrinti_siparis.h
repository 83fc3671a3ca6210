#pragma once

#include <QDialog>

#include <memory>

namespace kolvar {

class ClientDataSet;
class DataGrid;
class SiparisDipPaneli;
class TSiparisDipAyrinti;

// "Sipariş Ayrıntısı": one order's lines, the totals computed from them and
// the order's information and notes. Whoever opens it fills `sepet` and
// `asagi`, runs SepetHesapla and shows it modally.
class Tayrinti_siparis : public QDialog
{
    Q_OBJECT
public:
    explicit Tayrinti_siparis(QWidget *owner);
    ~Tayrinti_siparis() override;

    // The totals of the lines into the "Tutar" group, then SiparisBilgileriYaz.
    void SepetHesapla();
    // The order's texts, the seller's note and the window's geometry.
    void SiparisBilgileriYaz();
    // Weighted column widths.
    void cxGrid2Resize();
    void Button1Click();
    void Button2Click();

    ClientDataSet *sepet = nullptr;
    std::unique_ptr<TSiparisDipAyrinti> asagi;
    DataGrid *cxGrid2 = nullptr;
    // The order's information, notes, totals and the two buttons.
    SiparisDipPaneli *dip = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Window geometry of the order windows: 50 px in from the left, the
// screen's width less 100 and its height less 150, centred vertically.
void SiparisPenceresiYerlestir(QWidget &pencere);

} // namespace kolvar
