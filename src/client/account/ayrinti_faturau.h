#pragma once

#include <QDialog>
#include <QHash>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kolvar {

class ClientDataSet;
class DataGrid;

// The invoice window "Evrak Ayrıntısı": the document's lines, its header
// read from the first line and the server's totals. Whoever opens it fills
// `fatura` and `alt`, calls EnIyile and runs it modally.
class Tayrinti_fatura : public QDialog
{
    Q_OBJECT
public:
    explicit Tayrinti_fatura(QWidget *owner);
    ~Tayrinti_fatura() override;

    // Best fit, the header labels and totals, the window's size, the amount
    // format of the lines.
    void EnIyile();
    void KapatClick();
    void Button2Click(); // "Excel Kaydet"

    ClientDataSet *fatura = nullptr; // the lines
    ClientDataSet *alt = nullptr;    // the totals, one row
    DataGrid *cxGrid2 = nullptr;

    QGroupBox *evrakBilgileri = nullptr;
    QLabel *_tarih = nullptr;
    QLabel *_evrakcinsi = nullptr;
    QLabel *_saticiadi = nullptr;
    QLabel *_evrakno = nullptr;
    QLabel *_vadegun = nullptr;

    QLabel *aratoplaml = nullptr;
    QLabel *indiriml = nullptr;
    QLabel *nettutarl = nullptr;
    QLabel *vergil = nullptr;
    QLabel *geneltoplaml = nullptr;

    QPushButton *Kapat = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The grid fits its columns to its width: the best-fit widths, scaled.
    void genisligeSigdir();
    QHash<int, int> m_enIyiGenislik; // column -> best-fit width
    QHash<int, int> m_sayiGenislik;  // amount column -> width it needs whole
};

} // namespace kolvar
