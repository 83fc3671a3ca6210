/*
 * Fills an empty database with a generated demo business: a spare-parts catalogue with codes and
 * pictures, sales representatives, dealer accounts with their logins and machines, baskets, orders
 * with invoices and statement movements, collections and card payments, lookup lists, settings and
 * notices. seedDemo drives the steps in a fixed order and threads one Rng, seeded from
 * options.seed, through all of them, so a given seed and stock count repeat the same random
 * choices. Only dates move, because they are taken from the current date. The catalogue is written
 * first, in chunks with their own transactions. It returns a sample of the first stocks, and
 * baskets and orders draw their lines from that sample. Everything after the catalogue is written
 * in a single transaction.
 */
#include "demodata.h"

#include "demopictures.h"

#include <methods/authpassword.h>
#include <pricing/fiyat.h>
#include <storage/aramametni.h>
#include <storage/batchinsert.h>
#include <storage/database.h>
#include <storage/settings.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>

#include <cmath>

namespace kolvar::server::demo {

namespace {

// One product family. parts and english are parallel arrays read with the same roll p in 0..5.
// anagrup and altgrup are written to every stock of the family, and shape chooses which block of
// 30 picture variants its stocks get.
struct Group {
    const char *anagrup;
    const char *altgrup;
    const char *parts[6];
    const char *english[6];
    int shape; // picture shape family
};

// The position g of a group becomes the stock's dpkod "D<g+1>". Group 2 with part 0 is the only
// stock type given the unit TAKIM instead of ADET.
const Group kGroups[] = {
    {"FREN SİSTEMİ",
     "BALATA-DİSK",
     {"ÖN FREN BALATASI", "ARKA FREN BALATASI", "ÖN FREN DİSKİ", "ARKA FREN KAMPANASI", "FREN MERKEZİ",
      "ABS SENSÖRÜ"},
     {"BRAKE PAD SET FRONT", "BRAKE PAD SET REAR", "BRAKE DISC FRONT", "BRAKE DRUM REAR", "MASTER CYLINDER",
      "ABS SENSOR"},
     2},
    {"FİLTRE",
     "BAKIM",
     {"YAĞ FİLTRESİ", "HAVA FİLTRESİ", "POLEN FİLTRESİ", "YAKIT FİLTRESİ", "MAZOT FİLTRESİ",
      "ŞANZIMAN FİLTRESİ"},
     {"OIL FILTER", "AIR FILTER", "CABIN FILTER", "FUEL FILTER", "DIESEL FILTER", "GEARBOX FILTER"},
     1},
    {"MOTOR",
     "TRİGER",
     {"TRİGER SETİ", "DEVİRDAİM POMPASI", "V KAYIŞI", "SİLİNDİR KAPAK CONTASI", "PİSTON SEGMAN TAKIMI",
      "EGZOZ MANİFOLD CONTASI"},
     {"TIMING BELT KIT", "WATER PUMP", "V-RIBBED BELT", "CYLINDER HEAD GASKET", "PISTON RING SET",
      "EXHAUST MANIFOLD GASKET"},
     0},
    {"SÜSPANSİYON",
     "ÖN TAKIM",
     {"ÖN AMORTİSÖR", "ARKA AMORTİSÖR", "ROTİL", "SALINCAK", "ROT BAŞI", "Z ROT"},
     {"SHOCK ABSORBER FRONT", "SHOCK ABSORBER REAR", "BALL JOINT", "CONTROL ARM", "TIE ROD END",
      "STABILISER LINK"},
     1},
    {"ELEKTRİK",
     "ATEŞLEME",
     {"BUJİ", "ATEŞLEME BOBİNİ", "MARŞ MOTORU", "ALTERNATÖR", "AKÜ 60 AH", "OKSİJEN SENSÖRÜ"},
     {"SPARK PLUG", "IGNITION COIL", "STARTER", "ALTERNATOR", "BATTERY 60AH", "LAMBDA SENSOR"},
     0},
    {"ŞANZIMAN",
     "DEBRİYAJ",
     {"DEBRİYAJ SETİ", "DEBRİYAJ RULMANI", "VOLANT", "ŞANZIMAN TAKOZU", "AKS KÖRÜĞÜ", "AKS BAŞI"},
     {"CLUTCH KIT", "RELEASE BEARING", "FLYWHEEL", "GEARBOX MOUNT", "CV BOOT", "CV JOINT"},
     0},
    {"SOĞUTMA",
     "RADYATÖR",
     {"MOTOR SU RADYATÖRÜ", "TERMOSTAT", "RADYATÖR HORTUMU", "FAN MOTORU", "KALORİFER RADYATÖRÜ",
      "GENLEŞME KABI"},
     {"RADIATOR", "THERMOSTAT", "RADIATOR HOSE", "FAN MOTOR", "HEATER CORE", "EXPANSION TANK"},
     1},
    {"KAPORTA",
     "AYDINLATMA",
     {"SOL FAR", "SAĞ FAR", "STOP LAMBASI", "YAN AYNA", "SİS FARI", "ÖN TAMPON"},
     {"HEADLAMP LEFT", "HEADLAMP RIGHT", "TAIL LAMP", "WING MIRROR", "FOG LAMP", "FRONT BUMPER"},
     2},
};

// prefix starts each stock's barkod. codePattern is expanded by Rng::pattern into the manufacturer
// code.
struct Brand {
    const char *name;
    const char *prefix;
    const char *codePattern; // '#' digit, 'A' letter
};

// Characters other than '#' and 'A' are copied literally, so "GDB####" becomes GDB followed by
// four random digits.
const Brand kBrands[] = {
    {"BOSCH", "BSC", "0 986 4## ###"},
    {"VALEO", "VAL", "## ## ##"},
    {"MANN-FILTER", "MNN", "W ###/##"},
    {"SACHS", "SCH", "### ### ###"},
    {"TRW", "TRW", "GDB####"},
    {"FEBI BILSTEIN", "FEB", "#####"},
    {"LEMFÖRDER", "LMF", "## ### ##"},
    {"MAHLE", "MHL", "OX ### D"},
    {"NGK", "NGK", "BKR#E-##"},
    {"GATES", "GTS", "K0#####"},
    {"SKF", "SKF", "VKMA #####"},
    {"CONTINENTAL", "CNT", "CT####K#"},
    {"MAGNETI MARELLI", "MMR", "###########"},
    {"DELPHI", "DLP", "LP####"},
    {"CORTECO", "CRT", "########B"},
};

// make and model are joined into the stock's model text. oemPattern yields every OEM code of a
// stock fitted to this vehicle.
struct Vehicle {
    const char *make;
    const char *model;
    const char *oemPattern;
};

// Any capital A in a pattern is replaced by a random letter, so the trailing "AA" and " A" here
// come out as random letters, while letters such as Q and K stay as written.
const Vehicle kVehicles[] = {
    {"FIAT", "DOBLO 1.3 MJT", "########"},
    {"FIAT", "LINEA 1.4", "5#######"},
    {"RENAULT", "CLIO IV 1.5 DCI", "## ## ### ##R"},
    {"RENAULT", "MEGANE III 1.5 DCI", "## ### ### ##R"},
    {"FORD", "FOCUS III 1.6 TDCI", "# ### ###"},
    {"FORD", "TRANSIT CONNECT 1.8", "#T##-####-AA"},
    {"VOLKSWAGEN", "PASSAT B7 1.6 TDI", "#K0 ### ### A"},
    {"VOLKSWAGEN", "GOLF VII 1.4 TSI", "5Q0 ### ###"},
    {"TOYOTA", "COROLLA 1.6", "#####-#####"},
    {"HYUNDAI", "I20 1.4", "#####-#A###"},
    {"OPEL", "ASTRA J 1.6", "## ### ###"},
    {"DACIA", "DUSTER 1.5 DCI", "## ## ### ##R"},
    {"PEUGEOT", "301 1.6 HDI", "#### ##"},
    {"CITROEN", "C-ELYSEE 1.6 HDI", "#### ##"},
};

// Each pair is {il, ilce}: city[0] goes to il and kod1, and city[1] goes to ilce and the tax
// office name.
const char *const kCities[][2] = {
    {"İSTANBUL", "BAYRAMPAŞA"}, {"ANKARA", "YENİMAHALLE"}, {"SAMSUN", "İLKADIM"},
    {"İZMİR", "BORNOVA"},       {"BURSA", "OSMANGAZİ"},    {"KONYA", "SELÇUKLU"},
    {"ADANA", "SEYHAN"},        {"KAYSERİ", "MELİKGAZİ"},  {"ANTALYA", "KEPEZ"},
    {"TRABZON", "ORTAHİSAR"},   {"ESKİŞEHİR", "TEPEBAŞI"}, {"GAZİANTEP", "ŞEHİTKAMİL"},
};

// type becomes the user's musteri_tipi. satici is the 1-based position of the serving
// representative in kReps. ind holds four discount rates, copied into cariler ind1..ind4 and into
// every basket and order line that is not on campaign.
struct Dealer {
    const char *user;
    int type;
    const char *name;
    int satici;
    double ind[4];
};

// The first three are the named demo dealers; TEMSILCI (representative 1)
// serves BAYI among others.
const Dealer kDealers[] = {
    {"BAYI", 0, "ÖZTÜRK OTO YEDEK PARÇA LTD. ŞTİ.", 1, {10, 5, 0, 0}},
    {"BAYI3", 3, "DEMİRCİ OTOMOTİV SAN. VE TİC. A.Ş.", 2, {15, 0, 0, 0}},
    {"BAYI4", 4, "KARADENİZ OTO PARÇA", 2, {5, 5, 2, 0}},
    {"BAYI5", 0, "ŞAHİN OTO SANAYİ", 1, {12, 0, 0, 0}},
    {"BAYI6", 0, "GÜNEŞ OTOMOTİV", 1, {8, 3, 0, 0}},
    {"BAYI7", 3, "ÇELİK YEDEK PARÇA", 1, {10, 0, 0, 0}},
    {"BAYI8", 4, "AKDENİZ OTO MARKET", 2, {7, 2, 0, 0}},
    {"BAYI9", 0, "YILDIZ OTOMOTİV LTD.", 2, {10, 5, 2, 0}},
    {"BAYI10", 0, "EGE OTO YEDEK", 3, {6, 0, 0, 0}},
    {"BAYI11", 3, "ANADOLU PARÇA DÜNYASI", 3, {9, 4, 0, 0}},
    {"BAYI12", 0, "ÖZGÜR OTO ELEKTRİK", 3, {4, 0, 0, 0}},
    {"BAYI13", 4, "MARMARA OTOMOTİV", 1, {11, 2, 1, 0}},
};

// The position of a Rep in kReps, counted from 1, is its satici_no in saticilar.
struct Rep {
    const char *user; // empty: a representative without a demo user
    int type;
    const char *name;
    const char *mail;
    const char *phone;
};

// The third representative has an empty user. It gets a saticilar row but no kullanicilar row and
// no machine.
const Rep kReps[] = {
    {"TEMSILCI", 1, "AHMET YILMAZ", "ahmet.yilmaz@kolvar.com.tr", "0532 111 22 33"},
    {"TEMSILCI2", 2, "MEHMET KAYA", "mehmet.kaya@kolvar.com.tr", "0533 444 55 66"},
    {"", 1, "AYŞE DEMİR", "ayse.demir@kolvar.com.tr", "0535 777 88 99"},
};

// Wraps a seeded QRandomGenerator. Every random value in the demo comes from one instance, so the
// order of calls fixes the data, and reordering or adding a draw changes everything generated
// after it.
class Rng
{
public:
    // The same seed gives the same sequence of draws.
    explicit Rng(quint32 seed) : m_gen(seed) {}
    // Returns 0..n-1. For n <= 1 it returns 0 without drawing, so below(1) leaves the sequence
    // untouched.
    int below(int n) { return n <= 1 ? 0 : int(m_gen.bounded(quint32(n))); }
    // Inclusive on both ends. For example, between(8, 17) is 8 + below(10), which gives 8..17.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Uniform in [0, 1).
    double real() { return m_gen.generateDouble(); }
    // True with probability p. chance(0.4) holds when real() falls below 0.4.
    bool chance(double p) { return real() < p; }
    // Expands a code pattern: '#' becomes a random digit and 'A' a random capital letter, and any
    // other byte is copied as a Latin-1 character. For example, "W ###/##" can give "W 512/07".
    // Each '#' or 'A' costs one draw.
    QString pattern(const char *p)
    {
        QString out;
        for (const char *c = p; *c; ++c) {
            if (*c == '#')
                out += QChar(u'0' + below(10));
            else if (*c == 'A')
                out += QChar(u'A' + below(26));
            else
                out += QLatin1Char(*c);
        }
        return out;
    }

private:
    QRandomGenerator m_gen;
};

// A snapshot of a seeded stock, kept so that basket, order and invoice lines can copy its fields
// without reading stoklar back.
struct StockInfo {
    qint64 stokno;
    QString barkod;
    QString adi;
    QString marka;
    QString model;
    QString oemno;
    QString birim;
    double fiyat; // what a line carries: campaign price when on campaign
    // When true, lines built from this stock carry no dealer discounts (an empty Indirimler) and
    // have kampanya set to 1.
    bool campaign;
    // The VAT rate drawn for the stock: 20, 10 or 1.
    double kdv;
};

// Dates are stored as ISO text, yyyy-MM-dd.
QString iso(QDate d)
{
    return d.toString(Qt::ISODate);
}

// The literals in this file are UTF-8, with Turkish letters, so they must be decoded with fromUtf8
// rather than as Latin-1.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// ---------------------------------------------------------------- catalogue

QList<StockInfo> seedCatalogue(const Database &db, const DemoOptions &options, Rng &rng, int *pictures)
{
    // Column order must match the value list built in stocks.add: 32 names, 32 values.
    static const QStringList columns = {QStringLiteral("stokno"),        QStringLiteral("barkod"),
                                        QStringLiteral("barkodno"),      QStringLiteral("adi"),
                                        QStringLiteral("digeradi"),      QStringLiteral("oem1"),
                                        QStringLiteral("oem2"),          QStringLiteral("oem3"),
                                        QStringLiteral("oem4"),          QStringLiteral("oemno"),
                                        QStringLiteral("ureticikodu"),   QStringLiteral("finishkod"),
                                        QStringLiteral("dpkod"),         QStringLiteral("pkod"),
                                        QStringLiteral("ozelkod"),       QStringLiteral("birim"),
                                        QStringLiteral("marka"),         QStringLiteral("model"),
                                        QStringLiteral("anagrup"),       QStringLiteral("altgrup"),
                                        QStringLiteral("departman"),     QStringLiteral("durum"),
                                        QStringLiteral("listefiyat"),    QStringLiteral("kampfiyat"),
                                        QStringLiteral("kampanya"),      QStringLiteral("yeni"),
                                        QStringLiteral("kdv"),           QStringLiteral("kalan"),
                                        QStringLiteral("alinansiparis"), QStringLiteral("verilensiparis"),
                                        QStringLiteral("eklenme"),       QStringLiteral("ara")};
    // All dates are relative to the day of seeding.
    const QDate today = QDate::currentDate();
    // Built lazily on the first stock that needs a picture, then reused by every later chunk, so
    // the 90 JPEGs are encoded at most once.
    QList<QByteArray> jpegs;
    QList<StockInfo> sample; // the first stocks, used for baskets and orders
    // Caps the sample, so baskets and orders only ever use stocks 1..400.
    constexpr int kSample = 400;
    // Each chunk of up to 20000 stocks goes in its own transaction. For example, 45000 stocks give
    // 1..20000, 20001..40000 and 40001..45000.
    constexpr int kChunk = 20000;
    *pictures = 0;

    // When options.stocks is below 1 the loop never runs, so nothing is written and the sample
    // stays empty.
    for (int start = 1; start <= options.stocks; start += kChunk) {
        const int end = qMin(options.stocks, start + kChunk - 1);
        // Commits once per chunk at the end of the loop body, so earlier chunks stay written even
        // if a later one fails.
        Transaction tx(db);
        BatchInsert stocks(db, QStringLiteral("stoklar"), columns, 40);
        // Code and picture rows are buffered and only added after the chunk's stocks have been
        // flushed.
        QList<QVariantList> codeRows;
        QList<QVariantList> picRows;
        BatchInsert codes(db, QStringLiteral("stok_kodlari"),
                          {QStringLiteral("kod"), QStringLiteral("stokno")}, 200);
        BatchInsert pics(db, QStringLiteral("stok_resimleri"),
                         {QStringLiteral("stokno"), QStringLiteral("resim")}, 20);
        // The draws below run in a fixed order for each stock. Moving one shifts the values of
        // every later stock.
        for (int i = start; i <= end; ++i) {
            const int g = rng.below(int(std::size(kGroups)));
            const Group &group = kGroups[g];
            // One roll indexes both parts and english, so the Turkish and English names describe
            // the same part.
            const int p = rng.below(6);
            const Brand &brand = kBrands[rng.below(int(std::size(kBrands)))];
            const Vehicle &vehicle = kVehicles[rng.below(int(std::size(kVehicles)))];
            const QString marka = u8(brand.name);
            const QString model = u8(vehicle.make) + u' ' + u8(vehicle.model);
            const QString adi = u8(group.parts[p]) + u' ' + model;
            const QString digeradi = u8(group.english[p]);
            // The stock id keeps barkod unique. For example, a TRW stock with i = 7 gets
            // "TRW-10007".
            const QString barkod = QStringLiteral("%1-%2").arg(QLatin1String(brand.prefix)).arg(10000 + i);
            QString oem1 = rng.pattern(vehicle.oemPattern);
            // The extra OEM codes are drawn only when their chance succeeds, so a stock draws a
            // varying number of values. An empty code is skipped later.
            const QString oem2 = rng.chance(0.4) ? rng.pattern(vehicle.oemPattern) : QString();
            const QString oem3 = rng.chance(0.15) ? rng.pattern(vehicle.oemPattern) : QString();
            const QString oem4 = rng.chance(0.05) ? rng.pattern(vehicle.oemPattern) : QString();
            QString uretici = rng.pattern(brand.codePattern);
            // Stock 1 gets fixed codes to search for. The random codes have already been drawn and
            // are simply overwritten, so the random sequence matches that of any other stock.
            if (i == 1) {
                // A known stock for trying the search by hand.
                uretici = QStringLiteral("12345AB");
                oem1 = QStringLiteral("12-345 AB");
            }
            const QString finish = QStringLiteral("FN%1").arg(rng.between(100000, 999999));
            // One roll in 0..99 maps to durum 0..5 with weights 40, 20, 15, 10, 10 and 5 percent.
            const int durumRoll = rng.below(100);
            const int durum = durumRoll < 40   ? 0
                              : durumRoll < 60 ? 1
                              : durumRoll < 75 ? 2
                              : durumRoll < 85 ? 3
                              : durumRoll < 95 ? 4
                                               : 5;
            // Log-uniform prices: exp(3 + r * 5.5) with r in [0, 1) runs from about 20.09 up to
            // just under 4915 before ParaYuvarla, so cheap parts are far more common than dear
            // ones.
            const double list = ParaYuvarla(std::exp(3.0 + rng.real() * 5.5));
            const bool campaign = rng.chance(0.08);
            // The campaign price is 70% to 90% of the list price. A list price of 100 gives
            // 70..90. With no campaign, kampfiyat is 0.
            const double camp = campaign ? ParaYuvarla(list * (0.70 + 0.2 * rng.real())) : 0.0;
            const bool isNew = rng.chance(0.06);
            const int kdvRoll = rng.below(100);
            // 90% of stocks get VAT 20, 8% get 10 and 2% get 1.
            const double kdv = kdvRoll < 90 ? 20 : kdvRoll < 98 ? 10 : 1;
            // New stocks are added within the last 0..29 days, the others 60..1559 days ago.
            const QDate added = isNew ? today.addDays(-rng.below(30)) : today.addDays(-60 - rng.below(1500));
            const QString birim = p == 0 && g == 2 ? QStringLiteral("TAKIM") : QStringLiteral("ADET");
            // Seven codes, some of them empty. These feed both the search key and the stok_kodlari
            // rows below.
            const QStringList codeList{barkod, oem1, oem2, oem3, oem4, uretici, finish};
            // The search text combines the codes with the names, brand, model and main group.
            const QString ara = StokAramaAnahtari(codeList, {adi, digeradi, marka, model, u8(group.anagrup)});

            // Values in the order of columns. barkodno is 8690000000000 + i, oemno repeats oem1,
            // ozelkod is A, B or C, and kalan and the two order counts are random whole numbers.
            stocks.add(notNull({i,
                                barkod,
                                qint64(8690000000000LL + i),
                                adi,
                                digeradi,
                                oem1,
                                oem2,
                                oem3,
                                oem4,
                                oem1,
                                uretici,
                                finish,
                                QStringLiteral("D%1").arg(g + 1),
                                QStringLiteral("P%1").arg(p + 1),
                                QString(QChar(u'A' + rng.below(3))),
                                birim,
                                marka,
                                model,
                                u8(group.anagrup),
                                u8(group.altgrup),
                                QStringLiteral("YEDEK PARÇA"),
                                durum,
                                list,
                                camp,
                                campaign ? 1 : 0,
                                isNew ? 1 : 0,
                                kdv,
                                double(rng.below(500)),
                                double(rng.below(40)),
                                double(rng.below(25)),
                                iso(added),
                                ara}));
            // Each compacted code is written only once per stock. Codes that compact to empty,
            // such as a missing oem3, are skipped, and so are codes that compact to a key the
            // stock already has.
            QStringList seen;
            for (const QString &code : codeList) {
                const QString key = KodSikistir(code);
                if (key.isEmpty() || seen.contains(key))
                    continue;
                seen << key;
                codeRows.append({key, i});
            }
            // Every third stock (i = 1, 4, 7, ...) gets a picture until options.maxPictures is
            // reached. When maxPictures is 0, no JPEG is generated at all.
            if (i % 3 == 1 && *pictures < options.maxPictures) {
                // Each shape family owns 30 consecutive variants. For example, shape 2 with i = 31
                // gives (60 + 1) % 90 = 61, and shape 0 with i = 28 gives 28.
                const int variant = (group.shape * 30 + (i % 30)) % 90;
                if (jpegs.isEmpty()) {
                    for (int v = 0; v < 90; ++v)
                        jpegs << partJpeg(v);
                }
                // The same JPEG bytes serve every stock of a variant.
                picRows.append({i, jpegs[variant]});
                ++*pictures;
            }
            // The sample holds the first 400 stocks in id order, which all lie in the first chunk.
            // Its price is the campaign price when on campaign, otherwise the list price.
            if (sample.size() < kSample)
                sample.append(
                    {i, barkod, adi, marka, model, oem1, birim, campaign ? camp : list, campaign, kdv});
        }
        // Codes and pictures refer to the stocks: write those first.
        stocks.flush();
        // Code rows are only handed to their batch after stocks.flush(), so every stokno they
        // refer to is already in stoklar.
        for (const QVariantList &row : std::as_const(codeRows))
            codes.add(row);
        for (const QVariantList &row : std::as_const(picRows))
            pics.add(row);
        // Flushes the rows left in partly filled batches before the commit, so they belong to this
        // chunk's transaction.
        codes.flush();
        pics.flush();
        tx.commit();
    }
    // stokno values were given explicitly, so the table's identity is synced before anything else
    // inserts into stoklar.
    syncIdentity(db, QStringLiteral("stoklar"), QStringLiteral("stokno"));
    // Holds up to kSample stocks and is empty only when no stock was seeded.
    return sample;
}

// --------------------------------------------------------------- accounts

struct Account {
    // carino is the dealer's 1-based position in kDealers, satici is its representative's number,
    // and vade is the payment term in days used for invoice due dates.
    qint64 carino;
    QString cariadi;
    Indirimler ind;
    int vade;
    qint64 satici;
};

// Writes representatives, dealer accounts with their users and machines, and then the
// representatives' users. It reports the number of users through *users and returns the accounts
// for the later steps.
QList<Account> seedAccounts(const Database &db, Rng &rng, int *users)
{
    // The password is hashed once and the same hash is stored for every demo user.
    const QString hash = hashPassword(demoPassword());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int repNo = 0;
    // Representatives are numbered 1..3 in kReps order. These are the numbers Dealer.satici refers
    // to.
    for (const Rep &rep : kReps) {
        ++repNo;
        execRow(db, QStringLiteral("saticilar"),
                {QStringLiteral("satici_no"), QStringLiteral("adi"), QStringLiteral("mail"),
                 QStringLiteral("telefon")},
                {repNo, u8(rep.name), u8(rep.mail), u8(rep.phone)});
    }
    QList<Account> accounts;
    qint64 userNo = 0;
    int n = 0;
    for (const Dealer &d : kDealers) {
        ++n;
        // Dealer n takes city (n - 1) % 12. With 12 dealers and 12 cities, each dealer gets a
        // different city.
        const auto &city = kCities[(n - 1) % std::size(kCities)];
        // The account code is zero-padded to three digits. For example, dealer 7 gets
        // "120.01.007".
        const QString carikod = QStringLiteral("120.01.%1").arg(n, 3, 10, QLatin1Char('0'));
        // The payment term depends on n % 3: dealer 1 gets 45 days, dealer 2 gets 60 and dealer 3
        // gets 30.
        const int vade = 30 + 15 * (n % 3);
        // The elements of a braced list are evaluated left to right, so the address, phone, mobile
        // and tax number draws happen in the order written.
        execRow(
            db, QStringLiteral("cariler"),
            {QStringLiteral("carino"),   QStringLiteral("carikod"),   QStringLiteral("cariadi"),
             QStringLiteral("adres1"),   QStringLiteral("adres2"),    QStringLiteral("ilce"),
             QStringLiteral("il"),       QStringLiteral("tel1"),      QStringLiteral("gsm"),
             QStringLiteral("fax1"),     QStringLiteral("email"),     QStringLiteral("vergidairesi"),
             QStringLiteral("vergino"),  QStringLiteral("yetkili"),   QStringLiteral("ozelkod"),
             QStringLiteral("anagrup"),  QStringLiteral("altgrup"),   QStringLiteral("kod1"),
             QStringLiteral("kod5"),     QStringLiteral("satici_no"), QStringLiteral("ind1"),
             QStringLiteral("ind2"),     QStringLiteral("ind3"),      QStringLiteral("ind4"),
             QStringLiteral("vade_gun"), QStringLiteral("ara")},
            {n,
             carikod,
             u8(d.name),
             QStringLiteral("SANAYİ SİTESİ %1. BLOK NO:%2").arg(rng.between(1, 12)).arg(rng.between(1, 80)),
             QStringLiteral("%1 / %2").arg(u8(city[1]), u8(city[0])),
             u8(city[1]),
             u8(city[0]),
             QStringLiteral("0%1 %2 %3 %4")
                 .arg(rng.between(212, 488))
                 .arg(rng.between(200, 999))
                 .arg(rng.between(10, 99))
                 .arg(rng.between(10, 99)),
             QStringLiteral("05%1 %2 %3 %4")
                 .arg(rng.between(30, 55))
                 .arg(rng.between(100, 999))
                 .arg(rng.between(10, 99))
                 .arg(rng.between(10, 99)),
             QString(),
             QStringLiteral("muhasebe@%1.com.tr").arg(QString::fromLatin1(d.user).toLower()),
             u8(city[1]) + QStringLiteral(" V.D."),
             QStringLiteral("%1").arg(rng.between(1000000000, 1999999999)),
             u8(n % 2 ? "HASAN ÖZTÜRK" : "FATMA ÇELİK"),
             QStringLiteral("BAYİ"),
             QStringLiteral("BAYİLER"),
             u8(city[0]),
             QStringLiteral("A"),
             QStringLiteral("K%1").arg(n % 5),
             d.satici,
             d.ind[0],
             d.ind[1],
             d.ind[2],
             d.ind[3],
             vade,
             KelimeKatla(QStringLiteral("%1 %2 %3").arg(carikod, u8(d.name), u8(city[0])))});
        // The discount rates are copied from the table so that later lines can take them without
        // reading cariler.
        accounts.append({n, u8(d.name), {d.ind[0], d.ind[1], d.ind[2], d.ind[3]}, vade, d.satici});
        // Dealer users take sirano 1..12 in kDealers order.
        ++userNo;
        // A dealer's user is tied to its account through carino. A representative's user carries
        // satici_no instead.
        execRow(db, QStringLiteral("kullanicilar"),
                {QStringLiteral("sirano"), QStringLiteral("adi"), QStringLiteral("sifre_hash"),
                 QStringLiteral("musteri_tipi"), QStringLiteral("carino"), QStringLiteral("aktif"),
                 QStringLiteral("mail")},
                {userNo, QLatin1String(d.user), hash, d.type, n, 1,
                 QStringLiteral("%1@bayi.example").arg(QString::fromLatin1(d.user).toLower())});
        // Registers a demo machine id for the user, with the same timestamp for all users.
        execRow(db, QStringLiteral("bilgisayarlar"),
                {QStringLiteral("bilgisayarid"), QStringLiteral("kullanici"), QStringLiteral("kayit_zamani")},
                {demoMachineId(QLatin1String(d.user)), userNo, now});
    }
    // Restarts the count so that repNo again matches each representative's satici_no.
    repNo = 0;
    for (const Rep &rep : kReps) {
        ++repNo;
        // Skipping the representative with no user still advances repNo, so the numbers of later
        // representatives stay correct.
        if (!*rep.user)
            continue;
        // Representative users continue the numbering after the dealers, giving 13 and 14 with the
        // tables shown. That count is what *users receives.
        ++userNo;
        execRow(db, QStringLiteral("kullanicilar"),
                {QStringLiteral("sirano"), QStringLiteral("adi"), QStringLiteral("sifre_hash"),
                 QStringLiteral("musteri_tipi"), QStringLiteral("satici_no"), QStringLiteral("aktif"),
                 QStringLiteral("mail")},
                {userNo, QLatin1String(rep.user), hash, rep.type, repNo, 1, u8(rep.mail)});
        execRow(db, QStringLiteral("bilgisayarlar"),
                {QStringLiteral("bilgisayarid"), QStringLiteral("kullanici"), QStringLiteral("kayit_zamani")},
                {demoMachineId(QLatin1String(rep.user)), userNo, now});
    }
    *users = int(userNo);
    // Each entry is "table:column". Those ids were written explicitly, so each table's identity is
    // synced past them.
    for (const char *table : {"saticilar:satici_no", "cariler:carino", "kullanicilar:sirano"}) {
        const QStringList tc = QString::fromLatin1(table).split(u':');
        syncIdentity(db, tc[0], tc[1]);
    }
    return accounts;
}

// ---------------------------------------------------------- transactions

void seedBaskets(const Database &db, const QList<Account> &accounts, const QList<StockInfo> &stocks, Rng &rng)
{
    // Basket rows are dated today, with a random time between 08:00 and 17:59.
    const QDate today = QDate::currentDate();
    for (const Account &a : accounts) {
        // Account 1 always gets four lines. The others get 0..3, so some baskets are empty.
        const int lines = a.carino == 1 ? 4 : rng.below(4);
        for (int l = 0; l < lines; ++l) {
            // Account 1 takes sample stocks 0..3 in order, and the modulo repeats stocks when the
            // sample is shorter. With 2 stocks the lines use 0, 1, 0, 1. Account 1 draws nothing
            // here.
            const StockInfo &s = stocks[a.carino == 1 ? l % stocks.size() : rng.below(int(stocks.size()))];
            // Campaign stocks get no dealer discount.
            const Indirimler ind = s.campaign ? Indirimler{} : a.ind;
            execRow(db, QStringLiteral("sepet"),
                    {QStringLiteral("carino"), QStringLiteral("stokno"), QStringLiteral("barkod"),
                     QStringLiteral("stokadi"), QStringLiteral("miktar"), QStringLiteral("birimfiyat"),
                     QStringLiteral("kdv"), QStringLiteral("indirimorani1"), QStringLiteral("indirimorani2"),
                     QStringLiteral("indirimorani3"), QStringLiteral("indirimorani4"),
                     QStringLiteral("kampanya"), QStringLiteral("sec"), QStringLiteral("verenid"),
                     QStringLiteral("tarih"), QStringLiteral("saat")},
                    {a.carino, s.stokno, s.barkod, s.adi, double(rng.between(1, 10)), s.fiyat, s.kdv, ind[0],
                     ind[1], ind[2], ind[3], s.campaign ? 1 : 0, (a.carino == 1 && l == 2) ? 0 : 1, a.carino,
                     iso(today),
                     QStringLiteral("%1:%2:00")
                         .arg(rng.between(8, 17), 2, 10, QLatin1Char('0'))
                         .arg(rng.between(0, 59), 2, 10, QLatin1Char('0'))});
        }
    }
}

// One statement line. Exactly one of borc and alacak is non-zero in every use. vade is the number
// of days from date to the due date, and a belge of 0 means no linked document.
struct Movement {
    QDate date;
    QString evrak;
    QString evrakno;
    QString turadi;
    QString aciklama;
    double borc;
    double alacak;
    qint64 belge;
    int vade;
};

// The due date is m.date plus m.vade days. A belge of 0 or less is written as a typed null
// LongLong rather than 0.
void addMovement(const Database &db, qint64 carino, const Movement &m)
{
    execRow(db, QStringLiteral("ekstre"),
            {QStringLiteral("carino"), QStringLiteral("tarih"), QStringLiteral("vade"),
             QStringLiteral("evrak"), QStringLiteral("evrakno"), QStringLiteral("turadi"),
             QStringLiteral("aciklama"), QStringLiteral("borc"), QStringLiteral("alacak"),
             QStringLiteral("belge")},
            {carino, iso(m.date), iso(m.date.addDays(m.vade)), m.evrak, m.evrakno, m.turadi, m.aciklama,
             m.borc, m.alacak, m.belge > 0 ? QVariant(m.belge) : QVariant(QMetaType(QMetaType::LongLong))});
}

// For each account it writes an opening balance, orders with their lines, invoices for delivered
// quantities, one to three collections and sometimes a card payment. Each of these also gets a
// statement movement. invoiceNo and receiptNo keep counting across accounts, so document numbers
// stay unique. It returns the number of orders.
int seedOrdersAndStatements(const Database &db, const QList<Account> &accounts,
                            const QList<StockInfo> &stocks, Rng &rng)
{
    const QDate today = QDate::currentDate();
    int orders = 0;
    int invoiceNo = 0;
    int receiptNo = 0;
    for (const Account &a : accounts) {
        // satici - 1 is clamped at 0 and wrapped over three representatives. Satici 2 names
        // kReps[1], and satici 0 would name kReps[0].
        const QString saticiAdi = u8(kReps[qMax<qint64>(0, a.satici - 1) % std::size(kReps)].name);
        // The opening balance is 2000..22000 before rounding. debt then tracks the running
        // balance, and collection amounts are sized from it.
        double debt = ParaYuvarla(2000 + rng.real() * 20000);
        // The opening balance is dated 1 January of the current year, is due the same day and
        // links no document.
        addMovement(db, a.carino,
                    {QDate(today.year(), 1, 1), QStringLiteral("DEVIR"),
                     QStringLiteral("DVR%1").arg(today.year()), QStringLiteral("Devir"),
                     QStringLiteral("Önceki yıldan devir"), debt, 0, 0, 0});
        // Account 1 gets a fixed list that covers every durum 0..5, with some repeated. Each other
        // account gets 2..6 random states.
        QList<int> states;
        if (a.carino == 1)
            states = {0, 1, 2, 3, 3, 4, 5, 5};
        else
            for (int k = rng.between(2, 6); k > 0; --k)
                states << rng.below(6);
        // One base age per account, 3..7 days.
        int age = 3 + rng.below(5);
        // Orders are inserted from the last index down to 0, so the order at index 0 gets the
        // highest idno of the account.
        for (int o = int(states.size()) - 1; o >= 0; --o) {
            const int durum = states[o];
            // Older orders have advanced further.
            const QDate date = today.addDays(-(durum * 4 + age + o));
            const QString time = QStringLiteral("%1:%2:00")
                                     .arg(rng.between(8, 18), 2, 10, QLatin1Char('0'))
                                     .arg(rng.between(0, 59), 2, 10, QLatin1Char('0'));
            // teslimid 1..3, kargoid 1..2 and kargoyeni 1..5 match the ids that seedLists writes,
            // which seedDemo runs before this step. The generated idno is returned for the lines
            // and the invoice.
            const qint64 idno = insertRow(
                db, QStringLiteral("siparisler"),
                {QStringLiteral("carino"), QStringLiteral("verenid"), QStringLiteral("tarih"),
                 QStringLiteral("saat"), QStringLiteral("durum"), QStringLiteral("teslimid"),
                 QStringLiteral("kargoid"), QStringLiteral("kargoyeni"), QStringLiteral("aciklama"),
                 QStringLiteral("kolvar_mesaj"), QStringLiteral("satici_notu"),
                 QStringLiteral("verilistarihi")},
                {a.carino, a.carino, iso(date), time, durum, rng.between(1, 3), rng.between(1, 2),
                 rng.between(1, 5), o % 2 ? QStringLiteral("Acil gönderim rica olunur.") : QString(),
                 durum >= 2 ? QStringLiteral("Siparişiniz onaylanmıştır.") : QString(),
                 durum >= 1 && o % 3 == 0 ? QStringLiteral("Müşteri aranacak.") : QString(), iso(date)},
                "idno");
            ++orders;
            // Every order has 1..5 lines, but only delivered quantities reach an invoice.
            const int lines = rng.between(1, 5);
            // Totals over the delivered lines only, summed from SatirHesapla's results.
            double matrah = 0, indirim = 0, kdvToplam = 0;
            // s points into the caller's stocks list, which outlives this loop.
            struct InvoiceLine {
                const StockInfo *s;
                double miktar;
                Indirimler ind;
                SatirTutari t;
            };
            QList<InvoiceLine> invoiceLines;
            for (int l = 0; l < lines; ++l) {
                const StockInfo &s = stocks[rng.below(int(stocks.size()))];
                const double miktar = rng.between(1, 20);
                double delivered = 0;
                if (durum == 3)
                    delivered = l % 2 ? std::floor(miktar / 2) : 0;
                else if (durum == 5)
                    delivered = miktar;
                const Indirimler ind = s.campaign ? Indirimler{} : a.ind;
                execRow(db, QStringLiteral("siparis_satirlari"),
                        {QStringLiteral("idno"), QStringLiteral("carino"), QStringLiteral("stokno"),
                         QStringLiteral("barkod"), QStringLiteral("stokadi"), QStringLiteral("miktar"),
                         QStringLiteral("teslimedilen"), QStringLiteral("birimfiyat"), QStringLiteral("kdv"),
                         QStringLiteral("indirimorani1"), QStringLiteral("indirimorani2"),
                         QStringLiteral("indirimorani3"), QStringLiteral("indirimorani4"),
                         QStringLiteral("kampanya"), QStringLiteral("verenid")},
                        {idno, a.carino, s.stokno, s.barkod, s.adi, miktar, delivered, s.fiyat, s.kdv, ind[0],
                         ind[1], ind[2], ind[3], s.campaign ? 1 : 0, a.carino});
                // A line is priced on the delivered quantity, not the ordered one, with the same
                // discounts and VAT as the order line.
                if (delivered > 0) {
                    const SatirTutari t = SatirHesapla(delivered, s.fiyat, ind, s.kdv);
                    matrah += t.netTutar;
                    indirim += t.indirimTutar;
                    kdvToplam += t.vergiTutari;
                    invoiceLines.append({&s, delivered, ind, t});
                }
            }
            if (invoiceLines.isEmpty())
                continue;
            ++invoiceNo;
            // The invoice is dated one day after the order, or two days after for durum 5.
            const QDate invDate = date.addDays(durum == 5 ? 2 : 1);
            // The number is "KLV", the current year and the invoice counter padded to six digits.
            // Counter 42 ends in "000042".
            const QString evrakno =
                QStringLiteral("KLV%1%2").arg(today.year()).arg(invoiceNo, 6, 10, QLatin1Char('0'));
            // toplam is the rounded sum of the net amounts and VAT. It is also the invoice's debit
            // on the statement.
            const double toplam = ParaYuvarla(matrah + kdvToplam);
            // The invoice is due a.vade days after its date and links back to the order through
            // siparis_idno.
            const qint64 fatura = insertRow(
                db, QStringLiteral("faturalar"),
                {QStringLiteral("carino"), QStringLiteral("evrakno"), QStringLiteral("tarih"),
                 QStringLiteral("vade"), QStringLiteral("irsaliyeevrakno"), QStringLiteral("siparis_idno"),
                 QStringLiteral("aciklama"), QStringLiteral("matrah"), QStringLiteral("toplamindirim"),
                 QStringLiteral("kdvtutar"), QStringLiteral("toplam"), QStringLiteral("saticiadi")},
                {a.carino, evrakno, iso(invDate), iso(invDate.addDays(a.vade)),
                 QStringLiteral("IRS%1").arg(invoiceNo, 6, 10, QLatin1Char('0')), idno,
                 QStringLiteral("%1 nolu sipariş").arg(idno), ParaYuvarla(matrah), ParaYuvarla(indirim),
                 ParaYuvarla(kdvToplam), toplam, saticiAdi},
                "idno");
            // One invoice line per delivered order line, copying the stock's fields and the
            // SatirHesapla amounts.
            for (const InvoiceLine &il : std::as_const(invoiceLines)) {
                execRow(db, QStringLiteral("fatura_satirlari"),
                        {QStringLiteral("fatura"), QStringLiteral("stokno"), QStringLiteral("barkod"),
                         QStringLiteral("stokadi"), QStringLiteral("marka"), QStringLiteral("model"),
                         QStringLiteral("oemno"), QStringLiteral("birim"), QStringLiteral("miktar"),
                         QStringLiteral("birimfiyat"), QStringLiteral("indirim1"), QStringLiteral("indirim2"),
                         QStringLiteral("indirim3"), QStringLiteral("kdv"), QStringLiteral("tutar"),
                         QStringLiteral("toplamindirim"), QStringLiteral("nettutar"),
                         QStringLiteral("kdvtutar")},
                        {fatura, il.s->stokno, il.s->barkod, il.s->adi, il.s->marka, il.s->model, il.s->oemno,
                         il.s->birim, il.miktar, il.s->fiyat, il.ind[0], il.ind[1], il.ind[2], il.s->kdv,
                         il.t.tutar, il.t.indirimTutar, il.t.netTutar, il.t.vergiTutari});
            }
            // Debits the invoice total, due after the account's term, and links the invoice id as
            // belge.
            addMovement(db, a.carino,
                        {invDate, QStringLiteral("FATURA"), evrakno, QStringLiteral("Toptan Satış Faturası"),
                         QStringLiteral("%1 nolu sipariş faturası").arg(idno), toplam, 0, fatura, a.vade});
            debt += toplam;
        }
        // Collections, and for some accounts a card payment through the
        // virtual POS with its receipt.
        const int collections = a.carino == 1 ? 3 : rng.between(1, 3);
        // Collections cycle through these kinds by index c, so the third collection of an account
        // is always ÇEK.
        static const char *const kinds[] = {"NAKİT", "HAVALE", "ÇEK"};
        for (int c = 0; c < collections; ++c) {
            // Each collection is 10% to 25% of the current balance, so the amounts shrink as debt
            // falls. A debt of 10000 gives 1000..2500.
            const double amount = ParaYuvarla(debt * (0.1 + 0.15 * rng.real()));
            // Collection c falls 5 + 9c to 9 + 9c days ago: 5..9, 14..18 and 23..27.
            const QDate date = today.addDays(-(5 + 9 * c + rng.below(5)));
            const QString kind = u8(kinds[c % 3]);
            // THS and SPOS receipts share one counter, so no two receipts share a number.
            ++receiptNo;
            const QString evrakno = QStringLiteral("THS%1").arg(receiptNo, 6, 10, QLatin1Char('0'));
            // A cheque (c == 2) is due 60 days after its date. Other collections are due the same
            // day.
            const qint64 t =
                insertRow(db, QStringLiteral("tahsilatlar"),
                          {QStringLiteral("carino"), QStringLiteral("evrakno"), QStringLiteral("tarih"),
                           QStringLiteral("vade"), QStringLiteral("tur"), QStringLiteral("tutar"),
                           QStringLiteral("aciklama"), QStringLiteral("saticiadi")},
                          {a.carino, evrakno, iso(date), iso(date.addDays(c == 2 ? 60 : 0)), kind, amount,
                           kind + QStringLiteral(" tahsilat"), saticiAdi},
                          "idno");
            // Credits the amount with the same due offset and links the collection id.
            addMovement(db, a.carino,
                        {date, QStringLiteral("TAHSILAT"), evrakno, QStringLiteral("Tahsilat"),
                         kind + QStringLiteral(" tahsilat"), 0, amount, t, c == 2 ? 60 : 0});
            debt -= amount;
        }
        // Account 1 always gets a card payment. For the others the coin is tossed, and the ||
        // means account 1 draws nothing here.
        if (a.carino == 1 || rng.chance(0.5)) {
            // 20% of the balance left after the collections.
            const double amount = ParaYuvarla(debt * 0.2);
            // Card payments are 2..11 days old.
            const QDate date = today.addDays(-2 - rng.below(10));
            ++receiptNo;
            const QString evrakno = QStringLiteral("SPOS%1").arg(receiptNo, 6, 10, QLatin1Char('0'));
            const qint64 t =
                insertRow(db, QStringLiteral("tahsilatlar"),
                          {QStringLiteral("carino"), QStringLiteral("evrakno"), QStringLiteral("tarih"),
                           QStringLiteral("vade"), QStringLiteral("tur"), QStringLiteral("tutar"),
                           QStringLiteral("aciklama"), QStringLiteral("saticiadi")},
                          {a.carino, evrakno, iso(date), iso(date), QStringLiteral("KREDİ KARTI"), amount,
                           QStringLiteral("Kredi Kartı - Sanal POS ödemesi"), saticiAdi},
                          "idno");
            // Links the card payment to its collection row t. The card number is masked with
            // random last digits, and taksit is 3 when between(1, 3) rolls 3, otherwise 1.
            execRow(db, QStringLiteral("sanalpos_odemeleri"),
                    {QStringLiteral("carino"), QStringLiteral("tahsilat"), QStringLiteral("tarih"),
                     QStringLiteral("saat"), QStringLiteral("tutar"), QStringLiteral("kart_sahibi"),
                     QStringLiteral("kart_no"), QStringLiteral("taksit"), QStringLiteral("onay_kodu"),
                     QStringLiteral("banka"), QStringLiteral("aciklama")},
                    {a.carino, t, iso(date), QStringLiteral("14:%1:00").arg(rng.between(10, 59)), amount,
                     u8(a.carino % 2 ? "HASAN ÖZTÜRK" : "FATMA ÇELİK"),
                     QStringLiteral("4543 60** **** %1").arg(rng.between(1000, 9999)),
                     rng.between(1, 3) == 3 ? 3 : 1, QStringLiteral("%1").arg(rng.between(100000, 999999)),
                     QStringLiteral("KOLVAR BANK"), QStringLiteral("Cari hesap ödemesi")});
            // Credits the card payment, due the same day.
            addMovement(db, a.carino,
                        {date, QStringLiteral("SANALPOS"), evrakno, QStringLiteral("Tahsilat"),
                         QStringLiteral("Kredi Kartı - Sanal POS ödemesi"), 0, amount, t, 0});
        }
    }
    // Counts every order, including those that got no invoice.
    return orders;
}

// ---------------------------------------------------------------- notices

void seedLists(const Database &db)
{
    // Stored with ids 1..3 in this order. Orders refer to them through teslimid.
    static const char *const deliveries[] = {"Kargo ile Gönderim", "Şubeden Teslim Alınacak",
                                             "Servis Aracı ile"};
    // Ids 1..2. Each carrier's kind refers to one of these.
    static const char *const cargoKinds[] = {"Alıcı Ödemeli", "Gönderici Ödemeli"};
    // kind holds a kargo_cinsleri id. An empty notice is written as an empty string.
    struct Carrier {
        const char *name;
        int kind;
        const char *notice;
    };
    // Ids 1..5 in this order. Orders refer to them through kargoyeni.
    static const Carrier carriers[] = {
        {"YURTİÇİ KARGO", 1, "16:00'ya kadar verilen siparişler aynı gün kargoda."},
        {"ARAS KARGO", 1, "Hafta sonu teslimat yapılmamaktadır."},
        {"MNG KARGO", 1, ""},
        {"SÜRAT KARGO", 2, "Anlaşmalı kargo: ücret firmamızca karşılanır."},
        {"PTT KARGO", 2, ""},
    };
    // Each lookup table is numbered from 1 independently.
    int id = 0;
    for (const char *d : deliveries)
        execRow(db, QStringLiteral("teslim_cinsleri"), {QStringLiteral("id"), QStringLiteral("adi")},
                {++id, u8(d)});
    id = 0;
    for (const char *k : cargoKinds)
        execRow(db, QStringLiteral("kargo_cinsleri"), {QStringLiteral("id"), QStringLiteral("adi")},
                {++id, u8(k)});
    id = 0;
    for (const Carrier &c : carriers)
        execRow(
            db, QStringLiteral("kargolar"),
            {QStringLiteral("id"), QStringLiteral("adi"), QStringLiteral("cins"), QStringLiteral("uyari")},
            {++id, u8(c.name), c.kind, u8(c.notice)});
}

// Writes one setting through ayarYaz. The later settings in this file go through here.
void setSetting(const Database &db, const QString &key, const QString &value)
{
    ayarYaz(db, key, value);
}

// Writes settings, notices, opening ads, banners, a document and one pending account request.
void seedNotices(const Database &db)
{
    const QDate today = QDate::currentDate();
    setSetting(db, QStringLiteral("version"), QStringLiteral("7"));
    // The scrolling text is stored as HTML markup.
    setSetting(db, QStringLiteral("kayanyazi"),
               u8("<b>Kolvar Otomotiv B2B</b>'ye hoş geldiniz. &nbsp; <font color=\"#ffd040\"><b>Kampanyalı "
                  "ürünlerde %25'e varan indirimler!</b></font> &nbsp; 16:00'ya kadar verilen siparişler "
                  "<font color=\"#7fd0ff\">aynı gün kargoda</font>."));
    // Exchange rates are stored as text, like every setting.
    setSetting(db, QStringLiteral("kur_usd"), QStringLiteral("34.25"));
    setSetting(db, QStringLiteral("kur_eur"), QStringLiteral("37.10"));
    setSetting(db, QStringLiteral("arama_limit"), QStringLiteral("200"));
    // search is stored as the notice's arama text, and the last notice leaves it empty.
    struct Notice {
        const char *title;
        const char *text;
        const char *search;
    };
    static const Notice notices[] = {
        {"Kış Kampanyası Başladı", "Akü, silecek ve antifrizde özel fiyatlar ay sonuna kadar geçerlidir.",
         "#KAMPANYA#"},
        {"Yeni Ürünler", "Bu ay kataloğumuza 150'den fazla yeni ürün eklendi.", "#YENİ#"},
        {"Fren Balatalarında İndirim", "Seçili marka fren balatalarında ek %10 indirim.", "FREN BALATASI"},
        {"Bayram Tatili", "Bayram süresince sevkiyat yapılmayacaktır.", ""},
    };
    // Each notice gets a 320x200 picture from variant 7 + 13 * i and is dated 3 * i days ago: 0,
    // 3, 6 and 9.
    int i = 0;
    for (const Notice &n : notices) {
        execRow(db, QStringLiteral("duyurular"),
                {QStringLiteral("baslik"), QStringLiteral("duyuru"), QStringLiteral("arama"),
                 QStringLiteral("resim"), QStringLiteral("tarih")},
                {u8(n.title), u8(n.text), u8(n.search), partJpeg(7 + 13 * i, 320, 200),
                 iso(today.addDays(-3 * i))});
        ++i;
    }
    // Only the first three notices become opening ads, with sira 1..3 and 640x400 pictures.
    i = 0;
    for (const Notice &n : notices) {
        if (i == 3)
            break;
        execRow(db, QStringLiteral("acilis_reklamlari"),
                {QStringLiteral("sira"), QStringLiteral("baslik"), QStringLiteral("arama"),
                 QStringLiteral("resim")},
                {i + 1, u8(n.title), u8(n.search), partJpeg(40 + 17 * i, 640, 400)});
        ++i;
    }
    // Three 468x60 banners: numbers 1 and 2 as GIF and number 3 as BMP.
    execRow(
        db, QStringLiteral("bannerlar"),
        {QStringLiteral("no"), QStringLiteral("tur"), QStringLiteral("resim")},
        {1, QStringLiteral("gif"), bannerGif(468, 60, QColor(0xC0, 0x10, 0x20), QColor(0xFF, 0xD0, 0x40))});
    execRow(
        db, QStringLiteral("bannerlar"),
        {QStringLiteral("no"), QStringLiteral("tur"), QStringLiteral("resim")},
        {2, QStringLiteral("gif"), bannerGif(468, 60, QColor(0x10, 0x30, 0x80), QColor(0x60, 0xC0, 0xFF))});
    execRow(
        db, QStringLiteral("bannerlar"),
        {QStringLiteral("no"), QStringLiteral("tur"), QStringLiteral("resim")},
        {3, QStringLiteral("bmp"), bannerBmp(468, 60, QColor(0x20, 0x20, 0x20), QColor(0xC0, 0x10, 0x20))});
    // A single small text document, stored as UTF-8 bytes.
    execRow(
        db, QStringLiteral("belgeler"),
        {QStringLiteral("adi"), QStringLiteral("tarih"), QStringLiteral("icerik")},
        {QStringLiteral("fiyat_listesi.txt"), iso(today), u8("Kolvar Otomotiv fiyat listesi\n").toUtf8()});
    // One pending new-account request, stamped with the current time.
    execRow(db, QStringLiteral("hesap_istekleri"),
            {QStringLiteral("olusturma"), QStringLiteral("bilgisayarid"), QStringLiteral("baslik"),
             QStringLiteral("firmaadi"), QStringLiteral("sehir"), QStringLiteral("telefon"),
             QStringLiteral("yetkili"), QStringLiteral("kullaniciadi"), QStringLiteral("mail")},
            {QDateTime::currentSecsSinceEpoch(), QStringLiteral("DEMO-YENI"),
             QStringLiteral("Yeni Kullanıcı İsteği"), u8("TOROS OTO PARÇA"), QStringLiteral("MERSİN"),
             QStringLiteral("0324 555 44 33"), u8("ALİ VURAL"), QStringLiteral("TOROS"),
             QStringLiteral("ali@toros.example")});
}

} // namespace

// Refuses a database that already has stocks. It then seeds the catalogue and fills the other
// tables, and returns counts taken from what it wrote.
DemoSummary seedDemo(const Database &db, const DemoOptions &options)
{
    {
        // Checked before anything is drawn or written, so a refused call changes nothing.
        if (rowCount(db, QStringLiteral("stoklar")) > 0)
            throw StorageError(QStringLiteral("the database already holds a catalogue; seed an empty one"));
    }
    DemoSummary summary;
    Rng rng(options.seed);
    // The catalogue chunks are committed here, before the transaction below opens, so a later
    // failure does not undo them.
    const QList<StockInfo> sample = seedCatalogue(db, options, rng, &summary.pictures);
    // The requested count is reported, not a count read back from stoklar.
    summary.stocks = options.stocks;
    // Only happens when options.stocks is below 1. No chunk ran in that case, so nothing has been
    // written.
    if (sample.isEmpty())
        throw StorageError(QStringLiteral("the demo needs at least one stock"));

    // Accounts, lists, baskets, orders and notices are written in one transaction.
    Transaction tx(db);
    const QList<Account> accounts = seedAccounts(db, rng, &summary.users);
    summary.accounts = int(accounts.size());
    // The lists go in before the orders, whose teslimid, kargoid and kargoyeni use their ids.
    seedLists(db);
    seedBaskets(db, accounts, sample, rng);
    summary.orders = seedOrdersAndStatements(db, accounts, sample, rng);
    seedNotices(db);
    // Without this commit, none of the writes since the transaction opened are committed.
    tx.commit();
    return summary;
}

} // namespace kolvar::server::demo
