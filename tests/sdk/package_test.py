#!/usr/bin/env python3
"""The kit as an author gets it: `npm pack` of sdk/ gives a tarball of declarations and description
only; a TypeScript project that installs it type-checks the example page with the package's types,
and misuse still fails. Run with the source tree, npm and tsc."""
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

ROOT, NPM, TSC = (os.path.abspath(argument) for argument in sys.argv[1:4])
failures = []


def expect(label, condition, detail=""):
    if not condition:
        failures.append(f"{label}\n{detail}")


def run(command, cwd, cache):
    # Installing a local tarball needs no registry: --offline makes sure none is asked.
    environment = dict(os.environ, npm_config_cache=cache, npm_config_update_notifier="false")
    return subprocess.run(command, cwd=cwd, env=environment, capture_output=True, text=True)


with tempfile.TemporaryDirectory() as work:
    cache = os.path.join(work, "npm-cache")
    packed = run([NPM, "pack", os.path.join(ROOT, "sdk"), "--pack-destination", work, "--json"], work, cache)
    if packed.returncode != 0:
        print("npm pack failed:", packed.stdout, packed.stderr)
        sys.exit(1)
    tarball = os.path.join(work, json.loads(packed.stdout)[0]["filename"])
    with open(os.path.join(ROOT, "resources", "info.json"), encoding="utf-8") as file:
        version = json.load(file)["CFBundleShortVersionString"]
    expect("the tarball is named with the program's version", tarball.endswith(f"zeb-desktop-bridge-{version}.tgz"),
           tarball)
    with tarfile.open(tarball) as archive:
        names = archive.getnames()
    expect("the tarball holds the declarations and the description",
           {"package/package.json", "package/zeb-bridge.d.ts", "package/bridge.json",
            "package/objects/general.json", "package/example/editor.ts"} <= set(names), names)
    expect("the tarball holds no code to run", not [n for n in names if n.endswith((".js", ".mjs", ".cjs"))], names)

    project = os.path.join(work, "my-editor")
    os.makedirs(project)
    with open(os.path.join(project, "package.json"), "w") as file:
        json.dump({"name": "my-editor", "version": "0.1.0", "private": True}, file)
    installed = run([NPM, "install", "--offline", "--no-audit", "--no-fund", "--ignore-scripts", "--save-dev",
                     tarball], project, cache)
    expect("the tarball installs", installed.returncode == 0, installed.stdout + installed.stderr)
    with open(os.path.join(project, "tsconfig.json"), "w") as file:
        json.dump({"compilerOptions": {"strict": True, "noEmit": True, "target": "es2017", "lib": ["es2017", "dom"],
                                       "types": ["zeb-desktop-bridge"]},
                   "files": ["editor.ts"]}, file)
    shutil.copy(os.path.join(project, "node_modules", "zeb-desktop-bridge", "example", "editor.ts"), project)
    checked = run([TSC, "-p", project], project, cache)
    expect("the example type-checks with the installed package", checked.returncode == 0,
           checked.stdout + checked.stderr)

    # The types are really applied: a call the bridge does not have is an error.
    with open(os.path.join(project, "editor.ts"), "a") as file:
        file.write('\n__bridge.call("general.noSuchFunction");\n')
    misused = run([TSC, "-p", project], project, cache)
    expect("a call the bridge lacks fails to type-check",
           misused.returncode != 0 and "general.noSuchFunction" in misused.stdout, misused.stdout)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
