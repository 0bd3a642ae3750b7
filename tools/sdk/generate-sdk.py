#!/usr/bin/env python3
"""Builds the editor-author kit from the bridge description: the TypeScript declarations
(sdk/zeb-bridge.d.ts), the reference (docs/bridge.md) and the npm package's manifest
(sdk/package.json, its version the program's from resources/info.json).

The description is sdk/bridge.json (injected values, notification names, failure codes) and one
sdk/objects/<object>.json per web object. Every object file found is used, in name order.

  generate-sdk.py --root DIR            writes the files into the source tree at DIR
  generate-sdk.py --root DIR --check    fails when a checked-in file differs from a fresh one
  generate-sdk.py --root DIR --out DIR2 writes the files under DIR2 instead
  generate-sdk.py --root DIR --api-json FILE
                                        writes the whole description as one JSON file (for the
                                        playground) and nothing else
"""
import argparse
import glob
import json
import os
import re
import sys

TYPES = {"string", "number", "integer", "boolean", "object", "array", "null"}
# Keys beyond these (in schemas and functions) are allowed and ignored.
FUNCTION_KEYS = {"name", "summary", "params", "answer", "messages", "errors", "example"}
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class DescriptionError(Exception):
    pass


# ---------------------------------------------------------------- loading and checking

def check_schema(schema, where):
    if schema is None:
        return
    if not isinstance(schema, dict):
        raise DescriptionError(f"{where}: a schema must be an object or null")
    types = schema.get("type")
    if types is None and "oneOf" not in schema and "enum" not in schema:
        raise DescriptionError(f"{where}: a schema needs a type, an enum or oneOf")
    for name in ([types] if isinstance(types, str) else types or []):
        if name not in TYPES:
            raise DescriptionError(f"{where}: unknown type {name!r}")
    properties = schema.get("properties", {})
    for key in schema.get("required", []):
        if key not in properties:
            raise DescriptionError(f"{where}: required key {key!r} is not among the properties")
    for key, value in properties.items():
        check_schema(value, f"{where}.{key}")
    if "items" in schema:
        check_schema(schema["items"], f"{where}[]")
    if isinstance(schema.get("additionalProperties"), dict):
        check_schema(schema["additionalProperties"], f"{where}{{}}")
    for index, option in enumerate(schema.get("oneOf", [])):
        check_schema(option, f"{where}|{index}")


def check_object(description, path, known_codes):
    for key in ("name", "summary", "functions"):
        if key not in description:
            raise DescriptionError(f"{path}: missing key {key!r}")
    expected = os.path.splitext(os.path.basename(path))[0]
    if description["name"] != expected:
        raise DescriptionError(f"{path}: names the object {description['name']!r}, the file name says {expected!r}")
    seen = set()
    for function in description["functions"]:
        where = f"{description['name']}.{function.get('name')}"
        missing = (FUNCTION_KEYS - {"example"}) - set(function)
        if missing:
            raise DescriptionError(f"{where}: missing keys {sorted(missing)}")
        if function["name"] in seen:
            raise DescriptionError(f"{where}: described twice")
        seen.add(function["name"])
        for key in ("params", "answer", "messages"):
            check_schema(function[key], f"{where} {key}")
        for error in function["errors"]:
            if not {"code", "name", "when"} <= set(error) or not isinstance(error["code"], int):
                raise DescriptionError(f"{where}: an error needs code (an integer), name and when")
            if error["code"] not in known_codes:
                raise DescriptionError(f"{where}: the code {error['code']} is in none of bridge.json's errorCodes")


def load(root):
    sdk = os.path.join(root, "sdk")
    with open(os.path.join(sdk, "bridge.json"), encoding="utf-8") as file:
        bridge = json.load(file)
    known_codes = {entry["code"] for table in bridge["errorCodes"].values() for entry in table}
    for value in bridge["values"]:
        check_schema(value["schema"], f"value {value['name']}")
    objects = []
    for path in sorted(glob.glob(os.path.join(sdk, "objects", "*.json"))):
        with open(path, encoding="utf-8") as file:
            description = json.load(file)
        check_object(description, path, known_codes)
        objects.append(description)
    return bridge, objects


# ---------------------------------------------------------------- TypeScript

def ts_string(text):
    return json.dumps(text, ensure_ascii=False)


def ts_doc(text, indent):
    if not text:
        return ""
    return f"{indent}/** {text.replace('*/', '* /')} */\n"


