#pragma once

#include <QAbstractTableModel>
#include <QImage>
#include <QList>

namespace kolvar {

// One announcement as the grid holds it: the decoded picture, the title
// and the target.
struct Duyuru {
    QImage resim; // null when it came without a picture
    QString baslik;
    QString arama;
};

// The announcement list: a picture column and the hidden title and target
// columns. Read only; replaced as a whole.
class DuyuruModeli : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Kolon { Resim, Baslik, Arama, KolonSayisi };
    enum Rol { ResimRolu = Qt::UserRole + 1, BaslikRolu, AramaRolu };

    using QAbstractTableModel::QAbstractTableModel;

    void degistir(QList<Duyuru> duyurular);
    const QList<Duyuru> &duyurular() const { return m_duyurular; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Duyuru> m_duyurular;
};

} // namespace kolvar
