#!/usr/bin/env python3
"""Checks every relative link of the README, the pages in docs/ and the
READMEs of js/, examples/ and r/ (where there is one), then the map of the
source, docs/layout.md, against the tree (check_layout.py).

A link is relative when it names no scheme (http:, mailto:, ...) and is not
a bare anchor. Its path, taken from the folder of the page that holds it,
must name a file or folder of the work tree; an anchor after '#' in a link
to a Markdown page must name one of that page's headings. Prints each broken
link with its page and line, and exits 1 when there is one or when the map
and the tree differ.
"""
import pathlib
import re
import sys

import check_layout

ROOT = pathlib.Path(__file__).resolve().parent.parent
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def anchors(page):
    """The anchors that GitHub gives a Markdown page's headings: the text
    lower-cased, without the markup of code, emphasis and links, every
    character but letters, digits, '_', '-' and spaces dropped, each space a
    '-'; a repeated anchor gets -1, -2, ... Headings in code blocks are none."""
    found = set()
    seen = {}
    in_code = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if line.lstrip().startswith("```"):
            in_code = not in_code
        m = None if in_code else re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", m.group(1))
            # Odd pieces between backticks are code, kept as written.
            pieces = text.split("`")
            text = "".join(p if i % 2 else re.sub(r"\*|(?<!\w)_+|_+(?!\w)", "", p) for i, p in enumerate(pieces))
            text = text.strip().lower()
            slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def broken_links(page):
    in_code = False
    for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), 1):
        if line.lstrip().startswith("```"):
            in_code = not in_code
        if in_code:
            continue
        for target in LINK.findall(line):
            if SCHEME.match(target) or target.startswith("#") and not target[1:]:
                continue
            path, _, anchor = target.partition("#")
            resolved = (page.parent / path).resolve() if path else page
            if not resolved.exists():
                yield number, target, "no such file"
            elif anchor and resolved.suffix == ".md" and anchor not in anchors(resolved):
                yield number, target, "no such heading"


def main():
    pages = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("**/*.md"))
    pages += [p for p in (ROOT / "js/README.md", ROOT / "examples/README.md", ROOT / "r/README.md") if p.exists()]
    count = 0
    bad = 0
    for page in pages:
        for number, target, why in broken_links(page):
            print(f"{page.relative_to(ROOT)}:{number}: {target}: {why}")
            bad += 1
        count += 1
    print(f"{count} pages checked, {bad} broken links")
    map_status = check_layout.main()
    return 1 if bad or map_status else 0


if __name__ == "__main__":
    sys.exit(main())
