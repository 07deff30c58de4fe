#!/usr/bin/env python3
"""Checks a JSON document against one of docs/*.schema.json.

The schemas use a small part of JSON Schema (type, const, enum, pattern,
properties, required, additionalProperties, items, uniqueItems); a keyword
outside it is an error, so a schema can never claim what nothing checks.
Usage: json_schema_check.py SCHEMA [DOCUMENT]   (DOCUMENT: stdin when absent)
Exit status: 0 valid, 1 invalid (every fault on stderr, with its path).
"""
import json
import re
import sys

KNOWN = {"$schema", "$id", "title", "description", "type", "const", "enum", "pattern", "properties",
         "required", "additionalProperties", "items", "uniqueItems"}
TYPES = {
    "null": lambda v: v is None,
    "boolean": lambda v: isinstance(v, bool),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "string": lambda v: isinstance(v, str),
    "array": lambda v: isinstance(v, list),
    "object": lambda v: isinstance(v, dict),
}


def check(schema, value, path, faults):
    unknown = set(schema) - KNOWN
    if unknown:
        faults.append(f"{path}: the schema uses unchecked keywords {sorted(unknown)}")
    if "type" in schema:
        types = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
        if not any(TYPES[t](value) for t in types):
            faults.append(f"{path}: {json.dumps(value)} is not of type {'/'.join(types)}")
            return
    if "const" in schema and value != schema["const"]:
        faults.append(f"{path}: {json.dumps(value)} is not {json.dumps(schema['const'])}")
    if "enum" in schema and value not in schema["enum"]:
        faults.append(f"{path}: {json.dumps(value)} is not one of {json.dumps(schema['enum'])}")
    if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
        faults.append(f"{path}: {json.dumps(value)} does not match {schema['pattern']}")
    if isinstance(value, dict):
        props = schema.get("properties", {})
        for key in schema.get("required", []):
            if key not in value:
                faults.append(f"{path}: no key {key}")
        extra = schema.get("additionalProperties", True)
        for key, item in value.items():
            if key in props:
                check(props[key], item, f"{path}.{key}", faults)
            elif extra is False:
                faults.append(f"{path}: key {key} is not in the schema")
            elif isinstance(extra, dict):
                check(extra, item, f"{path}.{key}", faults)
    if isinstance(value, list):
        if "items" in schema:
            for i, item in enumerate(value):
                check(schema["items"], item, f"{path}[{i}]", faults)
        if schema.get("uniqueItems") and len({json.dumps(v) for v in value}) != len(value):
            faults.append(f"{path}: items repeat")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    text = open(sys.argv[2], encoding="utf-8").read() if len(sys.argv) > 2 else sys.stdin.read()
    try:
        document = json.loads(text)
    except json.JSONDecodeError as e:
        print(f"not JSON: {e}: {text[:200]}", file=sys.stderr)
        return 1
    faults = []
    check(schema, document, "$", faults)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
