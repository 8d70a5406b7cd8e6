#!/usr/bin/python3
"""Validates the standard output of every case folder run with --json
against docs/vek-firewall-run.schema.json.

Both runners check that the program writes exactly a case's stdout (with the
run's time as "<time>", the only part normalised, and only when it has the
schema's form), so the expected output standing for the program's is what is
validated here: each line must be one JSON object that the schema accepts,
and nothing else may be on standard output.

    tests/json/validate-json-cases.py [CASES_DIR [SCHEMA]]
"""
import copy
import json
import pathlib
import sys

import jsonschema

root = pathlib.Path(__file__).resolve().parents[2]
cases = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "tests" / "transcripts"
schema_path = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else root / "docs" / "vek-firewall-run.schema.json"

schema = json.loads(schema_path.read_text(encoding="utf-8"))
jsonschema.Draft7Validator.check_schema(schema)
validator = jsonschema.Draft7Validator(schema)

# The time placeholder stands for a time of the schema's form.
SOME_TIME = "2026-12-30T12:00:00Z"

failures = []
checked = []
for folder in sorted(p for p in cases.iterdir() if (p / "args").is_file()):
    arguments = (folder / "args").read_text(encoding="utf-8").split("\n")
    if "--json" not in arguments:
        continue
    lines = (folder / "stdout").read_text(encoding="utf-8").split("\n")
    if lines[-1] == "":
        lines.pop()
    if len(lines) != 1:
        failures.append(f"{folder.name}: {len(lines)} lines on standard output, not one")
        continue
    try:
        run = json.loads(lines[0])
    except json.JSONDecodeError as error:
        failures.append(f"{folder.name}: not JSON: {error}")
        continue
    if run.get("time") == "<time>":
        run["time"] = SOME_TIME
    errors = sorted(validator.iter_errors(run), key=lambda e: list(e.path))
    for error in errors:
        failures.append(f"{folder.name}: {'/'.join(map(str, error.path))}: {error.message}")
    checked.append((folder.name, run))

if not checked:
    failures.append("no case folder runs with --json")
else:
    # The check can fail: a run without one of its fields, or with a field
    # the schema does not know, is refused.
    name, run = checked[0]
    for broken in ("clean", "extra"):
        changed = copy.deepcopy(run)
        if broken in changed:
            del changed[broken]
        else:
            changed[broken] = True
        if validator.is_valid(changed):
            failures.append(f"the schema accepts {name}'s object with {broken!r} changed")

for failure in failures:
    print(failure)
print(f"{len(checked)} --json cases checked, {len(failures)} problems")
sys.exit(1 if failures else 0)
