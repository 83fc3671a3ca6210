#pragma once

// Orders as the back office receives them: one JSON object per order (the
// export, the push and the integration API send the same), and CSV and
// XLSX with one row per order line. docs/integration.md lists the fields.

#include <storage/handover.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;

namespace kolvar::server::exchange {

enum class OrderFormat { Csv, Json, Xlsx };

// "csv", "json", "xlsx"; nullopt for anything else.
std::optional<OrderFormat> orderFormat(const QString &name);

QJsonObject orderJson(const HandoverOrder &order);
// {"orders": [...]}
QByteArray ordersJson(const QList<HandoverOrder> &orders);

// CSV or JSON onto an open device; false with *error when a write fails.
bool writeOrders(const QList<HandoverOrder> &orders, OrderFormat format, QIODevice &out, QString *error);

// Writes `path` whole or not at all: into `path`.part, flushed and synced
// to disk, then renamed over `path` (and the folder synced). On failure the
// part file is removed and `path` is as it was.
bool writeOrdersFile(const QList<HandoverOrder> &orders, OrderFormat format, const QString &path,
                     QString *error);

} // namespace kolvar::server::exchange
