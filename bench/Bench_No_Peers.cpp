// The peers as absent, for the 32-bit Windows benchmark: JBIG-KIT and
// libtiff are not cross-built, so that build measures our codec alone and
// its figures are set against the host's in the same run (scripts/bench.sh).
#include "Bench_Codecs.h"

const bench_codec bench_jbig = {"jbig", true, nullptr, nullptr, true};
const bench_codec bench_g4 = {"g4", false, nullptr, nullptr, true};
