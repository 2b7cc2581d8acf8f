#pragma once

namespace quillmere {

// How much slower than on a quiet machine programs run now: the 1-minute load average over the
// cores, from 1 (quiet, or not known) to 4. A target falls behind by as much, so the waits for
// it to read what a backend changed grow with it; a failure seen once on X11 was a character
// typed on a level remapped 1.5 s after its use, into a target on a desktop loaded 2.5 times
// over.
double read_slowdown();

} // namespace quillmere
