// Compiled, never run: the publication stands below the measurement that
// drives it. Should its header bring in the measurement again, the
// declarations below clash with the measurement's and the tests do not build.
#include "publication.h"

namespace virtual_correlator {

struct LiveLayout {};
class LiveMeasurement {};

}  // namespace virtual_correlator
