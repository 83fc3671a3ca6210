#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kolvar {

struct SiparisToplamlari;
class TSiparisDipAyrinti;

// The bottom of the order detail and order balances windows: the order's
// information ("Sipariş Bilgileri"), the two notes side by side, the
// "Tutar" group and the two buttons.
class SiparisDipPaneli : public QWidget
{
    Q_OBJECT
public:
    explicit SiparisDipPaneli(QWidget *parent);

    void toplamlariYaz(const SiparisToplamlari &t);
    // The order's texts as the server sent them; with `saticiNotu` a seller
    // note follows the taker's note under a dashed line.
    void dipYaz(const TSiparisDipAyrinti &dip, bool saticiNotu);

    QLabel *_sipdurun = nullptr;
    QLabel *_teslimcinsi = nullptr;
    QLabel *_kargocinsi = nullptr;
    QLabel *_kargo = nullptr;
    QLabel *_veren = nullptr;
    QPlainTextEdit *_sizin = nullptr;
    QPlainTextEdit *_kolvar = nullptr;
    QLabel *aratoplaml = nullptr;
    QLabel *indiriml = nullptr;
    QLabel *nettutarl = nullptr;
    QLabel *vergil = nullptr;
    QLabel *geneltoplaml = nullptr;
    QPushButton *Button1 = nullptr; // "Kapat"
    QPushButton *Button2 = nullptr; // "Excel Kaydet"
};

} // namespace kolvar
