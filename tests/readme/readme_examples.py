#!/usr/bin/python3
"""Runs the example commands of a README as printed, in a scratch folder.

    readme_examples.py README PALVICK_CLI SHARED_GRIDS

The commands are the README's indented code lines that begin with palvick-cli, gmt, an
environment setting before one (LC_ALL=... palvick-cli) or a "$ " prompt, joined over their
trailing backslashes; synopsis lines (with [--option] or FILE | alternatives) are forms, not
commands. A "$ " command followed by lines of the same indentation is a transcript: what it
prints (standard output and error, in order) must be those lines, whatever its status (a
refusal shows its message and ends with status 1 or 2); any other command must end with 0. Each runs through the shell with palvick-cli taken from the build. The files they
read are the shared test grids of the same name (gmt_Kilauea.utm.nc, pysheds_dem.tif), or
stand-ins: a point list for a .txt, pysheds_dem.tif for a .tif, the Kilauea grid for any
other grid name. gmt commands
run where GMT is installed (and Ghostscript for -png); without them they are listed as
skipped, and a grid the skipped commands would have made is made from the Kilauea grid so
that the commands after them still run. Exit status: 0 when every command that ran
succeeded, 1 otherwise, 77 (skipped) without the shared grids.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

KILAUEA = "gmt_Kilauea.utm.nc"
GEOTIFF = "pysheds_dem.tif"
POINTS = "".join(f"{-155.3 + 0.01 * k:.4f} {19.4 + 0.01 * k:.4f} S{k} {100.0 * k - 500.0:.1f}\n"
                 for k in range(10))


def commands(readme):
    lines = open(readme, encoding="utf-8").read().splitlines()
    found = []
    k = 0
    while k < len(lines):
        line = lines[k]
        k += 1
        text = line.strip()
        if not line.startswith("    ") or not text:
            continue
        prompt = text.startswith("$ ")
        if prompt:
            text = text[2:]
        if not re.match(r"^([A-Z_]+=\S+ )*(palvick-cli|gmt)\b", text):
            continue
        while text.endswith("\\") and k < len(lines):
            text = text[:-1].rstrip() + " " + lines[k].strip()
            k += 1
        printed = None
        if prompt:
            indent = len(line) - len(line.lstrip())
            printed = []
            while (k < len(lines) and lines[k].strip()
                   and lines[k].startswith(" " * indent) and not lines[k].strip().startswith("$ ")):
                printed.append(lines[k][indent:].rstrip())
                k += 1
            if not printed:
                printed = None
        if "[--" in text or "FILE |" in text or "--help |" in text:
            continue  # a synopsis
        found.append((text, printed))
    return found


def inputs(command):
    """The files a command reads: the values of the options that name one."""
    names = re.findall(r"--(?:grid|points|info|bouguer|topography|mask|ice|sediments)\s+(\S+)",
                       command)
    return [n.split("?")[0] for n in names if not re.match(r"^-?[0-9.]+$", n)]


def outputs(command):
    made = re.findall(r"--out\s+(\S+)", command) + re.findall(r"=\s*(\S+\.nc)\b", command)
    made += re.findall(r">\s*(\S+)", command)
    return made


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    readme, cli, shared = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    if not os.path.isfile(os.path.join(shared, KILAUEA)):
        print(f"skipped: no shared grids at {shared}")
        return 77
    has_gmt = shutil.which("gmt") is not None and shutil.which("gs") is not None
    failed = 0
    with tempfile.TemporaryDirectory(prefix="palvick-readme-") as folder:
        bindir = os.path.join(folder, "bin")
        os.mkdir(bindir)
        os.symlink(cli, os.path.join(bindir, "palvick-cli"))
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        work = os.path.join(folder, "work")
        os.mkdir(work)
        for command, printed in commands(readme):
            for name in inputs(command):
                path = os.path.join(work, name)
                if os.path.exists(path):
                    continue
                if os.path.isfile(os.path.join(shared, name)):
                    os.symlink(os.path.join(shared, name), path)
                elif name.endswith(".txt"):
                    open(path, "w").write(POINTS)
                elif name.lower().endswith((".tif", ".tiff")):
                    os.symlink(os.path.join(shared, GEOTIFF), path)
                else:
                    os.symlink(os.path.join(shared, KILAUEA), path)
            if command.startswith("gmt") and not has_gmt:
                print(f"skipped (no GMT and Ghostscript): {command}")
                read = [n for n in re.findall(r"(\S+\.nc)\b", command)
                        if os.path.exists(os.path.join(work, n))]
                stand_in = os.path.join(work, read[0]) if read else os.path.join(shared, KILAUEA)
                for name in outputs(command):
                    if name.endswith(".nc") and not os.path.exists(os.path.join(work, name)):
                        os.symlink(stand_in, os.path.join(work, name))
                continue
            result = subprocess.run(command, shell=True, cwd=work, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, timeout=600)
            shown = [text.rstrip() for text in result.stdout.splitlines()]
            if printed is None:
                good = result.returncode == 0
                status = "ok" if good else f"FAILED ({result.returncode})"
            else:
                good = shown == printed
                status = (f"ok (prints as shown, status {result.returncode})" if good
                          else "FAILED (prints otherwise than shown)")
            print(f"{status}: {command}")
            if not good:
                failed += 1
                print(result.stdout, end="")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
