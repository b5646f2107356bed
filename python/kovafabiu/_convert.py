from dataclasses import dataclass
@dataclass(frozen=True)
class Result: pass
def convert(*a, **k): pass
def convert_many(*a, **k): pass
