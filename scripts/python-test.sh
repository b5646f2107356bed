#!/usr/bin/env bash
# Runs the Python package's test suite against the build in build/python/lib,
# comparing with the release build's module and tool (build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
python=${KOVA_PYTHON:-/usr/bin/python3}
status=0
# -P: the source folder python/ must not shadow the built package.
PYTHONPATH=build/python/lib KOVA_RELEASE_DIR=build/release \
  "$python" -P -m pytest -q -p no:cacheprovider "${@:-python/tests}" || status=$?
# pytest's 5 means it collected no tests: that is a failure here, never a pass.
if [ "$status" -eq 5 ]; then
  echo "python-test: pytest collected no tests" >&2
fi
exit "$status"
