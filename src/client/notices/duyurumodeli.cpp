/*
 * A flat, read-only table over m_duyurular. degistir swaps the whole list inside a model reset.
 * The custom roles answer in every column; the display role answers only in the title and target
 * columns.
 */
#include "duyurumodeli.h"

namespace kolvar {

void DuyuruModeli::degistir(QList<Duyuru> duyurular)
{
    // The reset makes views drop their indexes and selection before the list changes.
    beginResetModel();
    m_duyurular = std::move(duyurular);
    endResetModel();
}

int DuyuruModeli::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a child of a row, and this flat table has none.
    return parent.isValid() ? 0 : int(m_duyurular.size());
}

int DuyuruModeli::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : KolonSayisi;
}

QVariant DuyuruModeli::data(const QModelIndex &index, int role) const
{
    // Out-of-range or child indexes give an empty QVariant instead of reaching `at()`.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Duyuru &d = m_duyurular.at(index.row());
    switch (role) {
    case ResimRolu: return d.resim;
    case BaslikRolu: return d.baslik;
    case AramaRolu: return d.arama;
    // The picture column has no display text; the delegate draws it.
    case Qt::DisplayRole:
        if (index.column() == Baslik)
            return d.baslik;
        if (index.column() == Arama)
            return d.arama;
        return {};
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: return d.baslik;
    default: return {};
    }
}

Qt::ItemFlags DuyuruModeli::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace kolvar
