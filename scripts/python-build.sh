#!/usr/bin/env bash
# Builds the Python package (python/) as a user installs it: Debian's own
# interpreter, pip with no network, no build isolation and no dependencies
# fetched, into build/python/lib (what `make test` puts on PYTHONPATH).
set -euo pipefail
cd "$(dirname "$0")/.."
python=${KOVA_PYTHON:-/usr/bin/python3}
out=build/python/lib
# setuptools' own build folder would keep objects made from older headers.
rm -rf python/build python/kovafabiu.egg-info "$out"
PIP_ROOT_USER_ACTION=ignore "$python" -m pip install --quiet --no-build-isolation --no-deps \
  --no-index --no-compile --target "$out" ./python
rm -rf python/build python/kovafabiu.egg-info
echo "python-build: kovafabiu $("$python" -c 'import sys; sys.path.insert(0, sys.argv[1]); import kovafabiu; print(kovafabiu.__version__)' "$out") in $out"