def ts_type(schema, indent="  "):
    if schema is None:
        return "void"
    if "oneOf" in schema:
        return " | ".join(ts_type(option, indent) for option in schema["oneOf"])
    if "enum" in schema:
        return " | ".join(json.dumps(value, ensure_ascii=False) for value in schema["enum"])
    types = schema["type"]
    if isinstance(types, list):
        return " | ".join(ts_type(dict(schema, type=name), indent) for name in types)
    if types in ("string", "boolean", "null"):
        return types
    if types in ("number", "integer"):
        return "number"
    if types == "array":
        item = ts_type(schema["items"], indent) if "items" in schema else "unknown"
        return f"Array<{item}>"
    return ts_object(schema, indent)


def ts_object(schema, indent):
    properties = schema.get("properties")
    extra = schema.get("additionalProperties")
    if not properties:
        value = ts_type(extra, indent) if isinstance(extra, dict) else "unknown"
        return f"{{ [key: string]: {value} }}"
    inner = indent + "  "
    required = set(schema.get("required", []))
    lines = ["{"]
    for key, value in properties.items():
        name = key if IDENTIFIER.match(key) else ts_string(key)
        optional = "" if key in required else "?"
        lines.append(ts_doc(value.get("description"), inner).rstrip("\n"))
        lines.append(f"{inner}{name}{optional}: {ts_type(value, inner)};")
    lines.append(f"{indent}}}")
    return "\n".join(line for line in lines if line)


def page_type(schema):
    # A callback without payload reaches the page as undefined.
    if schema is not None and schema.get("type") == "null":
        return "undefined"
    return ts_type(schema, "    ")


def capitalized(name):
    return name[0].upper() + name[1:]


def code_union(errors):
    codes = sorted({error["code"] for error in errors})
    return " | ".join(str(code) for code in codes) if codes else "never"


def ts_object_namespace(description):
    lines = [ts_doc(description["summary"], "  ").rstrip("\n"), f"  namespace {description['name']} {{"]
    for function in description["functions"]:
        stem = capitalized(function["name"])
        for key, suffix in (("params", "Params"), ("answer", "Answer"), ("messages", "Message")):
            schema = function[key]
            doc = (schema or {}).get("description")
            if doc:
                lines.append(ts_doc(doc, "    ").rstrip("\n"))
            lines.append(f"    type {stem}{suffix} = {page_type(schema)};")
        lines.append(f"    type {stem}Code = {code_union(function['errors'])};")
    lines.append("  }")
    return "\n".join(lines)


def ts_function_entries(objects):
    lines = ["  /** Every function the page can call, by its call name. */", "  interface Functions {"]
    for description in objects:
        for function in description["functions"]:
            base = f"{description['name']}.{capitalized(function['name'])}"
            lines.append(f"    {ts_string(description['name'] + '.' + function['name'])}: {{ params: {base}Params; "
                         f"answer: {base}Answer; message: {base}Message; code: {base}Code }};")
    lines.append("  }")
    return "\n".join(lines)


def ts_overloads(objects):
    lines = []
    for description in objects:
        for function in description["functions"]:
            call = f"{description['name']}.{function['name']}"
            base = f"{description['name']}.{capitalized(function['name'])}"
            codes = code_union(function["errors"])
            doc = function["summary"] + (f" Fails with {codes}." if function["errors"] else "")
            lines.append(ts_doc(doc, "    ").rstrip("\n"))
            value = "value?: undefined" if function["params"] is None else f"value: {base}Params"
            lines.append(f"    call(name: {ts_string(call)}, {value}, options?: CallOptions<{base}Answer, {base}Message>): "
                         f"Promise<{base}Answer>;")
    return "\n".join(lines)


def ts_values(bridge):
    lines = []
    for value in bridge["values"]:
        refreshed = " Set again while the page runs." if value.get("refreshed") else ""
        lines.append(ts_doc(value["summary"] + refreshed, "    ").rstrip("\n"))
        lines.append(f"    readonly {value['name']}: {ts_type(value['schema'], '    ')};")
    return "\n".join(lines)


def ts_error_codes(bridge):
    lines = []
    for table, entries in bridge["errorCodes"].items():
        lines.append(f"  /** The {table} codes as the page receives them. */")
        lines.append(f"  const enum {table} {{")
        lines.extend(f"    {entry['name']} = {entry['code']}," for entry in entries)
        lines.append("  }")
        lines.append(f"  type {table}Code = {' | '.join(str(entry['code']) for entry in entries)};")
    names = " | ".join(f"{table}Code" for table in bridge["errorCodes"])
    lines.append(f"  /** Any failure code a call can answer. */\n  type ErrorCode = {names};")
    return "\n".join(lines)


