#!/usr/bin/env python3
"""The SDK generator picks up every object file, refuses malformed descriptions and notices stale
output. Run with the generator's path."""
import json
import os
import subprocess
import sys
import tempfile

GENERATOR = sys.argv[1]
BRIDGE = {"summary": "s", "values": [{"name": "os", "schema": {"type": "string"}, "summary": "s"}],
          "notifications": [{"name": "N", "summary": "s"}],
          "errorCodes": {"GeneralError": [{"code": 12, "name": "inputInvalid"}]}}


def function(**changes):
    base = {"name": "itemsForFolder", "summary": "s",
            "params": {"type": "object", "required": ["id"], "properties": {"id": {"type": "string"}}},
            "answer": {"type": "array", "items": {"type": "object"}}, "messages": None,
            "errors": [{"code": 12, "name": "inputInvalid", "when": "w"}], "example": {"id": "x"}}
    base.update(changes)
    return base


def run(objects, *extra, version="2.3.4"):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "sdk", "objects"))
        os.makedirs(os.path.join(root, "resources"))
        with open(os.path.join(root, "resources", "info.json"), "w") as file:
            json.dump({"CFBundleShortVersionString": version}, file)
        with open(os.path.join(root, "sdk", "bridge.json"), "w") as file:
            json.dump(BRIDGE, file)
        for name, description in objects.items():
            with open(os.path.join(root, "sdk", "objects", name + ".json"), "w") as file:
                json.dump(description, file)
        done = subprocess.run([sys.executable, GENERATOR, "--root", root, *extra], capture_output=True, text=True)
        output = ""
        if done.returncode == 0 and not extra:
            for generated in ("zeb-bridge.d.ts", "package.json"):
                with open(os.path.join(root, "sdk", generated)) as file:
                    output += file.read()
        return done.returncode, output + done.stderr


failures = []


def expect(label, condition):
    if not condition:
        failures.append(label)


picture = {"name": "picture", "summary": "s", "functions": [function()]}
code, output = run({"picture": picture})
expect("a new object file is picked up", code == 0 and '"picture.itemsForFolder"' in output
       and "id: string;" in output and "ItemsForFolderCode = 12;" in output)

cases = {
    "an unknown type": function(answer={"type": "text"}),
    "a required key without property": function(params={"type": "object", "required": ["x"], "properties": {}}),
    "an error code not in bridge.json": function(errors=[{"code": 999, "name": "odd", "when": "w"}]),
    "a missing answer key": {k: v for k, v in function().items() if k != "answer"},
    "an error code that is not a number": function(errors=[{"code": "12", "name": "inputInvalid", "when": "w"}]),
}
for label, broken in cases.items():
    code, output = run({"picture": {"name": "picture", "summary": "s", "functions": [broken]}})
    expect(f"refuses {label}", code == 2 and "malformed" in output)
# Keys beyond the format, and error names of the function's own choosing, are accepted.
lenient = function(errors=[{"code": 12, "name": "badIdentifier", "when": "w"}], since="2.0",
                   answer={"type": "integer", "minimum": 0})
code, output = run({"picture": {"name": "picture", "summary": "s", "functions": [lenient]}})
expect("accepts extra keys and its own error names", code == 0 and "ItemsForFolderAnswer = number;" in output)
code, output = run({"photo": picture})
expect("refuses a file named after another object", code == 2)
# The npm package takes the program's version; one npm cannot read is refused.
code, output = run({"picture": picture})
expect("the package has the program's version", code == 0 and '"version": "2.3.4"' in output
       and '"types": "zeb-bridge.d.ts"' in output)
code, output = run({"picture": picture}, version="2.3")
expect("refuses a version that is not major.minor.patch", code == 2 and "2.3" in output)
code, output = run({"picture": picture}, "--check")
expect("reports missing output as stale", code == 1 and "stale" in output)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
