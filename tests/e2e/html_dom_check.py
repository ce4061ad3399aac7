#!/usr/bin/env python3
"""Checks the HTML report as the browser built it (its --dump-dom) against
the printout, the export and TMXUSE.DAT of the same run, and the browser's
net log for any request the page made.

    html_dom_check.py DOM PRINTOUT EXPORT USAGE NETLOG [NAME...]

Every chart must have its bars, labels and legend; every number in the
tables must be the printout's or the export's; every NAME (a category name
as UTF-8) must stand as text, never as markup. Prints one line per fault
and exits 1 when there is any."""

import json
import sys
from html.parser import HTMLParser

faults = []


def fault(text):
    faults.append(text)


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent = tag, dict(attrs), parent
        self.children, self.text = [], ""

    def all(self):
        yield self
        for c in self.children:
            yield from c.all()

    def find(self, tag, cls=None):
        for n in self.all():
            if n.tag == tag and (cls is None or cls in n.attrs.get("class", "").split()):
                yield n

    def content(self):
        return self.text + "".join(c.content() for c in self.children)


VOID = {"meta", "link", "br", "img", "input", "hr", "col", "source", "wbr"}


class Tree(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#root", [], None)
        self.at = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        self.at.children.append(node)
        if tag not in VOID:
            self.at = node

    def handle_startendtag(self, tag, attrs):
        self.at.children.append(Node(tag, attrs, self.at))

    def handle_endtag(self, tag):
        n = self.at
        while n is not None and n.tag != tag:
            n = n.parent
        if n is not None and n.parent is not None:
            self.at = n.parent

    def handle_data(self, data):
        # Text after a child is kept on a text node of its own, in order.
        node = Node("#text", [], self.at)
        node.text = data
        self.at.children.append(node)


def table(root, cls):
    """The rows of the table of class cls as lists of cell texts."""
    for t in root.find("table", cls):
        return [[c.content().strip() for c in row.children if c.tag in ("th", "td")]
                for row in t.find("tr")]
    return []


def crlf_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("cp437").split("\r\n")


def check_summary(root, printed):
    want = {}
    for line in printed:
        if ": " in line and len(line) > 40:
            label, value = line.strip().split(": ", 1)
            want[label] = value.rstrip()
    rows = table(root, "summary")
    if len(rows) != 10:
        fault("summary: %d rows" % len(rows))
    for label, value in rows:
        if want.get(label) != value:
            fault("summary %s: %r, printed %r" % (label, value, want.get(label)))


def check_categories(root, printed):
    rows = [r for r in table(root, "categories")[1:] if r[0] != "TOTAL"]
    total_zero = sum(int(b.attrs["data-seconds"]) for b in root.find("g", "bar")) == 0
    for name, time, percent in rows:
        field = (name + "." * 25)[:25]
        if name.startswith("CATEGORY ") and name.endswith(" (NO NAME)"):
            field = "." * 25
        # With no time at all the percentage is a bare "0".
        share = percent[:-1] if total_zero else percent[:-1].rjust(3)
        line = " " * 10 + field + time + "  " + share + "%"
        if line not in printed:
            fault("category row %r is not in the printout" % line)
    bars = list(root.find("g", "bar"))
    if len(bars) != len(rows):
        fault("category chart: %d bars for %d rows" % (len(bars), len(rows)))
    for bar, (name, time, percent) in zip(bars, rows):
        fill = list(bar.find("rect", "fill"))
        label = [t.content() for t in bar.find("text", "label")]
        value = [t.content() for t in bar.find("text", "value")]
        if len(fill) != 1 or not label or value != [time + "  " + percent]:
            fault("category bar of %s: fill %d, label %r, value %r" % (name, len(fill), label, value))
        elif (int(fill[0].attrs["width"]) > 0) != (int(bar.attrs["data-seconds"]) > 0):
            fault("category bar of %s: width %s" % (name, fill[0].attrs["width"]))


def export_rows(path):
    """The export as {period label: [cells of categories 0..20]}."""
    lines = [l for l in crlf_lines(path) if l]
    cells = [l.split(",")[:-1] for l in lines]
    if len(cells) == 22:  # DATES/CATEGORIES: one line per column
        cells = [list(col) for col in zip(*cells)]
    return {row[0]: row[1:] for row in cells[1:]}


def check_periods(root, export):
    rows = table(root, "periods")
    if not rows:
        return 0
    heads = [th.attrs.get("data-category") for th in next(root.find("table", "periods")).find("th")
             if th.parent.parent.tag == "thead"]
    columns = [int(c) for c in heads if c is not None]
    for row in rows[1:]:
        want = export.get(row[0])
        if want is None:
            fault("period %s is not in the export" % row[0])
            continue
        for c, cell in zip(columns, row[1:]):
            if want[c] != cell:
                fault("period %s category %d: %r, export %r" % (row[0], c, cell, want[c]))
    periods = list(root.find("g", "period"))
    if len(periods) != len(rows) - 1:
        fault("period chart: %d bars for %d rows" % (len(periods), len(rows) - 1))
    for g in periods:
        pieces = list(g.find("rect", "piece"))
        if sum(int(p.attrs["data-seconds"]) for p in pieces) != int(g.attrs["data-seconds"]):
            fault("period %s: pieces do not add up" % g.attrs["data-label"])
        if sum(int(p.attrs["height"]) for p in pieces) != int(g.attrs["data-height"]):
            fault("period %s: heights do not add up" % g.attrs["data-label"])
    labels = [t.content() for t in root.find("text", "period-label")]
    if not labels or any(l not in export for l in labels):
        fault("period labels %r" % labels[:5])
    legend = [i for i in root.find("g", "legend-item")]
    used = {int(p.attrs["data-category"]) for p in root.find("rect", "piece")}
    if {int(i.attrs["data-category"]) for i in legend} != used:
        fault("legend %r for categories %r" % ([i.attrs["data-category"] for i in legend], used))
    for i in legend:
        if not list(i.find("rect", "swatch")) or not i.content().strip():
            fault("legend item %s has no swatch or name" % i.attrs["data-category"])
    return len(periods)


def check_usage(root, usage):
    rows = table(root, "usage")
    if not rows:
        return 0
    lines = [l for l in usage if l]
    if len(rows) != len(lines):
        fault("usage table: %d rows, TMXUSE.DAT %d lines" % (len(rows), len(lines)))
    for row, line in zip(rows[1:], lines[1:]):
        if "  " + "   ".join(row) != line:
            fault("usage row %r, TMXUSE.DAT %r" % (row, line))
    bars = list(root.find("g", "switch-on"))
    if len(bars) != len(rows) - 1:
        fault("timeline: %d rows for %d periods" % (len(bars), len(rows) - 1))
    for g in bars:
        if len(list(g.find("rect", "on"))) != 1 or len(list(g.find("rect", "in-use"))) != 1:
            fault("timeline row without its bars")
    if not list(next(root.find("svg", "timeline")).find("g", "legend")):
        fault("timeline without legend")
    return len(bars)


def calendar_cells(svg):
    """{(row, day): shade class} of the calendar's squares, drawn one by one
    or as one path a shade."""
    cells, titles = {}, {}
    def place(x, y, cls):
        cells[((int(y) - 20) // 16, (int(x) - 80) // 16 + 1)] = cls
    for n in svg.all():
        if n.parent and n.parent.tag == "g" and "legend" in n.parent.attrs.get("class", ""):
            continue
        cls = n.attrs.get("class", "")
        if n.tag == "rect" and cls.startswith("day"):
            place(n.attrs["x"], n.attrs["y"], cls)
            titles[((int(n.attrs["y"]) - 20) // 16, (int(n.attrs["x"]) - 80) // 16 + 1)] = \
                [t.content() for t in n.find("title")]
        if n.tag == "path" and cls.startswith("day"):
            for square in n.attrs["d"].split("z"):
                if square:
                    x, y = square[1:square.index("h")].split(" ")
                    place(x, y, cls)
    return cells, titles


def hours(text):
    h, m = text.split(":")
    return int(h) * 60 + int(m)


def check_calendar(root, printed):
    cal = list(root.find("svg", "calendar"))
    if not cal:
        return 0
    cells, titles = calendar_cells(cal[0])
    rows = table(root, "days")
    body = rows[1:-1]
    used = 0
    for r, row in enumerate(body):
        for d, text in enumerate(row[1:32], 1):
            shade = cells.get((r, d))
            if not text:
                if shade not in (None, "day none"):
                    fault("calendar %s %d: %s without a record" % (row[0], d, shade))
                continue
            used += 1
            m = hours(text)
            want = ["day l0", "day l1"] if m == 0 else \
                ["day l1" if m < 60 else "day l2" if m < 180 else "day l3" if m < 360 else "day l4"]
            if shade not in want:
                fault("calendar %s %d: %s for %s" % (row[0], d, shade, text))
            if (r, d) in titles and not titles[(r, d)][0].endswith(": " + text):
                fault("calendar %s %d: tooltip %r for %s" % (row[0], d, titles[(r, d)], text))
    total = rows[-1][-1]
    for line in printed:
        if "TOTAL HOURS IN USE: " in line and line.split(": ")[1].strip() != total:
            fault("calendar total %s, printed %s" % (total, line.strip()))
    if not list(cal[0].find("g", "legend")):
        fault("calendar without legend")
    return used


def check_net(path):
    with open(path) as f:
        log = json.load(f)
    names = {v: k for k, v in log["constants"]["logEventTypes"].items()}
    for e in log["events"]:
        p = e.get("params", {})
        # The browser's own requests have no origin; the page's have one.
        if names[e["type"]] == "URL_REQUEST_START_JOB" and "url" in p \
                and p.get("initiator") != "not an origin":
            fault("the page requested %s" % p["url"])


def main():
    dom, printout, export, usage, net = sys.argv[1:6]
    names = sys.argv[6:]
    tree = Tree()
    with open(dom, encoding="utf-8") as f:
        tree.feed(f.read())
    root = tree.root
    printed = crlf_lines(printout)
    check_summary(root, printed)
    check_categories(root, printed)
    counts = (check_periods(root, export_rows(export)),
              check_usage(root, crlf_lines(usage) if usage != "-" else []),
              check_calendar(root, printed))
    check_net(net)
    for svg in root.find("svg", "chart"):
        if svg.attrs.get("role") != "img" or not svg.attrs.get("aria-label") \
                or not list(svg.find("title")):
            fault("a chart without its text alternative")
    tables = {t.attrs["class"] for t in root.find("table")}
    for chart, cls in (("categories", "categories"), ("periods", "periods"),
                       ("timeline", "usage"), ("calendar", "days")):
        if list(root.find("svg", chart)) and cls not in tables:
            fault("the %s chart has no table" % chart)
    text = root.content()
    for name in names:
        if name not in text:
            fault("name %r is not in the text" % name)
    allowed = {"html", "head", "meta", "title", "style", "body", "header", "main",
               "footer", "section", "h1", "h2", "p", "figure", "figcaption", "table",
               "caption", "thead", "tbody", "tfoot", "tr", "th", "td", "div",
               "details", "summary", "svg", "defs", "pattern", "rect", "path",
               "circle", "g", "text", "line", "#text", "#root"}
    for n in root.all():
        if n.tag not in allowed:
            fault("unexpected element <%s>" % n.tag)
    for f in faults:
        print("FAULT: " + f)
    print("charts: %d periods, %d switch-ons, %d days" % counts)
    return 1 if faults else 0


sys.exit(main())
