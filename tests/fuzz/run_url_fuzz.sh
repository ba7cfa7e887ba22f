#!/usr/bin/env bash
# Builds the URL parser's libFuzzer target with clang (address and undefined-behaviour sanitizers)
# and runs it for a bounded time, seeded from the web-platform-tests URL data. Not part of
# scripts/test: a run takes minutes.
#   tests/fuzz/run_url_fuzz.sh [seconds, default 600]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
data=${ORVANE_WPT_URL_DIR:-../shared/testdata/wpt-url}
command -v clang++ >/dev/null || { echo "clang++ is not installed" >&2; exit 1; }

out=build-fuzz
mkdir -p "$out/corpus" "$out/findings"
# The parser's own files: the rest of src/net needs std::expected, which clang 14 does not offer
# with this standard library.
sources=()
for name in code_points domain_to_ascii form_urlencoded host idna_mapping_updates ip_literal \
  percent_encoding url url_parser url_setters; do
  sources+=("src/net/$name.cpp")
done
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc "${sources[@]}" tests/fuzz/url_fuzz.cpp -licuuc -o "$out/url_fuzz"

# Seeds: every input of the parsing data, alone and after its base.
if [[ -z $(ls -A "$out/corpus") ]]; then
  python3 - "$data/urltestdata.json" "$out/corpus" <<'PY'
import json, sys, hashlib, pathlib
cases = [c for c in json.load(open(sys.argv[1], encoding="utf-8")) if isinstance(c, dict)]
folder = pathlib.Path(sys.argv[2])
for case in cases:
    texts = [case["input"]]
    if case.get("base"):
        texts.append(case["base"] + "\n" + case["input"])
    for text in texts:
        data = text.encode("utf-8", "surrogatepass")
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)
PY
fi

"$out/url_fuzz" -max_total_time="$seconds" -max_len=512 -timeout=10 \
  -artifact_prefix="$out/findings/" "$out/corpus"
echo "corpus: $(ls "$out/corpus" | wc -l) inputs"
