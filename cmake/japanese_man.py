#!/usr/bin/python3
"""Makes a manual page that groff can fill: japanese_man.py SOURCE.1 OUTPUT.1 VERSION

groff breaks lines only at blanks, and Japanese text has none, so every line of Japanese
would overflow ("can't break line"). A break point (\\:) goes next to each wide character
(not before closing and not after opening punctuation) and after the "/" and "\\e" that
separate the parts of paths and registry keys. The NAME section stays as written, since
whatis reads it. @VERSION@ becomes the version."""
import sys
import unicodedata

NO_BREAK_BEFORE = set("、。，．）」』】〕・ー々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ.,:;!?()]")
NO_BREAK_AFTER = set("（「『【〔([")


def wide(c):
    return unicodedata.east_asian_width(c) in ("W", "F")


def breaks_after(line, i):
    c, nxt = line[i], line[i + 1] if i + 1 < len(line) else ""
    return breaks_between(c, nxt, line[i - 1 : i], line[i - 2 : i - 1])


def breaks_between(c, nxt, before="", before_that=""):
    if not nxt or nxt == " " or c == " ":
        return False
    if wide(c) or wide(nxt):
        return nxt not in NO_BREAK_BEFORE and c not in NO_BREAK_AFTER
    part = nxt.isalnum() or nxt in "$_"
    if c == "/":
        return part and before != "/"
    return c == "e" and before == "\\" and before_that != "\\" and part


def is_text(line):
    return line != "" and not line.startswith((".", "'"))


def with_breaks(line):
    out = []
    for i, c in enumerate(line):
        out.append(c)
        if breaks_after(line, i):
            out.append("\\:")
    return "".join(out)


def main(source, output, version):
    lines = open(source, encoding="utf-8").read().replace("@VERSION@", version).split("\n")
    in_name = no_fill = False
    result = []
    for i, line in enumerate(lines):
        no_fill = (no_fill or line.startswith(".nf")) and not line.startswith(".fi")
        if line.startswith(".SH"):
            in_name = line.split(None, 1)[1:] == ["名前"]
            result.append(line)
        elif in_name or line.startswith((".TH", '.\\"', ".nf")) or no_fill:
            result.append(line)
        else:
            result.append(with_breaks(line))
            # Lines of Japanese join without the blank that ends a line of text: "\\c".
            nxt = lines[i + 1] if i + 1 < len(lines) else ""
            if is_text(line) and is_text(nxt) and wide(line[-1]) and wide(nxt[0]):
                result[-1] += ("\\:" if breaks_between(line[-1], nxt[0]) else "") + "\\c"
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(result))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