def typescript(bridge, objects):
    notifications = "\n".join(f"    | {ts_string(entry['name'])}" for entry in bridge["notifications"])
    return f"""// The editor page's view of the zeb-desktop bridge: window.__bridge, its injected values and a typed
// call for every web object function. Generated from sdk/bridge.json and sdk/objects/*.json by
// tools/sdk/generate-sdk.py (`make sdk`); do not edit.
//
// Use it from a page script with: /// <reference path="zeb-bridge.d.ts" />

declare namespace ZebBridge {{
{ts_error_codes(bridge)}

  /** The notifications the page can observe with notifications.registerCallback. */
  type NotificationName =
{notifications};

{chr(10).join(ts_object_namespace(description) for description in objects)}

{ts_function_entries(objects)}

  /** A function's name as the page calls it: "object.function". */
  type FunctionName = keyof Functions;

  /** How a failed call rejects its promise. */
  interface CallError<Code = ErrorCode> extends Error {{
    /** The failure code: a number, or the code of a failure record. */
    code: Code;
    /** The call's name, such as "file.readText". */
    functionName: string;
    /** The failure answer as the program sent it (a number or a record). */
    payload: unknown;
  }}

  interface CallOptions<Answer, Message> {{
    /** Receives every extra-callback message (progress, events). */
    onExtra?: (message: Message) => void;
    /** Receives every success answer, also those after the first (repeated notifications). */
    onAnswer?: (answer: Answer) => void;
  }}

  /**
   * window.__bridge. A call's promise resolves with the first success answer and rejects with a
   * CallError on the first failure answer; when the program drops the call without answering
   * (unknown object or function, a function that never answers) it resolves with undefined.
   */
  interface Bridge {{
{ts_values(bridge)}

{ts_overloads(objects)}

    /** Answers the callback registered under the id (called by the program). */
    callBackWithID(id: string, payload?: unknown): void;
    /** Forgets the callback id and settles a call left without an answer (called by the program). */
    removeCallBackWithID(id: string): void;
    /** Whether the callback id is still registered. */
    hasCallback(id: string): boolean;
    /** Posts a raw call message. */
    post(message: {{ name: string; parameters?: string; success?: string; failure?: string; extraCallback?: string }}): void;
  }}
}}

interface Window {{
  __bridge: ZebBridge.Bridge;
}}

declare var __bridge: ZebBridge.Bridge;
"""


# ---------------------------------------------------------------- reference

def md_type(schema):
    return ts_type(schema, "").replace("\n", " ").replace("|", "\\|") if schema is not None else "none"


def md_schema(schema, label):
    if schema is None:
        return [f"**{label}:** none.", ""]
    description = f" {schema['description']}" if schema.get("description") else ""
    properties = schema.get("properties")
    if not properties:
        return [f"**{label}:** `{md_type(schema)}`.{description}", ""]
    required = set(schema.get("required", []))
    lines = [f"**{label}:** an object.{description}", "", "| Key | Type | | Meaning |", "|---|---|---|---|"]
    for key, value in properties.items():
        need = "required" if key in required else "optional"
        lines.append(f"| `{key}` | `{md_type(value)}` | {need} | {value.get('description', '')} |")
    lines.append("")
    return lines


def md_example(call, function):
    if function["params"] is None:
        return f"__bridge.call({json.dumps(call)})"
    return f"__bridge.call({json.dumps(call)}, {json.dumps(function.get('example'), ensure_ascii=False)})"


def md_function(description, function):
    call = f"{description['name']}.{function['name']}"
    lines = [f"### {call}", "", function["summary"], ""]
    lines += md_schema(function["params"], "Parameters")
    lines += md_schema(function["answer"], "Answer")
    if function["messages"] is not None:
        lines += md_schema(function["messages"], "Extra-callback messages")
    if function["errors"]:
        lines += ["**Failures:**", "", "| Code | Name | When |", "|---|---|---|"]
        lines += [f"| {e['code']} | {e['name']} | {e['when']} |" for e in function["errors"]]
        lines.append("")
    else:
        lines += ["**Failures:** none.", ""]
    if function.get("notes"):
        lines += [function["notes"], ""]
    lines += ["```js", md_example(call, function), "```", ""]
    return lines


