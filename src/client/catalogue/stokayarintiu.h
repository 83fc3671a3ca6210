#pragma once

#include <platform/widgets/parakutusu.h>
#include <platform/widgets/resimkutusu.h>

#include <QDialog>

#include <stdexcept>

class QLabel;
class QPushButton;
class QSpinBox;

namespace kolvar {

// The quantity box held a text that is not a quantity when it was read.
class MiktarHatasi : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The stock detail window "Sepete Ekle": a stock's picture, codes and
// prices and the quantity to put into the basket, with the amount for that
// quantity. It only shows values and computes the amount; whoever opens it
// fills the controls and `kdvlifiyat`, runs it modally and reads it back.
class Tstokayarinti : public QDialog
{
    Q_OBJECT
public:
    explicit Tstokayarinti(QWidget *owner);
    ~Tstokayarinti() override;

    static constexpr int kEnAzAdet = 1;
    static constexpr int kEnCokAdet = 10000;

    // The quantity as typed when the window was confirmed, read as a
    // number. Throws MiktarHatasi when the text is not a whole number within
    // the box's range.
    double Miktar() const;

    QLabel *barkod = nullptr;
    QLabel *adi = nullptr;
    QLabel *finishkod = nullptr;
    QLabel *marka = nullptr;
    QLabel *model = nullptr;
    ResimKutusu *Image1 = nullptr;
    QSpinBox *adet = nullptr;
    QLabel *Label2 = nullptr;
    ParaKutusu *birimfiyat = nullptr;
    QLabel *indirimoran = nullptr;
    ParaKutusu *indtutar = nullptr;
    ParaKutusu *kdvdahiltutar = nullptr;
    ParaKutusu *geneltutar = nullptr;
    QPushButton *ParcaliTus1 = nullptr;
    QPushButton *ParcaliTus2 = nullptr;

    // The VAT-inclusive unit price the amount is computed from when the
    // window opens.
    double kdvlifiyat = 0;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormActivate();
    void adetChange();
    bool adetKeyDown(QKeyEvent *key);
    bool birimfiyatKeyDown(QKeyEvent *key);
    void birimfiyatKeyUp();
    void ParcaliTus1Click();
    void ParcaliTus2Click();

    // The quantity for the amount: 1 when the text cannot be read.
    double hesapMiktari() const;
    // The amount from the VAT-inclusive box and the quantity.
    void tutarHesapla();

    QString m_onaylananAdet;
};

} // namespace kolvar
