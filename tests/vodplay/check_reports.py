#!/usr/bin/env python3
"""vodplay's reports of one built graph agree: the JSON object parses and says what the text says, and
the DOT file names every filter and connection of the text (and renders, where Graphviz is installed).

Usage: check_reports.py VODPLAY FILE WORKDIR"""
import json
import os
import re
import shutil
import subprocess
import sys

vodplay, media, work = sys.argv[1:4]
common = ["--headless", "--window", "640x480", "--watch"]
text = subprocess.run([vodplay, "--info", *common, media], capture_output=True, text=True, check=True).stdout
report = json.loads(subprocess.run([vodplay, "--json", *common, media], capture_output=True, text=True,
                                   check=True).stdout)

fields = dict(re.findall(r"^([a-z ]+):\s+(.*)$", text, re.M))
assert report["recipe"] == fields["recipe"], (report["recipe"], fields["recipe"])
assert report["result"] == int(fields["result"]), report["result"]
assert report["meaning"] == fields["meaning"], report["meaning"]
assert report["tracks"] == int(fields["audio tracks"]), report["tracks"]
assert report["length_ms"] == int(fields["length"].split()[0]), report["length_ms"]
assert fields["media kind"].startswith(str(report["kind"])), (fields["media kind"], report["kind"])
filters = re.findall(r'^    "([^"]*)"  (\S.*)$', text, re.M)
assert [(f["name"], f["class"]) for f in report["filters"]] == filters, (report["filters"], filters)
connections = re.findall(r'^    "([^"]*)"\."([^"]*)" -> "([^"]*)"\."([^"]*)"$', text, re.M)
assert [(c["from_filter"], c["from_pin"], c["to_filter"], c["to_pin"]) for c in report["connections"]] == connections
assert connections and all(c["major"] in ("Video", "Audio", "Stream") for c in report["connections"])

dot_file = os.path.join(work, "vodplay-graph.dot")
subprocess.run([vodplay, "--dot", dot_file, *common, media], capture_output=True, check=True)
dot = open(dot_file).read()
for name, class_name in filters:
    assert f'label="{name}\\n{class_name}"' in dot, name
for _, from_pin, _, to_pin in connections:
    assert f'label="{from_pin} -> {to_pin}\\n' in dot, (from_pin, to_pin)
assert dot.count(" -> f") == len(connections), "one edge per connection"
if shutil.which("dot"):
    svg = subprocess.run(["dot", "-Tsvg", dot_file], capture_output=True, text=True, check=True).stdout
    assert svg.count("<g id=\"node") == len(filters) and svg.count("<g id=\"edge") == len(connections)
    print("rendered with dot")
print("reports agree:", len(filters), "filters,", len(connections), "connections")
