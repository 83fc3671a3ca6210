/*
 * Builds the fixed table of import kinds, once. For each kind it records which table the kind
 * fills, which table columns form its key, how withdrawn rows are marked, and which file columns
 * it reads, with their types, limits, aliases and references. Columns come from small builders
 * that take an ImportColumn by value, change one field and return it, so they nest freely, as in
 * alias(required(text(...)), {...}). makeKinds fills the list in order, and some kinds start as
 * copies of earlier ones, so the order of its steps matters. importKindTable owns the result for
 * the rest of the program, and findImportKind hands out pointers into it.
 */
#include "importkinds.h"

#include <storage/aramametni.h>

namespace kolvar::server::exchange {

namespace {

using T = ColumnType;

// Base builder: sets only the header name, target, description and example, converting each from
// UTF-8 so Turkish letters survive. Every other field keeps the ImportColumn defaults: Text, not
// required, range 0 to 1e12, no reference, not upper, not a line column. An omitted example leaves
// example empty.
ImportColumn text(const char *name, const char *target, const char *description, const char *example = "")
{
    ImportColumn c;
    c.name = QString::fromUtf8(name);
    c.target = QString::fromUtf8(target);
    c.description = QString::fromUtf8(description);
    c.example = QString::fromUtf8(example);
    return c;
}

// Adds a type and its range to a text column; the date columns below pass 0 for both bounds.
ImportColumn typed(const char *name, const char *target, ColumnType type, double min, double max,
                   const char *description, const char *example = "")
{
    ImportColumn c = text(name, target, description, example);
    c.type = type;
    c.min = min;
    c.max = max;
    return c;
}

// This and the modifiers after it copy the column, set one property and return the copy. The only
// field two of them share is upper, and both set it to true, so the order of nesting never changes
// the result.
ImportColumn required(ImportColumn c)
{
    c.required = true;
    return c;
}

// Appends each alias in the order given; the header name itself is not put into the list.
ImportColumn alias(ImportColumn c, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        c.aliases << QString::fromUtf8(n);
    return c;
}

ImportColumn ref(ImportColumn c, Reference r)
{
    c.ref = r;
    return c;
}

// Besides storing the allowed values, it marks the column upper, so every choice column is stored
// in upper case without a separate upper() call.
ImportColumn choices(ImportColumn c, std::initializer_list<const char *> values)
{
    for (const char *v : values)
        c.choices << QString::fromUtf8(v);
    c.upper = true;
    return c;
}

// Marks a column of a grouped kind's lines rather than of its record; every such column below has
// an empty target.
ImportColumn line(ImportColumn c)
{
    c.line = true;
    return c;
}

ImportColumn upper(ImportColumn c)
{
    c.upper = true;
    return c;
}

// Upper bound shared by the money columns and the collection amount.
constexpr double kMoney = 1e12;

// Money is a non-negative Decimal up to kMoney. A column that needs a positive amount, such as the
// collection's tutar, builds its own range with typed instead.
ImportColumn money(const char *name, const char *target, const char *description, const char *example)
{
    return typed(name, target, T::Decimal, 0, kMoney, description, example);
}

// Rates are percentages: a Decimal from 0 to 100.
ImportColumn rate(const char *name, const char *target, const char *description, const char *example)
{
    return typed(name, target, T::Decimal, 0, 100, description, example);
}

// The stock key column, marked required wherever it is used. Its target defaults to barkod, which
// is also the key target of the three stock kinds below.
ImportColumn stockCode(const char *target = "barkod")
{
    return alias(required(text("stok_kodu", target, "the stock's code (its key)", "BOS-10001")),
                 {"stock_code", "kod", "code"});
}

// Account code column that must resolve to an account (Reference::Account). It targets carino, the
// same name as the accounts kind's id column, not its carikod key. It is optional unless wrapped
// in required(), as statement, collections and invoices do; users keeps it optional.
ImportColumn accountCode(const char *target = "carino")
{
    return alias(
        ref(text("cari_kodu", target, "account code of the customer", "120.01.001"), Reference::Account),
        {"account_code", "carikod"});
}

// State and quantity columns shared by the full stocks kind and the stock-states kind. durum comes
// first, so it sits at index 1 once stockCode is put in front of it.
QList<ImportColumn> stockStateColumns()
{
    return {
        alias(typed("durum", "durum", T::Integer, 0, 5,
                    "stock state: 0 none (Yok), 1 in stock (Var), 2 call us (Telefon Açınız), 3 on the way "
                    "(Yolda), "
                    "4 special order (Özel Sipariş), 5 being supplied (Tedarik Sürecinde)",
                    "1"),
              {"state"}),
        alias(typed("kalan", "kalan", T::Decimal, 0, 1e12, "quantity in stock", "120"),
              {"stock", "quantity"}),
        typed("alinan_siparis", "alinansiparis", T::Decimal, 0, 1e12, "quantity ordered by customers", "4"),
        typed("verilen_siparis", "verilensiparis", T::Decimal, 0, 1e12, "quantity ordered from suppliers",
              "10"),
    };
}

// Price columns shared by stocks and prices, so both kinds accept the same headers, limits and
// currency choices.
QList<ImportColumn> priceColumns()
{
    return {
        alias(money("liste_fiyati", "listefiyat", "list price", "125.40"), {"list_price", "fiyat"}),
        alias(money("kampanya_fiyati", "kampfiyat", "campaign price (net); 0 = none", "0"),
              {"campaign_price"}),
        alias(typed("kampanya", "kampanya", T::Flag, 0, 1, "on campaign (1/0, E/H)", "0"), {"campaign"}),
        alias(choices(text("kur", "kur", "currency of the prices", "TL"), {"TL", "USD", "EUR"}),
              {"currency"}),
    };
}

// Appends the kinds in the fixed order that importKindTable and findImportKind walk. prices is
// copied from stocks and stock-states from prices, so each copy must be taken after its source is
// complete. Any field a copy does not reset is inherited from its source.
QList<ImportKind> makeKinds()
{
    QList<ImportKind> kinds;

    ImportKind stocks;
    stocks.name = QStringLiteral("stocks");
    stocks.summary = QStringLiteral("the catalogue: codes, names, groups, VAT, prices, state and quantities");
    stocks.table = QStringLiteral("stoklar");
    stocks.keyTargets = {QStringLiteral("barkod")};
    stocks.id = QStringLiteral("stokno");
    stocks.activeColumn = QStringLiteral("cekildi");
    stocks.columns = {
        stockCode(),
        alias(typed("barkod_no", "barkodno", T::Integer, 0, 9.9e17, "numeric barcode (EAN)", "8690000010001"),
              {"barcode", "ean"}),
        alias(required(text("adi", "adi", "name", "ÖN FREN BALATASI FIAT DOBLO")), {"name", "stok_adi"}),
        text("diger_adi", "digeradi", "other name", "FRONT BRAKE PAD"),
        text("oem1", "oem1", "OE number", "77362213"),
        text("oem2", "oem2", "second OE number"),
        text("oem3", "oem3", "third OE number"),
        text("oem4", "oem4", "fourth OE number"),
        text("oem_no", "oemno", "OE number shown in lists", "77362213"),
        alias(text("uretici_kodu", "ureticikodu", "manufacturer's code", "12345AB"), {"manufacturer_code"}),
        text("finish_kodu", "finishkod", "finish code"),
        text("dp_kodu", "dpkod", "department code"),
        text("p_kodu", "pkod", "product code"),
        text("ozel_kod", "ozelkod", "private code"),
        alias(text("marka", "marka", "brand", "BOSCH"), {"brand"}),
        text("model", "model", "vehicle model", "FIAT DOBLO"),
        text("ana_grup", "anagrup", "main group", "FREN SİSTEMİ"),
        text("alt_grup", "altgrup", "sub group", "BALATA"),
        text("departman", "departman", "department", "YEDEK PARÇA"),
        alias(text("birim", "birim", "unit", "ADET"), {"unit"}),
        alias(rate("kdv", "kdv", "VAT rate in percent", "20"), {"vat"}),
    };
    // The price columns follow kdv and come before yeni and the stock-state columns; the column
    // order set here is the order the kind keeps.
    stocks.columns += priceColumns();
    stocks.columns << alias(typed("yeni", "yeni", T::Flag, 0, 1, "new stock (1/0)", "0"), {"new"});
    stocks.columns += stockStateColumns();
    kinds << stocks;

    // Starts from the finished stocks kind, keeping its table, key target and id, then narrows it.
    // updateOnly turns an unknown stock code into a rejection, and clearing activeColumn leaves
    // this kind with no withdrawn-row column.
    ImportKind prices = stocks;
    prices.name = QStringLiteral("prices");
    prices.summary = QStringLiteral("the daily price update: stock code and price columns");
    prices.updateOnly = true;
    prices.activeColumn.clear();
    // Only the key and the price columns; the other columns of stocks are not part of this kind.
    prices.columns = QList<ImportColumn>{stockCode()} + priceColumns();
    kinds << prices;

    // Copied from prices rather than stocks, so it inherits updateOnly and the empty activeColumn.
    ImportKind states = prices;
    states.name = QStringLiteral("stock-states");
    states.summary = QStringLiteral("the hourly stock update: stock code, state and quantities");
    states.columns = QList<ImportColumn>{stockCode()} + stockStateColumns();
    // Index 1 is durum, the first of stockStateColumns after the stock code at 0. It is required
    // here but optional in the full stocks kind. Reordering stockStateColumns would move this flag
    // to another column.
    states.columns[1].required = true;
    kinds << states;

    ImportKind reps;
    reps.name = QStringLiteral("reps");
    reps.summary = QStringLiteral("sales representatives");
    reps.table = QStringLiteral("saticilar");
    // The representative's own number is both key and id. No activeColumn is set, so reps have no
    // withdrawn marker.
    reps.keyTargets = {QStringLiteral("satici_no")};
    reps.id = QStringLiteral("satici_no");
    reps.columns = {
        alias(required(typed("satici_no", "satici_no", T::Integer, 1, 1e15, "representative's number", "1")),
              {"rep_no"}),
        alias(required(text("adi", "adi", "name", "AHMET YILMAZ")), {"name"}),
        alias(text("mail", "mail", "e-mail address", "ahmet@kolvar.example"), {"email", "e_posta"}),
        alias(text("telefon", "telefon", "telephone", "0532 000 00 00"), {"phone"}),
    };
    kinds << reps;

    ImportKind accounts;
    accounts.name = QStringLiteral("accounts");
    accounts.summary =
        QStringLiteral("customer accounts with discounts, payment days, representative, address");
    accounts.table = QStringLiteral("cariler");
    accounts.keyTargets = {QStringLiteral("carikod")};
    accounts.id = QStringLiteral("carino");
    accounts.activeColumn = QStringLiteral("aktif");
    // withdrawnIsOne false: a withdrawn account is marked through aktif being 0, the opposite
    // polarity to cekildi on stocks.
    accounts.withdrawnIsOne = false;
    accounts.columns = {
        alias(required(text("cari_kodu", "carikod", "account code (its key)", "120.01.001")),
              {"account_code", "carikod"}),
        alias(required(text("cari_adi", "cariadi", "name", "ÖZ OTO YEDEK PARÇA LTD.")), {"name", "unvan"}),
        text("adres1", "adres1", "address line 1", "SANAYİ SİTESİ 3. BLOK NO:12"),
        text("adres2", "adres2", "address line 2"),
        text("ilce", "ilce", "district", "OSTİM"),
        alias(text("il", "il", "city", "ANKARA"), {"city", "sehir"}),
        text("ulke", "ulke", "country", "TÜRKİYE"),
        alias(text("tel1", "tel1", "telephone", "0312 000 00 00"), {"telefon", "phone"}),
        text("tel2", "tel2", "second telephone"),
        text("gsm", "gsm", "mobile telephone"),
        text("fax1", "fax1", "fax"),
        text("fax2", "fax2", "second fax"),
        alias(text("email", "email", "e-mail address", "muhasebe@ozoto.example"), {"mail", "e_posta"}),
        text("vergi_dairesi", "vergidairesi", "tax office", "OSTİM V.D."),
        text("vergi_no", "vergino", "tax number", "1234567890"),
        text("yetkili", "yetkili", "contact person", "HASAN ÖZTÜRK"),
        text("ozel_kod", "ozelkod", "private code"),
        text("ana_grup", "anagrup", "main group"),
        text("alt_grup", "altgrup", "sub group"),
        text("kod1", "kod1", "code 1"),
        text("kod5", "kod5", "code 5"),
        alias(ref(typed("satici_no", "satici_no", T::Integer, 1, 1e15, "the representative serving it", "1"),
                  Reference::Representative),
              {"rep_no"}),
        alias(rate("iskonto1", "ind1", "first discount rate in percent", "10"), {"ind1", "discount1"}),
        alias(rate("iskonto2", "ind2", "second discount rate", "5"), {"ind2", "discount2"}),
        alias(rate("iskonto3", "ind3", "third discount rate", "0"), {"ind3", "discount3"}),
        alias(rate("iskonto4", "ind4", "fourth discount rate", "0"), {"ind4", "discount4"}),
        alias(typed("vade_gun", "vade_gun", T::Integer, 0, 3650, "payment term in days", "30"),
              {"payment_days"}),
        alias(money("risk_limiti", "risk_limiti", "credit limit; 0 = none", "50000"), {"credit_limit"}),
    };
    kinds << accounts;

    ImportKind users;
    users.name = QStringLiteral("users");
    users.summary = QStringLiteral("users of the program: dealers and representatives");
    users.table = QStringLiteral("kullanicilar");
    // Users are keyed by the name in adi; kullanici_adi is wrapped in upper so the stored name is
    // upper case.
    users.keyTargets = {QStringLiteral("adi")};
    users.id = QStringLiteral("sirano");
    users.activeColumn = QStringLiteral("aktif");
    users.withdrawnIsOne = false;
    // sifre has an empty target, so it maps to no column of kullanicilar by name; the kind handles
    // it itself.
    users.columns = {
        alias(upper(required(text("kullanici_adi", "adi", "user name (its key; upper case)", "BAYI"))),
              {"user", "user_name", "kullanici"}),
        alias(required(typed("tip", "musteri_tipi", T::Integer, 0, 4,
                             "kind: 0, 3, 4 dealer; 1, 2 representative", "0")),
              {"kind", "musteri_tipi"}),
        accountCode(),
        alias(ref(typed("satici_no", "satici_no", T::Integer, 1, 1e15, "a representative's own number", ""),
                  Reference::Representative),
              {"rep_no"}),
        alias(text("mail", "mail", "e-mail address", "bayi@ozoto.example"), {"email", "e_posta"}),
        alias(text("sifre", "",
                   "initial password (stored only as a hash); empty: set it with the admin commands", ""),
              {"password", "parola"}),
        alias(typed("aktif", "aktif", T::Flag, 0, 1, "may sign in (1/0)", "1"), {"active"}),
    };
    kinds << users;

    // Builder for small lookup lists. Each has a required numeric id from 1 to 1e9 as its key and
    // a required name. Each is withdrawn through aktif with withdrawnIsOne false, and each leaves
    // id empty.
    auto simpleList = [](const char *name, const char *summary, const char *table, const char *example) {
        ImportKind k;
        k.name = QString::fromUtf8(name);
        k.summary = QString::fromUtf8(summary);
        k.table = QString::fromUtf8(table);
        k.keyTargets = {QStringLiteral("id")};
        k.activeColumn = QStringLiteral("aktif");
        k.withdrawnIsOne = false;
        k.columns = {
            required(typed("id", "id", T::Integer, 1, 1e9, "number (its key)", "1")),
            alias(required(text("adi", "adi", "name", example)), {"name"}),
        };
        return k;
    };
    // The two plain lists differ only in name, summary, table and example name.
    kinds << simpleList("delivery-kinds", "delivery options of an order", "teslim_cinsleri", "ADRESE TESLİM");
    kinds << simpleList("cargo-kinds", "cargo kinds of an order", "kargo_cinsleri", "KARGO");
    // Carriers start as a simple list and get two more columns: cins, which must resolve to a
    // cargo kind, and an optional notice text.
    ImportKind carriers =
        simpleList("carriers", "carriers and their notice texts", "kargolar", "YURTİÇİ KARGO");
    carriers.columns << alias(ref(typed("cins", "cins", T::Integer, 0, 1e9, "the cargo kind it belongs to",
                                        "1"),
                                  Reference::CargoKind),
                              {"cargo_kind"})
                     << alias(text("uyari", "uyari", "notice shown when it is chosen", ""), {"notice"});
    kinds << carriers;

    ImportKind statement;
    statement.name = QStringLiteral("statement");
    statement.summary = QStringLiteral("statement movements of the accounts");
    statement.table = QStringLiteral("ekstre");
    // The key has three parts: account, document kind and document number. lookup = 2 picks
    // evrakno, the third, as the indexed column.
    statement.keyTargets = {QStringLiteral("carino"), QStringLiteral("evrak"), QStringLiteral("evrakno")};
    statement.lookup = 2;
    statement.id = QStringLiteral("idno");
    statement.columns = {
        required(accountCode()),
        alias(required(choices(text("evrak", "evrak", "kind of document", "FATURA"),
                               {"FATURA", "TAHSILAT", "SANALPOS", "TEDIYE", "DEVIR", "IADE"})),
              {"document"}),
        alias(required(text("evrak_no", "evrakno", "document number", "FT2026000123")), {"document_no"}),
        alias(required(typed("tarih", "tarih", T::Date, 0, 0, "date", "2026-11-02")), {"date"}),
        alias(typed("vade", "vade", T::Date, 0, 0, "due date", "2026-12-02"), {"due_date"}),
        text("tur_adi", "turadi", "kind as shown", "Satış Faturası"),
        alias(text("aciklama", "aciklama", "description", ""), {"description"}),
        alias(money("borc", "borc", "debit", "1250.00"), {"debit"}),
        alias(money("alacak", "alacak", "credit", "0"), {"credit"}),
        alias(choices(text("kur", "kur", "currency", "TL"), {"TL", "USD", "EUR"}), {"currency"}),
    };
    kinds << statement;

    ImportKind collections;
    collections.name = QStringLiteral("collections");
    collections.summary = QStringLiteral("collections (payments received), each also a statement movement");
    collections.table = QStringLiteral("tahsilatlar");
    // A collection is keyed by its document number alone, which the file calls tahsilat_no.
    collections.keyTargets = {QStringLiteral("evrakno")};
    collections.id = QStringLiteral("idno");
    // tutar's range starts at 0.01, so unlike the money() columns it excludes zero.
    collections.columns = {
        alias(required(text("tahsilat_no", "evrakno", "document number (its key)", "TH2026000045")),
              {"document_no", "evrak_no"}),
        required(accountCode()),
        alias(required(typed("tarih", "tarih", T::Date, 0, 0, "date", "2026-11-20")), {"date"}),
        alias(typed("vade", "vade", T::Date, 0, 0, "due date (cheques)", ""), {"due_date"}),
        alias(required(choices(text("tur", "tur", "kind", "HAVALE"),
                               {"NAKIT", "CEK", "SENET", "KREDI KARTI", "HAVALE"})),
              {"kind"}),
        alias(required(typed("tutar", "tutar", T::Decimal, 0.01, kMoney, "amount", "1000.00")), {"amount"}),
        alias(text("aciklama", "aciklama", "description", ""), {"description"}),
        text("satici_adi", "saticiadi", "representative's name", ""),
    };
    kinds << collections;

    ImportKind invoices;
    invoices.name = QStringLiteral("invoices");
    invoices.summary =
        QStringLiteral("invoices with their lines (one row per line), each also a statement movement");
    // Grouped: rows repeating one fatura_no form one invoice. Columns wrapped in line() describe
    // its lines and have no target; the rest describe the invoice. A line's miktar must be at
    // least 0.0001.
    invoices.shape = KindShape::Grouped;
    invoices.table = QStringLiteral("faturalar");
    invoices.keyTargets = {QStringLiteral("evrakno")};
    invoices.id = QStringLiteral("idno");
    invoices.columns = {
        alias(required(text("fatura_no", "evrakno", "invoice number (its key; repeated on each line)",
                            "FT2026000123")),
              {"invoice_no", "evrak_no"}),
        required(accountCode()),
        alias(required(typed("tarih", "tarih", T::Date, 0, 0, "date", "2026-11-02")), {"date"}),
        alias(typed("vade", "vade", T::Date, 0, 0, "due date", "2026-12-02"), {"due_date"}),
        text("irsaliye_no", "irsaliyeevrakno", "delivery note number", ""),
        typed("siparis_no", "siparis_idno", T::Integer, 0, 1e15, "order number it came from", ""),
        alias(text("aciklama", "aciklama", "description", ""), {"description"}),
        text("satici_adi", "saticiadi", "representative's name", ""),
        alias(choices(text("kur", "kur", "currency", "TL"), {"TL", "USD", "EUR"}), {"currency"}),
        line(alias(text("stok_kodu", "", "line: stock code", "BOS-10001"), {"stock_code"})),
        line(text("stok_adi", "", "line: stock name", "ÖN FREN BALATASI")),
        line(text("marka", "", "line: brand", "BOSCH")),
        line(text("model", "", "line: model", "")),
        line(text("oem_no", "", "line: OE number", "")),
        line(text("birim", "", "line: unit", "ADET")),
        line(required(typed("miktar", "", T::Decimal, 0.0001, 1e12, "line: quantity", "2"))),
        line(money("birim_fiyat", "", "line: unit price", "100.00")),
        line(rate("iskonto1", "", "line: first discount rate", "10")),
        line(rate("iskonto2", "", "line: second discount rate", "0")),
        line(rate("iskonto3", "", "line: third discount rate", "0")),
        line(rate("kdv", "", "line: VAT rate", "20")),
    };
    kinds << invoices;

    ImportKind rates;
    rates.name = QStringLiteral("exchange-rates");
    rates.summary = QStringLiteral("exchange rates of USD and EUR in TL");
    // Rates land in ayarlar keyed by anahtar: the kur cell, USD or EUR, is the key, and deger is
    // stored beside it.
    rates.table = QStringLiteral("ayarlar");
    rates.keyTargets = {QStringLiteral("anahtar")};
    rates.columns = {
        alias(required(choices(text("kur", "anahtar", "currency", "USD"), {"USD", "EUR"})), {"currency"}),
        alias(
            required(typed("deger", "deger", T::Decimal, 0.000001, 1e9, "value of one unit in TL", "34.85")),
            {"rate", "value"}),
    };
    kinds << rates;

    ImportKind orders;
    orders.name = QStringLiteral("order-states");
    orders.summary = QStringLiteral("order states and delivered quantities from the back office");
    // Grouped and update-only: each siparis_no must already exist and also carries
    // Reference::Order. The stok_kodu and teslim_edilen columns are read as that order's lines.
    orders.shape = KindShape::Grouped;
    orders.table = QStringLiteral("siparisler");
    orders.keyTargets = {QStringLiteral("idno")};
    orders.id = QStringLiteral("idno");
    orders.updateOnly = true;
    orders.columns = {
        alias(ref(required(typed("siparis_no", "idno", T::Integer, 1, 1e15, "order number", "42")),
                  Reference::Order),
              {"order", "order_no"}),
        alias(typed("durum", "durum", T::Integer, 0, 5,
                    "0 received, 1 seen, 2 confirmed, 3 partly prepared, 4 prepared, 5 shipped", "4"),
              {"state"}),
        line(alias(text("stok_kodu", "", "line: stock code of an order line", "BOS-10001"),
                   {"stock_code", "code"})),
        line(alias(typed("teslim_edilen", "", T::Decimal, 0, 1e12, "line: quantity delivered so far", "2"),
                   {"delivered"})),
    };
    kinds << orders;

    ImportKind pictures;
    pictures.name = QStringLiteral("pictures");
    pictures.summary =
        QStringLiteral("stock pictures: a folder or .zip of JPEG/PNG files named by stock code");
    // Pictures sets only a shape and a table and has no columns; its input is a folder or archive
    // of files.
    pictures.shape = KindShape::Pictures;
    pictures.table = QStringLiteral("stok_resimleri");
    kinds << pictures;

    return kinds;
}

} // namespace

// A function-local static: makeKinds runs on the first call only, with initialisation the language
// makes thread-safe. The table then lives until exit, so references and pointers into it stay
// valid.
const QList<ImportKind> &importKindTable()
{
    static const QList<ImportKind> kinds = makeKinds();
    return kinds;
}

// Linear search by exact, case-sensitive name, such as "stocks" or "stock-states". Returns nullptr
// when no kind has that name, otherwise a pointer into the static table.
const ImportKind *findImportKind(const QString &name)
{
    for (const ImportKind &k : importKindTable())
        if (k.name == name)
            return &k;
    return nullptr;
}

// The folding is done entirely by KodSikistir; this function adds nothing to it.
QString headerKey(const QString &header)
{
    return KodSikistir(header);
}

} // namespace kolvar::server::exchange
