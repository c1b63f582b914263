#!/usr/bin/env python3
"""Writes the versions file and the dependency graph of the runtime's packages.

Reads the PACKAGE file of every package under assets/src/runtime/lib/ and assets/src/RELEASE,
and writes into assets/windows/: versions.json (one line without a final line feed: the
release, the product, its sibling component, the build tool, then one member per other
package), dependency-tree.gv (Graphviz DOT: one box per package with its name, version and
licence, one edge per dependency) and dependency-tree.gv.svg (a layered drawing of that
graph). With --check nothing is written; the exit status tells whether the files are current.
"""
import argparse
import json
import os
import re
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
PRODUCT, SIBLING = "zendrel", "wendrix-networks"
FORMS = {
    "@release": r"\d{8}\.\d+",
    PRODUCT: r"\d+\.\d+\.\d+",
    SIBLING: r"\d+\.\d+\.\d+",
    "gorvane": r"\d+\.\d+\.\d+\.dev\d+\+g[0-9a-f]{7}\.d\d{8}",
}


def fail(message):
    sys.exit("make_package_assets: " + message)


def read_fields(path):
    fields = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.partition(":")
            if sep:
                fields[key.strip()] = value.strip()
    return fields


def load(root):
    lib = os.path.join(root, "assets", "src", "runtime", "lib")
    packages = {}
    for name in sorted(os.listdir(lib)):
        meta = os.path.join(lib, name, "PACKAGE")
        if not os.path.isfile(meta):
            continue
        f = read_fields(meta)
        if f.get("Name") != name:
            fail(f"{meta}: Name is not {name}")
        requires = [r.strip() for r in f.get("Requires", "").split(",") if r.strip()]
        packages[name] = {"version": f["Version"], "license": f["License"], "requires": requires}
    for name, p in packages.items():
        for r in p["requires"]:
            if r not in packages:
                fail(f"{name} requires {r}, which the runtime does not hold")
    release = read_fields(os.path.join(root, "assets", "src", "RELEASE"))
    return packages, release["Release"], release["Gorvane"]


def versions_json(packages, release, gorvane):
    members = {
        "@release": release,
        PRODUCT: packages[PRODUCT]["version"],
        SIBLING: packages[SIBLING]["version"],
        "gorvane": gorvane,
    }
    for key, form in FORMS.items():
        if not re.fullmatch(form, members[key]):
            fail(f"{key} {members[key]!r} is not of the form {form}")
    for name in sorted(packages):
        if name not in members:
            members[name] = packages[name]["version"]
    return json.dumps(members, ensure_ascii=False).encode("utf-8")


def label(name, p):
    return [name, p["version"], p["license"]]


def dot(packages):
    out = ['digraph "dependency-tree" {', "  node [shape=box];"]
    for name in sorted(packages):
        text = "\\n".join(label(name, packages[name]))
        out.append(f'  "{name}" [label="{text}"];')
    for name in sorted(packages):
        for r in packages[name]["requires"]:
            out.append(f'  "{name}" -> "{r}";')
    out.append("}")
    return ("\n".join(out) + "\n").encode("utf-8")


def layout(packages):
    """Rows of the drawing, top first: each package one row below the lowest package that
    requires it. An edge over several rows passes through a point of its own in each row
    between, so that it runs around the boxes; these points are tuples (edge number, row)."""
    parents = {n: [m for m in packages if n in packages[m]["requires"]] for n in packages}
    depth = {}

    def visit(n, trail):
        if n in trail:
            fail("dependency cycle through " + n)
        if n not in depth:
            depth[n] = 1 + max((visit(p, trail | {n}) for p in parents[n]), default=-1)
        return depth[n]

    for n in packages:
        visit(n, frozenset())
    rows = [sorted(n for n in packages if depth[n] == d) for d in range(max(depth.values()) + 1)]
    up = {n: [] for n in packages}
    down = {n: [] for n in packages}
    routes = {}
    for i, (n, r) in enumerate((n, r) for n in sorted(packages) for r in packages[n]["requires"]):
        chain = [n] + [(i, d) for d in range(depth[n] + 1, depth[r])] + [r]
        for point in chain[1:-1]:
            rows[point[1]].append(point)
            up[point], down[point] = [], []
        for a, b in zip(chain, chain[1:]):
            down[a].append(b)
            up[b].append(a)
        routes[(n, r)] = chain

    # Sweeps that order each row by the mean position of its neighbours above, then below,
    # to cut crossings.
    def sweep(order, neighbours):
        pos = {v: i for row in rows for i, v in enumerate(row)}
        for row in order:
            row.sort(key=lambda v: (sum(pos[u] for u in neighbours[v]) / len(neighbours[v])
                                    if neighbours[v] else pos[v]))
            pos.update({v: i for i, v in enumerate(row)})

    for _ in range(6):
        sweep(rows[1:], up)
        sweep(rows[-2::-1], down)
    return rows, routes


