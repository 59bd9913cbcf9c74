#!/usr/bin/python3
"""Builds the packaged targets of an older version from these same sources, for the upgrade
tests: in the build's second tree (see second_tree.py), with the first build's preset and
deployment settings and the given version. The reproducibility check has normally just
built that tree from nothing at the current version; reconfiguring it for the older one
compiles again only what depends on the version. Without such a tree (this test alone) the
sources are copied and the tree is built whole; an existing one is brought up to date with
the sources first.

Usage: build_previous.py --preset P --source DIR --build FIRST_BUILD --tree DIR --version V --targets T... [--deb]
The packages land in the tree's package folder; the log in TREE/previous-V.log.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from second_tree import Tree, cache_values, configure_defines, copy_sources, source_date_epoch  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preset", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--targets", nargs="+", required=True)
    parser.add_argument("--deb", action="store_true")
    args = parser.parse_args()
    source = os.path.abspath(args.source)
    cache = cache_values(args.build)
    version = args.version
    tree = Tree(args.tree, args.preset)
    os.makedirs(tree.root, exist_ok=True)
    copy_sources(source, tree.source, fresh=False)
    defines = configure_defines(cache, tree, [f"QUILLORY_VERSION={version}"])
    env = dict(os.environ, SOURCE_DATE_EPOCH=source_date_epoch(source))
    log_path = os.path.join(tree.root, f"previous-{version}.log")
    with open(log_path, "w") as log:
        steps = [["cmake", "--preset", args.preset, *defines],
                 ["cmake", "--build", tree.build, "--target", *args.targets]]
        if args.deb:
            steps.append(["cpack", "-G", "DEB", "--config", os.path.join(tree.build, "CPackConfig.cmake")])
        for step in steps:
            log.write("$ " + " ".join(step) + "\n")
            log.flush()
            if subprocess.run(step, cwd=tree.build if step[0] == "cpack" else tree.source, stdout=log,
                              stderr=subprocess.STDOUT, env=env).returncode != 0:
                log.close()
                with open(log_path) as f:
                    print(f.read()[-4000:], file=sys.stderr)
                print(f"building {version} failed: {' '.join(step)}; log in {log_path}", file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
