// Transfer objects read from any JSON value: unknown types are refused, and a
// known one writes back to a form that reads as the same object.
#include "fuzzcheck.h"

#include <transfer/transferobject.h>
#include <wire/jsonwriter.h>

#include <QJsonDocument>

using namespace kolvar;

namespace {

QByteArray write(const TransferObject &object)
{
    JsonWriter out;
    int nextId = 1;
    object.writeJson(out, nextId);
    return out.take();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    QString error;
    const auto object = transferObjectFromJson(doc.object(), &error);
    if (!object)
        return 0;
    const QByteArray first = write(*object);
    const auto copy = object->clone();
    FUZZ_CHECK(copy && write(*copy) == first);

    QJsonParseError parseError;
    const QJsonDocument again = QJsonDocument::fromJson(first, &parseError);
    FUZZ_CHECK(parseError.error == QJsonParseError::NoError && again.isObject());
    const auto reread = transferObjectFromJson(again.object(), &error);
    FUZZ_CHECK(reread && reread->typeName() == object->typeName());
    FUZZ_CHECK(write(*reread) == first);
    return 0;
}
