#pragma once

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

namespace kolvar {

// The date dialog of the customer reports ("Tarih Seç"): one or two days,
// both today when it opens. A caller that needs one date hides the second
// row (Label2, DateTimePicker2).
class Ttarihsec : public QDialog
{
    Q_OBJECT
public:
    explicit Ttarihsec(QWidget *owner);

    QLabel *Label1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QPushButton *Button1 = nullptr; // "Seç"

    void ikinciyiGizle();

private:
    void FormCreate();
};

} // namespace kolvar
