#!/usr/bin/env python3
"""Writes the demo data: examples/DEMO.LOG, four weeks of a PC's use, and
examples/DEMO.CFG, settings and categories that report on it.

Deterministic, so the committed file can be made again byte for byte.
"""
import datetime
import random
import sys

COMMANDS = [
    "vim notes.txt", "vim src/main.c", "nano todo.txt", "emacs thesis.tex",
    "make -j2", "gcc -O2 -o calc calc.c", "python3 plot.py sales.csv",
    "git commit -m fix", "git push", "libreoffice --calc budget.ods",
    "soffice --writer letter.odt", "firefox", "ssh backup.example.org",
    "mutt", "curl -O http://example.org/data.csv", "sort -t, -k2 data.csv",
    "nethack", "gnuplot chart.gp", "tar czf backup.tgz docs", "less README",
    "man tar", "top", "\"quoted program\" --flag",
]


SETTINGS = {
    1: "DEMO.LOG", 2: "11-23-26", 3: "12-20-26", 4: "150", 5: " 60",
    6: "0.14", 7: "DEMO.CSV", 8: "Commas", 9: "DATES/CATEGORIES",
    10: "Hour:Minutes", 11: "Weekly", 12: "Yes",
    551: "VIM", 552: "SSH",
}

CATEGORIES = [
    ("EDITING", ["VIM", "NANO", "EMACS"]),
    ("PROGRAMMING", ["MAKE", "GCC", "PYTHON", "GIT"]),
    ("OFFICE", ["LIBREOFFICE", "SOFFICE", "GNUPLOT"]),
    ("INTERNET", ["FIREFOX", "SSH", "MUTT", "CURL"]),
    ("GAMES", ["NETHACK"]),
    ("SYSTEM", ["TAR", "TOP", "MAN", "LESS"]),
]


def write_config(path):
    slots = dict(SETTINGS)
    for n, (name, matches) in enumerate(CATEGORIES, start=1):
        slots[25 * n + 1] = name
        for k, m in enumerate(matches):
            slots[25 * n + 2 + k] = m
    with open(path, "wb") as f:
        for k in range(1, 651):
            f.write((slots.get(k, "") + "\r\n").encode("ascii"))


def main(path):
    rnd = random.Random(7)
    day = datetime.date(2026, 11, 23)
    lines = []
    # When the PC was last switched off: the stamp of its last record, and
    # the end of that program run. A switch-on comes only after both.
    off = datetime.datetime.min
    while day <= datetime.date(2026, 12, 20):
        if day.weekday() < 6 or rnd.random() < 0.4:
            for _session in range(rnd.choice([1, 1, 2])):
                start = datetime.datetime.combine(
                    day, datetime.time(rnd.randint(7, 9) if not lines or _session == 0
                                       else rnd.randint(13, 15), rnd.randint(0, 59)))
                start = max(start, off + datetime.timedelta(minutes=25))
                lines.append(start.strftime("%y%m%d%H%M"))
                t = start
                runs = rnd.randint(4, 12)
                for n in range(runs):
                    t += datetime.timedelta(minutes=rnd.randint(1, 20))
                    secs = rnd.choice([rnd.randint(5, 300), rnd.randint(300, 5400)])
                    # The switch-off is the stamp of the last record, so a
                    # long last run would make the idle time negative: the
                    # last program of a session is a short one.
                    if n == runs - 1:
                        secs = min(secs, 40)
                    h, rest = divmod(secs, 3600)
                    m, s = divmod(rest, 60)
                    cmd = rnd.choice(COMMANDS)
                    # A comma cuts a record in two; keep such a command from
                    # being the last one before a switch-off.
                    while n == runs - 1 and "," in cmd:
                        cmd = rnd.choice(COMMANDS)
                    if rnd.random() < 0.3:
                        cmd = cmd.upper()
                    lines.append("%s%02d%02d%02d  %s" % (t.strftime("%y%m%d%H%M"), h, m, s, cmd))
                    t += datetime.timedelta(seconds=secs)
                off = t
        day += datetime.timedelta(days=1)
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "examples"
    main(folder + "/DEMO.LOG")
    write_config(folder + "/DEMO.CFG")
