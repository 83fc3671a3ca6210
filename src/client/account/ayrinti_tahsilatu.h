#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace kolvar {

// A receipt that could not be had; the user would otherwise press a button
// that seems to do nothing.
inline const QString kMakbuzAlinamadi = QStringLiteral("Makbuz Alınamadı Lütfen Tekrar Deneyin ...!");

class ClientDataSet;
class DataGrid;
class DSConnection;

// The collection window "Evrak Ayrıntı": the collection's rows and, for a
// payment made through the virtual POS, "PDF Al" for its receipt. Whoever
// opens it fills `TAH`, calls EnIyile, sets `con` and `sirano` (and shows
// the button when there is a receipt) and runs it modally.
class Tayrinti_tahsilat : public QDialog
{
    Q_OBJECT
public:
    explicit Tayrinti_tahsilat(QWidget *owner);
    ~Tayrinti_tahsilat() override;

    // The amount format of the rows.
    void EnIyile();
    // Downloads receipt `sirano` in the background over a copy of `con` into
    // the Documents folder and opens it; a receipt that could not be had is
    // reported. A press while a download runs does nothing.
    void belgeyazClick();
    void KapatClick();
    void Button2Click(); // "Excel Kaydet"

    ClientDataSet *TAH = nullptr;
    DSConnection *con = nullptr;
    int sirano = 0; // the receipt's number; 0 or less: none
    DataGrid *cxGrid2 = nullptr;
    QPushButton *belgeyaz = nullptr;
    QPushButton *Kapat = nullptr;
    QPushButton *Button2 = nullptr;

Q_SIGNALS:
    // A download ended (reported, opened); `yazildi`: the file was written.
    void makbuzBitti(bool yazildi);
};

} // namespace kolvar
