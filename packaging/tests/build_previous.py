#!/usr/bin/python3
"""Builds the packaged targets of an older version from these same sources, for the upgrade
tests: another build folder, the first build's preset and deployment settings, and the
given version. Incremental when the folder exists.

Usage: build_previous.py --preset P --source DIR --build FIRST_BUILD --out DIR --version V --targets T... [--deb]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reproducible_test import DEPLOYMENT, cache_values  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preset", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--targets", nargs="+", required=True)
    parser.add_argument("--deb", action="store_true")
    args = parser.parse_args()
    cache = cache_values(args.build)
    version = args.version
    out = os.path.abspath(args.out)
    defines = [f"-D{k}:{cache[k][0]}={cache[k][1]}" for k in DEPLOYMENT
               if k in cache and k not in ("QUILLORY_VERSION", "QUILLORY_BUILD_TESTS")]
    defines += [f"-DQUILLORY_VERSION={version}", "-DQUILLORY_BUILD_TESTS=OFF",
                f"-DQUILLORY_PACKAGE_DIR:PATH={out}/packages"]
    log_path = os.path.join(os.path.dirname(out), os.path.basename(out) + ".log")
    os.makedirs(os.path.dirname(log_path), exist_ok=True)
    with open(log_path, "w") as log:
        steps = [["cmake", "--preset", args.preset, "-B", out, *defines],
                 ["cmake", "--build", out, "--target", *args.targets]]
        if args.deb:
            steps.append(["cpack", "-G", "DEB", "--config", os.path.join(out, "CPackConfig.cmake")])
        for step in steps:
            log.write("$ " + " ".join(step) + "\n")
            log.flush()
            if subprocess.run(step, cwd=out if step[0] == "cpack" else args.source, stdout=log,
                              stderr=subprocess.STDOUT).returncode != 0:
                log.close()
                with open(log_path) as f:
                    print(f.read()[-4000:], file=sys.stderr)
                print(f"building {version} failed: {' '.join(step)}; log in {log_path}", file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
