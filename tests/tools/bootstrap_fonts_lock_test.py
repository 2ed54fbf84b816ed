#!/usr/bin/env python3
"""The font packages the set-up script fetches are pinned: each at one exact
version in package.json, with a sha512 digest in the lock, and no package host
named anywhere (npm takes the registry it is configured with)."""
import json
import re
import sys
from pathlib import Path

scripts = Path(sys.argv[1])
bootstrap = (scripts / "bootstrap").read_text()
listed = re.search(r"^fonts=\(([^)]*)\)", bootstrap, re.M)
names = sorted(listed.group(1).split()) if listed else []
package = json.loads((scripts / "fonts" / "package.json").read_text())
lock = json.loads((scripts / "fonts" / "package-lock.json").read_text())
failures = []
if not names:
    failures.append("no fonts=(...) list in the bootstrap")
if sorted(package.get("dependencies", {})) != names:
    failures.append(f"package.json names {sorted(package.get('dependencies', {}))}, the bootstrap {names}")
if lock.get("packages", {}).get("", {}).get("dependencies") != package.get("dependencies"):
    failures.append("the lock's root does not match package.json")
for name, version in package.get("dependencies", {}).items():
    if not re.fullmatch(r"\d+\.\d+\.\d+", version):
        failures.append(f"{name} is not pinned to one version: {version}")
    entry = lock.get("packages", {}).get(f"node_modules/{name}")
    if not entry:
        failures.append(f"{name} is not in the lock")
        continue
    if entry.get("version") != version:
        failures.append(f"{name}: the lock holds {entry.get('version')}, package.json {version}")
    if not re.fullmatch(r"sha512-[A-Za-z0-9+/]{86}==", entry.get("integrity", "")):
        failures.append(f"{name} has no sha512 digest in the lock")
for path, entry in lock.get("packages", {}).items():
    if path and entry.get("hasInstallScript"):
        failures.append(f"{path} runs install scripts")
for text, what in ((json.dumps(lock), "the lock"), (json.dumps(package), "package.json")):
    if re.search(r"https?://", text):
        failures.append(f"{what} names a host")
if "npm ci --ignore-scripts" not in bootstrap:
    failures.append("the bootstrap does not install with npm ci --ignore-scripts")
for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
