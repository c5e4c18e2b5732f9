#!/usr/bin/env python3
"""Writes the example BBS: CNAMES and two nights of callers log.

The output is fixed (a small linear congruential generator with a fixed seed),
so running this again rewrites the same bytes. Every line ends in CR LF.
Usage: python3 examples/generate.py   (from the repository's top directory)
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Conference 0 is the main board: its CNAMES record is the first one, which
# the program skips. Empty names are numbers with no conference.
CONFERENCES = [
    "Main Board", "Starwatch", "Tide Tables", "", "Ham Radio", "Kitchen Table",
    "Retro Computing", "", "Fishing Reports", "Trading Post", "Sysop Corner", "",
    "Night Owls",
]

CALLERS = [
    ("Hollis Wrenfield", "Saltmarsh Point"), ("Maple Quarrington", "Greywater"),
    ("Ezra Thimbleby", "Kestrel Falls"), ("Juniper Oakes", "Saltmarsh Point"),
    ("Bram Calloway", "Lantern Cove"), ("Odette Fennimore", "Greywater"),
    ("Lark Penhallow", "Tern Island"), ("Silas Ashgrove", "Kestrel Falls"),
    ("Wren Tolliver", "Lantern Cove"), ("Perrin Mossbank", "Tern Island"),
]

FILES = ["COMETS.ZIP", "TIDES92.ZIP", "QSLCARDS.ZIP", "RECIPES.ARC", "BASICGAM.ZIP",
         "KNOTS.TXT", "NEWUSER.DOC", "STARMAP.GIF"]


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 1103515245 + 12345) % 2147483648
        return (self.state >> 8) % n


def write_crlf(path, lines):
    with open(path, "wb") as f:
        for line in lines:
            f.write(line.encode("ascii") + b"\r\n")


def cnames():
    lines = []
    for number, name in enumerate(CONFERENCES):
        short = (name.replace(" ", "")[:8] or "UNUSED%02d" % number).upper()
        record = [name, "C:\\BBS\\MSGS\\" + short, "C:\\BBS\\MSGS\\" + short + ".IDX",
                  "10" if name else "0", "0", "N", "N", "Y" if number % 2 else "N"]
        record += ["0"] * (33 - len(record) - 2)
        record += ["C:\\BBS\\MENUS\\CNF%02d" % number, "C:\\BBS\\BLTS\\BLT%02d" % number]
        assert len(record) == 33
        lines += record
    return lines


def night(seed, date, first_caller_number, sessions):
    rng = Lcg(seed)
    named = [(n, c) for n, c in enumerate(CONFERENCES) if c]
    lines = ["", "*** Log opened " + date + " 18:00 ***"]
    caller_number = first_caller_number
    minute = 0
    for _ in range(sessions):
        who, town = CALLERS[rng.below(len(CALLERS))]
        minute += 3 + rng.below(10)
        clock = "%02d:%02d" % ((18 + minute // 60) % 24, minute % 60)
        lines.append("*" * 60)
        lines.append("%s (%s) on at %s %s, caller %d" % (who, town, clock, date, caller_number))
        lines.append("Node %d at %d baud" % (1 + rng.below(2), [2400, 9600, 14400][rng.below(3)]))
        caller_number += 1
        for _ in range(1 + rng.below(4)):
            number, name = named[rng.below(len(named))]
            lines.append("%s (%d) Conference Joined" % (name, number))
            for _ in range(rng.below(3)):
                form = rng.below(6)
                if form == 0:
                    lines.append("Message Left VIA QMAIL (%d) %s #%d" % (number, name, 100 + rng.below(900)))
                else:
                    lines.append("Message Left: %s (%d) to %s" % (name, number, "ALL" if rng.below(2) else who.split()[0].upper()))
            if rng.below(3) == 0:
                lines.append("Downloaded: " + FILES[rng.below(len(FILES))])
        if rng.below(8) == 0:
            lines.append("Message Left: Private Mail #%d" % (1 + rng.below(99)))
        lines.append("Logoff: normal, %d minutes online" % (3 + rng.below(40)))
    lines.append("*** Log closed ***")
    return lines


def main():
    write_crlf(os.path.join(HERE, "bbs", "CNAMES"), cnames())
    write_crlf(os.path.join(HERE, "bbs", "CALLER1"), night(1992, "03-13-92", 1040, 42))
    write_crlf(os.path.join(HERE, "CALLER2"), night(314, "03-14-92", 1082, 30))


if __name__ == "__main__":
    main()
