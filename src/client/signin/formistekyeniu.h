#pragma once

#include <QDialog>

class QPushButton;
class QWebEngineView;

namespace kolvar {

// The request window for a computer the server does not know: the vendor's
// request form page in an embedded browser filling the window, where the
// owner of the computer asks for an account. The opener sets the caption and
// the address before showing it.
class Tformistekyeni : public QDialog
{
    Q_OBJECT
public:
    explicit Tformistekyeni(QWidget *owner);

    QWebEngineView *sitem = nullptr;
    QPushButton *Button1 = nullptr; // "Kapat"

protected:
    void showEvent(QShowEvent *event) override;
};

inline const QString kIstekFormuBasligi = QStringLiteral("Kolvar Otomotiv B2B İstek Formu");

// The embedded browser needs these before the application object exists.
void TarayiciHazirla();

} // namespace kolvar
