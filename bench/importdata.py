#!/usr/bin/env python3
"""Back office files for the import benchmark (bench/import.sh).

    bench/importdata.py DIR [--stocks N] [--states N] [--seed S]

writes DIR/stocks.csv (N stocks with codes, Turkish names, OE numbers,
prices with a decimal comma), DIR/prices.csv and DIR/prices-2.csv (a new price for every one
of them, two days running) and DIR/stock-states.csv (a changed state and quantity for --states of
them). The same seed gives the same files byte for byte.
"""

import argparse
import os
import random

BRANDS = [
    ("BOS", "BOSCH", "0 986 4{d}{d}{d} {d}{d}{d}"),
    ("TRW", "TRW", "GDB{d}{d}{d}{d}"),
    ("MAN", "MANN-FILTER", "W {d}{d}{d}{d}/{d}"),
    ("VAL", "VALEO", "{d}{d}{d}{d}{d}{d}"),
    ("SKF", "SKF", "VKBA {d}{d}{d}{d}"),
    ("FEB", "FEBI BILSTEIN", "{d}{d}{d}{d}{d}"),
    ("SAC", "SACHS", "3000 {d}{d}{d} {d}{d}{d}"),
    ("LEM", "LEMFÖRDER", "{d}{d}{d}{d}{d} {d}{d}"),
    ("NGK", "NGK", "BKR{d}E-{d}{d}"),
    ("MAH", "MAHLE", "OX {d}{d}{d}D"),
]
VEHICLES = [
    ("FIAT", "DOBLO 1.3 MJT", "{d}{d}{d}{d}{d}{d}{d}{d}"),
    ("FIAT", "EGEA 1.4", "{d}{d}{d}{d}{d}{d}{d}{d}"),
    ("RENAULT", "CLIO 1.5 DCI", "{d}{d}{d}{d}{d}-{d}{d}{d}{d}R"),
    ("RENAULT", "MEGANE 1.6", "{d}{d}{d}{d}{d}-{d}{d}{d}{d}R"),
    ("FORD", "TRANSIT 2.2 TDCI", "{d}{d}{d}{d}{d}{d}{d}"),
    ("VOLKSWAGEN", "PASSAT 1.6 TDI", "{d}K0 {d}{d}{d} {d}{d}{d} A"),
    ("TOYOTA", "COROLLA 1.6", "{d}{d}{d}{d}{d}-{d}{d}{d}{d}{d}"),
    ("HYUNDAI", "ACCENT 1.4", "{d}{d}{d}{d}{d}-{d}{d}{d}{d}{d}"),
    ("OPEL", "ASTRA J 1.6", "{d}{d} {d}{d}{d} {d}{d}{d}"),
    ("PEUGEOT", "301 1.6 HDI", "{d}{d}{d}{d}.{d}{d}"),
]
GROUPS = [
    ("FREN SİSTEMİ", "BALATA", ["ÖN FREN BALATASI", "ARKA FREN BALATASI", "FREN DİSKİ"],
     ["FRONT BRAKE PAD", "REAR BRAKE PAD", "BRAKE DISC"]),
    ("FİLTRE", "FİLTRE", ["YAĞ FİLTRESİ", "HAVA FİLTRESİ", "POLEN FİLTRESİ"],
     ["OIL FILTER", "AIR FILTER", "CABIN FILTER"]),
    ("SÜSPANSİYON", "AMORTİSÖR", ["ÖN AMORTİSÖR", "ARKA AMORTİSÖR", "ROTİL"],
     ["FRONT SHOCK ABSORBER", "REAR SHOCK ABSORBER", "BALL JOINT"]),
    ("MOTOR", "ATEŞLEME", ["BUJİ", "TRİGER SETİ", "SU POMPASI"],
     ["SPARK PLUG", "TIMING BELT KIT", "WATER PUMP"]),
    ("ŞANZIMAN", "DEBRİYAJ", ["DEBRİYAJ SETİ", "DEBRİYAJ RULMANI", "VOLAN"],
     ["CLUTCH KIT", "RELEASE BEARING", "FLYWHEEL"]),
]