def reference(bridge, objects):
    count = sum(len(description["functions"]) for description in objects)
    lines = [
        "# The bridge reference",
        "",
        "<!-- Generated from sdk/bridge.json and sdk/objects/*.json by tools/sdk/generate-sdk.py (`make sdk`); do not edit. -->",
        "",
        bridge["summary"],
        "",
        f"The page calls {count} functions of {len(objects)} web objects with "
        "`__bridge.call(\"object.function\", parameters, options)`. The promise resolves with the first success "
        "answer and rejects with an `Error` whose `code` is the failure code and whose `functionName` is the call's "
        "name. When the program drops a call without any answer (an unknown object or function, or a function that "
        "answers nothing) the promise resolves with `undefined`. `options.onExtra` receives every extra-callback "
        "message (progress, events); `options.onAnswer` every success answer, also repeated ones. "
        "The typed declarations are `sdk/zeb-bridge.d.ts`.",
        "",
        "## Injected values",
        "",
        "Read synchronously from `__bridge`; the refreshed ones are set again while the page runs.",
        "",
        "| Value | Type | Refreshed | Meaning |",
        "|---|---|---|---|",
    ]
    for value in bridge["values"]:
        refreshed = "yes" if value.get("refreshed") else "no"
        lines.append(f"| `{value['name']}` | `{md_type(value['schema'])}` | {refreshed} | {value['summary']} |")
    lines += ["", "## Notifications", "", "Observed with `notifications.registerCallback`.", "",
              "| Name | When |", "|---|---|"]
    lines += [f"| `{entry['name']}` | {entry['summary']} |" for entry in bridge["notifications"]]
    lines += ["", "## Failure codes", ""]
    for table, entries in bridge["errorCodes"].items():
        lines += [f"{table}: " + ", ".join(f"{entry['code']} `{entry['name']}`" for entry in entries) + ".", ""]
    lines += ["## Objects", ""]
    lines += [f"- [{d['name']}](#{d['name']}): {d['summary']}" for d in objects]
    lines.append("")
    for description in objects:
        lines += [f"## {description['name']}", "", description["summary"], ""]
        for function in description["functions"]:
            lines += md_function(description, function)
    return "\n".join(lines).rstrip("\n") + "\n"


# ---------------------------------------------------------------- main

PACKAGE_NAME = "zeb-desktop-bridge"


def package_manifest(root):
    """The npm package of the kit: declarations and description only, no code to run."""
    with open(os.path.join(root, "resources", "info.json"), encoding="utf-8") as file:
        version = json.load(file)["CFBundleShortVersionString"]
    if not re.match(r"^\d+\.\d+\.\d+", version):
        raise DescriptionError(f"resources/info.json: the version {version!r} is not major.minor.patch")
    manifest = {
        "name": PACKAGE_NAME,
        "version": version,
        "description": "Types of the zeb-desktop bridge for editor pages: window.__bridge, its injected "
                       "values and a typed call for every web-object function",
        "license": "UNLICENSED",
        "types": "zeb-bridge.d.ts",
        "files": ["zeb-bridge.d.ts", "bridge.json", "objects/", "example/"],
        "sideEffects": False,
    }
    return json.dumps(manifest, indent=2, ensure_ascii=False) + "\n"


def outputs(root):
    bridge, objects = load(root)
    return {
        os.path.join("sdk", "zeb-bridge.d.ts"): typescript(bridge, objects),
        os.path.join("docs", "bridge.md"): reference(bridge, objects),
        os.path.join("sdk", "package.json"): package_manifest(root),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--out", help="write the files under this folder instead of the source tree")
    parser.add_argument("--check", action="store_true", help="fail when the checked-in files are stale")
    parser.add_argument("--api-json", help="write the whole description as one JSON file instead")
    arguments = parser.parse_args()
    try:
        if arguments.api_json:
            bridge, objects = load(arguments.root)
            with open(arguments.api_json, "w", encoding="utf-8") as file:
                json.dump(dict(bridge, objects=objects), file, ensure_ascii=False, indent=1)
            return 0
        generated = outputs(arguments.root)
    except (DescriptionError, KeyError, ValueError) as error:
        print(f"generate-sdk: the bridge description is malformed: {error}", file=sys.stderr)
        return 2
    stale = []
    for relative, text in generated.items():
        path = os.path.join(arguments.out or arguments.root, relative)
        if arguments.check:
            try:
                with open(path, encoding="utf-8") as file:
                    current = file.read()
            except OSError:
                current = None
            if current != text:
                stale.append(relative)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
    if stale:
        print("generate-sdk: stale, run `make sdk` and commit: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
