#include "ekstrehesabi.h"

#include <format/numberformat.h>
#include <platform/clientdataset.h>

#include <QScopeGuard>

namespace kolvar {

EvrakTuru EvrakTuruBul(const QString &turAdi)
{
    if (turAdi == u"Tediye" || turAdi == u"Tahsilat")
        return EvrakTuru::Tahsilat;
    if (turAdi.contains(u"Fatura"))
        return EvrakTuru::Fatura;
    return EvrakTuru::Yok;
}

void BakiyeHesapla(ClientDataSet &ekstre)
{
    if (!ekstre.isActive())
        return;
    // Written into a copy of the rows and handed back whole: a statement of
    // tens of thousands of movements is not edited and posted row by row.
    Table t = ekstre.table();
    const auto sutun = [&t](const char *ad) {
        const int c = t.columnIndex(QString::fromLatin1(ad));
        if (c < 0)
            throw DataSetError(std::string("no field ") + ad);
        return c;
    };
    // A statement without one of its amounts counts that amount as 0.
    const int borc = t.columnIndex(u"BORC"), alacak = t.columnIndex(u"ALACAK");
    const auto tutar = [&t](int r, int c) { return c < 0 ? 0.0 : t.real(r, c); };
    const int bakiyeSutunu = sutun("BAKIYE"), d = sutun("D");
    double bakiye = 0;
    for (int r = 0; r < t.rowCount(); ++r) {
        bakiye = IkiHaneYuvarla(bakiye + (tutar(r, borc) - tutar(r, alacak)));
        t.setReal(r, bakiyeSutunu, bakiye);
        t.setString(r, d, bakiye > 0 ? u"B" : bakiye < 0 ? u"A" : u" ");
    }
    // The fields keep their display formats; the cursor is on the first row.
    QList<QString> bicimler;
    for (int f = 0; f < ekstre.fieldCount(); ++f)
        bicimler << ekstre.field(f).displayFormat;
    ekstre.disableControls();
    const auto acik = qScopeGuard([&ekstre] { ekstre.enableControls(); });
    ekstre.assignData(std::move(t));
    for (int f = 0; f < ekstre.fieldCount(); ++f) {
        if (!bicimler.value(f).isEmpty())
            ekstre.setDisplayFormat(ekstre.field(f).name, bicimler.value(f));
    }
}

} // namespace kolvar