def svg(packages):
    char_w, line_h, pad, gap_x, gap_y, margin = 7.2, 15, 8, 24, 56, 16
    box_h = 3 * line_h + 2 * pad
    width = {n: max(len(t) for t in label(n, packages[n])) * char_w + 2 * pad for n in packages}
    rows, routes = layout(packages)

    def w(v):
        return width.get(v, 0) if isinstance(v, str) else 0

    row_w = [sum(w(v) for v in row) + gap_x * (len(row) - 1) for row in rows]
    total_w = max(row_w) + 2 * margin
    total_h = len(rows) * box_h + (len(rows) - 1) * gap_y + 2 * margin
    place = {}
    for d, row in enumerate(rows):
        x = margin + (max(row_w) - row_w[d]) / 2
        y = margin + d * (box_h + gap_y)
        for v in row:
            place[v] = (x, y)
            x += w(v) + gap_x

    def f(v):
        return f"{v:.1f}"

    out = [
        '<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{f(total_w)}pt" height="{f(total_h)}pt"'
        f' viewBox="0 0 {f(total_w)} {f(total_h)}">',
        "<title>dependency-tree</title>",
        '<defs><marker id="arrow" viewBox="0 0 10 10" refX="10" refY="5" markerWidth="8"'
        ' markerHeight="8" orient="auto"><path d="M0,0 L10,5 L0,10 z" fill="black"/></marker>'
        "</defs>",
        f'<rect width="{f(total_w)}" height="{f(total_h)}" fill="white"/>',
    ]
    for (n, r), chain in sorted(routes.items()):
        x, y = place[n]
        points = [(x + w(n) / 2, y + box_h)]
        for v in chain[1:-1]:
            px, py = place[v]
            points += [(px, py), (px, py + box_h)]
        x, y = place[r]
        points.append((x + w(r) / 2, y))
        d = " ".join(("M" if i == 0 else "L") + f"{f(px)},{f(py)}"
                     for i, (px, py) in enumerate(points))
        out.append(f'<path class="edge" d="{d}" fill="none" stroke="black"'
                   f' marker-end="url(#arrow)"><title>{escape(n)}&#45;&gt;{escape(r)}</title>'
                   "</path>")
    for n in sorted(packages):
        x, y = place[n]
        out.append(f'<g class="node"><title>{escape(n)}</title>')
        out.append(f'<rect x="{f(x)}" y="{f(y)}" width="{f(width[n])}" height="{f(box_h)}"'
                   ' fill="none" stroke="black"/>')
        for i, t in enumerate(label(n, packages[n])):
            out.append(f'<text x="{f(x + width[n] / 2)}" y="{f(y + pad + (i + 0.8) * line_h)}"'
                       ' text-anchor="middle" font-family="monospace" font-size="12">'
                       f"{escape(t)}</text>")
        out.append("</g>")
    out.append("</svg>")
    return ("\n".join(out) + "\n").encode("utf-8")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the files, write nothing")
    ap.add_argument("--root", default=ROOT, help="the source tree")
    args = ap.parse_args()
    packages, release, gorvane = load(args.root)
    outputs = {
        "versions.json": versions_json(packages, release, gorvane),
        "dependency-tree.gv": dot(packages),
        "dependency-tree.gv.svg": svg(packages),
    }
    folder = os.path.join(args.root, "assets", "windows")
    stale = []
    for name, data in outputs.items():
        path = os.path.join(folder, name)
        if args.check:
            try:
                with open(path, "rb") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != data:
                stale.append(name)
        else:
            os.makedirs(folder, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        fail("out of date: " + ", ".join(stale))


if __name__ == "__main__":
    main()
