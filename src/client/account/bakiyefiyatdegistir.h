#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kolvar {

class ParaKutusu;

// "Fiyat Değiştir": a balance line's new unit price and discount rate,
// with the net and VAT-inclusive price they give.
class Tfiyatdegistir : public QDialog
{
    Q_OBJECT
public:
    // `kdvOrani`: the stock's VAT rate in percent.
    Tfiyatdegistir(QWidget *owner, double kdvOrani);

    // Net := price less the discount (the price itself without one), and
    // the net with the stock's VAT, rounded to cents, both with at least two
    // integer digits. A box whose text does not read as a number counts as 0.
    void NetFiyatHesapla();
    // The boxes' values as typed.
    double fiyat() const;
    double iskonto() const;

    ParaKutusu *_fiyat = nullptr;
    ParaKutusu *_iskonto = nullptr;
    QLabel *LBLNET = nullptr;
    QLabel *LABELKDV = nullptr;
    QPushButton *Button1 = nullptr; // "Değiştir"
    QPushButton *Button2 = nullptr; // "Vazgeç"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double m_kdvOrani;
};

} // namespace kolvar
