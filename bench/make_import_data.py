#!/usr/bin/env python3
"""Writes one input for tmxlog's importers of about the given size.

    make_import_data.py KIND FILE MEGABYTES

KIND is bash, zsh, fish, acct or activitywatch (a whole export),
bash-secrets (the bash history with a secret in one command in ten, for the
masking rules to find), or one of the two odd ActivityWatch files: aw-title (one event whose title is the
given size) and aw-nesting (an export whose first event holds arrays nested
MEGABYTES million deep). The histories are written as two shells append to
one file: two runs of times interleaved, so the file is not in time order.
Deterministic, so runs of the benchmark compare.
"""
import random
import struct
import sys

START = 1_600_000_000  # September 2020
WORDS = ["git", "status", "commit", "make", "-j6", "vim", "src/main.cpp", "ls",
         "-la", "cd", "..", "grep", "-rn", "TODO", "cargo", "build", "python3",
         "test.py", "docker", "ps", "ssh", "host", "tail", "-f", "log.txt"]


def commands(rng):
    """Endless command lines of 2 to 12 words with a number now and then."""
    while True:
        n = rng.randint(2, 12)
        words = [rng.choice(WORDS) for _ in range(n)]
        if rng.random() < 0.5:
            words.append(str(rng.randint(0, 10**6)))
        yield " ".join(words)


def times(rng):
    """Start times of two shells interleaved: each goes forward, together
    they do not."""
    a, b = START, START + 3600
    while True:
        a += rng.randint(1, 90)
        b += rng.randint(1, 90)
        yield a
        yield b


def write_lines(out, size, make_entry):
    rng = random.Random(7)
    cmd, when = commands(rng), times(rng)
    written = 0
    while written < size:
        chunk = "".join(make_entry(next(when), next(cmd), rng)
                        for _ in range(20000)).encode()
        out.write(chunk)
        written += len(chunk)


# Secrets as people type them, some next to each other or inside quotes,
# with commas, and two whose first masking leaves something for the next.
SECRETS = [
    "mysql -uroot -pHunter2 db", "curl -u me:s3cret, https://x/",
    "export GITHUB_TOKEN=ghp_%s" % ("a1B2" * 9),
    "curl -H 'Authorization: Bearer eyJhbGciOi.eyJzdWIi.c2ln' https://api/",
    "git clone https://me:pw%40x@host/r.git",
    'psql "postgresql://u:p,w@db/x" -c "select 1"',
    "PASSWORD=x\\'y TOKEN=\"a b\" make",
    "aws configure set aws_secret_access_key wJalrXUtnFEMI/K7MDENG",
    "echo AKIAIOSFODNN7EXAMPLE,sk-%s" % ("Zz9" * 16),
]


def bash_secrets(out, size):
    rng, extra = random.Random(7), random.Random(11)
    cmd, when = commands(rng), times(rng)
    written = 0
    while written < size:
        lines = []
        for _ in range(20000):
            c = next(cmd)
            if extra.random() < 0.1:
                c += " && " + extra.choice(SECRETS)
            lines.append("#%d\n%s\n" % (next(when), c))
        chunk = "".join(lines).encode()
        out.write(chunk)
        written += len(chunk)


def acct(out, size):
    rng = random.Random(7)
    when = times(rng)
    names = [w.encode()[:15] for w in WORDS]
    for i in range(0, size // 64, 10000):
        block = b"".join(
            struct.pack("<BBHIIIIIIf8H16s", 0, 3, 0, 0, 1000, 1000, 100 + j,
                        1, next(when), rng.randint(0, 50000) * 1.0,
                        *([0] * 8), rng.choice(names))
            for j in range(min(10000, size // 64 - i)))
        out.write(block)


def aw_event(start, title, duration):
    stamp = "%04d-%02d-%02dT%02d:%02d:%02d.%06d+00:00" % start
    return ('{"id": 1, "timestamp": "%s", "duration": %.3f, "data": '
            '{"app": "Firefox", "title": "%s"}}' % (stamp, duration, title))


def utc(t):
    import time
    g = time.gmtime(t)
    return (g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, 0)


def activitywatch(out, size):
    rng = random.Random(7)
    cmd = commands(rng)
    out.write(b'{"buckets": {"aw-watcher-window_pc": {"id": "aw-watcher-window_pc",'
              b' "type": "currentwindow", "events": [\n')
    t, written, first = START, 0, True
    while written < size * 9 // 10:
        parts = []
        for _ in range(10000):
            t += rng.randint(1, 40)
            parts.append(("" if first else ",\n") +
                         aw_event(utc(t), next(cmd), rng.randint(1, 40)))
            first = False
        chunk = "".join(parts).encode()
        out.write(chunk)
        written += len(chunk)
    out.write(b']},\n"aw-watcher-afk_pc": {"id": "aw-watcher-afk_pc", '
              b'"type": "afkstatus", "events": [\n')
    t, first = START, True
    while written < size:
        parts = []
        for _ in range(10000):
            t += rng.randint(60, 900)
            parts.append(("" if first else ",\n") + aw_event(utc(t), "", 30)
                         .replace('"app": "Firefox", "title": ""',
                                  '"status": "afk"'))
            first = False
        chunk = "".join(parts).encode()
        out.write(chunk)
        written += len(chunk)
    out.write(b"]}}}\n")


def aw_title(out, size):
    head = ('{"buckets": {"aw-watcher-window_pc": {"type": "currentwindow", '
            '"events": [{"timestamp": "2020-09-13T12:26:40Z", "duration": 60, '
            '"data": {"app": "Firefox", "title": "')
    out.write(head.encode())
    block = b"a" * (1 << 20)
    for _ in range(size // len(block)):
        out.write(block)
    out.write(b'"}}]}}}\n')


def aw_nesting(out, millions):
    head = ('{"buckets": {"aw-watcher-window_pc": {"type": "currentwindow", '
            '"events": [{"timestamp": "2020-09-13T12:26:40Z", "duration": 60, '
            '"data": {"app": "Firefox", "title": "x", "extra": ')
    out.write(head.encode())
    for _ in range(millions):
        out.write(b"[" * 1000000)
    for _ in range(millions):
        out.write(b"]" * 1000000)
    out.write(b'}}]}}}\n')


def main():
    kind, path, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
    size = mb * 1024 * 1024
    with open(path, "wb") as out:
        if kind == "bash":
            write_lines(out, size, lambda t, c, r: "#%d\n%s\n" % (t, c))
        elif kind == "zsh":
            write_lines(out, size,
                        lambda t, c, r: ": %d:%d;%s\n" % (t, r.randint(0, 30), c))
        elif kind == "fish":
            write_lines(out, size,
                        lambda t, c, r: "- cmd: %s\n  when: %d\n" % (c, t))
        elif kind == "bash-secrets":
            bash_secrets(out, size)
        elif kind == "acct":
            acct(out, size)
        elif kind == "activitywatch":
            activitywatch(out, size)
        elif kind == "aw-title":
            aw_title(out, size)
        elif kind == "aw-nesting":
            aw_nesting(out, mb)
        else:
            sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