def pattern(rng, p):
    out = []
    i = 0
    while i < len(p):
        if p.startswith("{d}", i):
            out.append(chr(48 + rng.randrange(10)))
            i += 3
        else:
            out.append(p[i])
            i += 1
    return "".join(out)


def money(x):
    """1234.5 -> '1.234,50'"""
    whole, frac = f"{x:.2f}".split(".")
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    return ".".join(groups) + "," + frac


def code(i):
    brand = BRANDS[i % len(BRANDS)]
    return f"{brand[0]}-{i:08d}", brand


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--stocks", type=int, default=1_000_000)
    ap.add_argument("--states", type=int, default=100_000)
    ap.add_argument("--seed", type=int, default=2026)
    a = ap.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    rng = random.Random(a.seed)

    with open(os.path.join(a.dir, "stocks.csv"), "w", encoding="utf-8", newline="") as f:
        f.write("stok_kodu;barkod_no;adi;diger_adi;oem1;oem2;oem_no;uretici_kodu;marka;model;ana_grup;"
                "alt_grup;departman;birim;kdv;liste_fiyati;kampanya_fiyati;kampanya;kur;yeni;durum;kalan\n")
        rows = []
        for i in range(1, a.stocks + 1):
            kod, (_, marka, codepat) = code(i)
            make, model, oempat = VEHICLES[rng.randrange(len(VEHICLES))]
            anagrup, altgrup, parts, english = GROUPS[rng.randrange(len(GROUPS))]
            p = rng.randrange(3)
            oem1 = pattern(rng, oempat)
            oem2 = pattern(rng, oempat) if rng.random() < 0.4 else ""
            liste = round(2.5 ** (3 + rng.random() * 6), 2)
            kampanya = rng.random() < 0.08
            kamp = round(liste * 0.8, 2) if kampanya else 0
            rows.append(";".join([
                kod, str(8690000000000 + i), f"{parts[p]} {make} {model}", english[p], oem1, oem2, oem1,
                pattern(rng, codepat), marka, f"{make} {model}", anagrup, altgrup, "YEDEK PARÇA",
                "TAKIM" if p == 0 and anagrup == "FREN SİSTEMİ" else "ADET",
                "20" if rng.random() < 0.9 else "10", money(liste), money(kamp), "1" if kampanya else "0",
                "TL", "1" if rng.random() < 0.06 else "0", str(rng.randrange(6)), str(rng.randrange(200)),
            ]))
            if len(rows) == 10000:
                f.write("\n".join(rows) + "\n")
                rows = []
        if rows:
            f.write("\n".join(rows) + "\n")

    # Every price moves: a rise of 3 to 12 %, campaigns for some. Two
    # days' files, so that the second is a full update after the first.
    for day, name in ((1, "prices.csv"), (2, "prices-2.csv")):
        rng = random.Random(a.seed + 10 * day)
        with open(os.path.join(a.dir, name), "w", encoding="utf-8", newline="") as f:
            f.write("stok_kodu;liste_fiyati;kampanya_fiyati;kampanya\n")
            rows = []
            for i in range(1, a.stocks + 1):
                liste = round(2.5 ** (3 + rng.random() * 6) * (1.03 + rng.random() * 0.09), 2)
                kampanya = rng.random() < 0.1
                rows.append(";".join([code(i)[0], money(liste),
                                      money(round(liste * 0.85, 2) if kampanya else 0), "1" if kampanya else "0"]))
                if len(rows) == 10000:
                    f.write("\n".join(rows) + "\n")
                    rows = []
            if rows:
                f.write("\n".join(rows) + "\n")

    # An hourly update: stocks spread over the catalogue, each with a
    # quantity the catalogue does not have (above 200).
    rng = random.Random(a.seed + 2)
    picked = sorted(rng.sample(range(1, a.stocks + 1), min(a.states, a.stocks)))
    with open(os.path.join(a.dir, "stock-states.csv"), "w", encoding="utf-8", newline="") as f:
        f.write("stok_kodu;durum;kalan;alinan_siparis;verilen_siparis\n")
        f.write("".join(f"{code(i)[0]};{rng.randrange(6)};{200 + rng.randrange(1000)};{rng.randrange(20)};"
                        f"{rng.randrange(50)}\n" for i in picked))


if __name__ == "__main__":
    main()
