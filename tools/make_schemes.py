#!/usr/bin/env python3
"""Builds the built-in floss scheme files from the floss colour data.

Reads one CSV per scheme (header name,description,red,green,blue) from the data folder and
writes Resources/schemes/<file>.xml plus a copy of the data's SOURCES.md. Every row becomes one
floss, in row order; nothing is added or dropped. A row without a description takes its floss
name as description, since the reader needs all five texts of a floss.

The output is plain ASCII: &, < and > become the predefined entities, any other character
outside ASCII a numeric character reference.

Usage: make_schemes.py [--data DIR] [--out DIR]
"""

import argparse
import csv
import pathlib
import shutil
import sys

# (file, title, layout) in load order. "indented": one element a line, CR LF line ends;
# "compact": the program's own writer layout, one floss a line, LF line ends.
SCHEMES = [
    ("anchor.xml", "Anchor", "indented"),
    ("coats.xml", "J&P Coates", "indented"),
    ("dmc.xml", "DMC", "indented"),
    ("dmcle.xml", "DMC Light Effects", "indented"),
    ("dmcsatin.xml", "DMC Satin", "indented"),
    ("jp_coates.xml", "J&P Coates", "compact"),
]

DOCTYPE = '<!DOCTYPE flossScheme SYSTEM "flossScheme.dtd">'


def escape(text):
    out = []
    for ch in text:
        if ch == "&":
            out.append("&amp;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ord(ch) > 127:
            out.append("&#%d;" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def read_rows(path):
    rows = []
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        if reader.fieldnames != ["name", "description", "red", "green", "blue"]:
            sys.exit("%s: unexpected header %s" % (path, reader.fieldnames))
        for line, row in enumerate(reader, start=2):
            name = row["name"]
            if not name.strip():
                sys.exit("%s:%d: empty floss name" % (path, line))
            rgb = []
            for key in ("red", "green", "blue"):
                value = row[key].strip()
                if not value.isdigit() or int(value) > 255:
                    sys.exit("%s:%d: bad %s value %r" % (path, line, key, row[key]))
                rgb.append(int(value))
            description = row["description"]
            if not description.strip():
                description = name
            rows.append((name, description, rgb))
    return rows


def indented(title, rows):
    lines = [DOCTYPE, "<flossScheme>", "    <title>%s</title>" % escape(title)]
    for name, description, (r, g, b) in rows:
        lines += [
            "    <floss>",
            "        <name>%s</name>" % escape(name),
            "        <description>%s</description>" % escape(description),
            "        <color>",
            "            <red>%d</red>" % r,
            "            <green>%d</green>" % g,
            "            <blue>%d</blue>" % b,
            "        </color>",
            "    </floss>",
        ]
    lines.append("</flossScheme>")
    return "".join(line + "\r\n" for line in lines)


def compact(title, rows):
    lines = [DOCTYPE, "<flossScheme>", "<title>%s</title>" % escape(title)]
    for name, description, (r, g, b) in rows:
        lines.append(
            "<floss><name>%s</name><description>%s</description><color><red>%d</red>"
            "<green>%d</green><blue>%d</blue></color></floss>"
            % (escape(name), escape(description), r, g, b))
    lines.append("</flossScheme>")
    return "".join(line + "\n" for line in lines)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent / "floss")
    parser.add_argument("--out", type=pathlib.Path, default=root / "Resources" / "schemes")
    args = parser.parse_args()

    args.out.mkdir(parents=True, exist_ok=True)
    for file_name, title, layout in SCHEMES:
        rows = read_rows(args.data / (file_name[:-4] + ".csv"))
        text = (indented if layout == "indented" else compact)(title, rows)
        text.encode("ascii")  # fails loudly should escaping ever miss a character
        with open(args.out / file_name, "w", encoding="ascii", newline="") as f:
            f.write(text)
        print("%-14s %-20s %4d flosses" % (file_name, title, len(rows)))
    shutil.copyfile(args.data / "SOURCES.md", args.out / "SOURCES.md")


if __name__ == "__main__":
    main()
