#pragma once

// Small helpers shared by the business method bodies: reading the checked
// inputs, building result tables, OLE day numbers.

#include "methodregistry.h"

#include <storage/database.h>
#include <storage/queryrows.h>
#include <storage/settings.h>
#include <wire/table.h>

#include <QDate>
#include <QList>
#include <QString>

#include <initializer_list>
#include <memory>

namespace kolvar::server {

// Inputs arrive checked against the catalogue, so a wrong alternative only
// happens through a JSON integer in a double slot; both read as numbers.
qint64 tamsayiGirdi(const QList<WireValue> &in, int i);
double ondalikGirdi(const QList<WireValue> &in, int i);
QString metinGirdi(const QList<WireValue> &in, int i);
bool mantiksalGirdi(const QList<WireValue> &in, int i);

template <class T> const T *nesneGirdi(const QList<WireValue> &in, int i)
{
    if (i >= in.size())
        return nullptr;
    const auto *p = std::get_if<std::shared_ptr<TransferObject>>(&in[i]);
    return p ? dynamic_cast<const T *>(p->get()) : nullptr;
}

// The inputs of a call by their names in the method catalogue:
//   const Girdiler g(ctx, in);
//   const qint64 carino = g.tamsayi("carino");
// A name the method does not have is a programming error (std::logic_error).
class Girdiler
{
public:
    Girdiler(const CallContext &ctx, const QList<WireValue> &in) : m_method(ctx.method), m_in(in) {}

    qint64 tamsayi(const char *ad) const { return tamsayiGirdi(m_in, yer(ad)); }
    double ondalik(const char *ad) const { return ondalikGirdi(m_in, yer(ad)); }
    QString metin(const char *ad) const { return metinGirdi(m_in, yer(ad)); }
    bool mantiksal(const char *ad) const { return mantiksalGirdi(m_in, yer(ad)); }
    QDate tarih(const char *ad) const; // an OLE day number
    template <class T> const T *nesne(const char *ad) const { return nesneGirdi<T>(m_in, yer(ad)); }

private:
    int yer(const char *ad) const; // position among the inputs

    const MethodDef *m_method;
    const QList<WireValue> &m_in;
};

inline CallResult sonuc(WireValue value, QList<WireValue> outs = {})
{
    return CallResult{std::move(outs), std::move(value)};
}

template <class T> WireValue nesneSonuc(std::unique_ptr<T> obj)
{
    return std::shared_ptr<TransferObject>(std::move(obj));
}

struct Sutun {
    const char *ad;
    ColumnType tur = ColumnType::String;
    int boyut = 0;
};

Table bosTablo(std::initializer_list<Sutun> sutunlar);

// Dates travel as OLE Automation day numbers (days since 1899-12-30).
QDate oleGunu(double gun);
double oleGunSayisi(QDate tarih);

// "1.234,56": an amount as Turkish texts show it.
QString paraYazisi(double tutar);

} // namespace kolvar::server
