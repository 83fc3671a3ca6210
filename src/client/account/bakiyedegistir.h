#pragma once

#include <QDialog>

class QBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kolvar {

// "Bakiye Değiştir": the line's texts and quantities, and the new balance
// (1 to 1000, starting at 1 whatever the old one was).
class Tbakiyedegistir : public QDialog
{
    Q_OBJECT
public:
    explicit Tbakiyedegistir(QWidget *owner);

    QLabel *barkod = nullptr;
    QLabel *adi = nullptr;
    QLabel *finishkod = nullptr;
    QLabel *marka = nullptr;
    QLabel *model = nullptr;
    QLabel *alinansiparis = nullptr;
    QLabel *teslimedilen = nullptr;
    QLabel *elimizde = nullptr;
    QLabel *eskibakiye = nullptr;
    QSpinBox *adet = nullptr;
    QPushButton *Button1 = nullptr; // "Değiştir"
    QPushButton *Button2 = nullptr; // "Vazgeç"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The "Değiştir" (OK) and "Vazgeç" (Cancel) buttons of the two change
// dialogs, right-aligned under `root`.
void DegistirVazgecEkle(QDialog *dialog, QBoxLayout *root, QPushButton *&degistir, QPushButton *&vazgec);

} // namespace kolvar
