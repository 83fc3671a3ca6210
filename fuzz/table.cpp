// A table read from any text either is refused or writes back to a text that
// reads as the same table.
#include "fuzzcheck.h"

#include <wire/table.h>

using namespace kolvar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const auto table =
        Table::fromJson(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (!table) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    // Every cell can be read in every way a caller may ask for.
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c) {
            (void)table->value(r, c);
            (void)table->string(r, c);
        }
    const QByteArray json = table->toJson();
    const auto again = Table::fromJson(json, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *table);
    FUZZ_CHECK(again->toJson() == json);
    return 0;
}
