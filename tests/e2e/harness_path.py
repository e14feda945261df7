"""Makes the modules shared with the benchmarks (tests/harness) importable; import it first."""

import sys
from pathlib import Path

HARNESS = str(Path(__file__).resolve().parent.parent / "harness")
if HARNESS not in sys.path:
    sys.path.insert(0, HARNESS)
